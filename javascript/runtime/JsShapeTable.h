// Vx::Js::JsShapeTable: the shape transitions of the inline objects of one runtime.
//
// Objects that received the same keys in the same order from a fresh state share a shape id;
// ids count up from 1 in order of first use. One table per runtime, so runtimes running on
// different threads never touch a shared table.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/lang/String.h"

namespace Vx::Js {

class JsShapeTable {
public:
    // The shape reached from `shape` by adding `name` (0 is the shape of a fresh object, -1 that
    // of an object that lost a key).
    int32_t transition(int32_t shape, const Ref<Lang::String>& name);
    int32_t size() const noexcept { return static_cast<int32_t>(transitions_.size()); }

private:
    std::unordered_map<std::string, int32_t> transitions_;
    int32_t nextShapeId_ = 1;
};

}  // namespace Vx::Js
