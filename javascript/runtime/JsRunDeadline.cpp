#include "javascript/runtime/JsRunDeadline.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace Vx::Js {

namespace {

thread_local JsRunDeadline* runningDeadline = nullptr;

// One thread for the whole process sleeps until the earliest armed deadline and raises its
// flag. It is made with the first limited run and lives as long as the process; it holds no
// memory a runtime needs.
//
// A process may fork while the thread holds the lock (firing a deadline), and a forked child
// has no such thread: a child that ran a limited script would wait for a lock nobody lets go,
// or run with no limit. So a fork waits for the lock, and the child takes a timer of its own,
// which keeps the deadlines of the runs going on on the thread that forked (the only thread the
// child has) and starts its thread with them or with the child's first limited run.
class DeadlineTimer {
public:
    static DeadlineTimer& shared() {
        static const bool forkSafe = [] {
            current();
            return pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild) == 0;
        }();
        (void)forkSafe;
        return *current();
    }

    void arm(int64_t atMillis, uint64_t ticket, JsRunDeadline* deadline, uint64_t generation) {
        std::lock_guard<std::mutex> hold(lock_);
        start();
        bool earliest = armed_.empty() || Key{atMillis, ticket} < armed_.begin()->first;
        armed_.emplace(Key{atMillis, ticket}, Armed{deadline, generation});
        if (earliest) wake_.notify_one();
    }

    void disarm(int64_t atMillis, uint64_t ticket) noexcept {
        std::lock_guard<std::mutex> hold(lock_);
        armed_.erase(Key{atMillis, ticket});
    }

    uint64_t nextTicket() noexcept { return tickets_.fetch_add(1, std::memory_order_relaxed) + 1; }

private:
    using Key = std::pair<int64_t, uint64_t>;
    struct Armed {
        JsRunDeadline* deadline;
        uint64_t generation;
    };

    // Never torn down: a run that ends after main returned still finds it.
    static DeadlineTimer*& current() {
        static DeadlineTimer* timer = new DeadlineTimer();
        return timer;
    }
    void start() {
        if (started_) return;
        started_ = true;
        std::thread([this] { loop(); }).detach();
    }
    static void beforeFork() { current()->lock_.lock(); }
    static void afterForkInParent() { current()->lock_.unlock(); }
    // The timer of the parent is left as it is (its lock held, its thread not there), and kept.
    static void afterForkInChild() {
        static DeadlineTimer* leftByFork = nullptr;
        DeadlineTimer* parent = leftByFork = current();
        auto* child = new DeadlineTimer();
        child->tickets_.store(parent->tickets_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (const auto& [key, armed] : parent->armed_)
            for (JsRunDeadline* mine = JsRunDeadline::running(); mine; mine = mine->outer())
                if (armed.deadline == mine) child->armed_.emplace(key, armed);
        current() = child;
        if (!child->armed_.empty()) {
            try {
                child->start();
            } catch (const std::system_error&) {
                // No thread in the child now: the next limited run tries again.
                child->started_ = false;
            }
        }
    }

    [[noreturn]] void loop() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (armed_.empty()) {
                wake_.wait(hold);
                continue;
            }
            auto first = armed_.begin();
            int64_t now = JsRunDeadline::nowMillis();
            if (first->first.first > now) {
                wake_.wait_for(hold, std::chrono::milliseconds(first->first.first - now));
                continue;
            }
            // Fired under the lock: the run's end disarms under it too, so the deadline is alive.
            first->second.deadline->fire(first->second.generation);
            armed_.erase(first);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::map<Key, Armed> armed_;
    std::atomic<uint64_t> tickets_{0};
    bool started_ = false;
};

}  // namespace

JsRunDeadline::~JsRunDeadline() {
    disarm();
    if (isRunning_ && runningDeadline == this) runningDeadline = outer_;
}

JsRunDeadline* JsRunDeadline::running() noexcept { return runningDeadline; }

int64_t JsRunDeadline::nowMillis() noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void JsRunDeadline::begin(int64_t limitMillis) {
    disarm();
    if (!isRunning_) {
        outer_ = runningDeadline;
        runningDeadline = this;
        isRunning_ = true;
    }
    generation_++;
    word_.store(generation_ << 1, std::memory_order_relaxed);
    if (limitMillis <= 0) return;
    deadlineMillis_ = nowMillis() + limitMillis;
    DeadlineTimer& timer = DeadlineTimer::shared();
    ticket_ = timer.nextTicket();
    timer.arm(deadlineMillis_, ticket_, this, generation_);
}

void JsRunDeadline::end() noexcept {
    disarm();
    word_.store(0, std::memory_order_relaxed);
    if (isRunning_ && runningDeadline == this) runningDeadline = outer_;
    isRunning_ = false;
    outer_ = nullptr;
}

void JsRunDeadline::disarm() noexcept {
    if (ticket_ != 0) DeadlineTimer::shared().disarm(deadlineMillis_, ticket_);
    ticket_ = 0;
    deadlineMillis_ = 0;
}

std::optional<int64_t> JsRunDeadline::remainingMillis() const noexcept {
    if (deadlineMillis_ == 0) return std::nullopt;
    if (expired()) return 0;
    int64_t left = deadlineMillis_ - nowMillis();
    return left > 0 ? left : 0;
}

void JsRunDeadline::fire(uint64_t generation) noexcept {
    uint64_t expected = generation << 1;
    word_.compare_exchange_strong(expected, expected | 1, std::memory_order_relaxed);
}

void JsRunDeadline::stopNow() {
    // Lowered first, so that the code the stop unwinds through runs to its end; the run has no
    // deadline from here on.
    word_.store(generation_ << 1, std::memory_order_relaxed);
    disarm();
    if (stop_) stop_();
}

}  // namespace Vx::Js
