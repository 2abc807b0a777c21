// RiDir::Js::DovraTasksHost: `dovra.tasks.runSteps(title, steps, onDone, timeLimitSeconds)`: a
// list of shell steps run by the step runner behind its progress dialog, stopping at the first
// that fails; the optional onDone callback gets the outcome later on the main thread, and the
// optional time limit bounds the whole run. Needs the extension's "system.execute".
#pragma once

#include "foundation/lang/String.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class DovraTasksHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraTasksHost, "RiDir.Js.DovraTasksHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    DovraTasksHost(const StringRef& rootDir, const StringRef& extensionName, const Vx::Ref<Vx::Js::JsRuntime>& runtime);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const std::vector<Vx::Js::JsValue>& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    const StringRef rootDir;
    const StringRef extensionName;
    // Weak: the runtime owns this host; a pending onDone keeps the runtime alive itself.
    Vx::Js::JsRuntime* const runtime;
};

}  // namespace RiDir::Js
