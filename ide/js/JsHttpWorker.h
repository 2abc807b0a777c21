// RiDir::Js::JsHttpWorker: one `dovra.http` request with a callback, made on a worker thread.
// It touches no script value and no view: its outcome goes back to the main thread as a
// JsHttpCallbackApplier posted to the window.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {
class Window;
}

namespace RiDir::Js {

class JsHttpWorker : public Vx::Lang::Object {
    VX_OBJECT(JsHttpWorker, "RiDir.Js.JsHttpWorker", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Headers = Vx::Collections::HashMap<StringRef, StringRef>;

    JsHttpWorker(const Vx::Ref<Vx::Uix::Window>& window, int64_t id, const StringRef& method, const StringRef& url,
                 const StringRef& body, const Vx::Ref<Headers>& headers, int32_t timeoutSeconds,
                 const StringRef& savePath);
    virtual void run();

    const Vx::Ref<Vx::Uix::Window> window;
    const int64_t id;
    const StringRef method;
    const StringRef url;
    const StringRef body;
    const Vx::Ref<Headers> headers;
    const int32_t timeoutSeconds;
    const StringRef savePath;
};

}  // namespace RiDir::Js
