// RiDir::VirtualDrivePlatform: what virtual drives need of the operating system: its platform
// name, where it loads disk drivers from, and the mount of a hardfile as a PFS3 volume.
//
// This build's own platform answers the running build's name and mounts nothing (-100): the
// mount exists only on AmigaOS. Tests put a platform of their own in its place to run the
// AmigaOS flows here.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir {

class VirtualDrivePlatform : public Vx::Lang::Object {
    VX_OBJECT(VirtualDrivePlatform, "RiDir.VirtualDrivePlatform", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // The platform name of the running build.
    virtual StringRef name();
    // Where the system loads the file-backed disk driver from.
    virtual StringRef systemDevicePath();
    // Mounts the hardfile "Unit" + unit of `driveDir` with the PFS3 handler as the volume
    // name + ":"; a new hardfile gets its file system first. 0 when the volume is usable,
    // else a negative code; -100 where hardfiles cannot be mounted.
    virtual int32_t mountNative(const StringRef& driveName, int32_t unit, const StringRef& driveDir,
                                const StringRef& handlerPath, int32_t sizeMb, bool newFile);
};

}  // namespace RiDir
