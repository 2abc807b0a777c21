// Vx::Threading::TaskThreadType: the thread types that the task scheduler knows by name.
// A type is a plain Int; every value but MAIN names a worker thread of its own.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Threading {

class TaskThreadType : public Lang::Object {
    VX_OBJECT(TaskThreadType, "Vx.Threading.TaskThreadType", Lang::Object)
public:
    static constexpr int32_t IO = 1;  // blocking network and service calls
    static constexpr int32_t MAIN = 2;  // the main-thread queue, no worker
    static constexpr int32_t WORKER_3 = 3;
    static constexpr int32_t WORKER_4 = 4;
};

}  // namespace Vx::Threading
