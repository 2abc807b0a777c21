// RiDir::AppPlacement: where an app's panel goes, as Int constants 1 to 7.
//
// The left and right side bars dock into the left and right slots and the top bar into the top
// slot; every other placement docks into the bottom slot. An overlay app is positioned by its
// overlay host from the same value.
#pragma once

#include <cstdint>

namespace RiDir {

class AppPlacement {
public:
    enum Value : int32_t {
        LEFT_SIDEBAR = 1,
        RIGHT_SIDEBAR = 2,
        TOP_BAR = 3,
        BOTTOM_BAR = 4,
        WINDOW = 5,
        LEFT_OVERLAY = 6,
        RIGHT_OVERLAY = 7,
    };

    constexpr AppPlacement(Value value) noexcept : value_(value) {}
    constexpr int32_t getValue() const noexcept { return value_; }

    // Whether the placement is sized along the screen's height (top and bottom bars) rather
    // than its width.
    static constexpr bool isVertical(int32_t placement) noexcept {
        return placement == TOP_BAR || placement == BOTTOM_BAR;
    }

private:
    Value value_;
};

}  // namespace RiDir
