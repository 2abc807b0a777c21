/*
 * Checks how TaskScheduler hands work to threads: main work waits in a queue until handleMainTasks
 * runs one pass, while other type numbers each get a named worker thread that runs its tasks in
 * order. Tests schedule lambdas that write to locals of the test, wait for an atomic flag with
 * waitUntil, then compare what was recorded. Thread counts and names are read from /proc, so they
 * reflect what the kernel sees rather than what the scheduler claims. The stop cases build a
 * string of problems in a child process, and its exit code carries the verdict back to the parent.
 */
#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Threading;
using VxTest::waitUntil;

// The scheduler is process-wide and stopAll stops it for good, so every test here uses thread
// types of its own, and the stopAll cases run in a fresh process each (death-test style).

namespace {


// Reads the name the kernel holds for a thread of this process. If the thread is already gone the
// file does not open, getline reads nothing and the result is an empty string.
std::string systemNameOf(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Lists one name per entry in /proc/self/task, so the size of the result also serves as the number
// of live threads. The dot check skips "." and "..", which are not threads. If the directory
// cannot be opened the list is empty.
std::vector<std::string> allSystemNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(systemNameOf(std::atoi(entry->d_name)));
    closedir(dir);
    return names;
}

int countNamed(const std::string& name) {
    int n = 0;
    // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
    for (const std::string& seen : allSystemNames()) n += seen == name;
    return n;
}

// Empties the shared main queue so that work left by an earlier test cannot spoil the exact counts
// a test expects. It has to loop, because work queued during a pass is left for the next one; a
// task that requeues itself without end would keep it here forever.
void drainMainQueue() {
    while (TaskScheduler::handleMainTasks() > 0) {
    }
}

}  // namespace

// Pins the numeric values, since other tests pass plain numbers: the idle-worker stop test uses 1,
// 3 and 4 for IO, WORKER_3 and WORKER_4.
TEST(TaskScheduler, ThreadTypeConstants) {
    EXPECT_EQ(TaskThreadType::IO, 1);
    EXPECT_EQ(TaskThreadType::MAIN, 2);
    EXPECT_EQ(TaskThreadType::WORKER_3, 3);
    EXPECT_EQ(TaskThreadType::WORKER_4, 4);
}

TEST(TaskScheduler, MainThreadWorkMakesNoThreadAndRunsOnlyInHandleMainTasks) {
    drainMainQueue();
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 0);
    size_t threadsBefore = allSystemNames().size();
    std::vector<int> order;
    std::thread::id ranOn;
    for (int i = 0; i < 3; i++)
        TaskScheduler::schedule(TaskThreadType::MAIN, [&order, &ranOn, i] {
            order.push_back(i);
            ranOn = std::this_thread::get_id();
        });
    // Checked before any pass runs: scheduling three main tasks must neither start a thread nor
    // call a task on the spot.
    EXPECT_EQ(allSystemNames().size(), threadsBefore);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 3);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // The tasks ran on the thread that called handleMainTasks, here the test's own.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 0);
}

// The main loop sleeps between passes; the hook is how work queued for it from a worker wakes
// it. It runs once per queued task, on the scheduling thread, and never for a worker's own work.
TEST(TaskScheduler, MainWakeHookRunsOnceTheMainWorkIsQueued) {
    drainMainQueue();
    std::atomic<int> wakes{0};
    TaskScheduler::setMainWakeHook([&] { wakes++; });
    // The work is queued from a second thread, and since the hook runs on the scheduling thread,
    // the join guarantees that the count is final before it is read.
    std::thread worker([] { TaskScheduler::schedule(TaskThreadType::MAIN, [] {}); });
    worker.join();
    EXPECT_EQ(wakes.load(), 1);
    std::atomic<bool> ran{false};
    TaskScheduler::schedule(30, [&] { ran = true; });
    EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
    EXPECT_EQ(wakes.load(), 1);
    // The hook holds a reference to the local `wakes`, so it must be removed before this test
    // returns.
    TaskScheduler::setMainWakeHook(nullptr);
    TaskScheduler::schedule(TaskThreadType::MAIN, [] {});
    EXPECT_EQ(wakes.load(), 1);
    // Both main tasks are still there, one queued with the hook set and one without it: the hook
    // only announces work and has no part in queuing it.
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 2);
}

