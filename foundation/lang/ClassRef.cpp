/*
 * Keeps a process-wide map of class references by name, and separately finds the reference
 * attached to a value's class record. The two paths do not meet: registering a name changes only
 * what getClassRef returns, while getClassRefFromAny goes from value to record to the pointer that
 * record was built with.
 */
#include "foundation/lang/ClassRef.h"

#include "foundation/collections/HashMap.h"
#include "foundation/lang/Bool.h"
#include "foundation/lang/Byte.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Float.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "foundation/lang/Short.h"
#include "foundation/lang/UByte.h"
#include "foundation/lang/UInt.h"
#include "foundation/lang/ULong.h"
#include "foundation/lang/UShort.h"

namespace Vx::Lang {

namespace {

using Registry = Collections::HashMap<Ref<String>, Ref<ClassRef>>;

Registry& registry() {
    // Built on the first call, so code that runs during static initialization can already use the
    // map.
    static const Ref<Registry> map = make<Registry>();
    return *map;
}

// The record of the value type that a valid primitive tag names.
const ClassRecord& valueTypeRecord(uint16_t tag) noexcept {
    // The two lowest tag bits are masked off before the match. Bool has no case of its own and
    // comes out of the default, so the tag must have been validated first.
    switch (static_cast<AnyTag>(tag & ~3u)) {
        case AnyTag::Byte: return Byte::vxStaticClass();
        case AnyTag::UByte: return UByte::vxStaticClass();
        case AnyTag::Short: return Short::vxStaticClass();
        case AnyTag::UShort: return UShort::vxStaticClass();
        case AnyTag::Int: return Int::vxStaticClass();
        case AnyTag::UInt: return UInt::vxStaticClass();
        case AnyTag::Float: return Float::vxStaticClass();
        case AnyTag::Long: return Long::vxStaticClass();
        case AnyTag::ULong: return ULong::vxStaticClass();
        case AnyTag::Double: return Double::vxStaticClass();
        default: return Bool::vxStaticClass();
    }
}

Ref<ClassRef> classRefOf(const ClassRecord& record) {
    if (!record.classRef())
        raiseNative("getClassRef() requires the binary to be compiled with -reflection", "getClassRefFromAny");
    return Ref<ClassRef>(record.classRef());
}

}  // namespace

Ref<ClassRef> ClassRef::getClassRef(const Ref<String>& name) {
    VX_FRAME();
    if (!name) VX_FAIL("Null reference: name");
    return registry().get(name);
}

void ClassRef::registerClassRef(const Ref<String>& name, const Ref<ClassRef>& ref) {
    VX_FRAME();
    if (!name) VX_FAIL("Null reference: name");
    registry().set(name, ref);
}

Ref<ClassRef> ClassRef::getClassRefFromAny(const Any& value) {
    // An object is looked up by its run-time class, and a null one is caught in the pointer
    // overload.
    if (value.isObject()) return getClassRefFromAny(value.object().get());
    // Must come before valueTypeRecord, which would answer Bool for an unknown tag.
    if (!Any::isValidPrimitiveTag(value.tag())) raiseNative("Invalid primitive type", "getClassRefFromAny");
    return classRefOf(valueTypeRecord(value.tag()));
}

Ref<ClassRef> ClassRef::getClassRefFromAny(const Object* object) {
    // A null object has no class to look up.
    if (!object) Failures::nullReference("value", &vxStaticClass());
    return classRefOf(object->classRecord());
}

}  // namespace Vx::Lang
