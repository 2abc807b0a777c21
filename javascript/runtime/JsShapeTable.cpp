#include "javascript/runtime/JsShapeTable.h"

namespace Vx::Js {

int32_t JsShapeTable::transition(int32_t shape, const Ref<Lang::String>& name) {
    std::string key = std::to_string(shape);
    key += ':';
    key += name->view();
    auto [entry, added] = transitions_.emplace(std::move(key), nextShapeId_);
    if (added) nextShapeId_++;
    return entry->second;
}

}  // namespace Vx::Js
