// RiDir::Js::FormHandleHost: a script's handle of one form that dovra.form.open mounted, the
// second argument of every form handler. It closes the form, switches its view, reads its
// values, writes a field, refills a drop-down, reloads a list and hands out image handles; each
// call goes to the operation the mount put into the form's FormHandle, and one that was never
// put there answers undefined, an empty object or false.
//
// The handle lives as long as its runtime (dovra.form keeps it, since a script may keep it in
// a variable), and keeps the image handles it gave out for the same reason.
#pragma once

#include "foundation/collections/List.h"
#include "ide/forms/FormHandle.h"
#include "ide/js/ImageHandleHost.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"

namespace RiDir::Js {

class FormHandleHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(FormHandleHost, "RiDir.Js.FormHandleHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    // The runtime is not owned: it owns this object through dovra.form.
    explicit FormHandleHost(Vx::Js::JsRuntime* runtime);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    // The form's current values as a new script object; an empty one while no form is attached.
    Vx::Js::JsValue collectValuesAsJs();

    // The operations the mount fills.
    const Vx::Ref<Forms::FormHandle> form;
    // The extension whose grants the image handles check.
    StringRef extensionId;

private:
    Vx::Js::JsValue image(const Args& args);

    Vx::Js::JsRuntime* runtime_;
    Vx::Collections::List<Vx::Ref<ImageHandleHost>> images_;
};

}  // namespace RiDir::Js
