/*
 * Narrows a wider parsed number to 32 bits: "4294967297" gives 1.
 */
#include "foundation/lang/UInt.h"

namespace Vx::Lang {

uint32_t UInt::parse(const Ref<String>& text) noexcept { return static_cast<uint32_t>(Detail::readUnsigned(text)); }

}  // namespace Vx::Lang
