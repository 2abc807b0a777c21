// RiDir::SplashWindow: the splash that start-up shows before the IDE's screen and window.
//
// A window of its own, centred on the display, shows "images/ostrel-dovra.png" with a thin
// progress bar along its bottom edge. The bar runs from 0 to 100 percent in timed steps (it
// shows no real progress) and the window closes again; start-up goes on only after that. A
// request to end the program during the splash ends start-up instead.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class SplashWindow : public Vx::Lang::Object {
    VX_OBJECT(SplashWindow, "RiDir.SplashWindow", Vx::Lang::Object)
public:
    static constexpr int32_t progressSteps = 10;
    static constexpr int64_t stepDelayMs = 50;
    static constexpr uint16_t defaultWidth = 400;
    static constexpr uint16_t defaultHeight = 240;
    static constexpr double maxWidth = 640.0;
    static constexpr double maxHeight = 480.0;

    struct Placement {
        double x;
        double y;
        double width;
        double height;
    };

    // Shows the splash and returns after it has closed: true when start-up goes on, false
    // when the program was asked to end meanwhile (a terminate or interrupt signal, or the
    // splash window closed), which ends it at once.
    static bool show();
    // The window's size for an image of w by h pixels (none: negative), and where it goes on a
    // display of the given size.
    static Placement placementFor(int32_t imageWidth, int32_t imageHeight, double displayWidth,
                                  double displayHeight);
    // How many steps the bar takes on the platform.
    static int32_t stepCountFor(const Vx::Ref<Vx::Lang::String>& platform);

    static inline Vx::Ref<Vx::Lang::String> imagePath = VX_STR("images/ostrel-dovra.png");
};

}  // namespace RiDir
