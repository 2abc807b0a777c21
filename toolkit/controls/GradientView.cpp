/*
 * Paints a colour ramp by loading interpolated colours into consecutive palette pens and filling
 * one band per pen. The setters and onAttach clear rampProgrammed, and the next paint that draws
 * bands programs the pens before using them. With fewer than two bands, or no area, painting falls
 * to Panel.
 */
#include "toolkit/controls/GradientView.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/graphics/Screen.h"

namespace Vx::Uix {

void GradientView::setColors(uint32_t start, uint32_t end) {
    startColor = start;
    endColor = end;
    rampProgrammed = false;
}

void GradientView::setRamp(uint8_t newFirstPen, int32_t newBands) {
    firstPen = newFirstPen;
    bands = newBands;
    rampProgrammed = false;
}

int32_t GradientView::channelOf(uint32_t value, uint32_t divisor) noexcept {
    if (divisor == 0) return 0;
    return static_cast<int32_t>((value / divisor) & 0xFFu);
}

uint32_t GradientView::bandColor(int32_t i, int32_t n) const noexcept {
    // At least 1, so a single band does not divide by zero.
    int64_t d = std::max(n, 2) - 1;
    auto channel = [&](uint32_t divisor) {
        int64_t s = channelOf(startColor, divisor), e = channelOf(endColor, divisor);
        // The first band gets the start value and the last the end value: from 32 to 80 in 4 bands
        // gives 32, 48, 64, 80. The 64-bit product cannot overflow.
        int64_t c = s + (e - s) * i / d;
        return static_cast<uint32_t>(std::clamp<int64_t>(c, 0, 255));
    };
    return (channel(65536) << 16) + (channel(256) << 8) + channel(1);
}

void GradientView::programRamp(Graphics& g) {
    VX_FRAME();
    for (int32_t i = 0; i < bands; i++) {
        uint8_t pen = bandPen(i);
        // The palette has Screen::penCount entries; pens beyond it have no entry to write.
        if (pen >= Screen::penCount) continue;
        g.applyPaletteColor(pen, bandColor(i, bands));
    }
    rampProgrammed = true;
}

void GradientView::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    Panel::onAttach(context);
    rampProgrammed = false;
}

void GradientView::paint(Graphics& g) {
    VX_FRAME();
    double w = paintedWidth() - 1.0, h = paintedHeight() - 1.0;
    if (bands < 2 || w < 0.0 || h < 0.0) {
        Panel::paint(g);
        return;
    }
    if (!rampProgrammed) programRamp(g);
    // w and h are last coordinates, so adding 1 gives the pixel count.
    double extent = (horizontal ? w : h) + 1.0;
    int32_t n = bands;
    for (int32_t i = 0; i < n; i++) {
        double first = std::trunc(extent * i / n);
        // Each band ends one pixel before the next begins, leaving no gap or overlap: 10 pixels in
        // 4 bands give 0-1, 2-4, 5-6, 7-9.
        double last = i == n - 1 ? std::trunc(extent) - 1.0 : std::trunc(extent * (i + 1) / n) - 1.0;
        // With more bands than pixels some bands are empty and are skipped.
        if (last < first) continue;
        g.setForegroundPen(bandPen(i));
        if (horizontal)
            g.fillRect(first, 0.0, last, h);
        else
            g.fillRect(0.0, first, w, last);
    }
    // Drawn last, so the bands do not cover it.
    if (drawBorder) paintNativeBorder(g, borderPens);
}

}  // namespace Vx::Uix
