/*
 * Runs lambdas on Thread objects and checks what a caller can observe, then checks that Mutex
 * keeps threads apart. threadOf wraps a lambda in a Work, and the Thread runs that Work after
 * start(). Results come back through variables captured by reference, so a plain variable is read
 * after join(), while state watched during the run is atomic and polled with waitUntil. The
 * finalizer test starts no thread and calls runFinalizers directly.
 */
#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/threading/Mutex.h"
#include "foundation/threading/Thread.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Threading;
using VxTest::waitUntil;

namespace {


// Linux resolves this path for the calling thread, so the function must run inside the thread
// being examined. getline drops the newline that ends the entry.
std::string ownSystemName() {
    std::ifstream in("/proc/thread-self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Work given as a lambda; tells when it is gone, which shows that its thread object went too.
class Work : public Object, public Runnable {
    VX_OBJECT(Work, "Demo.Work", Object)
    VX_IMPLEMENTS()
public:
    explicit Work(std::function<void()> body, std::atomic<bool>* gone = nullptr) : body_(std::move(body)), gone_(gone) {}
    // The flag is written from whichever thread drops the last reference, so it is atomic and must
    // outlive this object.
    ~Work() override {
        if (gone_) gone_->store(true);
    }
    void run() override { body_(); }

private:
    std::function<void()> body_;
    // Not owned; null when the test does not track destruction.
    std::atomic<bool>* gone_;
};

Ref<Thread> threadOf(std::function<void()> body, std::atomic<bool>* gone = nullptr) {
    return make<Thread>(Ref<Runnable>(make<Work>(std::move(body), gone)));
}

}  // namespace

TEST(Thread, GetCurrentIsNullOnMainAndTheOwnObjectInsideWork) {
    EXPECT_TRUE(Thread::getCurrent().isNull());
    // A raw pointer is enough to compare identity and holds no reference to the thread.
    Thread* seen = nullptr;
    auto thread = threadOf([&] { seen = Thread::getCurrent().get(); });
    EXPECT_EQ(thread->name->toStdString(), "thread");
    thread->start();
    // The work may have ended by now, so the answer must not depend on a thread still running.
    EXPECT_TRUE(Thread::isMultithreaded());
    thread->join();
    EXPECT_EQ(seen, thread.get());
    EXPECT_FALSE(thread->isJoinable());

    // A thread made by something else finds no object either.
    bool foreignNull = false;
    std::thread([&] { foreignNull = Thread::getCurrent().isNull(); }).join();
    EXPECT_TRUE(foreignNull);
}

TEST(Thread, JoinReturnsAtOnceUnlessStartedAndNotYetJoined) {
    auto never = threadOf([] {});
    // Nothing was started, so there is nothing to wait for and join must not block.
    never->join();
    EXPECT_FALSE(never->isJoinable());

    std::atomic<bool> ran{false};
    auto throwing = threadOf([&] {
        ran = true;
        VX_FAIL("escapes the work");
    });
    // Capturing begins before start(), so that nothing printed while the exception ends the thread
    // is missed.
    testing::internal::CaptureStdout();
    throwing->start();
    EXPECT_TRUE(throwing->isJoinable());
    // The exception does not come out of join. The second call finds the thread already joined and
    // returns as well.
    throwing->join();
    throwing->join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // ends quietly
    EXPECT_TRUE(ran);
}

TEST(Thread, UnreferencedUnjoinedThreadFreesItselfWhenItsWorkReturns) {
    std::atomic<bool> gone{false};
    std::atomic<bool> release{false};
    {
        // The work waits on release, which holds the thread open while the block below drops the
        // test's reference to it.
        auto thread = threadOf([&] { waitUntil([&] { return release.load(); }); }, &gone);
        thread->start();
    }
    EXPECT_FALSE(gone);  // the running thread keeps its object
    release = true;
    // With no reference left there is nothing to join, so the flag is polled. Waiting for it also
    // keeps both atomics on this stack alive until the thread has used them.
    EXPECT_TRUE(waitUntil([&] { return gone.load(); }));
}

TEST(Thread, SystemSeesTheNameCutToFifteenBytes) {
    struct Case {
        const char* name;
        const char* system;
    };
    // Linux keeps 15 bytes of a thread name. "http-server-8080" has 16 and loses its last digit;
    // the last case has 14 letters plus a two-byte character, and since byte 15 would be half of
    // it, 14 bytes remain.
    const std::vector<Case> cases = {
        {"task-runner-7", "task-runner-7"},
        {"Dovra session timer", "Dovra session t"},
        {"http-server-8080", "http-server-808"},
        {"abcdefghijklm\xC3\xA9xyz", "abcdefghijklm\xC3\xA9"},  // 15 bytes end inside no character
        {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},           // the cut would split é
    };
    for (const Case& c : cases) {
        std::string seen;
        auto thread = threadOf([&] { seen = ownSystemName(); });
        // The name is set before start(), so it is in place when the work reads it back.
        thread->name = String::fromUtf8(c.name);
        thread->start();
        thread->join();
        EXPECT_EQ(seen, c.system) << c.name;
    }
}

TEST(Thread, SleepReturnsAtOnceForNoTimeAndSleepsThroughSignals) {
    // Zero and negative times must not wait; the 50 ms bound leaves room for scheduling delays.
    for (int64_t ms : {0, -1, -1500}) {
        auto before = std::chrono::steady_clock::now();
        Thread::sleep(ms);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50)) << ms;
    }

