// Runs a script in a fresh runtime and collects what it emitted, one event name a line, or the
// message of the error that ended it ("error: " + message).
#pragma once

#include <string>

#include "javascript/engine/JsRuntime.h"
#include "javascript/interpreter/JsUserThrowException.h"

namespace VxTest {

class CollectingListener : public Vx::Lang::Object, public Vx::Js::JsEventListener {
    VX_OBJECT(CollectingListener, "VxTest.CollectingListener", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    void onEvent(const Vx::Ref<Vx::Lang::String>& name, const Vx::Js::JsValue& payload) override {
        lines += std::string(name->view()) + "\n";
        payloads += std::string(payload.debugString()->view()) + "\n";
    }
    std::string lines;
    std::string payloads;
};

inline std::string runScript(Vx::Js::JsRuntime& runtime, const std::string& source) {
    auto listener = Vx::make<CollectingListener>();
    runtime.addEventListener(listener);
    try {
        runtime.run(Vx::Lang::String::fromUtf8(source));
    } catch (Vx::Raised<Vx::Js::JsUserThrowException>& thrown) {
        return listener->lines + "uncaught: " + std::string(thrown->value.debugString()->view());
    } catch (Vx::RaisedBase& raised) {
        return listener->lines + "error: " + std::string(raised.message()->view());
    }
    return listener->lines;
}

inline std::string runScript(const std::string& source) {
    auto runtime = Vx::make<Vx::Js::JsRuntime>();
    return runScript(*runtime, source);
}

}  // namespace VxTest
