/*
 * Supplies the root object's default operations, the process-wide live-object counter, and the
 * raise used when an allocation fails.
 */
#include "foundation/lang/Object.h"

#include "foundation/lang/Any.h"
#include "foundation/lang/ClassRef.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/OutOfMemoryException.h"

namespace Vx::Lang {

namespace Detail {
std::atomic<int32_t> liveObjects{0};

void raiseAllocationFailure(int line) {
    // Wrapping the shared instance in a Ref only raises its count, so no new exception object is
    // needed while memory is out.
    Ref<Exception> oom(&OutOfMemoryException::instance());
    raiseAgain(oom, nullptr, line, SiteKind::AllocationFailed);
}
}  // namespace Detail

const ClassRecord& Object::vxStaticClass() noexcept {
    static const ClassRecord record("Vx.Lang.Object", &Any::vxStaticClass());
    return record;
}

Ref<String> Object::toString() const { return VX_STR("Object"); }

int32_t Object::hash() const { return identityHash(this); }

Ref<ClassRef> Object::getClassRef() const { return ClassRef::getClassRefFromAny(this); }

bool Object::equals(const Object* other) const { return other == this; }

}  // namespace Vx::Lang
