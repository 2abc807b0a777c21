// RiDir::StepRunner: runs a short list of shell steps one after the other on the step worker
// behind a progress dialog, stops at the first step that fails and hands one outcome to an
// optional callback.
//
// Each step runs through the shell on a pseudo-terminal, with the IDE's environment without the
// variables that may hold secrets (steps are what extensions and the IDE's installers run, never
// the user's own command line). The worker waits at most a poll
// interval for output, then reads everything the terminal holds, so a step that writes fast is
// never held up by its reader; it posts the dialog the tail of the output at most once per
// interval, and once more when the step has passed, so the dialog ends on the step's last lines.
// It keeps the last keptOutputBytes of a step's output for the outcome: an endless chatty step
// never grows the IDE without bound, and what went before is counted, named in the outcome's
// output and in the dialog. A run ends early when the dialog's Cancel (or its close box) asks
// it to, its time limit passes or the IDE quits (cancelAll): the running step is ended with
// everything it started, also what left the step's group or session, and the step fails with
// exit code -1. A step that ends by itself, passed or failed, leaves what it detached (nohup,
// setsid) running, as a terminal would; what it merely put in the background ends with the
// terminal's hang-up. The step is over once its shell has ended and the output ready then is
// read, also while a program it detached holds its terminal and goes on writing to it.
//
// Step runs have a worker of their own (IdeTasks::STEPS): a second run waits for the first, but
// nothing else of the IDE waits for a step.
//
// Every dialog update and the completion go through the main-thread queue in the order the
// worker posts them, so the completion always comes after its run's last update. The worker
// never touches a view, and what a run keeps on the main thread (the dialog view, a script's
// callback) is handed back to it whole at the end, so nothing of it is released on the worker.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/steps/StepOutcome.h"
#include "ide/steps/StepProgressView.h"
#include "ide/steps/StepRunControl.h"
#include "ide/steps/StepTask.h"

namespace RiDir {

class StepRunner : public Vx::Lang::Object {
    VX_OBJECT(StepRunner, "RiDir.StepRunner", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using StepList = Vx::Collections::List<Vx::Ref<StepTask>>;
    using Callback = Vx::Lang::Function<void(const Vx::Ref<StepOutcome>&)>;

    // The longest the worker waits for output before it looks at the step again, and the
    // shortest time between two output updates of the dialog.
    static constexpr int32_t pollIntervalMillis = 100;
    // The terminal each step gets.
    static constexpr int32_t rows = 25;
    static constexpr int32_t columns = 80;
    // The most output read in one go before the worker looks at cancel and time again.
    static constexpr size_t drainLimitBytes = 1 << 20;
    // The most of a step's output kept (its end); the scripting language's Sys keeps as much.
    static constexpr size_t keptOutputBytes = 16u << 20;

    // runWithCallback without a callback: nobody gets the outcome.
    static void run(const StringRef& title, const Vx::Ref<StepList>& steps, const StringRef& defaultDir,
                    int64_t timeLimitMillis = 0);
    // Opens the progress dialog and queues the run; main thread. A step whose folder is empty
    // runs in `defaultDir`. `timeLimitMillis` bounds the whole run (0 or less: no bound). An
    // empty or missing list finishes at once and calls the callback before this returns.
    static void runWithCallback(const StringRef& title, const Vx::Ref<StepList>& steps, const StringRef& defaultDir,
                                Callback callback, int64_t timeLimitMillis = 0);

    // Cancels every run that has not ended, the running one and those still waiting for the
    // step worker, as Cancel does; the IDE calls it as it quits, so that the worker is free
    // again at once and nothing a step started outlives the IDE. Any thread.
    static void cancelAll();

    // The body of a run, on the worker; blocks it until the run ends. `finishRun` gets the
    // outcome on the main thread after the run's last update.
    static void runAll(Vx::Ref<StepProgressView> view, const Vx::Ref<StepList>& steps,
                       const StringRef& defaultDir, const Vx::Ref<StepRunControl>& control, int32_t stackSize,
                       Vx::Lang::Function<void(const Vx::Ref<StepOutcome>&)> finishRun);

    static void postStep(const Vx::Ref<StepProgressView>& view, int32_t index, const StringRef& label);
    // The end of the running step's output, up to byte `end` of it.
    static void postDetail(const Vx::Ref<StepProgressView>& view, std::string tail, uint64_t end);
    static void postFail(const Vx::Ref<StepProgressView>& view, int32_t index, const StringRef& label,
                         const StringRef& text);
    static void postFinish(const Vx::Ref<StepProgressView>& view, const StringRef& text);

    // The stack each step's process gets: the current settings' cliStackSize, 0 without
    // settings. Main thread (runWithCallback reads it for the run).
    static int32_t configuredStackSize();
    static void postDropped(const Vx::Ref<StepProgressView>& view);
};

}  // namespace RiDir
