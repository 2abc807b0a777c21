// RiDir::Js::DovraFormHost: the script object "dovra.form". Its one call, open, reads a form
// document of the extension, gives it the script's data values and handler functions, and
// shows it docked in one of the window's four bars or as a window over it. The form's
// "onClick" and "onChange" actions (and a form window's close box, as "close") then call the
// script's functions on the main thread, long after the script's top level ended, in the same
// runtime: an open form keeps the runtime, the functions and the form's handle alive until it
// is closed and dropped. A handler that raises is reported on standard output and the form
// goes on.
//
// The form file must lie in the extension's folder (by real path) unless the extension holds
// "system.read"; it is opened beneath the folder's descriptor and read through what was opened
// (ConfinedPath), so a folder swapped for a link meanwhile leads nowhere else.
#pragma once

#include <vector>

#include "foundation/collections/List.h"
#include "ide/js/FormHandleHost.h"
#include "ide/js/ScriptRunContext.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsHostObject.h"
#include "javascript/runtime/JsRootedValues.h"

namespace RiDir::Js {

class DovraFormHost : public Vx::Lang::Object, public Vx::Js::JsHostObject {
    VX_OBJECT(DovraFormHost, "RiDir.Js.DovraFormHost", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Js::JsValue>;

    // The runtime is not owned: it owns this object through "dovra".
    DovraFormHost(Vx::Js::JsRuntime* runtime, const Vx::Ref<ScriptRunContext>& context, const StringRef& rootDir,
                  const StringRef& extensionName);

    std::optional<Vx::Js::JsValue> getProperty(const StringRef& name) override;
    void setProperty(const StringRef& name, const Vx::Js::JsValue& value) override;
    std::optional<Vx::Js::JsValue> invokeMethod(const StringRef& name, const Args& arguments) override;
    Vx::Ref<Vx::Collections::List<StringRef>> listPropertyNames() override;

    // The title attribute that follows the first "<Form" of the text; "" when there is none.
    static StringRef extractTitle(const StringRef& text);
    // A script number as a size: truncated to 32 bits, then its low 16 bits (-1 gives 65535).
    static double sizeOf(const Vx::Js::JsValue& value);

    // The handlers of one open form, in the runtime they were written in. The form keeps this
    // object (and with it the runtime) until the form is closed and dropped.
    class Handlers : public Vx::Lang::Object {
        VX_OBJECT(Handlers, "RiDir.Js.DovraFormHost.Handlers", Vx::Lang::Object)
    public:
        Handlers(Vx::Js::JsRuntime* runtime, const Vx::Ref<FormHandleHost>& handle);

        // Calls the handler of that name with the form's values and its handle; false when
        // there is none. A handler that raises is printed, and still counts as there.
        bool call(const StringRef& name);

        const Vx::Ref<Vx::Js::JsRuntime> runtime;
        std::vector<StringRef> names;
        // The functions, index by index with the names; a root of the runtime's heap.
        Vx::Js::JsRootedValues functions;
        const Vx::Ref<FormHandleHost> handle;
    };

private:
    void open(const Args& args);

    Vx::Js::JsRuntime* runtime_;
    const Vx::Ref<ScriptRunContext> context_;
    const StringRef rootDir_;
    const StringRef extensionName_;
    // Every handle given to a form: a script may keep one as long as its runtime lives.
    Vx::Collections::List<Vx::Ref<FormHandleHost>> handles_;
};

}  // namespace RiDir::Js
