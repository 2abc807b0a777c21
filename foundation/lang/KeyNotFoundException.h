#pragma once

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

// "Key not found: <key>": every lookup that misses.
class KeyNotFoundException : public Exception {
    VX_EXCEPTION(KeyNotFoundException, "Vx.Lang.KeyNotFoundException", Exception)
public:
    explicit KeyNotFoundException(Ref<String> key);
    Ref<String> key;
};

}  // namespace Vx::Lang
