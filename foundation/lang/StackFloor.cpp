/*
 * Derives a recursion limit from the pthread stack extent on a thread's first call and caches it
 * thread-locally.
 */
#include "foundation/lang/StackFloor.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace Vx::Lang {

uintptr_t StackFloor::ofThisThread() noexcept {
    thread_local uintptr_t floor = 0;
    if (floor == 0) {
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstack(&attributes, &low, &size);
            pthread_attr_destroy(&attributes);
        }
        // An 8 MiB stack reserves 1 MiB, a 1 MiB stack 256 KiB.
        size_t margin = size > 512 * 1024 ? std::max<size_t>(256 * 1024, size / 8) : size / 2;
        // A failed lookup stores 1, not 0, so later calls don't repeat it.
        floor = low && size ? reinterpret_cast<uintptr_t>(low) + margin : 1;
    }
    return floor;
}

}  // namespace Vx::Lang
