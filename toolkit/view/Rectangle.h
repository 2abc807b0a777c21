// Vx::Uix::Rectangle: the record in which view geometry travels.
//
// A rectangle is made fresh for each use and not changed afterwards by the code that hands it
// on; whether it is in window coordinates or in a view's own depends on the operation that
// takes it. It keeps Object's identity equality: two rectangles with the same numbers are
// still two rectangles.
#pragma once

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class Rectangle : public Lang::Object {
    VX_OBJECT(Rectangle, "Vx.Uix.Rectangle", Lang::Object)
public:
    Rectangle(double x, double y, double width, double height) noexcept
        : x(x), y(y), width(width), height(height) {}

    double x;
    double y;
    double width;
    double height;
};

}  // namespace Vx::Uix
