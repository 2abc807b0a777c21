#include "ide/drives/VirtualDrivePlatform.h"

#include "foundation/lang/Runtime.h"

namespace RiDir {

VirtualDrivePlatform::StringRef VirtualDrivePlatform::name() { return Vx::Lang::Runtime::getPlatform(); }

VirtualDrivePlatform::StringRef VirtualDrivePlatform::systemDevicePath() { return VX_STR("DEVS:fmsdisk.device"); }

int32_t VirtualDrivePlatform::mountNative(const StringRef&, int32_t, const StringRef&, const StringRef&, int32_t, bool) {
    // This build has no file-backed disk driver to hand a hardfile to.
    return -100;
}

}  // namespace RiDir
