/*
 * Keeps an integer value within a range and paints it as a bar with an optional percentage.
 * setValue and setRange store the clamped value and request the repaint, and paint then only reads
 * the fields. Bar length and percentage are derived separately from the value, each with its own
 * truncation.
 */
#include "toolkit/controls/ProgressBar.h"

#include <cmath>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

ProgressBar::ProgressBar(int32_t min, int32_t max)
    : min(min), max(max), borderPens(make<BorderPens>(1, 1, 2, 2)) {}

int32_t ProgressBar::clamped(int32_t v) const noexcept {
    if (v < min) return min;
    if (v > max) return max;
    return v;
}

void ProgressBar::setValue(int32_t v) {
    VX_FRAME();
    value = clamped(v);
    requestRepaint();
}

void ProgressBar::setRange(int32_t newMin, int32_t newMax) {
    VX_FRAME();
    min = newMin;
    max = newMax;
    // A new range can strand the old value: 80 becomes 50 when the range turns into 0 to 50.
    value = clamped(value);
    requestRepaint();
}

int32_t ProgressBar::getPercentage() const noexcept {
    // An empty range would divide by zero, so it counts as 0 percent.
    if (max == min) return 0;
    // Multiplying before dividing keeps the precision: 2 in a range of 0 to 3 gives 200 / 3 = 66.
    int64_t p = (static_cast<int64_t>(value) - min) * 100 / (static_cast<int64_t>(max) - min);
    return static_cast<int32_t>(p);
}

double ProgressBar::minWidth() { return View::minWidth() + 100.0; }

double ProgressBar::minHeight() { return View::minHeight() + 20.0; }

void ProgressBar::setDefaultPadding() { setPadding(2.0); }

void ProgressBar::setDefaultBorder() { setBorderWidths(1.0); }

void ProgressBar::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    g.setForegroundPen(backgroundPen);
    g.fillRect(0.0, 0.0, paintedWidth() - 1.0, paintedHeight() - 1.0);
    paintNativeBorder(g, borderPens);
    double iw = innerWidth(), ih = innerHeight();
    double left = borderWidths->left + padding->left;
    double top = borderWidths->top + padding->top;
    int64_t fill = 0;
    // A value of 30 in 0 to 200 over an inner width of 150 gives 4500 / 200 = 22.
    if (max != min)
        fill = (static_cast<int64_t>(value) - min) * Lang::Double::toInt(iw) /
               (static_cast<int64_t>(max) - min);
    // Also skips a negative length, which arises while the initial value 0 lies below the minimum.
    if (fill >= 1) {
        g.setForegroundPen(barPen);
        g.fillRect(left, top, std::trunc(left + static_cast<double>(fill)),
                   borderWidths->top + ih - padding->bottom);
    }
    if (!showPercentage) return;
    Ref<Lang::String> text = Lang::Int::toString(getPercentage()) + "%";
    g.setForegroundPen(textPen);
    double tw = g.calculateStringWidth(text);
    double fs = g.getCurrentFontSize();
    // The spare height is made whole before halving: 20 less a font size of 13 leaves 7, an offset
    // of 3.5.
    double d = Lang::Double::toInt(ih - fs);
    g.drawString(text, (iw - tw) * 0.5 + left, d * 0.5 + top);
}

}  // namespace Vx::Uix
