// Vx::Net::SocketType: socket type numbers, handed to the system unchanged.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Net {

class SocketType : public Lang::Object {
    VX_OBJECT(SocketType, "Vx.Net.SocketType", Lang::Object)
public:
    static constexpr int32_t STREAM = 1;
    static constexpr int32_t DATAGRAM = 2;
    static constexpr int32_t RAW = 3;
    static constexpr int32_t RDM = 4;
    static constexpr int32_t SEQPACKET = 5;
    static constexpr int32_t getValue(int32_t value) noexcept { return value; }
};

}  // namespace Vx::Net
