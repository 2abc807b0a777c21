// RiDir::StepTask: one step of a step list: a label, a command line and the folder it runs in.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class StepTask : public Vx::Lang::Object {
    VX_OBJECT(StepTask, "RiDir.StepTask", Vx::Lang::Object)
public:
    StepTask(const Vx::Ref<Vx::Lang::String>& label, const Vx::Ref<Vx::Lang::String>& command,
             const Vx::Ref<Vx::Lang::String>& workingDir);

    Vx::Ref<Vx::Lang::String> label;
    Vx::Ref<Vx::Lang::String> command;
    Vx::Ref<Vx::Lang::String> workingDir;
};

}  // namespace RiDir
