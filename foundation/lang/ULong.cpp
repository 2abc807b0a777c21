/*
 * Reads decimal text straight from the string's bytes into 64 bits.
 */
#include "foundation/lang/ULong.h"

namespace Vx::Lang {

uint64_t ULong::parse(const Ref<String>& text) noexcept {
    if (!text) return 0;
    const char* p = text->cString();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '+') ++p;
    uint64_t value = 0;
    // The terminating NUL is no digit, so it ends the loop too.
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    return value;
}

}  // namespace Vx::Lang
