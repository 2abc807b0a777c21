/*
 * Builds a three-argument shell invocation, bounds it in time and output, and runs it to its end
 * before handing it back.
 */
#include "ide/script/ScriptCommand.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "ide/cli/CommandPath.h"

namespace RiDir::Script {

using Vx::Ref;
using Vx::Lang::String;

Ref<Vx::Lang::ProgramRun> ScriptCommand::run(const StringRef& commandLine, const StringRef& folder, double seconds) {
    VX_FRAME();
    auto args = Vx::make<Vx::Lang::ProgramRun::Arguments>(3u);
    args->data()[0] = VX_STR("/bin/sh");
    args->data()[1] = VX_STR("-c");
    // The whole line stays one argument, so the shell itself splits it and handles quotes and
    // pipes; a null line becomes "".
    args->data()[2] = CommandPath::resolveCommand(String::orEmpty(commandLine));
    auto run = Vx::make<Vx::Lang::ProgramRun>(args);
    if (!String::isNullOrEmpty(folder)) run->directory = folder;
    // A limit below a millisecond still stops the command rather than meaning none.
    if (std::isfinite(seconds)) run->timeoutMillis = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds * 1000)));
    run->maxOutputBytes = maxOutputBytes;
    run->environment = Vx::Lang::ChildEnvironment::WithoutSecrets;
    // The folder, limits and environment must be set before this call, since it starts the child
    // with them.
    run->run();
    return run;
}

}  // namespace RiDir::Script
