/*
 * Routes work by thread type: main-thread work goes into a shared list that handleMainTasks
 * drains, and other work goes to a TaskRunner made on first demand for its type. The runner table
 * and the main list live in one process-wide state, each under its own lock. Tasks and the wake
 * hook are run with neither lock held, so they may schedule more work. At shutdown stopAll flags
 * the workers and polls them for a bounded time, so it can return while one is still inside a
 * task.
 */
#include "foundation/threading/TaskScheduler.h"

#include <string>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskThreadType.h"

namespace Vx::Threading {

namespace {

using Hold = Mutex::Hold;

struct SchedulerState {
    Ref<Collections::HashMap<int32_t, Ref<TaskRunner>>> runners = make<Collections::HashMap<int32_t, Ref<TaskRunner>>>();
    Ref<Collections::List<Ref<TaskRunner>>> runnerList = make<Collections::List<Ref<TaskRunner>>>();
    Ref<Mutex> runnersLock = make<Mutex>();
    Ref<Collections::List<Ref<Task>>> mainTasks = make<Collections::List<Ref<Task>>>();
    Ref<Mutex> mainLock = make<Mutex>();
    // Called after work was queued for the main thread; guarded by mainLock.
    Lang::Function<void()> mainWakeHook;
};

// Made on first use and never destroyed: workers may still run while the process ends.
SchedulerState& state() {
    static SchedulerState* const shared = new SchedulerState();
    return *shared;
}

void printLine(const std::string& text) { Lang::String::fromUtf8(text)->println(); }

// The workers as they stand; taken under the table's lock so that a worker made meanwhile on
// another thread never changes the list under a reader.
Ref<Collections::List<Ref<TaskRunner>>> currentRunners() {
    SchedulerState& s = state();
    auto copy = make<Collections::List<Ref<TaskRunner>>>();
    Hold hold(*s.runnersLock);
    for (const Ref<TaskRunner>& runner : *s.runnerList) copy->add(runner);
    return copy;
}

}  // namespace

void TaskScheduler::schedule(int32_t threadType, Lang::Function<void()> work) {
    VX_FRAME();
    auto task = make<Task>(std::move(work));
    if (threadType == TaskThreadType::MAIN) {
        SchedulerState& s = state();
        Lang::Function<void()> wake;
        {
            Hold hold(*s.mainLock);
            s.mainTasks->add(std::move(task));
            wake = s.mainWakeHook;
        }
        // Called from the local copy after mainLock is released, so the hook may take other locks
        // or block without holding up other threads that schedule main work.
        if (wake) wake();
        return;
    }
    ensureRunner(threadType)->submit(std::move(task));
}

// A schedule call that already took its copy of the old hook may still call it after this returns,
// so what that hook uses must outlive the replacement.
void TaskScheduler::setMainWakeHook(Lang::Function<void()> hook) {
    SchedulerState& s = state();
    Hold hold(*s.mainLock);
    s.mainWakeHook = std::move(hook);
}

Ref<TaskRunner> TaskScheduler::ensureRunner(int32_t threadType) {
    VX_FRAME();
    SchedulerState& s = state();
    // Held from the lookup until the runner is started, so two threads asking for the same new
    // type cannot each make a worker.
    Hold hold(*s.runnersLock);
    if (s.runners->containsKey(threadType)) return s.runners->get(threadType);
    auto runner = make<TaskRunner>();
    // Set before start, which passes the name on to the thread; type 3, for example, gives
    // "task-runner-3".
    runner->name = Lang::String::fromUtf8("task-runner-" + std::to_string(threadType));
    s.runners->set(threadType, runner);
    s.runnerList->add(runner);
    runner->start();
    return runner;
}

int32_t TaskScheduler::handleMainTasks() {
    VX_FRAME();
    SchedulerState& s = state();
    auto taken = make<Collections::List<Ref<Task>>>();
    auto fresh = make<Collections::List<Ref<Task>>>();
    {
        Hold hold(*s.mainLock);
        for (const Ref<Task>& task : *s.mainTasks) taken->add(task);
        // Swapping in an empty list under the lock that covered the copying means each queued task
        // is taken by one call only. Work that a running task schedules for the main thread lands
        // in the new list and waits for the next call, so a task that reschedules itself cannot
        // keep this one looping.
        s.mainTasks = std::move(fresh);
    }
    for (const Ref<Task>& task : *taken) task->execute();
    return taken->getSize();
}

void TaskScheduler::stopAll() {
    SchedulerState& s = state();
    {
        Hold hold(*s.runnersLock);
        // Only raises each stop flag and wakes the worker; a task already running is not
        // interrupted, hence the wait below.
        for (const Ref<TaskRunner>& runner : *s.runnerList) runner->stop();
    }
    int64_t waited = 0;
    bool reported = false;
    for (;;) {
        if (waited >= stopTimeoutMs) {
            printLine("[exit] giving up after " + std::to_string(stopTimeoutMs) +
                      " ms; continuing teardown with worker(s) still running.");
            printLine("[exit] if the process now hangs unkillably, THIS is why: a worker");
            printLine("[exit] is still touching the object graph main() is tearing down.");
            reportStillRunning();
            return;
        }
        bool running = false;
        auto runners = currentRunners();
        for (const Ref<TaskRunner>& runner : *runners)
            if (runner->wasStarted() && !runner->hasFinished()) running = true;
        if (!running) return;
        if (!reported && waited >= reportAfterMs) {
            reportStillRunning();
            reported = true;
        }
        Thread::sleep(stopPollMs);
        // Counts only the requested sleeps, not the time spent checking or printing, so the real
        // wait can run somewhat past the limit.
        waited += stopPollMs;
    }
}

void TaskScheduler::reportStillRunning() {
    printLine("[exit] still waiting for worker thread(s) to stop after " + std::to_string(reportAfterMs) + " ms:");
    auto runners = currentRunners();
    for (const Ref<TaskRunner>& runner : *runners) {
        if (!runner->wasStarted() || runner->hasFinished()) continue;
        std::string line = "[exit]   ";
        line += runner->name ? runner->name->view() : std::string_view("null");
        line += " - ";
        // The busy flag and the queue length are read separately while the worker runs on, so a
        // line may mix two moments.
        line += runner->isBusy() ? "INSIDE a task (this is what races teardown)" : "idle between polls";
        line += ", " + std::to_string(runner->pendingCount()) + " queued";
        printLine(line);
    }
}

}  // namespace Vx::Threading
