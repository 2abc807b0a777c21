// Vx::Net::Ssl::SslPrivate: the process-wide "TLS library initialised" flag, kept in the
// runtime properties under "openssl-initialized".
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Net::Ssl {

class SslPrivate : public Lang::Object {
    VX_OBJECT(SslPrivate, "Vx.Net.Ssl.SslPrivate", Lang::Object)
public:
    SslPrivate() = default;
    static bool openSslInitialized();
    static void setOpenSslInitialized();
};

}  // namespace Vx::Net::Ssl
