// Vx::Js::JsJson: the global `JSON`, the engine's own reader (parse) and writer (stringify) of
// JSON text straight to and from script values. It does not use the foundation's JSON model:
// its rules are the script language's (positions in UTF-16 units, a lenient number scan,
// unknown escapes taken literally, undefined members skipped, numbers in the engine's text).
//
// Both directions recurse once per nesting level and stop at maxDepth levels with an error;
// the writer also stops at a container that holds itself. Failures are plain exceptions with
// the message texts below, which a script's catch sees as Error messages.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsHostObject.h"

namespace Vx::Js {

class JsJson : public Lang::Object, public JsHostObject {
    VX_OBJECT(JsJson, "Vx.Js.JsJson", Lang::Object)
    VX_IMPLEMENTS()
public:
    static constexpr int32_t maxDepth = 1000;
    // The longest indent unit; a longer one is cut.
    static constexpr int32_t maxIndent = 10;

    explicit JsJson(JsHeap& heap) noexcept : heap_(heap) {}

    // The global has no readable properties: members read undefined.
    std::optional<JsValue> getProperty(const Ref<Lang::String>& name) override;
    void setProperty(const Ref<Lang::String>& name, const JsValue& value) override;
    std::optional<JsValue> invokeMethod(const Ref<Lang::String>& name, const std::vector<JsValue>& arguments) override;
    Ref<Collections::List<Ref<Lang::String>>> listPropertyNames() override;

    // The value of a whole JSON text; a null text fails as unexpected end of input.
    JsValue parseText(const Ref<Lang::String>& text);
    // The JSON text of a value, members on lines of their own indented by `unit` when it is
    // not empty; a long write stops when the run's deadline (when given) passes.
    static Ref<Lang::String> stringify(const JsValue& value, const Ref<Lang::String>& unit,
                                       JsRunDeadline* deadline = nullptr);

private:
    JsHeap& heap_;
};

}  // namespace Vx::Js
