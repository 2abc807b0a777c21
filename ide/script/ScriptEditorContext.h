// RiDir::Script::ScriptEditorContext: what the host classes of one running script read of the
// IDE around it. A start of the script host fills the base folder, the run's runtime and the
// log callback; the texts are "" and the other references null until a caller sets them.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/forms/FormBuildResult.h"
#include "script/vm/ScriptRuntime.h"
#include "toolkit/window/Window.h"

namespace RiDir::Script {

class ScriptEditorContext : public Vx::Lang::Object {
    VX_OBJECT(ScriptEditorContext, "RiDir.Script.ScriptEditorContext", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    StringRef path = Vx::Lang::String::empty();
    StringRef projectRoot = Vx::Lang::String::empty();
    StringRef baseDir = Vx::Lang::String::empty();
    Vx::Ref<Vx::Script::ScriptRuntime> runtime;
    Vx::Ref<Forms::FormBuildResult> form;
    Vx::Ref<Vx::Uix::Window> window;
    Vx::Lang::Function<bool(const StringRef&, const StringRef&)> saveAsHandler;
    Vx::Lang::Function<bool(const StringRef&)> logHandler;
};

}  // namespace RiDir::Script
