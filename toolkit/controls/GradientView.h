// Vx::Uix::GradientView: a Panel whose background is a colour ramp instead of one pen.
//
// The screen draws with palette pens, so the view reprograms a run of `bands` consecutive
// pens from `firstPen` to colours interpolated between `startColor` and `endColor`, and fills
// its area with one band per pen. Pens are written only when the settings changed or the view
// was attached again, and never past the last entry of the screen palette. The child, frame
// and insets work as in the plain panel; with fewer than two bands it paints as one.
#pragma once

#include <cstdint>

#include "toolkit/controls/Panel.h"

namespace Vx::Uix {

class GradientView : public Panel {
    VX_OBJECT(GradientView, "Vx.Uix.GradientView", Panel)
public:
    GradientView() = default;

    uint32_t startColor = 0x202020;
    uint32_t endColor = 0x505050;
    uint8_t firstPen = 0;
    int32_t bands = 0;
    bool horizontal = false;
    bool rampProgrammed = false;

    void setColors(uint32_t start, uint32_t end);
    void setRamp(uint8_t newFirstPen, int32_t newBands);
    uint8_t bandPen(int32_t i) const noexcept {
        return static_cast<uint8_t>(static_cast<uint32_t>(firstPen) + static_cast<uint32_t>(i));
    }
    static int32_t channelOf(uint32_t value, uint32_t divisor) noexcept;
    uint32_t bandColor(int32_t i, int32_t n) const noexcept;
    void programRamp(Graphics& g);

    void onAttach(const Ref<ViewContext>& context) override;
    void paint(Graphics& g) override;
};

}  // namespace Vx::Uix
