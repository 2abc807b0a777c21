#include "ide/aminet/VirtualDrive.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"

namespace RiDir {

bool VirtualDrive::available() { return available(Vx::Lang::Runtime::getPlatform()); }

bool VirtualDrive::available(const Vx::Ref<Vx::Lang::String>& platform) {
    return platform && platform->equals(VX_STR("amigaos").get());
}

void VirtualDrive::mountAll(const Vx::Ref<Settings>&) {
    VX_FRAME();
    if (!available()) VX_FAIL("virtual drives are only available on AmigaOS");
    // The drive handler exists only on AmigaOS builds, which this source does not target yet.
    VX_FAIL("virtual drives are not available in this build");
}

}  // namespace RiDir
