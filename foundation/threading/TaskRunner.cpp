#include "foundation/threading/TaskRunner.h"

#include "foundation/lang/Exception.h"

namespace Vx::Threading {

namespace {
using Hold = Mutex::Hold;
}  // namespace

TaskRunner::TaskRunner()
    : name(VX_STR("task-runner")), queue(make<Collections::List<Ref<Task>>>()), queueLock(make<Mutex>()) {}

void TaskRunner::start() {
    VX_FRAME();
    thread = make<Thread>(Ref<Lang::Runnable>(this));
    thread->name = name ? name : VX_STR("task-runner");
    thread->start();
}

void TaskRunner::submit(Ref<Task> task) {
    VX_FRAME();
    {
        Hold hold(*queueLock);
        queue->add(std::move(task));
    }
    wake();
}

Ref<Task> TaskRunner::poll() {
    Hold hold(*queueLock);
    if (queue->isEmpty()) return nullptr;
    return queue->removeAt(0);
}

int32_t TaskRunner::pendingCount() const {
    Hold hold(*queueLock);
    return queue->getSize();
}

void TaskRunner::run() {
    for (;;) {
        if (stopRequested.load(std::memory_order_acquire)) {
            finished.store(true, std::memory_order_release);
            return;
        }
        if (Ref<Task> task = poll()) {
            busy.store(true, std::memory_order_release);
            task->execute();
            task = nullptr;  // the work's captures go before the worker counts as idle
            busy.store(false, std::memory_order_release);
            continue;
        }
        waitIdle();
    }
}

void TaskRunner::stop() {
    stopRequested.store(true, std::memory_order_release);
    wake();
}

void TaskRunner::wake() {
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        wakePending_ = true;
    }
    wakeSignal_.notify_one();
}

void TaskRunner::waitIdle() {
    std::unique_lock<std::mutex> hold(wakeLock_);
    // submit and stop both raise wakePending_ under the lock before they signal, so the wait
    // needs no time-out: an idle worker sleeps until there is work or a stop.
    wakeSignal_.wait(hold, [this] { return wakePending_ || stopRequested.load(std::memory_order_acquire); });
    wakePending_ = false;
}

}  // namespace Vx::Threading
