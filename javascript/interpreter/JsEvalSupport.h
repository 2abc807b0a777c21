// Small helpers shared by the interpreter's source files (operator and tag tests on node
// fields, the "no default, no pattern" marker, absent host answers).
#pragma once

#include <optional>
#include <string_view>

#include "foundation/lang/String.h"
#include "foundation/lang/StringBuilder.h"
#include "javascript/ast/JsAstNode.h"
#include "javascript/runtime/JsValue.h"

namespace Vx::Js::EvalSupport {

inline bool is(const Ref<Lang::String>& text, std::string_view wanted) noexcept { return text && text->view() == wanted; }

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
