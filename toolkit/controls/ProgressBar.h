// Vx::Uix::ProgressBar: how far an integer value lies between a minimum and a maximum.
//
// A recessed frame, a bar whose length is proportional to the value, and the percentage as
// text in the middle. The arithmetic is whole-number (quotients truncated toward zero) with
// 64-bit intermediates, so ranges that span most of the Int range still give exact results.
#pragma once

#include <cstdint>

#include "toolkit/graphics/BorderPens.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class ProgressBar : public View {
    VX_OBJECT(ProgressBar, "Vx.Uix.ProgressBar", View)
public:
    // The value stays 0 until setValue or setRange, even when 0 lies outside the range.
    ProgressBar(int32_t min, int32_t max);

    int32_t min;
    int32_t max;
    int32_t value = 0;
    bool showPercentage = true;
    uint8_t textPen = 1;
    uint8_t backgroundPen = 0;
    uint8_t barPen = 3;
    Ref<BorderPens> borderPens;

    // Both clamp (the minimum tested first) and always request a repaint.
    void setValue(int32_t v);
    int32_t getValue() const noexcept { return value; }
    void setRange(int32_t newMin, int32_t newMax);
    int32_t getPercentage() const noexcept;

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void paint(Graphics& g) override;

private:
    int32_t clamped(int32_t v) const noexcept;
};

}  // namespace Vx::Uix
