/*
 * Lets a script function answer HTTP requests although the server runs on its own thread and the
 * script only on the main one. For each request the server thread schedules a task for the main
 * thread and then sleeps on a shared Exchange. The task builds a request object, calls the
 * handler, converts what it returns and wakes the sleeper. The ScriptHandler shared by the server
 * and its pending tasks keeps the runtime and the handler function alive for as long as either
 * needs them.
 */
#include "ide/js/DovraServerHost.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/js/HostArgs.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;
using Modules::Extensions::ExtensionPermissionChecker;

namespace {

// What a started server holds of the script: the runtime and the handler rooted in it. Both
// belong to the main thread, so when the last holder lets go elsewhere (the server thread),
// the release itself is sent to the main thread.
class ScriptHandler {
public:
    // Must be built on the main thread, since the building thread's id is what the destructor
    // later compares with.
    ScriptHandler(Vx::Js::JsRuntime* runtime, const JsValue& handler)
        : runtime_(runtime), rooted_(std::make_shared<Vx::Js::JsRootedValues>(runtime->heap())),
          mainThread_(std::this_thread::get_id()) {
        rooted_->values.push_back(handler);
    }
    ~ScriptHandler() {
        if (std::this_thread::get_id() == mainThread_) return;
        Ref<Vx::Js::JsRuntime> runtime = std::move(runtime_);
        std::shared_ptr<Vx::Js::JsRootedValues> rooted = std::move(rooted_);
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [runtime, rooted]() mutable {
            // The rooted values were made on the runtime's heap, so they go before the reference
            // that keeps the runtime.
            rooted.reset();
            runtime = nullptr;
        });
    }
    Vx::Js::JsRuntime& runtime() { return *runtime_; }
    const JsValue& handler() const { return rooted_->values[0]; }

private:
    Ref<Vx::Js::JsRuntime> runtime_;
    std::shared_ptr<Vx::Js::JsRootedValues> rooted_;
    std::thread::id mainThread_;
};

// One request on its way to the main thread and back; abandoned once the server stops waiting.
struct Exchange {
    // Guards all the fields below. If abandoned is set before the task looks, the handler never
    // runs; if the handler is already running it finishes, but its answer goes unused.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    Ref<HttpLiteResponse> response;
    Ref<String> error;
};

}  // namespace

DovraServerHost::DovraServerHost(const StringRef& extensionName, Vx::Js::JsRuntime* runtime)
    : extensionName(extensionName ? extensionName : String::empty()), runtime_(runtime) {}

std::optional<JsValue> DovraServerHost::getProperty(const StringRef&) { return std::nullopt; }

void DovraServerHost::setProperty(const StringRef&, const JsValue&) {}

Ref<Vx::Collections::List<DovraServerHost::StringRef>> DovraServerHost::listPropertyNames() {
    return HostArgs::names({});
}

// Raises for any name: the server is started through startServer, not by a script's method call.
std::optional<JsValue> DovraServerHost::invokeMethod(const StringRef&, const Args&) {
    VX_FAIL("DovraServerHost is host-internal only");
}

Ref<HttpServerLite> DovraServerHost::startServer(const Args& args) {
    VX_FRAME();
    ExtensionPermissionChecker::require(extensionName, VX_STR("internet"));
    if (args.size() < 2) VX_FAIL("dovra.webServer(port, handler): needs 2 args");
    // NaN, infinities and values too large for 32 bits become -1, because casting them would be
    // undefined. 8080.9 gives port 8080.
    double number = args[0].toNumber();
    // Cut toward zero; a port outside 1..65535 fails to bind on the server's thread.
    int32_t port = std::isfinite(number) && std::fabs(number) < 2147483647.0 ? static_cast<int32_t>(number) : -1;
    if (!args[1].isFunction()) VX_FAIL("dovra.webServer: 2nd arg must be a function");
    // Captured by the server's handler and by each scheduled task, so it outlasts this call.
    auto script = std::make_shared<ScriptHandler>(runtime_, args[1]);
    auto server = Vx::make<HttpServerLite>();
    server->start(port, [script](const Ref<HttpLiteRequest>& request) -> Ref<HttpLiteResponse> {
        VX_FRAME();
        auto exchange = std::make_shared<Exchange>();
        // The task captures the exchange by shared pointer because the waiting side may time out
        // and return before the task runs.
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [exchange, script, request]() {
            {
                // The inner block releases the lock before the script runs. Held any longer, it
                // would deadlock with finish, which takes the same mutex, and would keep the
                // waiter from timing out.
                std::lock_guard<std::mutex> hold(exchange->lock);
                if (exchange->abandoned) return;
            }
            // Stores the outcome and sets finished under one lock, so the waiter never sees the
            // flag without its response or error. Each path that got past the abandoned check must
            // call it, or the client waits out the full time.
            auto finish = [&exchange](const Ref<HttpLiteResponse>& response, const Ref<String>& error) {
                std::lock_guard<std::mutex> hold(exchange->lock);
                exchange->response = response;
                exchange->error = error;
                exchange->finished = true;
                exchange->done.notify_all();
            };
            Ref<HttpLiteResponse> response;
            try {
                response = dispatchJs(script->runtime(), script->handler(), request);
            } catch (Vx::RaisedBase& e) {
                // The client is answered before a stop goes on to end the script this ran in.
                finish(nullptr, HostArgs::errorMessage(e));
                script->runtime().passStop(e);
                return;
            }
            finish(response, nullptr);
        });
        std::unique_lock<std::mutex> hold(exchange->lock);
        // The condition is tested before sleeping, so a task that finished before this point is
        // not missed, and again after each wakeup. On a timeout the lock is held once more, so the
        // task cannot slip in between the last test and setting abandoned.
        if (!exchange->done.wait_for(hold, std::chrono::seconds(bridgeWaitSeconds), [&] { return exchange->finished; })) {
            exchange->abandoned = true;
            return HttpLiteResponse::plain(503, VX_STR("The extension did not answer in time"));
        }
        // An error caught on the main thread is raised again here, on the server's thread.
        if (exchange->error) VX_FAIL(exchange->error);
        return exchange->response;
    });
    return server;
}

