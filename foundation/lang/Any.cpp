/*
 * Turns a tagged value into text or a hash code by dispatching on its 16-bit tag. Both operations
 * take the same path: tag 0 goes to the held object, a tag naming no primitive raises, a set null
 * bit gives the fixed null result, and what remains goes to the value type's static function.
 * Because the tag is validated first, the final switches can leave Bool to their default branch. A
 * new primitive tag therefore needs a case in the validator and in both switches, or it would be
 * handled as a Bool.
 */
#include "foundation/lang/Any.h"

#include "foundation/lang/Bool.h"
#include "foundation/lang/Byte.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Float.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "foundation/lang/Short.h"
#include "foundation/lang/String.h"
#include "foundation/lang/UByte.h"
#include "foundation/lang/UInt.h"
#include "foundation/lang/ULong.h"
#include "foundation/lang/UShort.h"

namespace Vx::Lang {

// The function-local static is built once, on the first call, even when several threads make that
// call together.
const ClassRecord& Any::vxStaticClass() noexcept {
    static const ClassRecord record("Vx.Lang.Any", nullptr);
    return record;
}

// Masking the two low bits lets qualified tags match their base: 162 becomes 160, Int. Tags 1 to 3
// become 0, which is not listed, so a qualified object tag is invalid.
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

Ref<String> Any::toString() const {
    VX_FRAME();
    if (tag_ == 0) return object_ ? object_->toString() : VX_STR("null");
    // Checked before the null bit, so tag 2 raises here instead of printing "null".
    if (!isValidPrimitiveTag(tag_)) VX_FAIL("Invalid primitive type");
    if (tag_ & anyTagNull) return VX_STR("null");
    switch (static_cast<AnyTag>(baseTag())) {
        // The cast keeps the low 8 bits, undoing the sign extension of ofByte: -1 is stored as 64
        // one bits and comes back as -1.
        case AnyTag::Byte: return Byte::toString(static_cast<int8_t>(payload_));
        case AnyTag::UByte: return UByte::toString(static_cast<uint8_t>(payload_));
        case AnyTag::Short: return Short::toString(static_cast<int16_t>(payload_));
        case AnyTag::UShort: return UShort::toString(static_cast<uint16_t>(payload_));
        case AnyTag::Int: return Int::toString(static_cast<int32_t>(payload_));
        case AnyTag::UInt: return UInt::toString(static_cast<uint32_t>(payload_));
        case AnyTag::Long: return Long::toString(asLong());
        case AnyTag::ULong: return ULong::toString(asULong());
        case AnyTag::Float: return Float::toString(asFloat());
        case AnyTag::Double: return Double::toString(asDouble());
        default: return Bool::toString(asBool());
    }
}

int32_t Any::hash() const {
    VX_FRAME();
    if (tag_ == 0) return object_ ? object_->hash() : 0;
    if (!isValidPrimitiveTag(tag_)) VX_FAIL("Invalid primitive type");
    // The payload is ignored once the null bit is set, so tag 162 hashes to 0 whatever number it
    // carries.
    if (tag_ & anyTagNull) return 0;
    switch (static_cast<AnyTag>(baseTag())) {
        case AnyTag::Byte: return Byte::hash(static_cast<int8_t>(payload_));
        case AnyTag::UByte: return UByte::hash(static_cast<uint8_t>(payload_));
        case AnyTag::Short: return Short::hash(static_cast<int16_t>(payload_));
        case AnyTag::UShort: return UShort::hash(static_cast<uint16_t>(payload_));
        case AnyTag::Int: return Int::hash(static_cast<int32_t>(payload_));
        case AnyTag::UInt: return UInt::hash(static_cast<uint32_t>(payload_));
        case AnyTag::Long: return Long::hash(asLong());
        case AnyTag::ULong: return ULong::hash(asULong());
        case AnyTag::Float: return Float::hash(asFloat());
        case AnyTag::Double: return Double::hash(asDouble());
        default: return Bool::hash(asBool());
    }
}

}  // namespace Vx::Lang
