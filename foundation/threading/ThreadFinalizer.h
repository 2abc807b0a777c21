// Vx::Threading::ThreadFinalizer: a clean-up callback that a thread keeps.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"

namespace Vx::Threading {

class ThreadFinalizer : public Lang::Object {
    VX_OBJECT(ThreadFinalizer, "Vx.Threading.ThreadFinalizer", Lang::Object)
public:
    explicit ThreadFinalizer(Lang::Function<void()> callback) : callback(std::move(callback)) {}

    // Calls the callback once; its failure passes on to the caller.
    void invoke();

    Lang::Function<void()> callback;
};

}  // namespace Vx::Threading
