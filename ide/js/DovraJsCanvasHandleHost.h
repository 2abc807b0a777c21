// RiDir::Js::DovraJsCanvasHandleHost: a script's handle of a form's canvas. The canvas's paint
// and mouse hooks call the script's onPaint and onMouseDown/Move/Up in the tab's runtime;
// flush and flushRect ask for repaints. The handle made last for a canvas gets its hooks.
#pragma once

#include "ide/forms/JsCanvas.h"
#include "ide/js/DovraGraphicsHost.h"
#include "ide/js/EditorHandle.h"
#include "javascript/engine/JsRuntime.h"

namespace RiDir::Js {

class DovraJsCanvasHandleHost : public EditorHandle {
    VX_OBJECT(DovraJsCanvasHandleHost, "RiDir.Js.DovraJsCanvasHandleHost", EditorHandle)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    DovraJsCanvasHandleHost(const Vx::Ref<Forms::JsCanvas>& canvas, Vx::Js::JsRuntime* runtime);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;
    void traceValues(Vx::Js::JsTracer& tracer) override;
    void detach() override;

    void attach();
    void invokePaint(Vx::Uix::Graphics& g, double width, double height, double x, double y, double w, double h);
    bool invokeMouse(int32_t type, int32_t button, double x, double y);

    Vx::Ref<Forms::JsCanvas> canvas;
    // Not owned: the runtime owns the editor that keeps this handle, and cuts it loose.
    Vx::Js::JsRuntime* runtime;
    const Vx::Ref<DovraGraphicsHost> graphics;
    std::optional<Vx::Js::JsValue> onPaint;
    std::optional<Vx::Js::JsValue> onMouseDown;
    std::optional<Vx::Js::JsValue> onMouseMove;
    std::optional<Vx::Js::JsValue> onMouseUp;
};

}  // namespace RiDir::Js
