// Vx::Net::Ssl::AsyncBytesResult: what the read-to-end task of AsyncSecureSocketStream hands back.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Net::Ssl {

class AsyncBytesResult : public Lang::Object {
    VX_OBJECT(AsyncBytesResult, "Vx.Net.Ssl.AsyncBytesResult", Lang::Object)
public:
    Ref<Lang::Array<uint8_t>> bytes;
    Ref<Lang::String> error;
};

}  // namespace Vx::Net::Ssl
