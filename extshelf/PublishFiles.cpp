/*
 * Copies permission bits from one file to another, following symbolic links, and reports failure
 * as false instead of raising an exception.
 */
#include "extshelf/PublishFiles.h"

#include <sys/stat.h>

namespace Extshelf {

bool PublishFiles::copyMode(const Vx::Ref<Vx::Lang::String>& sourcePath,
                            const Vx::Ref<Vx::Lang::String>& destinationPath) {
    struct stat st;
    if (stat(sourcePath->cString(), &st) != 0) return false;
    return chmod(destinationPath->cString(), st.st_mode & 0777) == 0;
}

}  // namespace Extshelf
