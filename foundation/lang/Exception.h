// Vx::Lang::Exception and the way failures travel.
//
// An exception is an ordinary shared object with a message and a stack of frames that it
// collects while it travels outwards: the raising site (kind 1), then one site per function
// that passes it on (kind 0), plus free-text item frames for native routines. In C++ the
// object travels inside a Vx::Raised<T> thrown by value, whose class hierarchy mirrors the
// exception classes, so `catch (Vx::Raised<KeyNotFoundException>& e)` catches by class.
//
// Passing on is recorded by a guard, VX_FRAME(), placed at the top of a function: it costs a
// read of the unwinding count when nothing is thrown and adds a kind-0 frame for its class and
// line only while an exception unwinds through it. VX_RAISE records the kind-1 site and tells
// the raising function's own guard to stay silent, so a raise is never also a pass-on.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>

#include "foundation/collections/List.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx {
template <class T>
class Raised;
}

namespace Vx::Lang {

class FrameGuard;

// The low three bits of an encoded site line.
enum class SiteKind : uint8_t {
    PassedOn = 0,
    Raised = 1,
    SuspendChildReturned = 2,
    ResumedContinuation = 3,
    AllocationFailed = 4,
};

constexpr int64_t encodeSiteLine(uint64_t line, SiteKind kind) noexcept {
    return static_cast<int64_t>((line << 3) | static_cast<uint64_t>(kind));
}

class Exception : public Object {
    VX_OBJECT(Exception, "Vx.Lang.Exception", Object)
public:
    explicit Exception(Ref<String> message);
    explicit Exception(const char* message);

    Ref<String> toString() const override { return message; }

    void addStackTraceSite(const ClassRecord* site, int64_t encodedLine);
    void addStackTraceItem(const Ref<String>& text);
    Ref<String> frameAt(int32_t index) const;
    Ref<Array<Ref<String>>> getStackTrace() const;
    void printWithStackTrace() const;

    const Ref<String>& getMessage() const noexcept { return message; }
    int32_t frameCount() const noexcept { return stackTraceSites->getSize() / 2; }

    // Throws this very object as the C++ exception of its own class. `raiser` is the guard of
    // the raising function, which must not count the raise as a pass-on.
    [[noreturn]] virtual void vxThrow(const FrameGuard* raiser);

    Ref<String> message;
    Ref<Collections::List<int64_t>> stackTraceSites;
    Ref<Collections::List<Ref<String>>> stackTraceItems;

protected:
    // Gives the frame lists room for at least `frames` frames and `items` item frames now and
    // keeps them at that: a frame past the room is dropped, so adding one never allocates.
    void reserveFixedRoom(int32_t frames, int32_t items);

private:
    std::unique_lock<std::mutex> lockFramesIfShared() const;
    bool hasRoom(int32_t sites, int32_t items) const noexcept;

    bool fixedRoom_ = false;
};

}  // namespace Vx::Lang

namespace Vx {

// The C++ exception that carries a Vx::Lang::Exception. Catch it by reference.
class RaisedBase {
public:
    RaisedBase(Ref<Lang::Exception> exception, const Lang::FrameGuard* raiser) noexcept;
    RaisedBase(const RaisedBase& other) noexcept : exception_(other.exception_) {}
    RaisedBase& operator=(const RaisedBase&) = delete;
    ~RaisedBase();

    const Ref<Lang::Exception>& exception() const noexcept { return exception_; }
    Lang::Exception* operator->() const noexcept { return exception_.get(); }
    const Ref<Lang::String>& message() const noexcept { return exception_->message; }

private:
    friend class Lang::FrameGuard;

    Ref<Lang::Exception> exception_;
    // The thread's exceptions in flight are a list through the raised objects themselves,
    // innermost first: entering one allocates nothing and the list needs no per-thread
    // destructor, so even the first raise of a thread that is out of memory travels.
    RaisedBase* outer_ = nullptr;
    // The guard of the function that raised it, which must not add a pass-on frame of its own.
    const Lang::FrameGuard* raiser_ = nullptr;
    bool registered_ = false;
};

template <>
class Raised<Lang::Exception> : public RaisedBase {
public:
    using RaisedBase::RaisedBase;
};

template <class T>
class Raised : public Raised<typename T::Parent> {
public:
    using Raised<typename T::Parent>::Raised;
    T* operator->() const noexcept { return static_cast<T*>(this->exception().get()); }
    Ref<T> get() const noexcept { return Ref<T>(static_cast<T*>(this->exception().get())); }
};

}  // namespace Vx

namespace Vx::Lang {

// Records a kind-0 frame when an exception unwinds through the scope that holds it.
class FrameGuard {
public:
    using ClassFn = const ClassRecord& (*)() noexcept;
    FrameGuard(ClassFn cls, int line) noexcept
        : cls_(cls), line_(line), unwinding_(std::uncaught_exceptions()) {}
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    ~FrameGuard() {
        if (std::uncaught_exceptions() > unwinding_) passOn();
    }

private:
    void passOn() noexcept;
    ClassFn cls_;
    int line_;
    int unwinding_;
};

// Stands in for a guard where a function has none.
struct NoFrameGuard {};

// Adds the kind-1 site to `exception` and throws it.
[[noreturn]] void raiseAt(const Ref<Exception>& exception, const ClassRecord& cls, int line,
                          const FrameGuard& raiser);
[[noreturn]] void raiseAt(const Ref<Exception>& exception, const ClassRecord& cls, int line,
                          const NoFrameGuard&);
// Raises a plain exception from a native routine: the message and one item frame naming it.
[[noreturn]] void raiseNative(const char* message, const char* routine);
// Throws an exception again, with a frame of `kind` at the given site when `cls` is set.
[[noreturn]] void raiseAgain(const Ref<Exception>& exception, const ClassRecord* cls, int line,
                             SiteKind kind);

}  // namespace Vx::Lang

// Outside any class and guard, the macros find these.
[[maybe_unused]] inline constexpr Vx::Lang::NoFrameGuard vxFrame_{};
const Vx::Lang::ClassRecord& vxStaticClass() noexcept;

#define VX_FRAME() ::Vx::Lang::FrameGuard vxFrame_(&vxStaticClass, __LINE__)
#define VX_RAISE(EXCEPTION)                                                                  \
    (::Vx::Lang::raiseAt((EXCEPTION), vxStaticClass(), __LINE__, vxFrame_), __builtin_unreachable())
// Raises a plain Vx::Lang::Exception with the given message (a String or a C string).
#define VX_FAIL(MESSAGE) VX_RAISE(::Vx::make<::Vx::Lang::Exception>(MESSAGE))

namespace Vx {
template <class T>
[[noreturn]] void throwRaised(T* self, const Lang::FrameGuard* raiser) {
    throw Raised<T>(Ref<Lang::Exception>(self), raiser);
}
}  // namespace Vx

// Declares an exception class: VX_OBJECT plus the override that throws it as its own class.
#define VX_EXCEPTION(SELF, FULLNAME, PARENT)                                                 \
    VX_OBJECT(SELF, FULLNAME, PARENT)                                                        \
public:                                                                                      \
    [[noreturn]] void vxThrow(const ::Vx::Lang::FrameGuard* raiser) override {               \
        ::Vx::throwRaised<SELF>(this, raiser);                                               \
    }                                                                                        \
                                                                                             \
private:
