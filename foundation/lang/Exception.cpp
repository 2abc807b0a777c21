/*
 * Builds exceptions, collects their frames and carries them through C++ throws. A raising helper
 * normally records a site and calls vxThrow, which throws a Raised object whose constructor links
 * it into a per-thread list. As the stack unwinds, guards look up the innermost entry of that list
 * and append pass-on sites. stackTraceSites holds two entries per frame: a class pointer and an
 * encoded line, or 0 and an index into stackTraceItems. The out-of-memory instance is shared
 * between threads, so frames are added to it under a lock and only within room reserved
 * beforehand.
 */
#include "foundation/lang/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/lang/Debug.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/KeyNotFoundException.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/NullReferenceException.h"
#include "foundation/lang/OutOfMemoryException.h"

// A function-local static, so the record is ready even when a static initializer elsewhere asks
// for it first.
const Vx::Lang::ClassRecord& vxStaticClass() noexcept {
    static const Vx::Lang::ClassRecord record("?", nullptr);
    return record;
}

namespace Vx::Lang {

namespace {

// The innermost exception in flight on this thread. A plain pointer, constant-initialized:
// a thread-local with a destructor would be registered with the C library on first use, and
// that registration allocates, which fails when the first raise is the out-of-memory one.
thread_local RaisedBase* inFlight = nullptr;

// Built on first use, so the lock works during static initialization too.
std::mutex& sharedFramesLock() {
    static std::mutex m;
    return m;
}

bool conditionalLoggingFlag = false;

}  // namespace

// ---- Exception -------------------------------------------------------------------------

Exception::Exception(Ref<String> text)
    : message(text ? std::move(text) : String::empty()),
      stackTraceSites(make<Collections::List<int64_t>>()),
      stackTraceItems(make<Collections::List<Ref<String>>>()) {}

Exception::Exception(const char* text) : Exception(String::fromUtf8(text)) {}

// Returns an empty lock, which does nothing, for an ordinary exception. The OutOfMemoryException
// constructor must not reach this: instance() would enter its own unfinished initialization again.
std::unique_lock<std::mutex> Exception::lockFramesIfShared() const {
    // Only the out-of-memory instance is shared between threads while frames are added.
    if (this == &OutOfMemoryException::instance()) return std::unique_lock<std::mutex>(sharedFramesLock());
    return std::unique_lock<std::mutex>();
}

// Filling the lists and clearing them is what makes the room, so this relies on clear() keeping
// the capacity. A frame takes two entries: 3 frames add 6 zeros.
void Exception::reserveFixedRoom(int32_t frames, int32_t items) {
    for (int32_t i = 0; i < 2 * frames; i++) stackTraceSites->add(0);
    for (int32_t i = 0; i < items; i++) stackTraceItems->add(nullptr);
    stackTraceSites->clear();
    stackTraceItems->clear();
    fixedRoom_ = true;
}

// Without fixed room the lists may grow, so the answer is yes. With it, a capacity of 8 takes a
// pair at size 6 (6 + 2 <= 8) but not at size 8.
bool Exception::hasRoom(int32_t sites, int32_t items) const noexcept {
    return !fixedRoom_ || (stackTraceSites->getSize() + sites <= stackTraceSites->getCapacity() &&
                           stackTraceItems->getSize() + items <= stackTraceItems->getCapacity());
}

// Room for both entries is checked before the first is added, and the lock spans both adds.
// Otherwise a half-written or interleaved pair would shift every later frame.
void Exception::addStackTraceSite(const ClassRecord* site, int64_t encodedLine) {
    auto lock = lockFramesIfShared();
    if (!hasRoom(2, 0)) return;
    // A site without a class stores -1, so that it never reads as an item frame (class 0).
    stackTraceSites->add(site ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(site)) : -1);
    stackTraceSites->add(encodedLine);
}

void Exception::addStackTraceItem(const Ref<String>& text) {
    auto lock = lockFramesIfShared();
    if (!hasRoom(2, 1)) return;
    stackTraceItems->add(text);
    stackTraceSites->add(0);
    // The index is read after the add, so the first item is stored as the pair 0, 0.
    stackTraceSites->add(stackTraceItems->getSize() - 1);
}

// index is a position in stackTraceSites, not a frame number, and must be even: frame 3 is at 6
// and 7.
Ref<String> Exception::frameAt(int32_t index) const {
    VX_FRAME();
    int64_t site;
    int64_t second;
    {
        // Other threads may be appending to the shared instance's lists meanwhile.
        auto lock = lockFramesIfShared();
        // Both halves are copied under the lock; the formatting below, which builds strings, runs
        // after its release.
        site = stackTraceSites->get(index);
        second = stackTraceSites->get(index + 1);
        if (site == 0) return stackTraceItems->get(static_cast<int32_t>(second));
    }
    const ClassRecord* cls = site == -1 ? nullptr : reinterpret_cast<const ClassRecord*>(static_cast<uintptr_t>(site));
    return Diagnostics::Debug::formatExceptionSite(cls, static_cast<uint64_t>(second));
}

