// RiDir::TreeRefreshApplier: posted by the agent's refresh_file_tree tool from its worker; on
// the main thread it lists the workspace folder again in the file tree.
#pragma once

#include "foundation/lang/Runnable.h"

namespace RiDir {

class TreeRefreshApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(TreeRefreshApplier, "RiDir.TreeRefreshApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    TreeRefreshApplier() = default;
    void run() override;
};

}  // namespace RiDir
