// Small helpers shared by the interpreter's source files (operator and tag tests on node
// fields, the "no default, no pattern" marker, absent host answers).
#pragma once

#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/lang/String.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js::EvalSupport {

// Inlined where it is used: the operator tests run at nearly every node, and with the wanted
// text known there the comparison is a few instructions instead of a call to memcmp.
[[gnu::always_inline]] inline bool is(const Ref<Lang::String>& text, std::string_view wanted) noexcept {
    if (!text) return false;
    std::string_view have = text->view();
    return have.size() == wanted.size() && std::memcmp(have.data(), wanted.data(), wanted.size()) == 0;
}

inline bool isNone(const Ref<JsAstNode>& node) noexcept { return !node || node.get() == JsAstNode::NONE().get(); }

inline JsValue valueOr(const std::optional<JsValue>& answer) { return answer ? *answer : JsValue::fromUndefined(); }

// A string of the one UTF-16 unit at the index; each half of a character outside the Basic
// Multilingual Plane becomes U+FFFD.
inline Ref<Lang::String> singleUnit(const Lang::String& text, int32_t index) {
    Lang::StringBuilder unit;
    unit.addChar(text.characterAt(static_cast<uint32_t>(index)));
    return unit.toString();
}

}  // namespace Vx::Js::EvalSupport
