// Vx::Net::AddressFamily: address family numbers, handed to the system unchanged.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Net {

class AddressFamily : public Lang::Object {
    VX_OBJECT(AddressFamily, "Vx.Net.AddressFamily", Lang::Object)
public:
    static constexpr int32_t UNSPECIFIED = 0;
    static constexpr int32_t UNIX = 1;
    static constexpr int32_t LOCAL = 1;
    static constexpr int32_t INET = 2;
    static constexpr int32_t INET6 = 10;
    static constexpr int32_t getValue(int32_t value) noexcept { return value; }
};

}  // namespace Vx::Net
