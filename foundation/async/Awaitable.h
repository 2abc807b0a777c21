// Awaitable methods: C++ coroutines that return Vx::Async::Awaitable<T>.
//
// An awaitable method pauses only at VX_SUSPEND: a new Continuation is bound to the paused
// point and handed to the producer (usually work on a worker thread), and the method goes on
// on whichever thread resumes that handle or drops it without resume (then with a
// ContinuationCancelledException). A method awaits another with VX_AWAIT: the awaited method
// starts on the same thread, and the awaiting one goes on as soon as it completes, on the
// thread where it completed, with its result or its exception (which gains a site of the
// awaiting method, kind "suspend child returned with exception").
//
// Ordinary code runs an awaitable method with `someAsync(...).start()`: it runs on the calling
// thread until it first pauses or completes. An exception it completes with before pausing is
// raised to the caller; a result is not handed over; once it has paused, the rest runs on the
// resuming thread and an exception it then ends in is dropped without a message.
//
// A method's frame lives until both its Awaitable has gone and its body has completed. Its
// parameters are copied into the frame; take them by value, not by reference.
//
//     Awaitable<Ref<String>> fetchAsync(Ref<String> url) {
//         auto box = make<Box>();
//         VX_SUSPEND([box, url](Ref<Continuation> c) {
//             TaskScheduler::schedule(TaskThreadType::IO, [box, url, c] { box->text = load(url); c->resume(); });
//         });
//         co_return box->text;
//     }
#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/async/Continuation.h"
#include "foundation/lang/Exception.h"

namespace Vx::Async {

template <class T = void>
class Awaitable;

namespace Detail {

// The guard of the function that re-raises, so that it does not also count a pass-on.
inline const Lang::FrameGuard* guardOf(const Lang::FrameGuard& guard) noexcept { return &guard; }
inline const Lang::FrameGuard* guardOf(const Lang::NoFrameGuard&) noexcept { return nullptr; }

// Raises `failure` again with a site of the given kind at the awaiting method's line.
[[noreturn]] void raiseAtSite(const Ref<Lang::Exception>& failure, const Lang::ClassRecord& cls, int line,
                              Lang::SiteKind kind, const Lang::FrameGuard* raiser);

class PromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalStep {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
            PromiseBase& promise = self.promise();
            std::coroutine_handle<> next = promise.awaiting ? promise.awaiting : std::noop_coroutine();
            promise.release(self);
            return next;
        }
        void await_resume() const noexcept {}
    };
    FinalStep final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept {
        try {
            throw;
        } catch (RaisedBase& e) {
            failure = e.exception();
        } catch (...) {
            foreignFailure = std::current_exception();
        }
    }

    // The Awaitable and the running body each hold the frame; the last to let go frees it.
    void release(std::coroutine_handle<> self) noexcept {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) self.destroy();
    }

    // Raises the failure the body completed with, if any, at the given site.
    void raiseFailure(const Lang::ClassRecord* cls, int line, const Lang::FrameGuard* raiser) {
        if (failure) {
            Ref<Lang::Exception> taken = std::move(failure);
            if (cls)
                raiseAtSite(taken, *cls, line, Lang::SiteKind::SuspendChildReturned, raiser);
            Lang::raiseAgain(taken, nullptr, 0, Lang::SiteKind::PassedOn);
        }
        if (foreignFailure) std::rethrow_exception(std::exchange(foreignFailure, nullptr));
    }

    std::atomic<int> holders{2};
    std::coroutine_handle<> awaiting;  // the method that awaits this one; none under an ordinary caller
    PromiseBase* root = this;          // the method that the ordinary caller started
    std::atomic<bool> paused{false};   // on the root: whether the chain has paused
    Ref<Lang::Exception> failure;
    std::exception_ptr foreignFailure;
};

template <class T>
class Promise : public PromiseBase {
public:
    Awaitable<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& value) {
        result.emplace(std::forward<U>(value));
    }
    std::optional<T> result;
};

