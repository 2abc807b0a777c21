// Vx::Uix::Spinner: activity without a measurable end.
//
// A thin vertical bar in the middle of the view grows and shrinks with the wall clock, one
// full pulse every `periodMs`; while it is shown and spinning it asks for the next frame at
// every paint, so it animates as fast as the window paints and stops by itself when it is no
// longer painted. All spinners pulse in step, since the phase comes from the clock.
#pragma once

#include <cstdint>

#include "toolkit/view/View.h"

namespace Vx::Uix {

class Spinner : public View {
    VX_OBJECT(Spinner, "Vx.Uix.Spinner", View)
public:
    static inline int64_t periodMs = 600;
    static inline double barWidth = 2.0;
    static inline double barHeight = 12.0;

    Spinner() = default;

    uint8_t barPen = 1;
    uint8_t backgroundPen = 0;
    bool spinning = true;

    // The bar's half height now, for a view `limit` pixels high.
    static double halfHeight(double limit);
    // The same at a given clock value, in milliseconds since 1970.
    static double halfHeightAt(double limit, uint64_t nowMs);

    double minWidth() override;
    double minHeight() override;
    void paint(Graphics& g) override;
};

}  // namespace Vx::Uix
