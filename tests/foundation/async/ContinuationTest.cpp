/*
 * Checks how a paused method goes on: a producer receives the continuation handle, and resuming
 * it, dropping it or racing for it decides when, where and with what outcome the rest runs.
 * Fetcher pauses once, Caller awaits it, and both leave their results in a shared Box that the
 * tests read. Tests that cross threads wait for the box's finished flag, or join the threads,
 * before they read its plain fields. The last part counts live tokens to show how long a method's
 * state is kept.
 */
#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/async/Awaitable.h"
#include "foundation/async/Continuation.h"
#include "foundation/async/ContinuationCancelledException.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/threading/Thread.h"

using namespace Vx;
using namespace Vx::Async;
using namespace Vx::Lang;
using namespace Vx::Threading;
using VxTest::waitUntil;

namespace {


// What the producer hands back and what the paused method saw when it went on.
class Box : public Object {
    VX_OBJECT(Box, "Demo.Box", Object)
public:
    // Atomic because a worker may store it while the test thread is looking on.
    std::atomic<int> value{0};
    std::atomic<int> continued{0};
    std::atomic<bool> finished{false};
    // This and the following plain fields are written before finished is set and read after it was
    // seen, which is what makes them visible across threads.
    std::thread::id continuedOn;
    std::string failure;
    std::vector<std::string> trace;
    // A reference in its own right. Tests clear it before they let go of their own handle,
    // otherwise the drop would not be the last one.
    Ref<Continuation> kept;
};

using Producer = std::function<void(Ref<Continuation>, Ref<Box>)>;

// Copies the message and the stack trace out of the exception, so that they can be checked after
// it is gone.
void record(Box& box, const Raised<Exception>& e) {
    box.failure = e.message()->toStdString();
    auto frames = e->getStackTrace();
    for (const auto& frame : *frames) box.trace.push_back(frame->toStdString());
}

// Line of the pause in fetchAsync, noted at run time so that the trace checks survive edits to
// this source.
int suspendLine = 0;

class Fetcher : public Object {
    VX_OBJECT(Fetcher, "Demo.Fetcher", Object)
public:
    // Pauses once; answers what the producer stored, catching nothing.
    static Awaitable<int> fetchAsync(Producer producer, Ref<Box> box) {
        // Names the line directly below, so these two must stay together.
        suspendLine = __LINE__ + 1;
        // The producer gets the handle and may keep, resume or drop it. What follows runs on the
        // thread that resumes; after a drop this line raises and the rest is skipped.
        VX_SUSPEND([producer, box](Ref<Continuation> c) { producer(c, box); });
        box->continued++;
        box->continuedOn = std::this_thread::get_id();
        co_return box->value.load();
    }

    // Pauses once and records how it went on, also when it went on with a failure.
    static Awaitable<void> observeAsync(Producer producer, Ref<Box> box) {
        try {
            // A cancellation in the child is raised again here, in the awaiting method.
            int value = VX_AWAIT(fetchAsync(producer, box));
            box->value = value;
        } catch (Raised<ContinuationCancelledException>& e) {
            record(*box, e);
            box->continuedOn = std::this_thread::get_id();
        }
        // Must remain the last step, as it tells the waiting test that the other fields are ready.
        box->finished = true;
    }

    // Completes or fails without pausing, so its outcome is already there when the first call
    // returns.
    static Awaitable<int> immediateAsync(int value, bool fail) {
        if (fail) VX_FAIL("failed before pausing");
        co_return value;
    }

