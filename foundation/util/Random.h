// Vx::Util::Random: pseudo-random whole numbers from the C library's generator.
//
// The generator is process-wide and seeded once, on the first draw, with the current time in
// seconds; one lock covers seeding and drawing so that threads may draw at once.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Util {

class Random : public Lang::Object {
    VX_OBJECT(Random, "Vx.Util.Random", Lang::Object)
public:
    // A draw r of rand(): r itself for n = 0, else r % n (C remainder, so 0 ... |n| - 1).
    static int32_t randomInt(int32_t n) noexcept;
};

}  // namespace Vx::Util
