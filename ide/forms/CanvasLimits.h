// RiDir::Forms::CanvasLimits: the largest drawing surface a form may ask for. A form file is
// outside input, so its sizes are cut to these before any pixel storage is allocated.
#pragma once

#include <cstdint>

namespace RiDir::Forms {

class CanvasLimits {
public:
    static constexpr double maxSide = 4096.0;
    // 16 MB of 32-bit pixels.
    static constexpr double maxPixels = 4194304.0;

    // The side cut to 0..maxSide (NaN gives 0).
    static double side(double value);
    // The height a surface of that (already cut) width may have within maxPixels.
    static double heightFor(double width, double height);
};

}  // namespace RiDir::Forms
