#include "toolkit/native/FileRequester.h"

#include "toolkit/host/RequesterProgram.h"

namespace Vx::Uix {

// Nothing to set up on this host: every request starts a chooser of its own.
FileRequester::FileRequester() = default;

Ref<Lang::String> FileRequester::requestFile(const Ref<Lang::String>& title,
                                             const Ref<Lang::String>& directory) {
    return RequesterProgram::shared()->choose(RequesterProgram::Choice::File, title, directory);
}

}  // namespace Vx::Uix
