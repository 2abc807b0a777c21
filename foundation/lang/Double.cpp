/*
 * Reads a double using a dedicated number locale, or the current one if that is unavailable; null
 * gives 0.
 */
#include "foundation/lang/Double.h"

namespace Vx::Lang {

double Double::parse(const Ref<String>& text) noexcept {
    if (!text) return 0;
    locale_t c = Detail::cNumberLocale();
    return c ? strtod_l(text->cString(), nullptr, c) : std::strtod(text->cString(), nullptr);
}

}  // namespace Vx::Lang
