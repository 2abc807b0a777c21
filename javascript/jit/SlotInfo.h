// Vx::Js::Jit::SlotInfo: what one local of a function holds for the whole of a translated run and
// where the generated code keeps it. Both native back ends (68020 and PowerPC) use this one record:
// their classification passes set the kind flags, their register allocation sets the place.
//
// Kinds: isWide, a 64-bit value (an integer, or the bits of a double when isDouble is also set) in
// a register pair or an 8-byte spill cell; isObject, an object reference read through properties;
// isLocalObject, an object or array the function creates and owns (released at every exit);
// isString, a string reference; isLocalString, a string reference the function owns (cleared at
// entry, released at every exit, and a store into it releases the old reference).
// Place: reg (the register of a one-word slot, or of a wide slot's low word), regHigh (a wide
// slot's high word), isSpilled and spillOffset (the byte displacement of its spill cell from the
// spill area's base register).
#pragma once

#include <cstdint>
#include <vector>

namespace Vx::Js::Jit {

struct SlotInfo {
    bool isWide = false;
    bool isObject = false;
    bool isLocalObject = false;
    bool isString = false;
    bool isLocalString = false;
    bool isDouble = false;
    int32_t reg = -1;
    int32_t regHigh = -1;
    bool isSpilled = false;
    int32_t spillOffset = -1;

    bool isStringSlot() const noexcept { return isString || isLocalString; }
    bool isObjectSlot() const noexcept { return isObject || isLocalObject; }
    bool ownsReference() const noexcept { return isLocalObject || isLocalString; }
};

// One entry per local of the function, index = slot number.
using SlotList = std::vector<SlotInfo>;

}  // namespace Vx::Js::Jit
