// RiDir::Js::ProviderDovraHost: the reduced `dovra` of a provider script: only `ai` (to register
// the provider) and `platform`; no file, HTTP or command access, and no method of its own.
#pragma once

#include "ide/js/DovraAiHost.h"

namespace RiDir::Js {

class ProviderDovraHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(ProviderDovraHost, "RiDir.Js.ProviderDovraHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    explicit ProviderDovraHost(const Vx::Ref<DovraAiHost>& aiHost) : aiHost(aiHost) {}

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const std::vector<Vx::Js::JsValue>& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;
    void traceValues(Vx::Js::JsTracer& tracer) override { aiHost->traceValues(tracer); }

    const Vx::Ref<DovraAiHost> aiHost;
};

}  // namespace RiDir::Js
