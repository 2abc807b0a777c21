// The splash: its size and place, its steps, how its view paints the bar, and how a terminate
// or interrupt signal ends it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "ide/program/SplashRoot.h"
#include "ide/program/SplashWindow.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/support/toolkit/RecordingGraphics.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using RiDir::SplashRoot;
using RiDir::SplashWindow;

// An image size of -1 stands for no image and gives 400 x 240; other sizes are held between 1 x 1
// and 640 x 480. The place is half the space left over, rounded down and never negative: (1921 -
// 200) / 2 = 860.5 gives 860, and (600 - 640) / 2 = -20 gives 0.
TEST(SplashWindow, TheWindowTakesTheImageSizeUpToItsLimitsAndIsCentred) {
    struct Case {
        int32_t imageW, imageH;
        double displayW, displayH;
        double x, y, w, h;
    } cases[] = {
        {-1, -1, 1920, 1080, 760, 420, 400, 240},
        {1000, 300, 1920, 1080, 640, 390, 640, 300},
        {200, 100, 1921, 1081, 860, 490, 200, 100},
        {800, 900, 600, 400, 0, 0, 640, 480},
        {0, 0, 100, 100, 49, 49, 1, 1},
    };
    for (const Case& c : cases) {
        auto p = SplashWindow::placementFor(c.imageW, c.imageH, c.displayW, c.displayH);
        EXPECT_EQ(p.width, c.w) << c.imageW;
        EXPECT_EQ(p.height, c.h) << c.imageW;
        EXPECT_EQ(p.x, c.x) << c.imageW;
        EXPECT_EQ(p.y, c.y) << c.imageW;
    }
}

TEST(SplashWindow, DesktopPlatformsTakeThreeTimesTheSteps) {
    struct Case {
        const char* platform;
        int32_t steps;
    } cases[] = {{"linux-x64", 30}, {"macos-arm", 30}, {"amigaos", 10}, {"aros-x64", 10}};
    for (const Case& c : cases)
        EXPECT_EQ(SplashWindow::stepCountFor(String::fromUtf8(c.platform)), c.steps) << c.platform;
}

TEST(SplashWindow, TheFirstTerminateOrInterruptSignalEndsIt) {
    // In a process of its own: the host's video is up (its signal handlers installed, as when
    // the splash opens its window) when the signal comes, and the splash must report that the
    // program ends instead of running its steps to the end and letting start-up go on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGTERM, SIGINT}) {
        // SDL's handlers, installed with the video subsystem, turn the raised signal into a quit
        // event that waits until show() handles events; without them the signal would kill the
        // process. Exit code 0 means show() returned false, 1 that the splash ran to its end, 3
        // that video did not start.
        EXPECT_EXIT(
            {
                VxTest::Headless::prepareEnvironment();
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::exit(3);
                std::raise(signal);
                std::exit(SplashWindow::show() ? 1 : 0);
            },
            testing::ExitedWithCode(0), "")
            << signal;
    }
}

// Counts repaint requests instead of passing them on. The using declaration keeps the base's other
// overloads visible, which the override would hide.
class CountingSplash : public SplashRoot {
public:
    CountingSplash() : SplashRoot(nullptr) {}
    using SplashRoot::requestRepaint;
    void requestRepaint() override { ++repaints; }
    int repaints = 0;
};

TEST(SplashRoot, ProgressIsClampedAndAnUnchangedValueAsksNoRepaint) {
    auto root = Vx::make<CountingSplash>();
    // One root goes through all rows, so the repaints are running totals. The comparison is made
    // after clamping: the second -5 becomes 0, equals the stored 0 and asks for nothing.
    struct Case {
        int32_t set, stored, repaints;
    } cases[] = {{150, 100, 1}, {100, 100, 1}, {-5, 0, 2}, {-5, 0, 2}, {40, 40, 3}};
    for (const Case& c : cases) {
        root->setProgress(c.set);
        EXPECT_EQ(root->progress, c.stored) << c.set;
        EXPECT_EQ(root->repaints, c.repaints) << c.set;
    }
}

// The bar takes the bottom 4 pixels, from 240 - 4 = 236, or from 0 when the height is only 3. The
// last two arguments of fillRect are the inclusive end point: 399.6 * 50 / 100 = 199.8 gives 199
// whole pixels, so the fill ends at 198. For a width of 50 at 1 percent, 0.5 gives no whole pixel
// and the third fillRect is left out.
TEST(SplashRoot, TheBarFillsTheWholePixelsOfWidthTimesProgress) {
    struct Case {
        double w, h;
        int32_t progress;
        double barTop;
        double fillEnd;  // negative: no fill
    } cases[] = {
        {399.6, 240, 50, 236, 198},
        {399.6, 240, 0, 236, -1},
        {400, 240, 100, 236, 399},
        {400, 3, 100, 0, 399},
        {50, 240, 1, 236, -1},
    };
    for (const Case& c : cases) {
        auto root = Vx::make<SplashRoot>(nullptr);
        // Three different pens let the checks tell background, track and fill apart, and so prove
        // their painting order.
        root->backgroundPen = 7;
        root->barTrackPen = 8;
        root->barFillPen = 9;
        root->progress = c.progress;
        root->layout(0, 0, c.w, c.h);
        auto g = Vx::make<Vx::Uix::Testing::RecordingGraphics>();
        root->paint(*g);
        auto fills = g->callsOf("fillRect");
        ASSERT_EQ(fills.size(), c.fillEnd < 0 ? 2u : 3u) << c.w << " " << c.progress;
        EXPECT_EQ(fills[0].foregroundPen, 7);
        EXPECT_EQ(fills[1].foregroundPen, 8);
        EXPECT_EQ(fills[1].args[1], c.barTop);
        if (c.fillEnd >= 0) {
            EXPECT_EQ(fills[2].foregroundPen, 9);
            EXPECT_EQ(fills[2].args[0], 0);
            EXPECT_EQ(fills[2].args[2], c.fillEnd);
            EXPECT_EQ(fills[2].args[3], c.h - 1);
        }
    }
}

TEST(SplashRoot, WithoutSizeNothingIsPainted) {
    // Without a layout call the view has no size, so even a progress of 50 paints nothing.
    auto root = Vx::make<SplashRoot>(nullptr);
    root->progress = 50;
    auto g = Vx::make<Vx::Uix::Testing::RecordingGraphics>();
    root->paint(*g);
    EXPECT_EQ(g->count("fillRect"), 0u);
    EXPECT_EQ(root->minWidth(), 1.0);
    EXPECT_EQ(root->minHeight(), 1.0);
}

}  // namespace