    // Sets finished before it fails, which lets a test tell a failure after the pause from one
    // raised by the await.
    static Awaitable<void> failAfterPauseAsync(Producer producer, Ref<Box> box) {
        VX_AWAIT(fetchAsync(producer, box));
        box->finished = true;
        VX_FAIL("failed after pausing");
    }
};

int awaitLine = 0;

class Caller : public Object {
    VX_OBJECT(Caller, "Demo.Caller", Object)
public:
    // Awaits a child that is complete at once and then one that pauses, and stores the sum of both
    // results.
    static Awaitable<void> sumAsync(Producer producer, Ref<Box> box) {
        VX_FRAME();
        try {
            int now = VX_AWAIT(Fetcher::immediateAsync(5, false));
            // The test puts the starting thread into continuedOn beforehand. A child that never
            // paused must leave the method on that thread.
            if (std::this_thread::get_id() != box->continuedOn) VX_FAIL("completed child moved threads");
            // Refers to the await directly below, so nothing may come between them.
            awaitLine = __LINE__ + 1;
            int later = VX_AWAIT(Fetcher::fetchAsync(producer, box));
            box->value = now + later;
            box->continuedOn = std::this_thread::get_id();
        } catch (Raised<Exception>& e) {
            record(*box, e);
        }
        box->finished = true;
    }
};

// Producers: how the handle comes back.
Producer resumeOnWorker(int type, int value) {
    return [type, value](Ref<Continuation> c, Ref<Box> box) {
        TaskScheduler::schedule(type, [c, box, value] {
            // The value must be stored before resume, because the rest of the method reads it
            // while resume is still running.
            box->value = value;
            c->resume();
        });
    };
}
// The worker only prepares the value. The resume itself is a main-thread task and waits until
// somebody handles those tasks.
Producer resumeThroughMain(int type, int value) {
    return [type, value](Ref<Continuation> c, Ref<Box> box) {
        TaskScheduler::schedule(type, [c, box, value] {
            box->value = value;
            TaskScheduler::schedule(TaskThreadType::MAIN, [c] { c->resume(); });
        });
    };
}
// Puts the handle into the box and does nothing else, leaving the test to decide its fate.
Producer keep() {
    return [](Ref<Continuation> c, Ref<Box> box) { box->kept = c; };
}
// Keeps no reference, so the last one goes during the hand-over and the method is cancelled while
// it is still being started.
Producer dropAtOnce() {
    return [](Ref<Continuation>, Ref<Box>) {};
}

// Finds the thread behind a task type by running a task there. The comparisons depend on later
// tasks of that type using the same thread.
std::thread::id workerThreadOf(int type) {
    std::atomic<bool> done{false};
    std::thread::id id;
    TaskScheduler::schedule(type, [&] {
        id = std::this_thread::get_id();
        done = true;
    });
    waitUntil([&] { return done.load(); });
    return id;
}

}  // namespace

TEST(Continuation, HandleAloneBecomesDoneOnceAndDropsQuietly) {
    auto c = make<Continuation>();
    EXPECT_FALSE(c->isDone());
    c->resume();
    EXPECT_TRUE(c->isDone());
    c->resume();
    EXPECT_TRUE(c->isDone());
    // Without a handle there is nothing to attach to and the result is null; otherwise the same
    // handle comes back.
    EXPECT_TRUE(Continuation::attachState(nullptr, nullptr).isNull());
    EXPECT_EQ(Continuation::attachState(c, nullptr), c);
    c = nullptr;  // an unbound handle has nothing to cancel

    ContinuationCancelledException cancelled;
    EXPECT_EQ(cancelled.message->toStdString(), "Continuation cancelled \xE2\x80\x94 dropped without resume()");
    EXPECT_EQ(cancelled.toString()->toStdString(), cancelled.message->toStdString());
}

TEST(Continuation, FirstResumeContinuesTheMethodOnceAndLaterOnesDoNothing) {
    auto box = make<Box>();
    // start runs the method up to its pause on this thread, so the producer has filled box->kept
    // by the time it returns.
    Fetcher::fetchAsync(keep(), box).start();
    ASSERT_TRUE(box->kept);
    Ref<Continuation> c = box->kept;
    box->kept = nullptr;
    EXPECT_FALSE(c->isDone());
    EXPECT_EQ(box->continued, 0);

    box->value = 9;
    c->resume();  // goes on right here, inside resume
    EXPECT_TRUE(c->isDone());
    EXPECT_EQ(box->continued, 1);
    EXPECT_EQ(box->continuedOn, std::this_thread::get_id());
    c->resume();
    EXPECT_EQ(box->continued, 1);
    c = nullptr;  // dropping a resumed handle does nothing more
    EXPECT_EQ(box->continued, 1);
}

