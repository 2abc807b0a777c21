// RiDir::VirtualDriveEntry: one configured file-backed drive: its name, its backing file
// relative to the start-up folder and the disk driver's unit number read from that path.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class VirtualDriveEntry : public Vx::Lang::Object {
    VX_OBJECT(VirtualDriveEntry, "RiDir.VirtualDriveEntry", Vx::Lang::Object)
public:
    VirtualDriveEntry(const Vx::Ref<Vx::Lang::String>& name, const Vx::Ref<Vx::Lang::String>& relPath, int32_t unit)
        : name(name), relPath(relPath), unit(unit) {}

    Vx::Ref<Vx::Lang::String> name;
    Vx::Ref<Vx::Lang::String> relPath;
    int32_t unit;
};

}  // namespace RiDir
