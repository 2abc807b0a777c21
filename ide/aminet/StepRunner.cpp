/*
 * Runs shell steps in list order on the extensions worker and posts one completion to the main
 * thread. The two list runners differ in what they keep of a failure: one passes on a label, the
 * other a whole outcome built by runStep. The first failing step ends the loop, so later steps
 * never start. A null or empty list counts as success.
 */
#include "ide/aminet/StepRunner.h"

#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/IdeTasks.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

void StepRunner::runWithCallback(const Ref<StepList>& steps, Done onDone) {
    VX_FRAME();
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [steps, onDone]() {
        Ref<String> failed = String::empty();
        bool ok = true;
        for (int32_t i = 0; steps && i < steps->getSize(); i++) {
            const Ref<StepTask>& step = steps->get(i);
            Ref<String> line = step->command;
            // The folder is quoted but the command is not, so the shell still reads the command's
            // own operators.
            if (step->workingDir && !step->workingDir->isEmpty())
                line = String::concat({VX_STR("cd ").get(),
                                       Vx::Lang::Process::shellQuote(step->workingDir).get(),
                                       VX_STR(" && ").get(), step->command.get()});
            if (Vx::Lang::Process::run(line) != 0) {
                ok = false;
                failed = step->label;
                break;
            }
        }
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [onDone, ok, failed]() {
            if (onDone) onDone(ok, failed);
        });
    });
}

// The command travels as one argument of the shell, so it needs no quoting, and the folder is set
// on the run instead of through cd.
Ref<StepOutcome> StepRunner::runStep(const Ref<StepTask>& step, int32_t index, const Ref<String>& defaultDir) {
    Ref<String> dir = String::isNullOrEmpty(step->workingDir) ? defaultDir : step->workingDir;
    auto args = Vx::make<Vx::Lang::ProgramRun::Arguments>(3);
    (*args)[0] = VX_STR("/bin/sh");
    (*args)[1] = VX_STR("-c");
    (*args)[2] = step->command;
    Vx::Lang::ProgramRun run(args);
    if (!String::isNullOrEmpty(dir)) run.directory = dir;
    run.mergeStandardError = true;
    // An exception from the run becomes a failed outcome with exit code -1 and the exception's
    // message where the output would be.
    try {
        run.run();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return Vx::make<StepOutcome>(false, index, step->label, -1, e.message());
    }
    // Success drops whatever the command printed and carries index -1, since no step failed.
    if (run.exitStatus == 0) return Vx::make<StepOutcome>(true, -1, String::empty(), 0, String::empty());
    return Vx::make<StepOutcome>(false, index, step->label, run.exitStatus, run.outputText());
}

void StepRunner::runWithOutcome(const Ref<StepList>& steps, const Ref<String>& defaultDir, OutcomeDone onDone) {
    VX_FRAME();
    // The completion (and what it keeps: a script's runtime) moves on to the main thread, so
    // nothing of it is released on the worker.
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [steps, defaultDir, onDone = std::move(onDone)]() mutable {
        // This outcome stands unless a step fails, so it also answers for a list without steps.
        Ref<StepOutcome> outcome = Vx::make<StepOutcome>(true, -1, String::empty(), 0, String::empty());
        for (int32_t i = 0; steps && i < steps->getSize(); i++) {
            Ref<StepOutcome> step = runStep(steps->get(i), i, defaultDir);
            if (!step->ok) {
                outcome = step;
                break;
            }
        }
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                               [onDone = std::move(onDone), outcome]() {
                                                   if (onDone) onDone(outcome);
                                               });
    });
}

}  // namespace RiDir
