/*
 * Narrows a 64-bit reading to 32 bits: "4294967297" gives 1.
 */
#include "foundation/lang/Int.h"

namespace Vx::Lang {

int32_t Int::parse(const Ref<String>& text) noexcept { return static_cast<int32_t>(Detail::readSigned(text)); }

}  // namespace Vx::Lang
