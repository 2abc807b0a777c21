// Vx::Threading::Task: one piece of scheduled work.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"

namespace Vx::Threading {

class Task : public Lang::Object {
    VX_OBJECT(Task, "Vx.Threading.Task", Lang::Object)
public:
    explicit Task(Lang::Function<void()> work) : work(std::move(work)) {}

    // Runs the work; its failure is printed with its trace and goes no further.
    void execute();

    Lang::Function<void()> work;
};

}  // namespace Vx::Threading
