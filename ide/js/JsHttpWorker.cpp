/*
 * Makes one web request and turns its reply or its raised error into a single posted result. run()
 * chooses the client call by save path and method, gathers the outcome in locals, and posts them
 * under the request's id, by which the main thread finds the callback. A raised error reaches the
 * script as status 0 with a message that is not empty.
 */
#include "ide/js/JsHttpWorker.h"

#include "foundation/lang/Exception.h"
#include "foundation/web/WebClient.h"
#include "ide/js/DovraHttpHost.h"
#include "ide/js/JsHttpCallbackApplier.h"
#include "ide/js/ScriptBytes.h"
#include "toolkit/window/Window.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Web::Client::HttpResponse;
using Vx::Web::Client::WebClient;

// Null texts and headers become empty ones here, so run() uses them without checks; only the
// window may stay null.
JsHttpWorker::JsHttpWorker(const Ref<Vx::Uix::Window>& window, int64_t id, const StringRef& method,
                           const StringRef& url, const StringRef& body, const Ref<Headers>& headers,
                           int32_t timeoutSeconds, const StringRef& savePath)
    : window(window), id(id), method(method ? method : String::empty()), url(url ? url : String::empty()),
      body(body ? body : String::empty()), headers(headers ? headers : Vx::make<Headers>()),
      timeoutSeconds(timeoutSeconds), savePath(savePath ? savePath : String::empty()) {}

void JsHttpWorker::run() {
    VX_FRAME();
    int32_t status = 0;
    StringRef statusText = String::empty();
    StringRef text = String::empty();
    StringRef path = String::empty();
    StringRef error = String::empty();
    int64_t bytes = 0;
    auto names = Vx::make<JsHttpCallbackApplier::TextList>();
    auto values = Vx::make<JsHttpCallbackApplier::TextList>();
    try {
        auto client = Vx::make<WebClient>();
        // Zero or a negative timeout keeps the client's own default.
        if (timeoutSeconds > 0) client->timeoutSeconds = timeoutSeconds;
        Ref<HttpResponse> response;
        // The save path decides before the method does. Without one, only the exact text "POST"
        // sends the body; other methods go out as a GET.
        if (!savePath->isEmpty())
            response = client->getBytesWithHeaders(url, headers);
        else if (method->toStdString() == "POST")
            response = client->postWithHeaders(url, body, headers);
        else
            response = client->getWithHeaders(url, headers);
        status = response->getStatusCode();
        statusText = response->getStatusMessage() ? response->getStatusMessage() : String::empty();
        // Only a successful reply is saved. With a save path and a 404, the body goes to the
        // script as text instead, while path stays empty and bytes stays 0.
        if (!savePath->isEmpty() && response->isSuccess()) {
            bytes = DovraHttpHost::saveBytes(response, savePath);
            path = savePath;
        } else if (response->getBodyAsBytes()) {
            // A body holding a NUL byte raises here, and the catch below then reports the whole
            // request as failed.
            text = Js::ScriptBytes::toText(response->getBodyAsBytes(), VX_STR("dovra.http: the reply from ") + url);
        }
        Ref<HttpResponse::HeaderMap> map = response->getHeaders();
        if (map) {
            Ref<Vx::Collections::List<StringRef>> keys = map->keys();
            for (int32_t i = 0; i < keys->getSize(); i++) {
                // Name and value are added together, since fire() pairs the two lists by index.
                names->add(keys->get(i));
                values->add(map->get(keys->get(i)));
            }
        }
    } catch (Vx::RaisedBase& e) {
        // The error may come after a reply was partly taken in, for example status 200 and then a
        // save that fails, so these values are reset to keep a failure from looking like a
        // success.
        status = 0;
        statusText = String::empty();
        text = String::empty();
        path = String::empty();
        bytes = 0;
        error = e.message();
        if (String::isNullOrEmpty(error)) error = VX_STR("dovra.http: request failed");
    }
    // Without a window nothing is posted, and a registered entry then stays until the sweep or a
    // clear removes it.
    if (window)
        window->postToMainThread(
            Vx::make<JsHttpCallbackApplier>(id, status, statusText, text, names, values, error, path, bytes));
}

}  // namespace RiDir::Js
