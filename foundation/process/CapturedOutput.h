// Vx::Lang::CapturedOutput: what a finished program wrote to its standard output, and how
// it ended (the exit status 0 to 255, or 128 plus the signal that ended it, as shells say).
#pragma once

#include "foundation/lang/String.h"

namespace Vx::Lang {

class CapturedOutput : public Object {
    VX_OBJECT(CapturedOutput, "Vx.Lang.CapturedOutput", Object)
public:
    CapturedOutput(Ref<String> output, int32_t exitStatus);

    Ref<String> output;
    int32_t exitStatus;
};

}  // namespace Vx::Lang
