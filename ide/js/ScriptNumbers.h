// RiDir::Js::ScriptNumbers: the number conversions the file-editor handles share: truncation
// toward zero that saturates at the target's ends (NaN gives 0), and the low bits of a 64-bit
// truncation, so that -1 as a colour is 0xFFFFFFFF.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace RiDir::Js {

class ScriptNumbers : public Vx::Lang::Object {
    VX_OBJECT(ScriptNumbers, "RiDir.Js.ScriptNumbers", Vx::Lang::Object)
public:
    static int32_t toInt32(double value);
    static int64_t toInt64(double value);
    // Negative values give 0.
    static uint32_t toUInt32(double value);
    static uint32_t low32(double value) { return static_cast<uint32_t>(static_cast<uint64_t>(toInt64(value))); }
    static uint8_t low8(double value) { return static_cast<uint8_t>(static_cast<uint32_t>(toInt32(value)) & 0xFFu); }
};

}  // namespace RiDir::Js
