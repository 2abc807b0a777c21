/*
 * Turns a requested surface size into whole pixels within the side and area limits.
 */
#include "ide/forms/CanvasLimits.h"

#include <cmath>

namespace RiDir::Forms {

double CanvasLimits::side(double value) {
    // The negated test also catches NaN.
    if (!(value > 0.0)) return 0.0;
    return value > maxSide ? maxSide : std::trunc(value);
}

double CanvasLimits::heightFor(double width, double height) {
    double h = side(height);
    // A width of 4096 leaves 4194304 / 4096 = 1024 rows.
    if (width >= 1.0 && width * h > maxPixels) h = std::trunc(maxPixels / width);
    return h;
}

}  // namespace RiDir::Forms
