// Vx::Net::ProtocolFamily: protocol numbers, handed to the system unchanged.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Net {

class ProtocolFamily : public Lang::Object {
    VX_OBJECT(ProtocolFamily, "Vx.Net.ProtocolFamily", Lang::Object)
public:
    static constexpr int32_t DEFAULT = 0;
    static constexpr int32_t getValue(int32_t value) noexcept { return value; }
};

}  // namespace Vx::Net
