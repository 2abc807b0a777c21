// RiDir::Script::ScriptEditorContext: what the host classes of one running script read of the
// IDE around it. A start of the script host fills the base folder, the run's runtime and the
// log callback; the texts are "" and the other references null until a caller sets them.
//
// A file editor's run also keeps its program and the object of its main class here, for the
// callbacks wired to the form's views. Its Editor class holds the context and the runtime
// holds its host classes, and the form's views hold the callbacks, so the context's hold on
// the runtime and the form is a cycle that `release` breaks: the editor tab's record releases
// it when the tab goes. Callbacks hold the context, never the runtime, and do nothing once it
// is released.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/vm/ScriptRuntime.h"
#include "toolkit/window/Window.h"

namespace RiDir::Script {

class ScriptEditorContext : public Vx::Lang::Object {
    VX_OBJECT(ScriptEditorContext, "RiDir.Script.ScriptEditorContext", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    StringRef path = Vx::Lang::String::empty();
    // The real path of the edited file when the run started: writes to it land there (or
    // beneath projectRoot), never where a link put in its place since would lead them.
    StringRef savesTo;
    StringRef projectRoot = Vx::Lang::String::empty();
    StringRef baseDir = Vx::Lang::String::empty();
    Vx::Ref<Vx::Script::ScriptRuntime> runtime;
    Vx::Ref<Forms::FormBuildResult> form;
    Vx::Ref<Vx::Uix::Window> window;
    // The tab's save-as: called once Editor.saveAs has written the text to the full path it
    // was allowed to, so the tab can move there; its answer is saveAs's.
    Vx::Lang::Function<bool(const StringRef&, const StringRef&)> saveAsHandler;
    Vx::Lang::Function<bool(const StringRef&)> logHandler;
    // The extension whose granted permissions Editor.saveAs needs.
    StringRef extensionName = Vx::Lang::String::empty();
    Vx::Ref<Vx::Script::ScriptProgram> program;
    Vx::Script::ScriptValue instance = Vx::Script::ScriptValue::nullValue();
    bool released = false;

    // Whether the run is there to call back into.
    bool hasSession() const noexcept { return !released && runtime && program && instance.instanceValue(); }
    // Lets go of the run: its runtime, program, object, form and save-as.
    void release() {
        released = true;
        // The runtime goes last: dropping it empties its heap.
        Vx::Ref<Vx::Script::ScriptRuntime> ending = std::move(runtime);
        instance = Vx::Script::ScriptValue::nullValue();
        program = nullptr;
        form = nullptr;
        saveAsHandler = nullptr;
    }
};

}  // namespace RiDir::Script
