// Vx::Lang::ProgramRun: one run of a program without a shell, bounded in time.
//
// The program gets an argument vector (outside text is never shell syntax), its standard input
// on /dev/null, extra environment variables, and optionally its standard error merged into
// the captured output. A run with a time limit, an output cap or a stop request runs under an
// intermediate process (Supervisor.h): a subreaper in a session of its own (so nothing has a
// terminal to ask on) that starts the program in a process group of its own and waits. When the limit passes
// the intermediate alone is signalled; it sends the program's group the terminate signal, then,
// two seconds later, the kill signal, and once the program has ended it kills and reaps whatever
// the program left behind (also what called setsid or forked twice), then passes the program's
// status back. The run then reports timedOut; an output cap and a stop request end the run the
// same way and report outputCapped or stopped. The IDE itself never becomes a subreaper. The output is kept as the bytes the program wrote, so a caller that
// must give them back exactly (a file's committed contents) never sees them decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "foundation/process/Confinement.h"
#include "foundation/process/Environment.h"
#include "foundation/process/ProgramSearch.h"

namespace Vx::Lang {

class ProgramRun : public Object {
    VX_OBJECT(ProgramRun, "Vx.Lang.ProgramRun", Object)
public:
    using Arguments = Array<Ref<String>>;

    explicit ProgramRun(Ref<Arguments> args);

    // The folder to run in; a folder that cannot be entered gives status 127.
    Ref<String> directory;
    bool mergeStandardError = false;
    // Standard error to /dev/null (when it is not merged).
    bool discardStandardError = false;
    // Standard error kept apart in errorBytes (when it is neither merged nor discarded), so a
    // caller can parse the output and still show the program's own words when it fails.
    bool captureStandardError = false;
    // 0: no limit.
    int64_t timeoutMillis = 0;
    // The most output bytes kept; once the program writes more, the first ones are kept and the
    // run is stopped (outputCapped). 0: no cap.
    int64_t maxOutputBytes = 0;
    // The largest file the program (and what it starts) may write; past it the write fails
    // and the program is ended by SIGXFSZ (exitStatus 153). 0: no limit of our own.
    int64_t maxFileBytes = 0;
    // Asked about every 100 ms while the program runs (on the calling thread); true stops the
    // run (stopped). Empty: never asked.
    std::function<bool()> stopRequested;
    void setVariable(const char* name, const char* value);
    // Where args[0] is found when it names no folder: on PATH as the shell finds it, or, for a
    // program the IDE starts by itself, only at a trusted place, with a PATH of trusted places
    // for the program too (ProgramSearch); run raises with the reason when only places passed
    // over hold it.
    ProgramSearch::Where search = ProgramSearch::Where::OnPath;
    // Whole, or without the variables that may hold secrets: for programs started for the agent
    // or an extension.
    ChildEnvironment environment = ChildEnvironment::Whole;
    // When not empty, the program may write only beneath these folders (and to /dev/null), where
    // the kernel offers Landlock (WriteSandbox); reads stay open.
    std::vector<std::string> writableFolders;
    // Entries granted as they are besides those folders (WriteSandbox's writableEntries): each
    // a folder with all beneath it or a file alone, a link among them passed over.
    std::vector<std::string> writableEntries;
    // Set: the program runs confined (Confinement.h): in namespaces of its own, where it sees no
    // process outside its own, the plan's read-only paths cannot be changed and its hidden
    // ones are empty; its Landlock ruleset is scoped (no signal to a process outside, no
    // abstract socket of the session) where the kernel offers that. Ask Confinement::support
    // first: a child that cannot be confined stops with status 126 before it runs.
    std::optional<ConfinementPlan> confinement;

    // Runs the program and waits until it ends or is stopped; raises "Failed to execute
    // command" when no child can be made. May be called once.
    void run();

    std::string outputBytes;
    // What the program wrote to standard error, with captureStandardError.
    std::string errorBytes;
    // The exit status 0 to 255, 128 plus a signal, 127 when the program could not be run.
    int32_t exitStatus = -1;
    bool timedOut = false;
    bool outputCapped = false;
    bool stopped = false;

    // The output as text (invalid UTF-8 reads as U+FFFD).
    Ref<String> outputText() const;
    Ref<String> errorText() const;

private:
    Ref<Arguments> args_;
    std::vector<std::pair<std::string, std::string>> variables_;
};

}  // namespace Vx::Lang
