#include "foundation/lang/Any.h"

#include "foundation/lang/String.h"

namespace Vx::Lang {

bool Any::isValidPrimitiveTag(uint16_t tag) noexcept {
    switch (static_cast<AnyTag>(tag & ~3u)) {
        case AnyTag::Byte:
        case AnyTag::UByte:
        case AnyTag::Short:
        case AnyTag::UShort:
        case AnyTag::Int:
        case AnyTag::UInt:
        case AnyTag::Float:
        case AnyTag::Long:
        case AnyTag::ULong:
        case AnyTag::Double:
        case AnyTag::Bool: return true;
        default: return false;
    }
}

}  // namespace Vx::Lang