    struct sigaction action {};
    struct sigaction previous {};
    // The handler does nothing but has to be installed, because the default action of SIGUSR1 ends
    // the process.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: nanosleep is interrupted
    sigaction(SIGUSR1, &action, &previous);

    std::atomic<pthread_t> sleeper{};
    std::atomic<bool> started{false};
    std::chrono::steady_clock::duration slept{};
    auto thread = threadOf([&] {
        // Stored before started is set, so whoever sees started also reads a valid thread id.
        sleeper = pthread_self();
        started = true;
        auto before = std::chrono::steady_clock::now();
        Thread::sleep(300);
        slept = std::chrono::steady_clock::now() - before;
    });
    thread->start();
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    // Five signals 20 ms apart are sent over roughly 100 ms, well inside the 300 ms sleep, so the
    // target is still alive for pthread_kill.
    for (int i = 0; i < 5; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(sleeper.load(), SIGUSR1);
    }
    thread->join();
    sigaction(SIGUSR1, &previous, nullptr);
    // A sleep that gave up at the first signal would measure about 20 ms; the remaining time has
    // to be slept after each interruption.
    EXPECT_GE(slept, std::chrono::milliseconds(300));
}

TEST(Thread, FinalizersRunNewestFirstAndTheFirstFailureStopsTheWalk) {
    auto thread = threadOf([] {});
    // The list stays null until something is added, and walking it then must neither fail nor
    // create it.
    thread->runFinalizers();  // none yet
    EXPECT_TRUE(thread->finalizers.isNull());

    std::string calls;
    bool bThrows = false;
    thread->addFinalizer([&] { calls += "A"; });
    thread->addFinalizer([&] {
        calls += "B";
        if (bThrows) VX_FAIL("finalizer B failed");
    });
    thread->addFinalizer([&] { calls += "C"; });
    thread->runFinalizers();
    EXPECT_EQ(calls, "CBA");
    thread->runFinalizers();
    EXPECT_EQ(calls, "CBACBA");  // the list stays

    calls.clear();
    // The finalizer captured this variable by reference, so the one already registered fails on
    // the next walk.
    bThrows = true;
    try {
        thread->runFinalizers();
        FAIL() << "the failure of B must reach the caller";
    } catch (Raised<Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "finalizer B failed");
        auto trace = e->getStackTrace();
        // ASSERT ends the test here if the trace is too short for the reads at 1 and 2, which name
        // the classes the exception passed through.
        ASSERT_GE(trace->length(), 3u);
        EXPECT_NE(trace->get(1)->toStdString().find("Vx.Threading.ThreadFinalizer"), std::string::npos);
        EXPECT_NE(trace->get(2)->toStdString().find("Vx.Threading.Thread on line"), std::string::npos);
    }
    // C runs first, B notes itself before it raises, and A is not reached. The failed walk removes
    // nothing from the list.
    EXPECT_EQ(calls, "CB");
    EXPECT_EQ(thread->finalizers->getSize(), 3);
}

TEST(Mutex, RecursiveLockNeedsAsManyUnlocksBeforeAnotherThreadGetsIt) {
    auto mutex = make<Mutex>();
    // Tries the lock from a different thread, since the holder's own attempt would succeed. It
    // gives back what it took, so one probe does not disturb the next.
    auto otherTry = [&] {
        bool taken = false;
        std::thread([&] {
            taken = mutex->tryLock();
            if (taken) mutex->unlock();
        }).join();
        return taken;
    };
    mutex->lock();
    mutex->lock();
    EXPECT_TRUE(mutex->tryLock());  // the holder takes it a third time
    // The hold count goes from 3 to 2, 1 and 0; the other thread gets the lock at 0.
    mutex->unlock();
    EXPECT_FALSE(otherTry());
    mutex->unlock();
    EXPECT_FALSE(otherTry());
    mutex->unlock();
    EXPECT_TRUE(otherTry());
}

TEST(Mutex, GuardsSharedStateAcrossThreads) {
    auto mutex = make<Mutex>();
    int64_t counter = 0;
    std::vector<Ref<Thread>> threads;
    for (int t = 0; t < 4; t++) {
        threads.push_back(threadOf([&] {
            for (int i = 0; i < 20000; i++) {
                // Locking twice per step tests the hold count under contention. The counter is a
                // plain integer, so its total relies on the mutex: 4 threads of 20000 steps give
                // 80000.
                mutex->lock();
                mutex->lock();
                counter++;
                mutex->unlock();
                mutex->unlock();
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads) thread->join();
    EXPECT_EQ(counter, 80000);
}