// Lines come in the order the frames were added, raising site first. The count is taken once, so
// frames added later are left out.
Ref<Array<Ref<String>>> Exception::getStackTrace() const {
    VX_FRAME();
    int32_t frames = stackTraceSites->getSize() / 2;
    auto result = make<Array<Ref<String>>>(static_cast<uint32_t>(frames));
    for (int32_t k = 0; k < frames; k++) result->set(static_cast<uint32_t>(k), frameAt(2 * k));
    return result;
}

void Exception::printWithStackTrace() const {
    VX_FRAME();
    Vx::Lang::LogLine::print(VX_STR("Exception: ") + message);
    int32_t frames = stackTraceSites->getSize() / 2;
    for (int32_t k = 0; k < frames; k++) frameAt(2 * k)->println();
    VX_STR("End of stacktrace")->println();
}

// The template argument fixes the thrown type, so a subclass needs its own override (VX_EXCEPTION)
// to be caught by its class. The thrown object holds a Ref to this one, which must therefore be a
// counted heap object.
void Exception::vxThrow(const FrameGuard* raiser) { throwRaised<Exception>(this, raiser); }

// ---- The standard subclasses -----------------------------------------------------------

IndexOutOfBoundsException::IndexOutOfBoundsException(int32_t i, uint32_t n)
    : Exception(String::fromUtf8("Index out of bounds " + std::to_string(i) + " for length " + std::to_string(n))),
      index(i),
      length(n) {}

// The base is initialized before the member, so the message still sees k before it is moved into
// key.
KeyNotFoundException::KeyNotFoundException(Ref<String> k)
    : Exception(VX_STR("Key not found: ") + (k ? k : String::empty())), key(std::move(k)) {}

NullReferenceException::NullReferenceException() : Exception(VX_STR("Null reference exception")) {}

OutOfMemoryException::OutOfMemoryException() : Exception(VX_STR("Out of memory")) {
    reserveFixedRoom(maxFrames, maxItemFrames);
}

// The static initializer runs once even when threads race for it. A failure here cannot be
// reported as an exception, since the object being made is the one that would report it, so the
// process ends. The extra retain keeps the count from reaching zero when the last Ref of a throw
// goes away.
OutOfMemoryException& OutOfMemoryException::instance() {
    static OutOfMemoryException* const singleton = [] {
        OutOfMemoryException* made = nullptr;
        try {
            made = new OutOfMemoryException();
        } catch (...) {
        }
        if (!made) {
            std::fputs("Velin: unable to allocate OutOfMemoryException singleton; aborting.\n", stderr);
            std::abort();
        }
        made->vxRetain();  // held for the life of the process
        return made;
    }();
    return *singleton;
}

namespace {
// Made at start-up, before the program's own code runs.
[[maybe_unused]] const OutOfMemoryException& oomAtStart = OutOfMemoryException::instance();
}  // namespace

// ---- Travelling ------------------------------------------------------------------------

}  // namespace Vx::Lang

namespace Vx {

// The list stores this object's own address, which holds because the throw expression builds it in
// place. Copies leave registered_ false and never enter the list.
RaisedBase::RaisedBase(Ref<Lang::Exception> exception, const Lang::FrameGuard* raiser) noexcept
    : exception_(std::move(exception)), outer_(Lang::inFlight), raiser_(raiser), registered_(true) {
    Lang::inFlight = this;
}

// The object need not be the innermost one, so the list is searched for it. With A, B, C linked
// and B destroyed, A's outer_ then points to C.
RaisedBase::~RaisedBase() {
    if (!registered_) return;
    for (RaisedBase** link = &Lang::inFlight; *link; link = &(*link)->outer_) {
        if (*link == this) {
            *link = outer_;
            break;
        }
    }
}

}  // namespace Vx

