// The first raise on a thread may be the out-of-memory one. The C library registers a
// thread-local's destructor on the thread's first use of it, and that registration allocates:
// when it cannot, the C library ends the process instead of letting the exception travel.
// The registration is stood in for here, so that a test can make it fail as it would with
// memory exhausted, without exhausting any (the sanitizers do not run under an address-space
// limit).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/OutOfMemoryException.h"

namespace {
thread_local bool memoryExhausted = false;
}

// The C++ runtime registers every thread-local destructor through this C library routine;
// a definition in the program stands in for the library's.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dsoSymbol) {
    if (memoryExhausted) {
        // What the C library does when its record of the destructor cannot be allocated.
        std::fputs("failed to register TLS destructor: out of memory\n", stderr);
        std::abort();
    }
    using Registration = int (*)(void (*)(void*), void*, void*);
    static const auto library = reinterpret_cast<Registration>(dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
    return library(destructor, object, dsoSymbol);
}

namespace {

using namespace Vx;
using namespace Vx::Lang;

// Raises out of memory first thing on a new thread while no memory is left, and reports what
// was caught on the error stream.
void raiseOutOfMemoryFirstOnANewThread() {
    std::thread worker([] {
        memoryExhausted = true;
        try {
            Failures::outOfMemory();
        } catch (Raised<OutOfMemoryException>& e) {
            memoryExhausted = false;
            std::fprintf(stderr, "Exception: %s\n", e.message()->toStdString().c_str());
        }
        memoryExhausted = false;
    });
    worker.join();
    std::exit(0);
}

TEST(OutOfMemory, TheFirstRaiseOfAThreadIsAnOrdinaryError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(raiseOutOfMemoryFirstOnANewThread(), testing::ExitedWithCode(0), "Exception: Out of memory");
}

}  // namespace
