// RiDir::Js::DovraServerHost: the bridge behind `dovra.webServer`: it starts an HttpServerLite
// whose handler hands each request to the main thread, where the script function runs in the
// run's runtime, and waits for the response. The wait is bounded (bridgeWaitSeconds): when the
// main thread does not get to it (a blocking `dovra.http` call to the script's own server, a
// modal dialog) the client gets 503 and the request is never handed to the script later.
#pragma once

#include "foundation/lang/String.h"
#include "ide/js/HttpServerLite.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraServerHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraServerHost, "RiDir.Js.DovraServerHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    // The runtime is not owned here; each started server keeps it.
    DovraServerHost(const StringRef& extensionName, Vx::Js::JsRuntime* runtime);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    Vx::Ref<HttpServerLite> startServer(const Args& arguments);
    // On the main thread.
    static Vx::Ref<HttpLiteResponse> dispatchJs(Vx::Js::JsRuntime& runtime, const Vx::Js::JsValue& handler,
                                                const Vx::Ref<HttpLiteRequest>& request);
    static Vx::Ref<HttpLiteResponse> jsToResponse(const Vx::Js::JsValue& value);

    static inline int32_t bridgeWaitSeconds = 10;

    const StringRef extensionName;

private:
    Vx::Js::JsRuntime* runtime_;
};

}  // namespace RiDir::Js
