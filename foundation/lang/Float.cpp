/*
 * Reads a float with strtof_l, or with plain strtof when there is no "C" locale object.
 */
#include "foundation/lang/Float.h"

namespace Vx::Lang {

float Float::parse(const Ref<String>& text) noexcept {
    if (!text) return 0;
    locale_t c = Detail::cNumberLocale();
    return c ? strtof_l(text->cString(), nullptr, c) : std::strtof(text->cString(), nullptr);
}

}  // namespace Vx::Lang
