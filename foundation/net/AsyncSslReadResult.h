// Vx::Net::Ssl::AsyncSslReadResult: what one read, write or close task of
// AsyncSecureSocketStream hands back.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Net::Ssl {

class AsyncSslReadResult : public Lang::Object {
    VX_OBJECT(AsyncSslReadResult, "Vx.Net.Ssl.AsyncSslReadResult", Lang::Object)
public:
    int32_t count = 0;
    Ref<Lang::String> error;
};

}  // namespace Vx::Net::Ssl
