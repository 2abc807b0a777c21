// RiDir::StepOutcome: how a step run ended: whether every step succeeded and, when one did
// not, its index, label, exit code (-1 when it could not be started, was cancelled or ran out
// of time) and what it wrote (its last StepRunner::keptOutputBytes, after a line that says
// how much came before), or the error that kept it from starting; and whether the user
// cancelled the run.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class StepOutcome : public Vx::Lang::Object {
    VX_OBJECT(StepOutcome, "RiDir.StepOutcome", Vx::Lang::Object)
public:
    StepOutcome(bool ok, int32_t failedStep, const Vx::Ref<Vx::Lang::String>& label, int32_t exitCode,
                const Vx::Ref<Vx::Lang::String>& output, bool cancelled = false)
        : ok(ok), failedStep(failedStep), label(label), exitCode(exitCode), output(output), cancelled(cancelled) {}

    const bool ok;
    const int32_t failedStep;
    const Vx::Ref<Vx::Lang::String> label;
    const int32_t exitCode;
    const Vx::Ref<Vx::Lang::String> output;
    // The dialog's Cancel or its close box ended the run.
    const bool cancelled;
};

}  // namespace RiDir
