// Picture placement, progress percentages and fill, the spinner's pulse, gradient bands and the
// palette bound, the pixel buffer, separators and the splitter's drag steps.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/imaging/Image.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/BitmapView.h"
#include "toolkit/controls/GradientView.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/controls/PicturePlacement.h"
#include "toolkit/controls/PixelBufferView.h"
#include "toolkit/controls/ProgressBar.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/controls/Spinner.h"
#include "toolkit/controls/SplitterView.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

using namespace Vx;
using namespace Vx::Uix;

// Checks the picture and drawing controls by their numbers: sizes and percentages are read
// straight from the objects, and painting goes into a RecordingGraphics that keeps the calls with
// their arguments. A paint test lays the view out first, since positions come from the bounds,
// then paints and picks out calls by name. The recorder piles up calls across paints, so it is
// cleared where only the latest paint counts. The splitter is driven by mouse events instead, and
// its callback moves the view between them.
TEST(PicturePlacement, OwnSizeFitAndStretch) {
    struct Case {
        const char* name;
        int32_t boxW, boxH, pw, ph;
        bool fit, keep;
        std::vector<int32_t> want;  // x, y, width, height
    };
    // Centring halves the leftover and truncates toward zero: (10 − 3) / 2 = 3, and (5 − 8) / 2 =
    // −1, not −2. Fitting obeys the tighter side: in 100 by 30 the height becomes 30, the width 40
    // × 30 / 20 = 60, and x is 20. The thin picture would be 10 / 1000 = 0 wide and is raised to
    // 1, which puts x at 9 / 2 = 4.
    const std::vector<Case> cases = {
        {"own size centred", 100, 100, 40, 20, false, true, {30, 40, 40, 20}},
        {"fit wide box", 100, 100, 40, 20, true, true, {0, 25, 100, 50}},
        {"fit low box", 100, 30, 40, 20, true, true, {20, 0, 60, 30}},
        {"stretch", 100, 30, 40, 20, true, false, {0, 0, 100, 30}},
        {"thin picture raised to 1", 10, 10, 1, 1000, true, true, {4, 0, 1, 10}},
        {"odd leftovers", 10, 10, 3, 3, false, true, {3, 3, 3, 3}},
        {"larger than the box", 5, 5, 8, 8, false, true, {-1, -1, 8, 8}},
        {"products beyond 32 bits", 2000000000, 2000000000, 60000, 30000, true, true,
         {0, 500000000, 2000000000, 1000000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicturePlacement p = PicturePlacement::place(c.boxW, c.boxH, c.pw, c.ph, c.fit, c.keep);
        EXPECT_EQ((std::vector<int32_t>{p.x, p.y, p.width, p.height}), c.want);
    }
}

TEST(ImageView, MeasuresAndDrawsFromThePaintedCorner) {
    auto view = make<ImageView>(Imaging::Image::createARGB(40, 20));
    EXPECT_DOUBLE_EQ(view->minWidth(), 40);
    // A preferred width of 0 counts as a request and not as unset, so the measure drops from 40 to
    // 0.
    view->preferredWidth = 0;
    EXPECT_DOUBLE_EQ(view->minWidth(), 0);
    view->setPadding(5);
    view->layout(0, 0, 110, 110);
    Testing::RecordingGraphics g;
    view->paint(g);
    // Inner box 100 by 100; the picture is placed from the corner, padding not added.
    EXPECT_EQ(g.callsOf("drawImage").front().args, (std::vector<double>{30, 40, 40, 20}));
    auto none = make<BitmapView>(nullptr);
    none->layout(0, 0, 50, 50);
    g.clear();
    none->paint(g);
    EXPECT_TRUE(g.calls.empty());
    EXPECT_TRUE(none->scaleToFit);
}

TEST(ProgressBar, PercentagesClampingAndFill) {
    struct Case {
        int32_t min, max, value, percent;
    };
    // The percentage is (value − min) × 100 / (max − min), truncated: 200 / 3 gives 66. The empty
    // range 5 to 5 gives 0 instead of dividing by zero.
    const std::vector<Case> cases = {
        {0, 10, 5, 50}, {0, 3, 1, 33}, {0, 3, 2, 66}, {5, 5, 5, 0},
        {-2000000000, 2000000000, 1000000000, 75},  // (value - min) × 100 needs 64 bits
    };
    for (const Case& c : cases) {
        ProgressBar bar(c.min, c.max);
        bar.setValue(c.value);
        EXPECT_EQ(bar.getPercentage(), c.percent) << c.value << " of " << c.min << ".." << c.max;
    }
    ProgressBar fresh(10, 20);
    // A new bar holds the value 0 and does not raise it to the range until something sets it: (0 −
    // 10) × 100 / 10 = −100.
    EXPECT_EQ(fresh.getPercentage(), -100);
    fresh.setValue(-5);
    EXPECT_EQ(fresh.getValue(), 10);
    fresh.setValue(99);
    EXPECT_EQ(fresh.getValue(), 20);
    fresh.setRange(0, 15);
    EXPECT_EQ(fresh.getValue(), 15);

    auto bar = make<ProgressBar>(0, 10);
    bar->setDefaultPadding();
    bar->setDefaultBorder();
    EXPECT_DOUBLE_EQ(bar->minWidth(), 106);
    EXPECT_DOUBLE_EQ(bar->minHeight(), 26);
    bar->layout(0, 0, 106, 26);
    Testing::RecordingGraphics g;
    bar->paint(g);
    EXPECT_EQ(g.callsOf("fillRect").size(), 1u);  // value at min: no bar
    EXPECT_EQ(g.drawnTexts(), (std::vector<std::string>{"0%"}));
    bar->setValue(10);
    g.clear();
    bar->paint(g);
    auto fills = g.callsOf("fillRect");
    // The second rectangle is the bar. The count is asserted because fills[1] is read next.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].args, (std::vector<double>{3, 3, 103, 19}));
    bar->showPercentage = false;
    g.clear();
    bar->paint(g);
    EXPECT_TRUE(g.drawnTexts().empty());
}

TEST(Spinner, PulseFollowsTheClock) {
    struct Case {
        double limit;
        uint64_t phase;
        double half;
    };
    // The pulse repeats every 600 units, rising to half the limit at 300 and falling back: phase
    // 150 of limit 12 gives 6 × 150 / 300 = 3. Fractions are cut, so limit 7 peaks at 3. The base
    // of 6,000,000 is a multiple of 600 and leaves the phase as it is.
    const std::vector<Case> cases = {
        {12, 150, 3}, {12, 300, 6}, {12, 450, 3}, {12, 0, 0}, {12, 599, 0},
        {7, 300, 3}, {1, 300, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Spinner::halfHeightAt(c.limit, 6000000 + c.phase), c.half)
            << c.limit << " at " << c.phase;
    auto spinner = make<Spinner>();
    spinner->spinning = false;
    spinner->layout(0, 0, 20, 20);
    Testing::RecordingGraphics g;
    spinner->paint(g);
    EXPECT_EQ(g.count("fillRect"), 1u);
    EXPECT_FALSE(spinner->repaintRequested);
    // The recorder is not cleared, so the count of 3 below means two rectangles in this paint.
    // Asking for a repaint keeps the animation going, and the still spinner above asks for none.
    spinner->spinning = true;
    spinner->paint(g);
    EXPECT_EQ(g.count("fillRect"), 3u);
    EXPECT_TRUE(spinner->repaintRequested);
}

TEST(GradientView, BandsCoverTheAreaAndThePaletteIsWrittenOnce) {
    struct Case {
        int32_t bands;
        double height;
        std::vector<std::pair<double, double>> rows;
    };
    // Band i starts at i × height / bands, truncated, and ends one row before the next: 11 rows in
    // 2 bands split at 5 into 0 to 4 and 5 to 10. Arguments 1 and 3 of fillRect are the first and
    // last row, both included.
    const std::vector<Case> cases = {
        {2, 11, {{0, 4}, {5, 10}}},
        {3, 10, {{0, 2}, {3, 5}, {6, 9}}},
        {3, 2, {{0, 0}, {1, 1}}},  // the first band is empty and skipped
    };
    for (const Case& c : cases) {
        auto view = make<GradientView>();
        view->drawBorder = false;
        view->setRamp(10, c.bands);
        view->layout(0, 0, 20, c.height);
        Testing::RecordingGraphics g;
        view->paint(g);
        std::vector<std::pair<double, double>> rows;
        for (auto& f : g.callsOf("fillRect")) rows.push_back({f.args[1], f.args[3]});
        EXPECT_EQ(rows, c.rows) << c.bands << " bands over " << c.height;
        // Counts bands and not rectangles: three bands on 2 rows write 3 entries although one band
        // is not drawn.
        EXPECT_EQ(g.count("applyPaletteColor"), static_cast<size_t>(c.bands));
        g.clear();
        view->paint(g);
        EXPECT_EQ(g.count("applyPaletteColor"), 0u);
    }
    auto falling = make<GradientView>();
    falling->setColors(0x0A0000, 0x000000);
    std::vector<uint32_t> reds;
    // Red falls by 10 × i / 3, truncated to 0, 3, 6 and 10, which leaves 10, 7, 4 and 0. The shift
    // by 16 isolates the red byte.
    for (int i = 0; i < 4; i++) reds.push_back(falling->bandColor(i, 4) >> 16);
    EXPECT_EQ(reds, (std::vector<uint32_t>{10, 7, 4, 0}));
    // A ramp that runs past the 64-entry palette writes only the entries that exist.
    auto past = make<GradientView>();
    past->setRamp(60, 8);
    past->layout(0, 0, 10, 16);
    Testing::RecordingGraphics g;
    past->paint(g);
    std::vector<int> pens;
    for (auto& c : g.callsOf("applyPaletteColor")) pens.push_back(c.pen);
    EXPECT_EQ(pens, (std::vector<int>{60, 61, 62, 63}));
    // The bound applies to palette writes alone: all eight bands, two rows each, are still filled.
    EXPECT_EQ(g.count("fillRect"), 8u);
    auto plain = make<GradientView>();
    plain->setRamp(0, 1);
    plain->layout(0, 0, 10, 10);
    g.clear();
    plain->paint(g);
    EXPECT_EQ(g.count("applyPaletteColor"), 0u);
}

TEST(PixelBufferView, StorageIsRealAndPlacedByAlignment) {
    auto view = PixelBufferView::create(100, 50);
    ASSERT_TRUE(view->pixels);
    EXPECT_EQ(view->pixels->length(), 5000u);
    EXPECT_DOUBLE_EQ(view->minWidth(), 100);
    view->pixels->data()[51 * 1 + 0] = 0x123456;
    EXPECT_EQ(view->pixels->data()[51], 0x123456u);
    struct Case {
        uint8_t h, v;
        double x, y;
    };
    // The area leaves 151 − 100 = 51 pixels across and 80 − 50 = 30 down. Alignment 2 takes half
    // of that, 25.5 without rounding, 3 takes all and 1 none.
    for (const Case& c : std::vector<Case>{{2, 2, 25.5, 15}, {3, 3, 51, 30}, {1, 1, 0, 0}}) {
        view->horizontalAlignment = c.h;
        view->verticalAlignment = c.v;
        view->layout(0, 0, 151, 80);
        Testing::RecordingGraphics g;
        view->paint(g);
        auto draws = g.callsOf("drawImage");
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args, (std::vector<double>{c.x, c.y, 100, 50}));
        // A top byte of 0 is drawn opaque; the view's own image carries the pixels.
        auto* drawn = static_cast<const Imaging::Image*>(draws[0].object);
        EXPECT_EQ(drawn->getPixelColors()->data()[51], 0xFF123456u);
    }
    view->layout(0, 0, 60, 80);
    Testing::RecordingGraphics g;
    view->paint(g);
    EXPECT_DOUBLE_EQ(g.callsOf("drawImage")[0].args[0], 0);  // wider than the area: not negative
    // Less than one whole pixel of width leaves nothing to draw, even though the storage still
    // exists.
    view->bufferWidth = 0.9;
    g.clear();
    view->paint(g);
    EXPECT_TRUE(g.calls.empty());
    auto nothing = make<PixelBufferView>();
    EXPECT_FALSE(nothing->pixels);
    EXPECT_DOUBLE_EQ(PixelBufferView::create(-3, 1e9)->bufferWidth, 0);
}

TEST(Separator, MeasuresAlongAndAcross) {
    Separator rule(SeparatorOrientation::Horizontal);
    rule.setPadding(0, 5);
    EXPECT_DOUBLE_EQ(rule.minWidth(), 20);
    // The padding of 5 above and below plus a thickness of 1 gives 11.
    EXPECT_DOUBLE_EQ(rule.minHeight(), 11);
    rule.thickness = 2.5;
    rule.layout(0, 0, 40, 12);
    Testing::RecordingGraphics g;
    rule.paint(g);
    auto lines = g.callsOf("drawLine");
    // A thickness of 2.5 is rounded up to three lines. They end at 39, the last pixel of a 40-wide
    // view.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].args, (std::vector<double>{0, 6, 39, 6}));
    EXPECT_EQ(lines[2].args, (std::vector<double>{0, 8, 39, 8}));
    Separator upright(SeparatorOrientation::Vertical);
    EXPECT_DOUBLE_EQ(upright.minWidth(), 1);
    EXPECT_DOUBLE_EQ(upright.minHeight(), 20);
}

TEST(SplitterView, ReportsStepsFromThePressPoint) {
    auto splitter = make<SplitterView>();
    splitter->setPadding(7);
    // Padding is left out of the measure: 7 on each side adds nothing to the width of 2.
    EXPECT_DOUBLE_EQ(splitter->minWidth(), 2);
    EXPECT_DOUBLE_EQ(splitter->minHeight(), 0);
    splitter->layout(100, 0, 2, 300);
    std::vector<double> steps;
    // The owner applies each step by moving the splitter, as the IDE resizes a side bar.
    splitter->onDrag = [&](double step) {
        steps.push_back(step);
        splitter->layout(splitter->x + step, 0, 2, 300);
        return true;
    };
    splitter->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Right, 1, 5);
    EXPECT_FALSE(splitter->dragging);
    EXPECT_TRUE(splitter->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 1, 5));
    double pointer = 101;  // window x of the pointer
    // The press was at local x 1 with the splitter at 100. Moving 5 gives local 6 and a step of 5,
    // and the view goes to 105. Moving 3 more gives window x 109, local 4 and a step of 3. The
    // last move is a step of 0 and is not reported. If the owner left the view in place, the
    // second step would be 8.
    for (double move : {5.0, 3.0, 0.0}) {
        pointer += move;
        EXPECT_TRUE(splitter->onMouseEvent(MouseEventType::Move, 0, pointer - splitter->x, 5));
    }
    EXPECT_EQ(steps, (std::vector<double>{5, 3}));
    // The release at x 50 lies far outside the 2-pixel view and must end the drag all the same;
    // being outside, it also leaves hovered false.
    EXPECT_TRUE(splitter->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 50, 5));
    EXPECT_FALSE(splitter->dragging);
    EXPECT_FALSE(splitter->hovered);
}
