#include "toolkit/native/NativeLibraryManager.h"

namespace Vx::Uix {

namespace {
// Made with the statics of the process, as the other hosts open their library table then.
const bool madeAtStart = (NativeLibraryManager::instance(), true);
}  // namespace

NativeLibraryManager::NativeLibraryManager() = default;

const Ref<NativeLibraryManager>& NativeLibraryManager::instance() {
    static const Ref<NativeLibraryManager> manager = make<NativeLibraryManager>();
    (void)madeAtStart;
    return manager;
}

}  // namespace Vx::Uix
