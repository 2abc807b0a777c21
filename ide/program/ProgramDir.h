// RiDir::ProgramDir: the hook that could make the executable's folder the working folder.
//
// The IDE finds its data folders relative to the folder it is launched in, so on this platform
// the hook does nothing: the IDE is started with its installation folder as working folder.
#pragma once

#include "foundation/lang/Object.h"

namespace RiDir {

class ProgramDir : public Vx::Lang::Object {
    VX_OBJECT(ProgramDir, "RiDir.ProgramDir", Vx::Lang::Object)
public:
    ProgramDir() = default;

    static void enterExecutableDir() {}
};

}  // namespace RiDir
