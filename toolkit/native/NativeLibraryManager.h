// Vx::Uix::NativeLibraryManager: the registry of shared system libraries opened on demand on the
// Amiga-family hosts. This host opens none; the one shared manager exists so that the
// toolkit's interface is the same everywhere.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class NativeLibraryManager : public Lang::Object {
    VX_OBJECT(NativeLibraryManager, "Vx.Uix.NativeLibraryManager", Lang::Object)
public:
    NativeLibraryManager();

    // The shared manager, made when the process starts.
    static const Ref<NativeLibraryManager>& instance();
};

}  // namespace Vx::Uix
