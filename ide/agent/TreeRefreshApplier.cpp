#include "ide/agent/TreeRefreshApplier.h"

#include "foundation/lang/Exception.h"
#include "ide/program/Program.h"

namespace RiDir {

void TreeRefreshApplier::run() {
    VX_FRAME();
    Program::refreshWorkspaceTree();
}

}  // namespace RiDir
