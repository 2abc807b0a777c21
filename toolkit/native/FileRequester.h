// Vx::Uix::FileRequester: asks the user for one existing file through the host's chooser.
#pragma once

#include "foundation/lang/String.h"

namespace Vx::Uix {

class FileRequester : public Lang::Object {
    VX_OBJECT(FileRequester, "Vx.Uix.FileRequester", Lang::Object)
public:
    FileRequester();

    // Blocks the calling (UI) thread until the chooser closes. The absolute path of the chosen
    // file, or null on cancel or any failure. A null title leaves the chooser's own; a null
    // or empty directory its own start folder.
    static Ref<Lang::String> requestFile(const Ref<Lang::String>& title,
                                         const Ref<Lang::String>& directory);
};

}  // namespace Vx::Uix
