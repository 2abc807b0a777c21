// RiDir::StepRunner: runs a list of steps one after the other on the extensions worker
// (thread type 12), stopping at the first that fails, and reports on the main thread.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/aminet/StepOutcome.h"
#include "ide/aminet/StepTask.h"

namespace RiDir {

class StepRunner : public Vx::Lang::Object {
    VX_OBJECT(StepRunner, "RiDir.StepRunner", Vx::Lang::Object)
public:
    using StepList = Vx::Collections::List<Vx::Ref<StepTask>>;
    // Whether every step succeeded, and the label of the failed step ("" when none failed).
    using Done = Vx::Lang::Function<void(bool, const Vx::Ref<Vx::Lang::String>&)>;

    // Each step's command runs through the shell in its folder; exit status 0 is success.
    static void runWithCallback(const Vx::Ref<StepList>& steps, Done onDone);

    using OutcomeDone = Vx::Lang::Function<void(const Vx::Ref<StepOutcome>&)>;
    // The same with the whole outcome: a step whose folder is empty runs in `defaultDir`, and
    // the failing step's output (standard error merged) comes back with its exit code.
    static void runWithOutcome(const Vx::Ref<StepList>& steps, const Vx::Ref<Vx::Lang::String>& defaultDir,
                               OutcomeDone onDone);
    // One step on the calling thread.
    static Vx::Ref<StepOutcome> runStep(const Vx::Ref<StepTask>& step, int32_t index,
                                        const Vx::Ref<Vx::Lang::String>& defaultDir);
};

}  // namespace RiDir
