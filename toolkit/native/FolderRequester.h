// Vx::Uix::FolderRequester: asks the user for one folder through the host's chooser.
#pragma once

#include "foundation/lang/String.h"

namespace Vx::Uix {

class FolderRequester : public Lang::Object {
    VX_OBJECT(FolderRequester, "Vx.Uix.FolderRequester", Lang::Object)
public:
    FolderRequester();

    // Blocks the calling (UI) thread until the chooser closes. The absolute path of the chosen
    // folder, or null on cancel or any failure.
    static Ref<Lang::String> requestFolder(const Ref<Lang::String>& title,
                                           const Ref<Lang::String>& directory);
};

}  // namespace Vx::Uix
