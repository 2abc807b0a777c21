/*
 * Stores the references unchecked; StepRunner::runAll reads a null label or command as empty text.
 */
#include "ide/steps/StepTask.h"

namespace RiDir {

StepTask::StepTask(const Vx::Ref<Vx::Lang::String>& label, const Vx::Ref<Vx::Lang::String>& command,
                   const Vx::Ref<Vx::Lang::String>& workingDir)
    : label(label), command(command), workingDir(workingDir) {}

}  // namespace RiDir
