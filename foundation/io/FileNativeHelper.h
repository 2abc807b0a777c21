// Vx::IO::FileNativeHelper: where the system keeps its temporary files.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::IO {

class FileNativeHelper : public Lang::Object {
    VX_OBJECT(FileNativeHelper, "Vx.IO.FileNativeHelper", Lang::Object)
public:
    // TMPDIR when it is set and not empty, else "/tmp"; returned as it is (it may end in "/").
    static Ref<Lang::String> getSystemTempFolder();
};

}  // namespace Vx::IO
