/*
 * Wraps one POSIX thread around a Runnable. The creator sets up the object, start hands a raw
 * pointer to it to the new thread, and startRoutine publishes that pointer under a thread-specific
 * key, runs the work and lets go of the object again. The reference taken in start and released in
 * startRoutine keeps the pointer valid in between. The key is made once per process, and the
 * functions that use it make sure of that first.
 */
#include "foundation/threading/Thread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/lang/Exception.h"

namespace Vx::Threading {

namespace {

pthread_key_t currentKey;
pthread_once_t currentKeyOnce = PTHREAD_ONCE_INIT;
std::atomic<bool> multithreaded{false};

void makeCurrentKey() { pthread_key_create(&currentKey, nullptr); }
void ensureCurrentKey() { pthread_once(&currentKeyOnce, makeCurrentKey); }

// The system keeps 15 bytes of a thread's name; cut there without splitting a character.
void copySystemName(const Lang::String* name, char (&out)[16]) {
    out[0] = '\0';
    if (!name) return;
    std::string_view text = name->view();
    size_t n = text.size() < 15 ? text.size() : 15;
    // text[n] is the first byte cut off; while it is a continuation byte the cut lies inside a
    // character and moves back. With 14 ASCII bytes and then a two-byte character, n goes from 15
    // to 14.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

Thread::Thread(Ref<Lang::Runnable> w) : work(std::move(w)), name(VX_STR("thread")) {}

Thread::~Thread() {
    // The last reference may be the one startRoutine drops, so this can run on the very thread
    // being detached.
    if (joinable_) pthread_detach(handle_);
}

void Thread::start() {
    ensureCurrentKey();
    // Set before the thread exists, so code on the new thread already sees true; it stays set even
    // when creation fails.
    multithreaded.store(true, std::memory_order_release);
    copySystemName(name.get(), systemName_);
    vxRetain();  // held by the new thread until its work returns
    int rc = pthread_create(&handle_, nullptr, &Thread::startRoutine, this);
    if (rc != 0) {
        // No thread came into being to drop the reference taken above, so it is dropped here.
        vxRelease();
        std::printf("Vx_Threading_Thread_start_0: pthread_create failed (rc=%d)\n", rc);
        std::fflush(stdout);
        return;
    }
    joinable_ = true;
}

void* Thread::startRoutine(void* raw) {
    auto* self = static_cast<Thread*>(raw);
    ensureCurrentKey();
    pthread_setspecific(currentKey, self);
    if (self->systemName_[0]) pthread_setname_np(pthread_self(), self->systemName_);
    try {
        if (self->work) self->work->run();
    } catch (...) {
        // A failure that escapes the work ends the thread quietly.
    }
    // Cleared before the release, which may destroy the object the key points to.
    pthread_setspecific(currentKey, nullptr);
    self->vxRelease();
    return nullptr;
}

void Thread::join() {
    if (!joinable_) return;
    pthread_join(handle_, nullptr);
    joinable_ = false;
}

void Thread::addFinalizer(Lang::Function<void()> callback) {
    if (!finalizers) finalizers = make<Collections::List<Ref<ThreadFinalizer>>>();
    finalizers->add(make<ThreadFinalizer>(std::move(callback)));
}

void Thread::runFinalizers() {
    VX_FRAME();
    if (!finalizers) return;
    // The size is read once, so a finalizer added during the walk is not invoked by it. The list
    // is kept, so a second call invokes them again.
    for (int32_t i = finalizers->getSize() - 1; i >= 0; i--) finalizers->get(i)->invoke();
}

Ref<Thread> Thread::getCurrent() {
    ensureCurrentKey();
    return Ref<Thread>(static_cast<Thread*>(pthread_getspecific(currentKey)));
}

void Thread::sleep(int64_t ms) {
    if (ms <= 0) return;
    // Split into whole seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns. After a signal
    // nanosleep leaves the unslept rest in the same variable, and the loop sleeps on with that.
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

void Thread::setCurrentPriority(int32_t) {}

bool Thread::isMultithreaded() noexcept { return multithreaded.load(std::memory_order_acquire); }

}  // namespace Vx::Threading
