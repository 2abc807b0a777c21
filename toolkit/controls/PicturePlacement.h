// Vx::Uix::PicturePlacement: where the image and bitmap views draw their picture in a box.
//
// All in whole pixels with divisions rounding toward zero: at its own size and centred, or
// scaled to fit keeping its proportions (each side at least 1), or stretched over the box.
// The products are taken in 64 bits, so a huge box cannot overflow them.
#pragma once

#include <cstdint>

namespace Vx::Uix {

class PicturePlacement {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    // Box W by H, picture pw by ph (both positive).
    static PicturePlacement place(int32_t boxWidth, int32_t boxHeight, int32_t pw, int32_t ph,
                                  bool scaleToFit, bool maintainAspectRatio) noexcept {
        PicturePlacement p;
        int64_t bw = boxWidth, bh = boxHeight;
        if (!scaleToFit) {
            p.width = pw;
            p.height = ph;
        } else if (!maintainAspectRatio) {
            p.width = boxWidth;
            p.height = boxHeight;
            return p;
        } else if (static_cast<int64_t>(ph) * bw > static_cast<int64_t>(pw) * bh) {
            p.height = boxHeight;
            p.width = static_cast<int32_t>(static_cast<int64_t>(pw) * bh / ph);
        } else {
            p.width = boxWidth;
            p.height = static_cast<int32_t>(static_cast<int64_t>(ph) * bw / pw);
        }
        if (scaleToFit) {
            if (p.width < 1) p.width = 1;
            if (p.height < 1) p.height = 1;
        }
        p.x = static_cast<int32_t>((bw - p.width) / 2);
        p.y = static_cast<int32_t>((bh - p.height) / 2);
        return p;
    }
};

}  // namespace Vx::Uix
