// A script's callback that the IDE calls while the script itself is inside a host call (a
// command or request it waits for pumps the window's events: a click, a mouse move on a canvas)
// and that runs past the time limit stops the script as a whole, with the time-limit error: the
// handler that logs a callback's errors lets the stop pass, so the script does not run on with
// no limit. A callback that throws is still the handler's, and the script goes on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ide/js/DovraButtonHandleHost.h"
#include "ide/forms/JsCanvas.h"
#include "ide/js/DovraJsCanvasHandleHost.h"
#include "javascript/runtime/JsHostCallable.h"
#include "tests/javascript/interpreter/JsScriptRunner.h"
#include "toolkit/view/MouseEventType.h"

namespace {

using Vx::Js::JsValue;

// dispatch(): the events the window delivers while the script waits in a host call.
class Dispatch : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
    VX_OBJECT(Dispatch, "VxTest.Dispatch", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit Dispatch(std::function<void()> deliver) : deliver_(std::move(deliver)) {}
    std::optional<JsValue> call(const std::vector<JsValue>&) override {
        deliver_();
        return std::nullopt;
    }

private:
    std::function<void()> deliver_;
};

struct Callback {
    const char* name;
    const char* hook;  // the handle's property the script sets
    std::function<Vx::Ref<Vx::Js::JsHostObject>(Vx::Js::JsRuntime*, std::function<void()>&)> make;
};

TEST(StopInACallback, EndsTheScriptThatWaitsInAHostCall) {
    const Callback callbacks[] = {
        {"a button's click", "onClick",
         [](Vx::Js::JsRuntime* runtime, std::function<void()>& deliver) {
             auto button = Vx::make<RiDir::Js::DovraButtonHandleHost>();
             button->runtime = runtime;
             deliver = [button] { button->invokeClick(); };
             return Vx::Ref<Vx::Js::JsHostObject>(button);
         }},
        {"a canvas's mouse button", "onMouseDown",
         [](Vx::Js::JsRuntime* runtime, std::function<void()>& deliver) {
             Vx::Ref<RiDir::Forms::JsCanvas> view = RiDir::Forms::JsCanvas::create(40, 40);
             auto canvas = Vx::make<RiDir::Js::DovraJsCanvasHandleHost>(view, runtime);
             canvas->attach();
             deliver = [view, canvas] {
                 // The canvas and the handle keep each other until the handle is cut loose.
                 struct Cut {
                     Vx::Ref<RiDir::Js::DovraJsCanvasHandleHost> handle;
                     ~Cut() { handle->detach(); }
                 } cut{canvas};
                 view->mouseHook(Vx::Uix::MouseEventType::ButtonDown, 1, 5, 5);
             };
             return Vx::Ref<Vx::Js::JsHostObject>(canvas);
         }},
    };
    for (const Callback& callback : callbacks) {
        SCOPED_TRACE(callback.name);
        for (const char* body : {"while (true) {}", "throw new Error('mine')"}) {
            auto runtime = Vx::make<Vx::Js::JsRuntime>();
            runtime->setTimeLimitMillis(200);
            std::function<void()> deliver;
            Vx::Ref<Vx::Js::JsHostObject> handle = callback.make(runtime.get(), deliver);
            runtime->registerHostObject(VX_STR("handle"), handle);
            runtime->registerHostFunction(VX_STR("dispatch"), Vx::make<Dispatch>([&deliver] { deliver(); }));
            // Past a stop the callback swallowed, the script would carry on with no limit.
            const std::string said = VxTest::runScript(
                *runtime, "handle." + std::string(callback.hook) + " = function () { " + body +
                              " }; dispatch(); emit('carried on'); let n = 0; while (n < 100000) n++; emit('done')");
            if (std::string(body).rfind("while", 0) == 0)
                EXPECT_EQ(said, "error: script stopped: it ran past its time limit");
            else
                EXPECT_EQ(said, "carried on\ndone\n");
        }
    }
}

}  // namespace
