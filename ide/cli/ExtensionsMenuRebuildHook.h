// RiDir::ExtensionsMenuRebuildHook: the Extensions menu rebuild that opening a workspace runs.
// It answers false until the main object installs its own.
#pragma once

#include "foundation/lang/Function.h"

namespace RiDir {

class ExtensionsMenuRebuildHook : public Vx::Lang::Object {
    VX_OBJECT(ExtensionsMenuRebuildHook, "RiDir.ExtensionsMenuRebuildHook", Vx::Lang::Object)
public:
    using Rebuild = Vx::Lang::Function<bool()>;

    // Runs the installed rebuild; false while none is installed.
    static bool run();
    static void install(Rebuild rebuild);

private:
    static Rebuild& installed();
};

}  // namespace RiDir
