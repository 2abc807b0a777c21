#include "foundation/util/Random.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace Vx::Util {

namespace {
std::mutex generatorLock;
bool seeded = false;
}  // namespace

int32_t Random::randomInt(int32_t n) noexcept {
    int32_t r;
    {
        std::lock_guard<std::mutex> hold(generatorLock);
        if (!seeded) {
            std::srand(static_cast<unsigned>(std::time(nullptr)));
            seeded = true;
        }
        r = std::rand();
    }
    // r is never negative, so r % n cannot overflow, not even for n = -1 or INT32_MIN.
    return n == 0 ? r : r % n;
}

}  // namespace Vx::Util
