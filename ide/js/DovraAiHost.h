// RiDir::Js::DovraAiHost: `dovra.ai` of a provider script: `register` keeps the descriptor object
// itself (the last one given), whose hook functions the extension's AI provider then calls.
#pragma once

#include "foundation/lang/String.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraAiHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraAiHost, "RiDir.Js.DovraAiHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const std::vector<Vx::Js::JsValue>& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;
    void traceValues(Vx::Js::JsTracer& tracer) override;

    bool hasDescriptor() const { return descriptor.has_value(); }
    // Null before the first register.
    std::optional<Vx::Js::JsValue> descriptor;
};

}  // namespace RiDir::Js
