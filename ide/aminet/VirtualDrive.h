// RiDir::VirtualDrive: file-backed drives, which only AmigaOS builds have.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir {

class Settings;

class VirtualDrive : public Vx::Lang::Object {
    VX_OBJECT(VirtualDrive, "RiDir.VirtualDrive", Vx::Lang::Object)
public:
    // True only when the platform is "amigaos".
    static bool available();
    static bool available(const Vx::Ref<Vx::Lang::String>& platform);
    // Mounts the configured drives; raises where virtual drives are not available.
    static void mountAll(const Vx::Ref<Settings>& settings);
};

}  // namespace RiDir
