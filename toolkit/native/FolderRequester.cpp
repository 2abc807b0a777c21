#include "toolkit/native/FolderRequester.h"

#include "toolkit/host/RequesterProgram.h"

namespace Vx::Uix {

// Nothing to set up on this host: every request starts a chooser of its own.
FolderRequester::FolderRequester() = default;

Ref<Lang::String> FolderRequester::requestFolder(const Ref<Lang::String>& title,
                                                 const Ref<Lang::String>& directory) {
    return RequesterProgram::shared()->choose(RequesterProgram::Choice::Folder, title,
                                              directory);
}

}  // namespace Vx::Uix
