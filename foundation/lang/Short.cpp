/*
 * Parses text through the shared signed reader; "32768" becomes -32768.
 */
#include "foundation/lang/Short.h"

namespace Vx::Lang {

int16_t Short::parse(const Ref<String>& text) noexcept { return static_cast<int16_t>(Detail::readSigned(text)); }

}  // namespace Vx::Lang