// Calls the handler with an object holding method, path, body and headers. An ordinary exception
// from the handler, or a refused reply, becomes a 500 response; a stop is passed on to the caller
// instead.
Ref<HttpLiteResponse> DovraServerHost::dispatchJs(Vx::Js::JsRuntime& runtime, const JsValue& handler,
                                                  const Ref<HttpLiteRequest>& request) {
    Vx::Js::JsHeap& heap = runtime.heap();
    // Each new object is rooted before the next allocation, since a collection could otherwise
    // free it while it is being filled.
    Vx::Js::JsRootedValues held(heap);
    auto* object = heap.make<Vx::Js::JsObject>(heap.shapes());
    held.values.push_back(JsValue::fromObject(object));
    auto* headers = heap.make<Vx::Js::JsObject>(heap.shapes());
    held.values.push_back(JsValue::fromObject(headers));
    object->set(VX_STR("method"), JsValue::fromString(request->method));
    object->set(VX_STR("path"), JsValue::fromString(request->path));
    object->set(VX_STR("body"), JsValue::fromString(request->body));
    // The two lists run in parallel: value i belongs to name i.
    for (int32_t i = 0; i < request->headerNames->getSize(); i++)
        headers->set(request->headerNames->get(i), JsValue::fromString(request->headerValues->get(i)));
    object->set(VX_STR("headers"), JsValue::fromObject(headers));
    JsValue result;
    try {
        result = runtime.callFunction(handler, JsValue::fromUndefined(), {JsValue::fromObject(object)});
    } catch (Vx::RaisedBase& e) {
        // Comes before the reply is built, so that a stop is not turned into a 500.
        runtime.passStop(e);
        return HttpLiteResponse::plain(500, VX_STR("Handler exception: ") + HostArgs::errorMessage(e));
    }
    // The result is still read after the call has ended, so it needs a root of its own.
    held.values.push_back(result);
    try {
        return jsToResponse(result);
    } catch (Vx::RaisedBase& e) {
        // A reply the server cannot send as it stands (a header or status text that would
        // break the response's lines) is refused whole.
        return HttpLiteResponse::plain(500, VX_STR("Handler reply refused: ") + HostArgs::errorMessage(e));
    }
}

// Nothing returned gives an empty 200, a string gives a 200 with that text, and a bare number such
// as 42 gives a 500. An object is read field by field, and a field that is missing or unusable
// leaves the response's default.
Ref<HttpLiteResponse> DovraServerHost::jsToResponse(const JsValue& value) {
    if (value.isNullish()) return HttpLiteResponse::plain(200, String::empty());
    if (value.isString()) return HttpLiteResponse::plain(200, value.stringValue);
    if (!value.isObject()) return HttpLiteResponse::plain(500, VX_STR("Handler returned unsupported type"));
    auto response = Vx::make<HttpLiteResponse>();
    const Vx::Js::JsObject* object = value.objectValue;
    const JsValue* status = object->get(VX_STR("status"));
    if (status && status->isNumber()) {
        // A status of 404.9 is sent as 404; NaN or a number beyond 32 bits is ignored.
        double n = std::trunc(status->toNumber());
        if (std::isfinite(n) && std::fabs(n) < 2147483647.0) response->status = static_cast<int32_t>(n);
    }
    const JsValue* statusText = object->get(VX_STR("statusText"));
    if (statusText && statusText->isString()) {
        // A line break would end the status line early and turn the rest into header lines, so the
        // whole reply is refused.
        if (HttpLiteResponse::breaksLine(statusText->stringValue)) VX_FAIL("web server: the status text holds a line break (CR or LF)");
        response->statusText = statusText->stringValue;
    }
    const JsValue* body = object->get(VX_STR("body"));
    // Other types are converted to text, so a body of 42 is sent as "42".
    if (body && !body->isNullish()) response->body = body->toJsString();
    const JsValue* headers = object->get(VX_STR("headers"));
    if (headers && headers->isObject()) {
        Ref<Vx::Js::JsObject::KeyList> keys = headers->objectValue->keys();
        for (int32_t i = 0; i < keys->getSize(); i++) {
            const JsValue* v = headers->objectValue->get(keys->get(i));
            if (v && !v->isNullish()) response->setHeader(keys->get(i), v->toJsString());
        }
    }
    // Checked after the script's own headers are copied, so the default never replaces a type the
    // script chose.
    if (!response->hasHeader(VX_STR("Content-Type")))
        response->setHeader(VX_STR("Content-Type"), VX_STR("text/plain; charset=utf-8"));
    return response;
}

}  // namespace RiDir::Js