TEST(TaskScheduler, WorkQueuedDuringAPassWaitsForTheNextPass) {
    drainMainQueue();
    std::vector<std::string> log;
    std::function<void()> again;
    int passes = 0;
    again = [&] {
        log.push_back("again");
        // Runs 1 and 2 requeue the function and run 3 does not, so it takes part in exactly three
        // passes.
        if (++passes < 3) TaskScheduler::schedule(TaskThreadType::MAIN, again);
    };
    // A main task that queues main work itself, and one that has a worker queue main work
    // (and waits until it is queued) while the pass is still running.
    TaskScheduler::schedule(TaskThreadType::MAIN, [&] {
        log.push_back("first");
        TaskScheduler::schedule(TaskThreadType::MAIN, [&] { log.push_back("from main"); });
    });
    TaskScheduler::schedule(TaskThreadType::MAIN, [&] {
        std::atomic<bool> posted{false};
        TaskScheduler::schedule(21, [&] {
            TaskScheduler::schedule(TaskThreadType::MAIN, [&] { log.push_back("from worker"); });
            posted = true;
        });
        // Blocking here keeps `posted` alive until the worker has set it. It also fixes the order:
        // "from worker" is in the queue before `again` runs and requeues itself, which the second
        // pass relies on.
        waitUntil([&] { return posted.load(); });
    });
    TaskScheduler::schedule(TaskThreadType::MAIN, again);

    // The first pass takes the three tasks present at its start, though three more arrive while it
    // runs. Those form the second pass, in arrival order: "from main", "from worker", "again". The
    // third pass holds only the last requeue, and the fourth finds nothing.
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "again"}));
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "again", "from main", "from worker", "again"}));
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 1);  // a task that requeues itself runs once per pass
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 0);
    EXPECT_EQ(passes, 3);
}

TEST(TaskScheduler, OneWorkerPerTypeRunsItsTasksInOrderOneAtATime) {
    constexpr int type = 7;
    constexpr int count = 40;
    std::mutex m;
    std::vector<int> order;
    std::vector<pid_t> tids;
    std::atomic<bool> inTask{false};
    std::atomic<bool> overlapped{false};
    std::atomic<int> done{0};
    for (int i = 0; i < count; i++) {
        TaskScheduler::schedule(type, [&, i] {
            // exchange returns the former value, so true means another task had entered and not
            // yet left.
            if (inTask.exchange(true)) overlapped = true;
            if (i == 0) Thread::sleep(30);  // the second task must not start meanwhile
            {
                std::lock_guard<std::mutex> hold(m);
                order.push_back(i);
                tids.push_back(gettid());
            }
            inTask = false;
            // Raised last, so once the count reaches 40 each task has finished its writes and the
            // vectors can be read without the mutex.
            done++;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done.load() == count; }));
    EXPECT_FALSE(overlapped);
    std::vector<int> expected;
    for (int i = 0; i < count; i++) expected.push_back(i);
    EXPECT_EQ(order, expected);
    for (pid_t tid : tids) EXPECT_EQ(tid, tids[0]);
    EXPECT_NE(tids[0], gettid());
    // The name has 13 characters, so it fits the kernel's limit uncut.
    EXPECT_EQ(systemNameOf(tids[0]), "task-runner-7");
    EXPECT_EQ(countNamed("task-runner-7"), 1);

    Ref<TaskRunner> runner = TaskScheduler::ensureRunner(type);
    // Asking again for the same type must give back the same runner, not a second one with its own
    // queue and thread.
    EXPECT_EQ(TaskScheduler::ensureRunner(type), runner);
    EXPECT_EQ(runner->name->toStdString(), "task-runner-7");
    ASSERT_TRUE(runner->wasStarted());
    EXPECT_EQ(runner->getThread()->name->toStdString(), "task-runner-7");
    // An empty queue does not end the worker; it stays alive for later tasks.
    EXPECT_FALSE(runner->hasFinished());
    EXPECT_EQ(runner->pendingCount(), 0);
}

