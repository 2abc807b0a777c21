/*
 * Resolves a shape transition that the recent cache missed through a text-keyed map, then refills
 * that cache slot.
 */
#include "javascript/runtime/JsShapeTable.h"

namespace Vx::Js {

int32_t JsShapeTable::transitionSlow(int32_t shape, const Ref<Lang::String>& name, Recent& recent) {
    std::string key = std::to_string(shape);
    // The colon keeps shape 1 with "2a" ("1:2a") apart from shape 12 with "a" ("12:a").
    key += ':';
    key += name->view();
    auto found = transitions_.find(key);
    if (found == transitions_.end()) found = transitions_.emplace(std::move(key), nextShapeId_++).first;
    recent.name = name;
    recent.shape = shape;
    recent.next = found->second;
    return found->second;
}

}  // namespace Vx::Js
