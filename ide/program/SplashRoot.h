// RiDir::SplashRoot: the view that fills the splash window: the product image stretched over
// the whole view (or the background pen without one) and a thin progress bar along the bottom.
#pragma once

#include <cstdint>

#include "toolkit/graphics/Bitmap.h"
#include "toolkit/view/View.h"

namespace RiDir {

class SplashRoot : public Vx::Uix::View {
    VX_OBJECT(SplashRoot, "RiDir.SplashRoot", Vx::Uix::View)
public:
    explicit SplashRoot(const Vx::Ref<Vx::Uix::Bitmap>& bitmap);

    double minWidth() override;
    double minHeight() override;
    void paint(Vx::Uix::Graphics& g) override;

    // Clamps to 0..100; repaints only when the value changes.
    void setProgress(int32_t percent);

    Vx::Ref<Vx::Uix::Bitmap> bitmap;
    int32_t progress = 0;
    double barHeight = 4.0;
    uint8_t barTrackPen = 0;
    uint8_t barFillPen = 1;
    uint8_t backgroundPen = 0;
};

}  // namespace RiDir