// Covers zero, a negative number and a name that is too long. "task-runner-1234" has 16
// characters, so the system shows "task-runner-123", while the Thread and the runner keep the full
// name.
TEST(TaskScheduler, WorkerNamesFollowTheThreadType) {
    struct Case {
        int32_t type;
        const char* name;
        const char* system;  // the system keeps 15 bytes
    };
    const std::vector<Case> cases = {
        {0, "task-runner-0", "task-runner-0"},
        {-3, "task-runner--3", "task-runner--3"},
        {14, "task-runner-14", "task-runner-14"},
        {1234, "task-runner-1234", "task-runner-123"},
    };
    for (const Case& c : cases) {
        // The task records both findings before it raises `done`, the one flag waited for.
        pid_t tid = 0;
        bool current = false;
        std::atomic<bool> done{false};
        TaskScheduler::schedule(c.type, [&] {
            tid = gettid();
            Ref<Thread> self = Thread::getCurrent();
            current = self && self->name->toStdString() == c.name;
            // `tid` and `current` are plain variables; the release store paired with the acquire
            // load below makes their values visible to the test thread.
            done.store(true, std::memory_order_release);
        });
        ASSERT_TRUE(waitUntil([&] { return done.load(std::memory_order_acquire); })) << c.type;
        EXPECT_TRUE(current) << c.type;
        EXPECT_EQ(systemNameOf(tid), c.system) << c.type;
        EXPECT_EQ(TaskScheduler::ensureRunner(c.type)->name->toStdString(), c.name);
    }
}

TEST(TaskScheduler, TypesRunInParallel) {
    // Type 31 waits for type 32; run one after the other they would never finish.
    std::atomic<bool> signalled{false};
    std::atomic<bool> sawSignal{false};
    // The limit keeps a failure from hanging: if type 32 could not run until this task returned,
    // the wait would give up and `sawSignal` would stay false.
    TaskScheduler::schedule(31, [&] { sawSignal = waitUntil([&] { return signalled.load(); }, 3000); });
    TaskScheduler::schedule(32, [&] { signalled = true; });
    ASSERT_TRUE(waitUntil([&] { return sawSignal.load(); }));
}

TEST(TaskScheduler, FailingTaskIsReportedAndTheNextOneStillRuns) {
    drainMainQueue();
    std::atomic<bool> nextRan{false};
    // Capture begins before the failing task is scheduled, because the worker may print its report
    // at any moment after that.
    testing::internal::CaptureStdout();
    TaskScheduler::schedule(41, [] { VX_FAIL("worker task failed"); });
    TaskScheduler::schedule(41, [&] { nextRan = true; });
    // The result is kept and the capture closed before the assertion, since a failed ASSERT leaves
    // the test at once and would leave stdout captured. Both tasks share one worker, so when the
    // second has run, the report on the first is complete.
    bool ran = waitUntil([&] { return nextRan.load(); });
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test:
    // nothing may be printed before the report.
    EXPECT_EQ(out.rfind("TaskRunner: task threw, continuing\nException: worker task failed\n", 0), 0u) << out;
    EXPECT_NE(out.find("Exception thrown in class"), std::string::npos) << out;
    EXPECT_NE(out.find("... in class Vx.Threading.Task on line "), std::string::npos) << out;
    EXPECT_NE(out.find("End of stacktrace\n"), std::string::npos) << out;

    // The same report for main-thread work, and the pass goes on.
    bool mainNextRan = false;
    TaskScheduler::schedule(TaskThreadType::MAIN, [] { VX_FAIL("main task failed"); });
    TaskScheduler::schedule(TaskThreadType::MAIN, [&] { mainNextRan = true; });
    testing::internal::CaptureStdout();
    // The task that throws counts as run, hence 2.
    EXPECT_EQ(TaskScheduler::handleMainTasks(), 2);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mainNextRan);
    EXPECT_EQ(out.rfind("TaskRunner: task threw, continuing\nException: main task failed\nException thrown in class", 0), 0u)
        << out;
    // "End of stacktrace" and its newline make 18 characters; nothing may follow the report.
    EXPECT_EQ(out.substr(out.size() - 18), "End of stacktrace\n");
}

