/*
 * Keeps the low 8 bits of the parsed number, so "200" gives -56.
 */
#include "foundation/lang/Byte.h"

namespace Vx::Lang {

int8_t Byte::parse(const Ref<String>& text) noexcept { return static_cast<int8_t>(Detail::readSigned(text)); }

}  // namespace Vx::Lang
