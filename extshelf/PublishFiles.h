// Extshelf::PublishFiles: the file-system step of packing that the file layer does not offer.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Extshelf {

class PublishFiles : public Vx::Lang::Object {
    VX_OBJECT(PublishFiles, "Extshelf.PublishFiles", Vx::Lang::Object)
public:
    // Gives the destination the read, write and execute bits of the source (set-user,
    // set-group and sticky bits are dropped); true when both steps succeed.
    static bool copyMode(const Vx::Ref<Vx::Lang::String>& sourcePath, const Vx::Ref<Vx::Lang::String>& destinationPath);
};

}  // namespace Extshelf