TEST(TaskScheduler, ForeignCxxExceptionsAreReportedAndTheWorkGoesOn) {
    // Whatever a task throws, the worker (and the main loop's pass) reports it and goes on.
    drainMainQueue();
    struct Case {
        std::function<void()> thrower;
        const char* message;
    };
    // Each message is matched as a prefix. Where the rest of the text comes from the standard
    // library, as with the out_of_range wording or the full string type name, the expected text
    // stops short of it.
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("disk on fire"); }, "Exception: C++ exception std::runtime_error: disk on fire\n"},
        {[] { (void)std::vector<int>().at(3); }, "Exception: C++ exception std::out_of_range: "},
        {[] { throw 42; }, "Exception: C++ exception of type int\n"},
        {[] { throw std::string("text"); }, "Exception: C++ exception of type std::__cxx11::basic_string"},
    };
    // All four cases use type 43, so that type has to keep running tasks after one exception upon
    // another.
    for (const Case& c : cases) {
        std::atomic<bool> nextRan{false};
        testing::internal::CaptureStdout();
        TaskScheduler::schedule(43, c.thrower);
        TaskScheduler::schedule(43, [&] { nextRan = true; });
        bool ran = waitUntil([&] { return nextRan.load(); });
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ran) << c.message;
        EXPECT_EQ(out.rfind(std::string("TaskRunner: task threw, continuing\n") + c.message, 0), 0u) << out;
        EXPECT_NE(out.find("... in class Vx.Threading.Task on line "), std::string::npos) << out;
        EXPECT_NE(out.find("End of stacktrace\n"), std::string::npos) << out;

        bool mainNextRan = false;
        TaskScheduler::schedule(TaskThreadType::MAIN, c.thrower);
        TaskScheduler::schedule(TaskThreadType::MAIN, [&] { mainNextRan = true; });
        testing::internal::CaptureStdout();
        EXPECT_EQ(TaskScheduler::handleMainTasks(), 2);
        out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(mainNextRan) << c.message;
        EXPECT_EQ(out.rfind(std::string("TaskRunner: task threw, continuing\n") + c.message, 0), 0u) << out;
    }
}

// ---- Stopping at exit, each case in a process of its own -----------------------------------

