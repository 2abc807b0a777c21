// RiDir::AppPen: the seventeen logical colours the IDE's views paint with.
//
// A view never names a screen pen directly: it resolves a logical colour through
// RiDir::Pens::resolvePen when it is built, so the theme lives in one table (the palette that
// start-up fills from the same values) and the pen numbers follow the host's pen base.
#pragma once

#include <cstdint>

namespace RiDir {

class AppPen {
public:
    enum Value : int32_t {
        editorBg = 0,
        text = 1,
        textBright = 2,
        selection = 3,
        sidebarBg = 4,
        accent = 5,
        statusBg = 6,
        muted = 7,
        border = 8,
        textDim = 9,
        gitGreen = 10,
        linkOrange = 11,
        paleYellow = 12,
        orchid = 13,
        skyBlue = 14,
        hoverBg = 15,
        errorRed = 16,
    };
    static constexpr int32_t count = 17;

    constexpr AppPen(Value value) noexcept : value_(value) {}
    constexpr int32_t getValue() const noexcept { return value_; }

    // The colour the IDE palette gives the logical pen, as 0x00RRGGBB.
    static constexpr uint32_t rgbOf(int32_t value) noexcept {
        constexpr uint32_t table[count] = {
            0x1E1E1E, 0xD4D4D4, 0xFFFFFF, 0x4C909C, 0x252526, 0x007ACC, 0x2D2D30, 0x858585, 0x3F3F46,
            0xCCCCCC, 0x4EC95A, 0xE68A1A, 0xDCDCAA, 0xC586C0, 0x9CDCFE, 0x55555C, 0xE54B4B,
        };
        return value >= 0 && value < count ? table[value] : 0;
    }

private:
    Value value_;
};

}  // namespace RiDir
