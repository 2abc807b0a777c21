/*
 * Reads the system's real-time clock into a millisecond count and prints that count as a plain
 * decimal number.
 */
#include "foundation/lang/Date.h"

#include <ctime>

#include "foundation/lang/ULong.h"

namespace Vx::Lang {

Ref<Date> Date::now() {
    Ref<Date> date = make<Date>();
    date->value = getMillis();
    return date;
}

uint64_t Date::getMillis() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Part milliseconds are dropped: 5 s and 1,999,999 ns give 5001.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Ref<String> Date::toString() const { return ULong::toString(value); }

}  // namespace Vx::Lang
