#include "foundation/threading/Task.h"

#include "foundation/lang/Exception.h"

namespace Vx::Threading {

void Task::execute() {
    try {
        VX_FRAME();
        work();  // null work fails as a null reference and is reported like any failure
    } catch (RaisedBase& e) {
        try {
            VX_STR("TaskRunner: task threw, continuing")->println();
            e->printWithStackTrace();
        } catch (RaisedBase&) {
            // A trace that cannot be printed must not stop the worker either.
        }
    }
}

}  // namespace Vx::Threading
