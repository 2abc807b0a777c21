// RiDir::Js::DovraHttpHost: `dovra.http`: get, post and download, each blocking on the script's
// thread or, with a callback, made on worker thread 1 with the result delivered on the main
// thread (JsHttpRegistry, JsHttpWorker). Every call needs "internet", a download also
// "system.write". The registry account's token goes only over https to exactly the
// registry's host, and only when the script set no Authorization header of its own.
//
// A blocking call holds the user interface, so it is bounded like a callback request: no
// wait longer than defaultTimeoutSeconds and the whole exchange within blockingDeadlineSeconds.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"
#include "foundation/web/HttpResponse.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"

namespace Vx::Uix {
class Window;
}

namespace RiDir::Js {

class DovraHttpHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraHttpHost, "RiDir.Js.DovraHttpHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;
    using Headers = Vx::Collections::HashMap<StringRef, StringRef>;
    using Response = Vx::Web::Client::HttpResponse;

    // The runtime is not owned: it owns this object through its global "dovra". A null window
    // refuses the callback form.
    DovraHttpHost(const StringRef& extensionName, Vx::Js::JsRuntime* runtime, const Vx::Ref<Vx::Uix::Window>& window);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    static StringRef stringArg(const Args& args, size_t index);
    static Vx::Ref<Headers> headersArg(const Args& args, size_t index);
    // The last callable argument; nullopt when there is none.
    static std::optional<Vx::Js::JsValue> functionArg(const Args& args);
    static void addAccountToken(const StringRef& url, const Vx::Ref<Headers>& headers);
    static bool isDovraService(const StringRef& url);
    // The registry's host in lower case, from the registryBaseUrl setting; "" when none is set.
    static StringRef registryHost();
    // Writes the body to the path (replace-file); the byte count. Raises, leaving no partial
    // file, when it cannot.
    static int64_t saveBytes(const Vx::Ref<Response>& response, const StringRef& path);

    static constexpr int32_t defaultTimeoutSeconds = 30;
    static inline int32_t blockingDeadlineSeconds = 120;

    const StringRef extensionName;
    const Vx::Ref<Vx::Uix::Window> window;

private:
    Vx::Js::JsValue startAsync(const char* method, const StringRef& url, const StringRef& body,
                               const Vx::Ref<Headers>& headers, const Vx::Js::JsValue& callback,
                               const StringRef& savePath);
    Vx::Js::JsValue responseToJs(const Vx::Ref<Response>& response);
    Vx::Js::JsValue downloadToJs(const Vx::Ref<Response>& response, const StringRef& path, int64_t bytes,
                                 const StringRef& body);
    Vx::Js::JsValue headersToJs(const Vx::Ref<Response>& response);
    Vx::Js::JsRuntime* runtime_;
};

}  // namespace RiDir::Js
