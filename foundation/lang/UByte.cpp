/*
 * Narrows a wider parsed number to a byte: "300" gives 44.
 */
#include "foundation/lang/UByte.h"

namespace Vx::Lang {

uint8_t UByte::parse(const Ref<String>& text) noexcept { return static_cast<uint8_t>(Detail::readUnsigned(text)); }

}  // namespace Vx::Lang
