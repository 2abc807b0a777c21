// Vx::Threading::TaskRunner: one worker thread and its queue of tasks.
//
// The worker runs its tasks one at a time in the order they were submitted. Between tasks it
// looks at its stop flag; with nothing queued it sleeps on a condition variable, and a submit
// or a stop wakes it at once (an idle worker costs no wake-ups). A stop takes effect between
// two tasks or at once when idle; whatever is still queued then is never run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "foundation/threading/Mutex.h"
#include "foundation/threading/Task.h"
#include "foundation/threading/Thread.h"

namespace Vx::Threading {

class TaskRunner : public Lang::Object, public Lang::Runnable {
    VX_OBJECT(TaskRunner, "Vx.Threading.TaskRunner", Lang::Object)
    VX_IMPLEMENTS()
public:
    TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    void start();
    void submit(Ref<Task> task);
    // The oldest queued task, taken off the queue, or null.
    Ref<Task> poll();
    // The worker loop, on the worker's own thread.
    void run() override;
    void stop();
    bool hasFinished() const noexcept { return finished.load(std::memory_order_acquire); }
    bool isBusy() const noexcept { return busy.load(std::memory_order_acquire); }
    int32_t pendingCount() const;
    bool wasStarted() const noexcept { return static_cast<bool>(thread); }
    Ref<Thread> getThread() const { return thread; }

    Ref<Lang::String> name;
    Ref<Collections::List<Ref<Task>>> queue;
    Ref<Mutex> queueLock;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> busy{false};
    Ref<Thread> thread;

private:
    void wake();
    void waitIdle();

    // Only the idle wait and its wake-up use these; no queue work happens under them.
    std::mutex wakeLock_;
    std::condition_variable wakeSignal_;
    bool wakePending_ = false;
};

}  // namespace Vx::Threading
