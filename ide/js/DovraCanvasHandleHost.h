// RiDir::Js::DovraCanvasHandleHost: a script's handle of a form's pixel buffer: its size and
// drawing colour, and all its pixels read or written as one array of 0xAARRGGBB numbers.
#pragma once

#include "ide/forms/PixelCanvas.h"
#include "ide/js/EditorHandle.h"
#include "javascript/engine/JsRuntime.h"

namespace RiDir::Js {

class DovraCanvasHandleHost : public EditorHandle {
    VX_OBJECT(DovraCanvasHandleHost, "RiDir.Js.DovraCanvasHandleHost", EditorHandle)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    DovraCanvasHandleHost(const Vx::Ref<Forms::PixelCanvas>& canvas, Vx::Js::JsRuntime* runtime)
        : canvas(canvas), runtime(runtime) {}

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;
    void detach() override { runtime = nullptr; }

    Vx::Js::JsValue getPixels();
    void setPixels(const Vx::Js::JsValue& value);

    Vx::Ref<Forms::PixelCanvas> canvas;
    // Not owned; the arrays getPixels makes live in its heap.
    Vx::Js::JsRuntime* runtime;
};

}  // namespace RiDir::Js
