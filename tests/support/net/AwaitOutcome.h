// AwaitOutcome: runs an awaitable operation from a test and records how it ended: the value
// or the failure's message, and the thread it went on on (the main thread, the test's own,
// or a worker named "task-runner-N"). finish waits for the end while it runs the main loop's
// task step, as the IDE's main loop does.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "foundation/async/Awaitable.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "tests/support/WaitUntil.h"

namespace VxTest {

template <class T>
class AwaitOutcome : public Vx::Lang::Object {
    VX_OBJECT(AwaitOutcome, "VxTest.AwaitOutcome", Vx::Lang::Object)
public:
    std::atomic<bool> done{false};
    std::optional<T> value;
    std::string failure;
    bool failed = false;
    std::thread::id thread;
    std::string threadName;  // "" on the main thread

    void noteThread() {
        thread = std::this_thread::get_id();
        Vx::Ref<Vx::Threading::Thread> current = Vx::Threading::Thread::getCurrent();
        threadName = current && current->name ? current->name->toStdString() : "";
    }
};

template <class T>
Vx::Async::Awaitable<void> awaitInto(Vx::Async::Awaitable<T> operation, Vx::Ref<AwaitOutcome<T>> out) {
    try {
        T result = VX_AWAIT(std::move(operation));
        out->value = std::move(result);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        out->failed = true;
        out->failure = e.message() ? e.message()->toStdString() : "";
    }
    out->noteThread();
    out->done = true;
}

struct Done {};

inline Vx::Async::Awaitable<void> awaitVoidInto(Vx::Async::Awaitable<void> operation, Vx::Ref<AwaitOutcome<Done>> out) {
    try {
        VX_AWAIT(std::move(operation));
        out->value = Done{};
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        out->failed = true;
        out->failure = e.message() ? e.message()->toStdString() : "";
    }
    out->noteThread();
    out->done = true;
}

// Starts the operation and waits (at most 20 s) for its end, running main-thread tasks.
template <class T>
Vx::Ref<AwaitOutcome<T>> finish(Vx::Async::Awaitable<T> operation) {
    auto out = Vx::make<AwaitOutcome<T>>();
    awaitInto<T>(std::move(operation), out).start();
    waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return out->done.load();
    }, 20000);
    return out;
}

inline Vx::Ref<AwaitOutcome<Done>> finish(Vx::Async::Awaitable<void> operation) {
    auto out = Vx::make<AwaitOutcome<Done>>();
    awaitVoidInto(std::move(operation), out).start();
    waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return out->done.load();
    }, 20000);
    return out;
}

}  // namespace VxTest