TEST(Continuation, ResumerDecidesWhichThreadGoesOn) {
    struct Case {
        const char* how;
        Producer producer;
        bool onMain;
    };
    const std::vector<Case> cases = {
        {"resumed directly on the worker", resumeOnWorker(61, 3), false},
        {"resumed through a main-thread task", resumeThroughMain(61, 3), true},
    };
    // Taken before the cases run, with the same task type that their producers use.
    std::thread::id worker = workerThreadOf(61);
    for (const Case& c : cases) {
        // Clears out main-thread tasks left by earlier work, so that the count awaited below can
        // only come from this case.
        while (TaskScheduler::handleMainTasks() > 0) {
        }
        auto box = make<Box>();
        Fetcher::observeAsync(c.producer, box).start();
        if (c.onMain) {
            // Nothing goes on until the main loop takes the task.
            ASSERT_TRUE(waitUntil([&] { return TaskScheduler::handleMainTasks() > 0; })) << c.how;
            // No waiting is needed: the method went on inside the main task that was just handled.
            EXPECT_TRUE(box->finished) << c.how;
        } else {
            ASSERT_TRUE(waitUntil([&] { return box->finished.load(); })) << c.how;
        }
        EXPECT_EQ(box->value, 3) << c.how;
        EXPECT_EQ(box->continued, 1) << c.how;
        EXPECT_EQ(box->continuedOn, c.onMain ? std::this_thread::get_id() : worker) << c.how;
    }
}

TEST(Continuation, RacingResumesContinueTheMethodOnce) {
    // One round may happen to run the two resumes one after the other, so the race is repeated
    // many times.
    for (int round = 0; round < 200; round++) {
        auto box = make<Box>();
        Fetcher::fetchAsync(keep(), box).start();
        Ref<Continuation> c = box->kept;
        box->kept = nullptr;
        std::atomic<int> ready{0};
        // Each thread announces itself and spins until both have arrived, so the two calls to
        // resume fall as close together as possible.
        auto racer = [&] {
            ready++;
            while (ready.load() < 2) {
            }
            c->resume();
        };
        std::thread a(racer), b(racer);
        a.join();
        b.join();
        // Read after both joins, so no late second continuation can be missed.
        ASSERT_EQ(box->continued, 1) << "round " << round;
    }
}

TEST(Continuation, DroppedHandleContinuesTheMethodWithCancellation) {
    const std::string prefix = "Exception thrown in class Demo.Fetcher on line ";
    struct Case {
        const char* how;
        bool dropOnWorker;
        bool dropInHandOver;
    };
    const std::vector<Case> cases = {
        {"dropped by the holder on this thread", false, false},
        {"dropped on a worker", true, false},
        {"never kept by the hand-over", false, true},
    };
    std::thread::id worker = workerThreadOf(62);
    for (const Case& c : cases) {
        auto box = make<Box>();
        Fetcher::observeAsync(c.dropInHandOver ? dropAtOnce() : keep(), box).start();
        if (!c.dropInHandOver) {
            EXPECT_FALSE(box->finished) << c.how;
            Ref<Continuation> handle = box->kept;
            box->kept = nullptr;
            if (c.dropOnWorker) {
                // Makes the worker wait until this thread has released its handle. Without it, the
                // worker could let go first and the method would be cancelled here instead.
                std::atomic<bool> lastHolder{false};
                TaskScheduler::schedule(62, [handle, &lastHolder]() mutable {
                    waitUntil([&] { return lastHolder.load(); });
                    handle = nullptr;
                });
                handle = nullptr;
                lastHolder = true;  // the task now holds the last reference
                // The task reads lastHolder by reference, so the test has to wait within this
                // block, while the flag still exists.
                ASSERT_TRUE(waitUntil([&] { return box->finished.load(); })) << c.how;
            } else {
                handle = nullptr;
            }
        }
        ASSERT_TRUE(waitUntil([&] { return box->finished.load(); })) << c.how;
        // Code behind the pause never ran; the method left through the exception.
        EXPECT_EQ(box->continued, 0) << c.how;
        EXPECT_EQ(box->failure, "Continuation cancelled \xE2\x80\x94 dropped without resume()") << c.how;
        // The trace begins with the cause, then names the pause in fetchAsync, then the await in
        // observeAsync. ASSERT guards the index accesses that follow.
        ASSERT_GE(box->trace.size(), 3u) << c.how;
        EXPECT_EQ(box->trace[0], "Continuation dropped without resume") << c.how;
        EXPECT_EQ(box->trace[1], prefix + std::to_string(suspendLine) + " (resumed continuation)") << c.how;
        EXPECT_NE(box->trace[2].find("(suspend child returned with exception)"), std::string::npos) << c.how;
        EXPECT_EQ(box->continuedOn, c.dropOnWorker ? worker : std::this_thread::get_id()) << c.how;
    }
}

