/*
 * Pairs a program's output text with its exit status, storing both unchecked.
 */
#include "foundation/process/CapturedOutput.h"

#include <utility>

namespace Vx::Lang {

CapturedOutput::CapturedOutput(Ref<String> output_, int32_t exitStatus_)
    : output(std::move(output_)), exitStatus(exitStatus_) {}

}  // namespace Vx::Lang
