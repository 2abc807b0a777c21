/*
 * Parses decimal text and keeps its low 16 bits, so "65537" gives 1 and "-1" gives 65535.
 */
#include "foundation/lang/UShort.h"

namespace Vx::Lang {

uint16_t UShort::parse(const Ref<String>& text) noexcept { return static_cast<uint16_t>(Detail::readUnsigned(text)); }

}  // namespace Vx::Lang
