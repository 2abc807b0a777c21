// Vx::Threading::Mutex: a recursive lock over one POSIX mutex.
//
// A thread that holds the mutex may take it again and must release it as often as it took
// it. Errors the system reports are not surfaced; tryLock simply answers false.
#pragma once

#include <pthread.h>

#include "foundation/lang/Object.h"

namespace Vx::Threading {

class Mutex : public Lang::Object {
    VX_OBJECT(Mutex, "Vx.Threading.Mutex", Lang::Object)
public:
    Mutex() noexcept;
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() noexcept;
    void unlock() noexcept;
    // True when the mutex was taken (also when the caller already held it).
    bool tryLock() noexcept;

    // Holds the mutex for the life of a scope.
    class Hold {
    public:
        explicit Hold(Mutex& mutex) noexcept : mutex_(mutex) { mutex_.lock(); }
        ~Hold() { mutex_.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Mutex& mutex_;
    };

private:
    pthread_mutex_t mutex_;
};

}  // namespace Vx::Threading
