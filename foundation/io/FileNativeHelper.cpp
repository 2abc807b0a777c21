/*
 * Reads TMPDIR afresh on each call, without checking that the folder exists or is writable.
 */
#include "foundation/io/FileNativeHelper.h"

#include <cstdlib>

namespace Vx::IO {

Ref<Lang::String> FileNativeHelper::getSystemTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return Lang::String::fromUtf8(dir);
    return VX_STR("/tmp");
}

}  // namespace Vx::IO
