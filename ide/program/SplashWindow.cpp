/*
 * Runs the whole splash in one blocking call. show loads the picture, sizes and centres a window
 * through placementFor, puts a SplashRoot in it and then drives the bar by storing a percent,
 * repainting and sleeping. A missing or unreadable picture costs only the picture, while a window
 * that does not open raises an exception. Input is handled by hand between the steps, so a request
 * to quit is noticed within about one step.
 */
#include "ide/program/SplashWindow.h"

#include <cstdio>
#include <string>

#include "foundation/imaging/PngLoader.h"
#include "foundation/io/File.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Runtime.h"
#include "foundation/threading/Thread.h"
#include "ide/program/SplashRoot.h"
#include "ide/settings/FontConfig.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/host/HostVideo.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

void say(const char* text, const Ref<String>& detail) {
    std::printf("Splash: %s%s\n", text, Vx::Lang::LogLine::escape(detail ? detail->view() : "").c_str());
    std::fflush(stdout);
}

// The size of one side: the image's, at most the limit and at least 1.
double sideFor(int32_t imageSide, double limit) {
    double side = imageSide < limit ? static_cast<double>(imageSide) : limit;
    return side < 1.0 ? 1.0 : side;
}

// The offset that centres `side` on `display`, or 0 when the display is not larger.
double centred(double display, double side) {
    if (display <= side) return 0.0;
    return static_cast<double>(Vx::Lang::Double::toLong(display - side) / 2);
}

}  // namespace

// A negative side stands for "no image" and selects the default size. The sides are capped
// separately, so the proportions can change: an image of 1280 by 400 gets a window of 640 by 400,
// placed at 640, 340 on a display of 1920 by 1080.
SplashWindow::Placement SplashWindow::placementFor(int32_t imageWidth, int32_t imageHeight,
                                                   double displayWidth, double displayHeight) {
    Placement p{};
    if (imageWidth < 0 || imageHeight < 0) {
        p.width = defaultWidth;
        p.height = defaultHeight;
    } else {
        p.width = sideFor(imageWidth, maxWidth);
        p.height = sideFor(imageHeight, maxHeight);
    }
    p.x = centred(displayWidth, p.width);
    p.y = centred(displayHeight, p.height);
    return p;
}

// Matches by prefix, so text after the system's name does not matter; a null platform takes the
// short run. The loop in show runs once more than this count: 31 waits of 50 ms for 30 steps, 11
// for 10.
int32_t SplashWindow::stepCountFor(const Ref<String>& platform) {
    if (platform && (platform->startsWith(VX_STR("linux")) || platform->startsWith(VX_STR("macos"))))
        return 3 * progressSteps;
    return progressSteps;
}

bool SplashWindow::show() {
    VX_FRAME();
    Ref<Vx::Imaging::Image> image;
    try {
        if (Vx::IO::File(imagePath).exists())
            image = Vx::Imaging::Png::PngLoader::load(imagePath);
        else
            say("images/ostrel-dovra.png not found", nullptr);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say("PNG load failed: ", e.exception()->getMessage());
        image = nullptr;
    }

    Ref<Vx::Uix::ScreenMode> mode = Vx::Uix::Screen::getDefaultScreenMode();
    Placement at = placementFor(image ? image->getWidth() : -1, image ? image->getHeight() : -1, mode->width,
                                mode->height);
    Ref<Vx::Uix::Window> window = Vx::Uix::Window::openWindow(nullptr, nullptr, at.x, at.y, at.width, at.height);
    // A window that never opened (no display) is no quit: the start fails, and says why.
    if (!window->isOpen())
        VX_FAIL(String::fromUtf8(std::string("no window can be opened (") + Vx::Uix::HostVideo::lastError() + ")"));
    window->font = Vx::make<Vx::Uix::Font>(FontConfig::systemMonoName(), FontConfig::systemMonoSize());

    Ref<Vx::Uix::Bitmap> bitmap;
    if (image) {
        try {
            // The conversion takes the window, so it has to follow openWindow. If it fails, the
            // window keeps the size chosen for the image and SplashRoot fills it with the
            // background pen.
            bitmap = Vx::Uix::Bitmap::fromImage(image, window.get());
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            say("Bitmap.fromImage failed: ", e.exception()->getMessage());
            bitmap = nullptr;
        }
    }
    Ref<SplashRoot> root = Vx::make<SplashRoot>(bitmap);
    window->setRootView(root);
    window->layout();
    window->requestFullRepaint();
    window->repaint();
    // A terminate or interrupt signal reaches the program as the host's quit event, which
    // closes the window: the first one ends the splash and start-up with it.
    auto quitAsked = [&window] {
        window->handleInput();
        if (window->isOpen()) return false;
        window->close();
        return true;
    };
    if (quitAsked()) return false;
    window->repaint();
    if (quitAsked()) return false;

    int32_t steps = stepCountFor(Vx::Lang::Runtime::getPlatform());
    for (int32_t i = 0; i <= steps; ++i) {
        // Counting from 0 through steps makes the bar show both ends: with 30 steps, i = 1 gives
        // 3, i = 29 gives 96 and i = 30 gives 100.
        root->setProgress(static_cast<int32_t>(static_cast<int64_t>(100) * i / steps));
        window->repaint();
        if (quitAsked()) return false;
        Vx::Threading::Thread::sleep(stepDelayMs);
    }
    // Catches a request that came in during the last sleep, which the check inside the loop can no
    // longer see.
    if (quitAsked()) return false;
    window->close();
    Vx::Threading::Thread::sleep(50);
    return true;
}

}  // namespace RiDir
