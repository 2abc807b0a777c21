// Vx::Net::AsyncIoResult: what one send, receive or close task of AsyncSocketStream hands back.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Net {

class AsyncIoResult : public Lang::Object {
    VX_OBJECT(AsyncIoResult, "Vx.Net.AsyncIoResult", Lang::Object)
public:
    uint32_t count = 0;
    Ref<Lang::String> error;
};

}  // namespace Vx::Net
