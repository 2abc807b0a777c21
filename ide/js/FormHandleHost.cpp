/*
 * Passes a script's calls on a form to the callbacks held in its FormHandle, after turning the
 * arguments into text. The constructor creates that FormHandle with the host, and each callback is
 * tested just before its call, so the handle can be used before the mount has filled it. Values
 * and image handles are the two results built as script objects.
 */
#include "ide/js/FormHandleHost.h"

#include "ide/js/HostArgs.h"
#include "javascript/runtime/JsObject.h"

namespace RiDir::Js {

using Vx::Ref;
using Vx::Js::JsValue;
using Vx::Lang::String;

FormHandleHost::FormHandleHost(Vx::Js::JsRuntime* runtime)
    : form(Vx::make<Forms::FormHandle>()), extensionId(String::empty()), runtime_(runtime) {}

std::optional<JsValue> FormHandleHost::getProperty(const Ref<String>&) { return std::nullopt; }

void FormHandleHost::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Vx::Collections::List<Ref<String>>> FormHandleHost::listPropertyNames() { return HostArgs::names({}); }

// Builds its result on the runtime's heap, so the runtime must still be alive when this is called.
JsValue FormHandleHost::collectValuesAsJs() {
    VX_FRAME();
    Vx::Js::JsHeap& heap = runtime_->heap();
    if (form->valuesAsJs) return form->valuesAsJs(heap);
    return JsValue::fromObject(heap.make<Vx::Js::JsObject>(heap.shapes()));
}

// Hands out a handle even when the name is missing or no view is found; its view is then null.
// Each call makes a new handle, also for a name asked for before.
JsValue FormHandleHost::image(const Args& args) {
    VX_FRAME();
    Ref<Vx::Uix::ImageView> view;
    if (!args.empty() && form->image) view = form->image(HostArgs::text(args, 0, String::empty()));
    auto handle = Vx::make<ImageHandleHost>(view, form->baseFolder, extensionId);
    // The script value is made from a bare pointer, so this list holds the reference that keeps
    // the handle alive once the local one is gone.
    images_.add(handle);
    return JsValue::fromHostObject(handle.get());
}

// Too few arguments are not an error here: close needs none, navigate does nothing, and setValue,
// setOptions and reloadList answer false. Only an unknown method name raises.
std::optional<JsValue> FormHandleHost::invokeMethod(const Ref<String>& name, const Args& args) {
    VX_FRAME();
    if (HostArgs::is(name, "close")) {
        if (form->close) form->close();
        return std::nullopt;
    }
    if (HostArgs::is(name, "navigate")) {
        if (!args.empty() && form->navigate) form->navigate(HostArgs::text(args, 0, String::empty()));
        return std::nullopt;
    }
    if (HostArgs::is(name, "getValues")) return collectValuesAsJs();
    if (HostArgs::is(name, "setValue")) {
        if (args.size() < 2 || !form->setValue) return JsValue::fromBool(false);
        return JsValue::fromBool(form->setValue(HostArgs::text(args, 0, String::empty()), HostArgs::text(args, 1, String::empty())));
    }
    if (HostArgs::is(name, "reloadList")) {
        if (args.empty() || !form->reloadList) return JsValue::fromBool(false);
        return JsValue::fromBool(form->reloadList(HostArgs::text(args, 0, String::empty())));
    }
    if (HostArgs::is(name, "setOptions")) {
        if (args.size() < 2 || !form->setOptions) return JsValue::fromBool(false);
        return JsValue::fromBool(
            form->setOptions(HostArgs::text(args, 0, String::empty()), HostArgs::text(args, 1, String::empty())));
    }
    if (HostArgs::is(name, "image")) return image(args);
    HostArgs::noMethod("form", name);
}

}  // namespace RiDir::Js
