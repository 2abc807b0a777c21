/*
 * Parses decimal text by hand, without the C library or a locale.
 */
#include "foundation/lang/Long.h"

namespace Vx::Lang {

int64_t Long::parse(const Ref<String>& text) noexcept {
    if (!text) return 0;
    const char* p = text->cString();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned, so overflow and the negation below wrap with defined results:
    // "18446744073709551615" gives -1.
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

}  // namespace Vx::Lang
