// RiDir::Js::DovraButtonHandleHost: a file-editor script's handle of one form button (a text
// or an icon button): its text, icon, pens and tint, and its clicks, which call the script's
// onClick in the tab's runtime. The handle made last for a button gets its clicks.
#pragma once

#include "ide/js/EditorHandle.h"
#include "javascript/engine/JsRuntime.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ImageButton.h"

namespace RiDir::Js {

class DovraButtonHandleHost : public EditorHandle {
    VX_OBJECT(DovraButtonHandleHost, "RiDir.Js.DovraButtonHandleHost", EditorHandle)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    DovraButtonHandleHost() = default;

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;
    void traceValues(Vx::Js::JsTracer& tracer) override;
    // The button keeps the click action and the action keeps this handle: dropping the
    // buttons here breaks the ring, and clicks then do nothing.
    void detach() override;

    void attach();
    bool invokeClick();

    Vx::Ref<Vx::Uix::Button> button;
    Vx::Ref<Vx::Uix::ImageButton> imageButton;
    // Not owned: the runtime owns the editor that keeps this handle.
    Vx::Js::JsRuntime* runtime = nullptr;
    std::optional<Vx::Js::JsValue> onClick;
};

}  // namespace RiDir::Js
