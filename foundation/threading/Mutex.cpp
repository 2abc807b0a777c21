/*
 * Builds a recursive lock on a pthread mutex, using an attribute object that is needed only during
 * construction; tryLock turns every non-zero result, not just a busy mutex, into false.
 */
#include "foundation/threading/Mutex.h"

namespace Vx::Threading {

Mutex::Mutex() noexcept {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }

void Mutex::lock() noexcept { pthread_mutex_lock(&mutex_); }

void Mutex::unlock() noexcept { pthread_mutex_unlock(&mutex_); }

bool Mutex::tryLock() noexcept { return pthread_mutex_trylock(&mutex_) == 0; }

}  // namespace Vx::Threading
