/*
 * Stores a flag as a runtime property: absent reads as false, and nothing here clears it.
 */
#include "foundation/net/SslPrivate.h"

#include "foundation/lang/Runtime.h"
#include "foundation/lang/String.h"

namespace Vx::Net::Ssl {

bool SslPrivate::openSslInitialized() {
    const Ref<Lang::String>& key = VX_STR("openssl-initialized");
    if (!Lang::Runtime::has(key)) return false;
    Ref<Lang::String> value = Lang::Runtime::get(key);
    // A null value, or text other than "true", also counts as not initialised.
    return value && value->equals(VX_STR("true").get());
}

void SslPrivate::setOpenSslInitialized() { Lang::Runtime::set(VX_STR("openssl-initialized"), VX_STR("true")); }

}  // namespace Vx::Net::Ssl
