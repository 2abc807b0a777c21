#include "foundation/lang/Object.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/OutOfMemoryException.h"

namespace Vx::Lang {

namespace Detail {
std::atomic<int32_t> liveObjects{0};

void raiseAllocationFailure(int line) {
    Ref<Exception> oom(&OutOfMemoryException::instance());
    raiseAgain(oom, nullptr, line, SiteKind::AllocationFailed);
}
}  // namespace Detail

const ClassRecord& Object::vxStaticClass() noexcept {
    static const ClassRecord record("Vx.Lang.Object", nullptr);
    return record;
}

Ref<String> Object::toString() const { return VX_STR("Object"); }

int32_t Object::hash() const { return identityHash(this); }

Ref<ClassRef> Object::getClassRef() const {
    // No class of the system carries a class reference.
    raiseNative("getClassRef() requires the binary to be compiled with -reflection", "getClassRefFromAny");
}

bool Object::equals(const Object* other) const { return other == this; }

}  // namespace Vx::Lang