template <>
class Promise<void> : public PromiseBase {
public:
    Awaitable<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

template <class T>
class AwaitSite;

class SuspendPoint : public SuspendedState {
public:
    SuspendPoint(const Lang::ClassRecord& cls, int line, const Lang::FrameGuard* raiser) noexcept
        : cls_(cls), line_(line), raiser_(raiser) {}
    bool await_ready() const noexcept { return false; }
    void await_resume() {
        if (failure_) {
            Ref<Lang::Exception> taken = std::move(failure_);
            raiseAtSite(taken, cls_, line_, Lang::SiteKind::ResumedContinuation, raiser_);
        }
    }
    void continueWith(const Ref<Lang::Exception>& failure) noexcept override {
        failure_ = failure;
        handle_.resume();
    }

protected:
    // Binds a new handle to this point and hands it over. Once it is handed over, the method
    // may already be going on elsewhere, so nothing here touches the frame again. A failure of
    // the hand-over that leaves the handle unused is the failure of the VX_SUSPEND itself.
    template <class F>
    void pause(std::coroutine_handle<> self, PromiseBase& promise, F& handOver) {
        handle_ = self;
        Ref<Continuation> continuation = make<Continuation>();
        Continuation::attachState(continuation, this);
        PromiseBase* root = promise.root;
        bool wasPaused = root->paused.exchange(true, std::memory_order_acq_rel);
        F local = std::move(handOver);
        try {
            local(continuation);
        } catch (...) {
            if (continuation->disarm()) {
                root->paused.store(wasPaused, std::memory_order_release);
                throw;
            }
            // The handle was already resumed or dropped and the method has gone on; the
            // failure has no one left to receive it.
        }
    }

private:
    const Lang::ClassRecord& cls_;
    int line_;
    const Lang::FrameGuard* raiser_;
    std::coroutine_handle<> handle_;
    Ref<Lang::Exception> failure_;
};

template <class F>
class SuspendSite : public SuspendPoint {
public:
    SuspendSite(const Lang::ClassRecord& cls, int line, const Lang::FrameGuard* raiser, F handOver)
        : SuspendPoint(cls, line, raiser), handOver_(std::move(handOver)) {}
    template <class P>
    void await_suspend(std::coroutine_handle<P> self) {
        static_assert(std::is_base_of_v<PromiseBase, P>, "VX_SUSPEND belongs in an awaitable method");
        pause(self, self.promise(), handOver_);
    }

private:
    F handOver_;
};

template <class F>
SuspendSite<std::decay_t<F>> suspendAt(const Lang::ClassRecord& cls, int line, const Lang::FrameGuard* raiser,
                                       F&& handOver) {
    static_assert(std::is_invocable_v<std::decay_t<F>&, Ref<Continuation>>,
                  "the hand-over takes the Ref<Continuation> that will continue the method");
    return SuspendSite<std::decay_t<F>>(cls, line, raiser, std::forward<F>(handOver));
}

}  // namespace Detail

template <class T>
class [[nodiscard]] Awaitable {
public:
    using promise_type = Detail::Promise<T>;

    Awaitable(Awaitable&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), started_(other.started_) {}
    Awaitable& operator=(Awaitable&&) = delete;
    ~Awaitable() {
        if (!handle_) return;
        if (started_)
            handle_.promise().release(handle_);
        else
            handle_.destroy();
    }

    // For ordinary code: runs the method on this thread until it first pauses or completes.
    void start() && {
        auto& promise = handle_.promise();
        started_ = true;
        handle_.resume();
        if (promise.paused.load(std::memory_order_acquire)) return;
        promise.raiseFailure(nullptr, 0, nullptr);
    }

private:
    friend class Detail::Promise<T>;
    friend class Detail::AwaitSite<T>;
    explicit Awaitable(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}

    std::coroutine_handle<promise_type> handle_;
    bool started_ = false;
};

namespace Detail {

template <class T>
Awaitable<T> Promise<T>::get_return_object() noexcept {
    return Awaitable<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Awaitable<void> Promise<void>::get_return_object() noexcept {
    return Awaitable<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

template <class T>
class AwaitSite {
public:
    AwaitSite(Awaitable<T>&& child, const Lang::ClassRecord& cls, int line, const Lang::FrameGuard* raiser) noexcept
        : child_(std::move(child)), cls_(cls), line_(line), raiser_(raiser) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        static_assert(std::is_base_of_v<PromiseBase, P>, "VX_AWAIT belongs in an awaitable method");
        auto& promise = child_.handle_.promise();
        promise.awaiting = awaiting;
        promise.root = awaiting.promise().root;
        child_.started_ = true;
        return child_.handle_;
    }
    T await_resume() {
        auto& promise = child_.handle_.promise();
        promise.raiseFailure(&cls_, line_, raiser_);
        if constexpr (!std::is_void_v<T>) return std::move(*promise.result);
    }

private:
    Awaitable<T> child_;
    const Lang::ClassRecord& cls_;
    int line_;
    const Lang::FrameGuard* raiser_;
};

template <class T>
AwaitSite<T> awaitAt(Awaitable<T>&& child, const Lang::ClassRecord& cls, int line, const Lang::FrameGuard* raiser) {
    return AwaitSite<T>(std::move(child), cls, line, raiser);
}

}  // namespace Detail

}  // namespace Vx::Async

// The operands are evaluated inside a lambda so that none of their temporaries belongs to the
// co_await expression itself: GCC 12 destroys closure and aggregate temporaries of a co_await
// expression twice. For the same reason, awaitable methods use these two macros and no
// co_await of their own.

// Inside an awaitable method: pauses until the Ref<Continuation> given to the hand-over is
// resumed (or dropped without resume, which raises ContinuationCancelledException here).
#define VX_SUSPEND(...)                                                                      \
    (co_await [&] {                                                                          \
        return ::Vx::Async::Detail::suspendAt(vxStaticClass(), __LINE__,                    \
                                              ::Vx::Async::Detail::guardOf(vxFrame_), __VA_ARGS__); \
    }())
// Inside an awaitable method: awaits another awaitable method and yields its result.
#define VX_AWAIT(...)                                                                        \
    (co_await [&] {                                                                          \
        return ::Vx::Async::Detail::awaitAt((__VA_ARGS__), vxStaticClass(), __LINE__,        \
                                            ::Vx::Async::Detail::guardOf(vxFrame_));         \
    }())
