// Vx::Threading::TaskScheduler: how work reaches another thread and comes back to the main one.
//
// Thread type MAIN (2) queues work for the main thread, which drains the queue once per pass
// of its loop with handleMainTasks; a pass takes the queue as it stands, so work queued while
// it runs waits for the next pass. Every other type gets one worker of its own, made on first
// use and named "task-runner-" and the type, which runs that type's work in order. At exit
// stopAll stops the workers and waits a bounded time for them.
//
// Locks: one over the worker table, one over the main-thread queue, one per worker queue;
// none is held while a task runs and no code holds two at once. The table and the queue live
// for the whole process (they are never torn down, so a worker that is still running at exit
// never meets freed state).
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/threading/TaskRunner.h"

namespace Vx::Threading {

class TaskScheduler : public Lang::Object {
    VX_OBJECT(TaskScheduler, "Vx.Threading.TaskScheduler", Lang::Object)
public:
    static void schedule(int32_t threadType, Lang::Function<void()> work);
    // The worker of the type, made and started on first use.
    static Ref<TaskRunner> ensureRunner(int32_t threadType);
    // Runs the tasks queued for the main thread when called; answers how many it took.
    static int32_t handleMainTasks();
    // What schedule calls, on the scheduling thread, after queueing work for the main thread:
    // the main loop wakes itself with it when it sleeps between passes. Null for none.
    static void setMainWakeHook(Lang::Function<void()> hook);
    // Stops every worker and waits for them, at most stopTimeoutMs.
    static void stopAll();
    static void reportStillRunning();

    static inline int64_t stopTimeoutMs = 10000;
    static inline int64_t stopPollMs = 5;
    static inline int64_t reportAfterMs = 5000;
};

}  // namespace Vx::Threading
