// RiDir::Script::ScriptEditorSession: one running script, as a successful start of the script
// host hands it back: the runtime made for that start alone, the compiled program, the object
// of the main class and the context its host classes read. It never changes; its owner keeps
// it as long as it may call the script again.
#pragma once

#include <utility>

#include "ide/script/ScriptEditorContext.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/vm/ScriptRuntime.h"

namespace RiDir::Script {

class ScriptEditorSession : public Vx::Lang::Object {
    VX_OBJECT(ScriptEditorSession, "RiDir.Script.ScriptEditorSession", Vx::Lang::Object)
public:
    ScriptEditorSession(Vx::Ref<Vx::Script::ScriptRuntime> runtime, Vx::Ref<Vx::Script::ScriptProgram> program,
                        Vx::Script::ScriptValue instance, Vx::Ref<ScriptEditorContext> context) noexcept
        : runtime(std::move(runtime)), program(std::move(program)), instance(std::move(instance)),
          context(std::move(context)) {}

    const Vx::Ref<Vx::Script::ScriptRuntime> runtime;
    const Vx::Ref<Vx::Script::ScriptProgram> program;
    const Vx::Script::ScriptValue instance;
    const Vx::Ref<ScriptEditorContext> context;
};

}  // namespace RiDir::Script
