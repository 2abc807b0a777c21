// RiDir::StepOutcome: how a step run ended: whether every step succeeded and, when one did
// not, its index, label, exit code (-1 when it could not be started) and what it wrote, or the
// error that kept it from starting.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class StepOutcome : public Vx::Lang::Object {
    VX_OBJECT(StepOutcome, "RiDir.StepOutcome", Vx::Lang::Object)
public:
    StepOutcome(bool ok, int32_t failedStep, const Vx::Ref<Vx::Lang::String>& label, int32_t exitCode,
                const Vx::Ref<Vx::Lang::String>& output)
        : ok(ok), failedStep(failedStep), label(label), exitCode(exitCode), output(output) {}

    const bool ok;
    const int32_t failedStep;
    const Vx::Ref<Vx::Lang::String> label;
    const int32_t exitCode;
    const Vx::Ref<Vx::Lang::String> output;
};

}  // namespace RiDir