namespace Vx::Lang {

// Runs from a guard's destructor during unwinding. An empty list means the exception in flight is
// not a Raised one, and there is nothing to record.
void FrameGuard::passOn() noexcept {
    RaisedBase* top = inFlight;
    if (!top) return;
    if (top->raiser_ == this) {
        // Cleared after one use: a guard further out may later occupy the same stack address and
        // must still record its frame.
        top->raiser_ = nullptr;
        return;
    }
    // An exception leaving a noexcept function would end the process, so a frame that cannot be
    // added is lost instead. line_ is the line of VX_FRAME(), not of the call that failed.
    try {
        top->exception_->addStackTraceSite(&cls_(), encodeSiteLine(static_cast<uint64_t>(line_), SiteKind::PassedOn));
    } catch (...) {
    }
}

void raiseAt(const Ref<Exception>& exception, const ClassRecord& cls, int line, const FrameGuard& raiser) {
    exception->addStackTraceSite(&cls, encodeSiteLine(static_cast<uint64_t>(line), SiteKind::Raised));
    exception->vxThrow(&raiser);
    __builtin_unreachable();
}

void raiseAt(const Ref<Exception>& exception, const ClassRecord& cls, int line, const NoFrameGuard&) {
    exception->addStackTraceSite(&cls, encodeSiteLine(static_cast<uint64_t>(line), SiteKind::Raised));
    // With no raising guard to silence, the first guard met belongs to a caller and records
    // normally.
    exception->vxThrow(nullptr);
    __builtin_unreachable();
}

void raiseNative(const char* message, const char* routine) {
    auto exception = make<Exception>(message);
    exception->addStackTraceItem(String::fromUtf8(routine));
    exception->vxThrow(nullptr);
    __builtin_unreachable();
}

// Without a class a site is added only for a failed allocation, where it prints as "?"; otherwise
// the trace goes on from the frames it has.
void raiseAgain(const Ref<Exception>& exception, const ClassRecord* cls, int line, SiteKind kind) {
    if (cls || kind == SiteKind::AllocationFailed)
        exception->addStackTraceSite(cls, encodeSiteLine(static_cast<uint64_t>(line), kind));
    exception->vxThrow(nullptr);
    __builtin_unreachable();
}

// ---- The standard failures of the checks -------------------------------------------------

namespace {

// Raises with a kind-1 site of `cls` (or of no class) at `line`.
[[noreturn]] void raiseSite(const Ref<Exception>& exception, const ClassRecord* cls, int line) {
    exception->addStackTraceSite(cls, encodeSiteLine(static_cast<uint64_t>(line), SiteKind::Raised));
    // No guard is named, so one in the function that made the check adds a pass-on frame as well.
    exception->vxThrow(nullptr);
    __builtin_unreachable();
}

namespace ArraySites {
// Separate namespaces keep the two vxStaticClass functions apart.
VX_FILE_CLASS("Vx.Lang.Array")
}
namespace ListSites {
VX_FILE_CLASS("Vx.Collections.List")
}

// sourceLine appears in the message, while the callers' line goes into the frame; the two may
// differ.
Ref<String> nullConversionText(const char* kind, int sourceLine) {
    return String::fromUtf8(std::string(kind) + ": value at line " + std::to_string(sourceLine) +
                            " is null during non-null conversion");
}

}  // namespace

namespace Failures {

void arrayIndexOutOfBounds(int line) {
    raiseSite(make<Exception>("Array index out of bounds"), &ArraySites::vxStaticClass(), line);
}
void arraySizeNegative(int line) {
    raiseSite(make<Exception>("Array size can't be negative"), &ArraySites::vxStaticClass(), line);
}
void copyRangeOutOfBounds(int32_t index, uint32_t length, int line) {
    raiseSite(make<IndexOutOfBoundsException>(index, length), &ArraySites::vxStaticClass(), line);
}
void copyIncompatibleTypes() {
    raiseNative("copyTo: incompatible element types", "in Vx_Lang_Array_copyToNative_0");
}
void listIndexOutOfBounds(int32_t index, int line) {
    raiseSite(make<Exception>(String::fromUtf8("Index out of bounds: " + std::to_string(index))),
              &ListSites::vxStaticClass(), line);
}
void listEmpty(const char* message, int line) {
    raiseSite(make<Exception>(message), &ListSites::vxStaticClass(), line);
}
void nullArgument(int sourceLine, const ClassRecord* site, int line) {
    raiseSite(make<Exception>(nullConversionText("NullArgumentError", sourceLine)), site, line);
}
void nullAssignment(int sourceLine, const ClassRecord* site, int line) {
    raiseSite(make<Exception>(nullConversionText("NullAssignmentError", sourceLine)), site, line);
}
void nullReference(const char* name, const ClassRecord* site, int line) {
    raiseSite(make<Exception>(VX_STR("Null reference: ") + name), site, line);
}
void outOfMemory() { Detail::raiseAllocationFailure(0); }

}  // namespace Failures

// ---- Diagnostics -------------------------------------------------------------------------

Ref<String> Diagnostics::Debug::formatExceptionSite(const ClassRecord* site, uint64_t encodedLine) {
    unsigned kind = static_cast<unsigned>(encodedLine & 7);
    uint64_t line = encodedLine >> 3;
    std::string text = kind == 0 ? "... in class" : "Exception thrown in class";
    text += ' ';
    std::string name = site ? site->fullName() : "?";
    // Cutting the name here keeps the line number and suffix within the 511 bytes below: at most
    // 26 + 400 + 9 + 19 + 40 = 494.
    if (name.size() > 400) name.resize(400);
    text += name;
    text += " on line ";
    text += std::to_string(line);
    switch (kind) {
        case 2: text += " (suspend child returned with exception)"; break;
        case 3: text += " (resumed continuation)"; break;
        case 4: text += " (allocation failed)"; break;
        default: break;
    }
    if (text.size() > 511) text.resize(511);
    return String::fromUtf8(text);
}

void Diagnostics::Debug::setConditionalLogging(bool on) { conditionalLoggingFlag = on; }
bool Diagnostics::Debug::conditionalLogging() { return conditionalLoggingFlag; }

}  // namespace Vx::Lang
