#include "ide/aminet/ArcfindBridge.h"

#include "foundation/lang/Runtime.h"

namespace RiDir {

bool ArcfindBridge::isAmigaFamily() { return isAmigaFamily(Vx::Lang::Runtime::getPlatform()); }

bool ArcfindBridge::isAmigaFamily(const Vx::Ref<Vx::Lang::String>& platform) {
    return platform && (platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")));
}

}  // namespace RiDir
