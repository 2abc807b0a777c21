// Vx::Uix::Insets: the four edge widths of a view's padding, border or margin.
//
// Each view owns three of its own and changes their fields in place, so no two views ever
// share one. Identity equality, like every geometry record.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class Insets : public Lang::Object {
    VX_OBJECT(Insets, "Vx.Uix.Insets", Lang::Object)
public:
    Insets(double left, double top, double right, double bottom) noexcept
        : left(left), top(top), right(right), bottom(bottom) {}

    double left;
    double top;
    double right;
    double bottom;
};

}  // namespace Vx::Uix
