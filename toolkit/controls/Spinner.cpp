/*
 * Draws a bar whose height follows a triangle wave of the clock. A paint that shows the bar works
 * its height out afresh from the time, so no animation state is kept between frames.
 */
#include "toolkit/controls/Spinner.h"

#include <algorithm>

#include "foundation/lang/Date.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix {

double Spinner::halfHeight(double limit) {
    VX_FRAME();
    return halfHeightAt(limit, Lang::Date::now()->getValue());
}

double Spinner::halfHeightAt(double limit, uint64_t nowMs) {
    int64_t maxHalf = Lang::Double::toLong(limit * 0.5);
    if (maxHalf <= 0 || periodMs <= 0) return 0.0;
    int64_t phase = static_cast<int64_t>(nowMs % static_cast<uint64_t>(periodMs));
    int64_t half = periodMs / 2;
    // The phase folds back at half the period: with limit 12 and period 600, maxHalf is 6, and
    // phases 150 and 450 both give 150 * 6 / 300 = 3.
    int64_t tri = phase > half ? periodMs - phase : phase;
    int64_t result = half == 0 ? 0 : tri * maxHalf / half;
    return static_cast<double>(std::clamp<int64_t>(result, 0, maxHalf));
}

double Spinner::minWidth() { return barWidth + 6.0; }

double Spinner::minHeight() { return barHeight; }

void Spinner::paint(Graphics& g) {
    VX_FRAME();
    double w = width, h = height;
    if (w <= 0.0 || h <= 0.0) return;
    g.setForegroundPen(backgroundPen);
    g.fillRect(0.0, 0.0, w - 1.0, h - 1.0);
    // Leaving here also skips the repaint request below, which ends the animation.
    if (!spinning) return;
    double hh = halfHeight(std::min(h, barHeight));
    g.setForegroundPen(barPen);
    double x1 = w * 0.5 - barWidth * 0.5;
    g.fillRect(x1, h * 0.5 - hh, x1 + barWidth - 1.0, h * 0.5 + hh);
    requestRepaint();
}

}  // namespace Vx::Uix
