// RiDir::Script::ScriptCommand: one command line that an extension's script runs while the IDE
// waits for it on the main thread (the script host's Sys and dovra.cli.capture, through
// Program::runScriptCaptureOnMain), so it is bounded like the script itself: it gets what the
// script's call has left of the time limit and at most maxOutputBytes of output, and past either
// its whole process group is stopped. The line goes to "/bin/sh -c" with its program found on the
// tool search path; standard input is /dev/null, standard error is the IDE's, and the environment
// is the IDE's without the variables that may hold secrets.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"
#include "foundation/process/ProgramRun.h"

namespace RiDir::Script {

class ScriptCommand : public Vx::Lang::Object {
    VX_OBJECT(ScriptCommand, "RiDir.Script.ScriptCommand", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    static constexpr int64_t maxOutputBytes = 16 * 1024 * 1024;

    // Runs the line in the folder ("": the IDE's working folder) for at most `seconds`
    // (infinity: no limit) and answers the finished run; raises when no child can be made.
    static Vx::Ref<Vx::Lang::ProgramRun> run(const StringRef& commandLine, const StringRef& folder, double seconds);
};

}  // namespace RiDir::Script