namespace {

// Runs `check` in a fresh process; it answers what went wrong, or nothing.
void inFreshProcess(const std::function<std::string()>& check) {
    // In this style the child runs the test binary again from the start and only this test, so it
    // sees a scheduler that no other test has used or stopped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // `check` runs only in the child, which must exit here and not return into the test. Problems
    // go to stderr, which the framework shows if the exit code is not 0; the empty pattern accepts
    // any stderr text.
    EXPECT_EXIT(
        {
            std::string problems = check();
            if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.c_str());
            std::fflush(stderr);
            std::exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Gives an empty string on a match, so results can be appended to a problem list that stays empty
// while all is well.
std::string expectEq(const std::string& what, const std::string& actual, const std::string& expected) {
    if (actual == expected) return "";
    return what + ":\n--- actual\n" + actual + "\n--- expected\n" + expected + "\n";
}

long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(TaskSchedulerStop, WithoutWorkersReturnsAtOnceAndPrintsNothing) {
    inFreshProcess([] {
        testing::internal::CaptureStdout();
        auto start = std::chrono::steady_clock::now();
        TaskScheduler::stopAll();
        long long took = msSince(start);
        std::string problems = expectEq("output", testing::internal::GetCapturedStdout(), "");
        if (took > 1000) problems += "stopAll without workers took " + std::to_string(took) + " ms\n";
        return problems;
    });
}

TEST(TaskSchedulerStop, IdleWorkersFinishAndLaterWorkNeverRuns) {
    inFreshProcess([] {
        std::string problems;
        std::atomic<int> ran{0};
        for (int type : {1, 3, 4}) TaskScheduler::schedule(type, [&] { ran++; });
        // Waiting for all three tasks makes sure the workers exist and have run their work before
        // the stop.
        if (!waitUntil([&] { return ran.load() == 3; })) return std::string("the workers never ran\n");
        testing::internal::CaptureStdout();
        TaskScheduler::stopAll();
        problems += expectEq("output", testing::internal::GetCapturedStdout(), "");
        for (int type : {1, 3, 4}) {
            // The runner can still be looked up after the stop, which is how its final state is
            // examined.
            Ref<TaskRunner> runner = TaskScheduler::ensureRunner(type);
            if (!runner->hasFinished()) problems += runner->name->toStdString() + " has not finished\n";
        }
        TaskScheduler::schedule(3, [&] { ran++; });
        // Gives a worker that had wrongly survived time to pick up the late task. The task must
        // instead stay in the queue, so the pending count is 1.
        Thread::sleep(60);
        if (ran != 3) problems += "work scheduled after stopAll ran\n";
        if (TaskScheduler::ensureRunner(3)->pendingCount() != 1) problems += "the late task is not queued\n";
        return problems;
    });
}

TEST(TaskSchedulerStop, QueuedTasksAreDroppedOnceTheRunningOneEnds) {
    inFreshProcess([] {
        std::string problems;
        std::atomic<bool> entered{false};
        std::atomic<bool> gate{false};
        std::atomic<int> laterRan{0};
        TaskScheduler::schedule(5, [&] {
            entered = true;
            waitUntil([&] { return gate.load(); });
        });
        for (int i = 0; i < 3; i++) TaskScheduler::schedule(5, [&] { laterRan++; });
        // The stop has to find the first task running; only then do the three behind it count as
        // queued work.
        if (!waitUntil([&] { return entered.load(); })) return std::string("the first task never started\n");
        // stopAll blocks this thread until the running task ends, so another thread must open the
        // gate, 50 ms later.
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate = true;
        });
        testing::internal::CaptureStdout();
        TaskScheduler::stopAll();
        problems += expectEq("output", testing::internal::GetCapturedStdout(), "");
        opener.join();
        Ref<TaskRunner> runner = TaskScheduler::ensureRunner(5);
        if (!runner->hasFinished()) problems += "the worker has not finished\n";
        if (laterRan != 0) problems += "queued tasks ran after the stop\n";
        // Dropped means never run, not removed: the three tasks are still counted after the stop.
        if (runner->pendingCount() != 3) problems += "the queue changed\n";
        return problems;
    });
}

TEST(TaskSchedulerStop, StuckWorkerIsReportedOnceThenGivenUpOn) {
    inFreshProcess([] {
        // Short limits keep the test quick. They are process-wide settings, but this process ends
        // with the check, so they need no restoring.
        TaskScheduler::reportAfterMs = 60;
        TaskScheduler::stopTimeoutMs = 150;
        std::string problems;
        std::atomic<bool> entered{false};
        std::atomic<bool> gate{false};
        std::atomic<bool> idleRan{false};
        // This worker has nothing to do when the stop comes, and the expected report does not name
        // it.
        TaskScheduler::schedule(12, [&] { idleRan = true; });  // idle by the time of the stop
        TaskScheduler::schedule(6, [&] {
            entered = true;
            // The limit lies far beyond the 150 ms stop timeout, so the task is still inside when
            // stopAll gives up.
            waitUntil([&] { return gate.load(); }, 20000);
        });
        TaskScheduler::schedule(6, [] {});
        TaskScheduler::schedule(6, [] {});
        if (!waitUntil([&] { return entered.load() && idleRan.load(); })) return std::string("tasks never started\n");

        testing::internal::CaptureStdout();
        auto start = std::chrono::steady_clock::now();
        TaskScheduler::stopAll();
        long long took = msSince(start);
        std::string report =
            "[exit] still waiting for worker thread(s) to stop after 60 ms:\n"
            "[exit]   task-runner-6 - INSIDE a task (this is what races teardown), 2 queued\n";
        // The report is expected twice: once at 60 ms and again after the message about giving up
        // at 150 ms. A report repeated every 60 ms would also appear at 120 ms and fail the
        // comparison.
        problems += expectEq("output", testing::internal::GetCapturedStdout(),
                             report +
                                 "[exit] giving up after 150 ms; continuing teardown with worker(s) still running.\n"
                                 "[exit] if the process now hangs unkillably, THIS is why: a worker\n"
                                 "[exit] is still touching the object graph main() is tearing down.\n" +
                                 report);
        // The lower bound shows that the full timeout was waited out, the upper one that stopAll
        // did return with the task still blocked.
        if (took < 150 || took > 3000) problems += "stopAll took " + std::to_string(took) + " ms\n";

        // Giving up does not cancel the stop: once its task returns, the worker still ends by
        // itself. Waiting for that also keeps `entered` and `gate` alive while the task refers to
        // them.
        gate = true;
        if (!waitUntil([] { return TaskScheduler::ensureRunner(6)->hasFinished(); }))
            problems += "the worker did not finish once its task ended\n";
        return problems;
    });
}