TEST(Continuation, OrdinaryCallerGetsOnlyFailuresFromBeforeThePause) {
    Fetcher::immediateAsync(1, false).start();  // a result is not handed over
    // Nothing has paused yet, so the exception can still leave through start to the caller.
    try {
        Fetcher::immediateAsync(1, true).start();
        FAIL() << "the failure before any pause must reach the ordinary caller";
    } catch (Raised<Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "failed before pausing");
        EXPECT_EQ(e->getStackTrace()->get(0)->toStdString().rfind("Exception thrown in class Demo.Fetcher on line ", 0), 0u);
    }

    auto box = make<Box>();
    // An exception after the pause has no caller left to go to. It must vanish without escaping
    // from resume and without printing to standard output.
    testing::internal::CaptureStdout();
    Fetcher::failAfterPauseAsync(keep(), box).start();
    Ref<Continuation> c = box->kept;
    box->kept = nullptr;
    c->resume();  // ends in an exception that nobody receives
    EXPECT_TRUE(box->finished);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A cancellation that nothing catches ends the same way.
    auto dropped = make<Box>();
    testing::internal::CaptureStdout();
    Fetcher::failAfterPauseAsync(dropAtOnce(), dropped).start();
    // The cancellation is raised at the await, before the line that sets finished.
    EXPECT_FALSE(dropped->finished);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Continuation, AwaitingMethodGoesOnWhereTheAwaitedOneCompleted) {
    std::thread::id worker = workerThreadOf(63);
    auto box = make<Box>();
    box->continuedOn = std::this_thread::get_id();  // the completed child must not move threads
    Caller::sumAsync(resumeOnWorker(63, 4), box).start();
    ASSERT_TRUE(waitUntil([&] { return box->finished.load(); }));
    EXPECT_EQ(box->failure, "");
    // 5 from the child that completed at once plus 4 from the worker.
    EXPECT_EQ(box->value, 9);
    EXPECT_EQ(box->continuedOn, worker);

    // The child's failure reaches the awaiting method with its site added.
    auto failing = make<Box>();
    failing->continuedOn = std::this_thread::get_id();
    Caller::sumAsync(dropAtOnce(), failing).start();
    // The handle is dropped during the hand-over, so everything has happened within start and no
    // wait is needed.
    ASSERT_TRUE(failing->finished);
    EXPECT_EQ(failing->failure, "Continuation cancelled \xE2\x80\x94 dropped without resume()");
    // Exactly three frames: the cause, the pause in the child and the await in this caller. A site
    // recorded twice would show up here.
    ASSERT_EQ(failing->trace.size(), 3u);
    EXPECT_EQ(failing->trace[2], "Exception thrown in class Demo.Caller on line " + std::to_string(awaitLine) +
                                     " (suspend child returned with exception)");
}

namespace {

// Number of tokens in existence, which stands for the number of method states still held. It is
// back at zero when the test ends.
std::atomic<int> alive{0};

// Held by a method's parameter, so it lives exactly as long as the method's state.
class Token : public Object {
    VX_OBJECT(Token, "Demo.Token", Object)
public:
    Token() { alive++; }
    ~Token() override { alive--; }
};

class Methods : public Object {
    VX_OBJECT(Methods, "Demo.Methods", Object)
public:
    // The token parameter has no name and is not used; the method's state holds it all the same.
    static Awaitable<void> heldAsync(Ref<Box> box, Ref<Token>) { VX_AWAIT(Fetcher::fetchAsync(keep(), box)); }
};

}  // namespace

TEST(Continuation, MethodStateLivesUntilBothReturnAndCompletionHaveHappened) {
    auto box = make<Box>();
    // The awaitable is a temporary and is gone after this statement, so from here on the paused
    // method alone keeps its state.
    Methods::heldAsync(box, make<Token>()).start();
    EXPECT_EQ(alive, 1);  // paused after the first return
    Ref<Continuation> c = box->kept;
    box->kept = nullptr;
    c->resume();
    EXPECT_EQ(alive, 0);  // completed: gone with its body

    {
        auto pending = Methods::heldAsync(box, make<Token>());
        // start is called on the named awaitable, which remains in scope until the end of the
        // block.
        std::move(pending).start();
        box->kept->resume();
        box->kept = nullptr;
        EXPECT_EQ(alive, 1);  // completed, but the awaitable still holds it
    }
    // With the method completed, leaving the block releases the last hold on its state.
    EXPECT_EQ(alive, 0);
}
