// Vx::Threading::Thread: runs a Runnable on a POSIX thread of its own.
//
// A started thread holds one reference to its own object until its work returns, so the
// object outlives the work even when its creator lets go; an object that goes while its
// thread was never joined detaches that thread, which then frees itself when it ends. Each
// thread started here finds its own object through one thread-specific-data key (getCurrent);
// the main thread and foreign threads find none. The name is given to the system as well
// (cut to the 15 bytes it keeps), so tools that list threads show it.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "foundation/threading/ThreadFinalizer.h"

namespace Vx::Threading {

class Thread : public Lang::Object {
    VX_OBJECT(Thread, "Vx.Threading.Thread", Lang::Object)
public:
    explicit Thread(Ref<Lang::Runnable> work);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread once; a failure to create it is printed, never raised.
    void start();
    // Waits for a started thread to end; returns at once for one never started or joined.
    void join();
    void addFinalizer(Lang::Function<void()> callback);
    // Invokes the finalizers newest first; the first failure stops the walk and passes on.
    void runFinalizers();

    // The object of the calling thread; null on the main thread and on foreign threads.
    static Ref<Thread> getCurrent();
    static void sleep(int64_t ms);
    static void setCurrentPriority(int32_t priority);
    // Whether a thread was ever started in this process (set for good by the first start).
    static bool isMultithreaded() noexcept;

    bool isJoinable() const noexcept { return joinable_; }

    Ref<Lang::Runnable> work;
    Ref<Lang::String> name;
    Ref<Collections::List<Ref<ThreadFinalizer>>> finalizers;

private:
    static void* startRoutine(void* self);

    pthread_t handle_{};
    bool joinable_ = false;
    char systemName_[16] = {};
};

}  // namespace Vx::Threading
