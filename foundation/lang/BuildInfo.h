// Vx::Lang::BuildInfo: the table of library packages built into the program, with their
// versions. Each program links the table of its own packages; this library's default is the
// IDE's, and a program built with VX_PROGRAM_EXTSHELF defined gets the registry client's.
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"

namespace Vx::Lang {

class BuildInfo : public Object {
    VX_OBJECT(BuildInfo, "Vx.Lang.BuildInfo", Object)
public:
    // Sets every row of the package table into `map`, in table order.
    static void populatePackages(const Ref<Collections::HashMap<Ref<String>, Ref<String>>>& map);
};

}  // namespace Vx::Lang
