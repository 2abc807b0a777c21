// Vx::Threading::TaskRunner: one worker thread and its queue of tasks.
//
// The worker runs its tasks one at a time in the order they were submitted. Between tasks it
// looks at its stop flag; with nothing queued it waits up to idlePollMs for new work, and a
// submit wakes it at once. A stop takes effect between two tasks or at the end of one idle
// wait; whatever is still queued then is never run.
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
    static constexpr int64_t idlePollMs = 20;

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
