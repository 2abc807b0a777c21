// The state that every drawing context shares: the clip stack, clip derivation, translation,
// and the pen and colour setters, observed through the recording graphics.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/graphics/ClipRect.h"

using Vx::Uix::ClipRect;
using Vx::Uix::Testing::RecordingGraphics;

namespace {

// The first four fields are the visible area and the last four the full box before cutting. Here
// they are equal, so nothing is cut away.
ClipRect clip(double x, double y, double w, double h) { return ClipRect{x, y, w, h, x, y, w, h}; }

}  // namespace

TEST(GraphicsClipStack, PushAndPopReapplyTheClipBelowAndClearAtTheBottom) {
    auto g = Vx::make<RecordingGraphics>();
    const ClipRect outer = clip(0, 0, 100, 50);
    const ClipRect inner = clip(10, 10, 20, 20);
    g->pushClipRect(outer);
    g->pushClipRect(inner);
    EXPECT_TRUE(g->getCurrentClipRect() == inner);
    // Empties the list of recorded calls and leaves the clip stack alone: the pop below still
    // returns inner.
    g->clear();

    // A pop returns the clip it removes but sends the one below it to the back end, so the
    // recorded arguments are those of outer.
    EXPECT_TRUE(g->popClipRect() == inner);
    ASSERT_EQ(g->calls.size(), 1u);
    EXPECT_EQ(g->calls[0].op, "setClipRect");
    EXPECT_EQ(g->calls[0].args, (std::vector<double>{0, 0, 100, 50}));

    EXPECT_TRUE(g->popClipRect() == outer);
    // With nothing left on the stack, the pop clears the clip instead of setting another.
    ASSERT_EQ(g->calls.size(), 2u);
    EXPECT_EQ(g->calls[1].op, "clearClipRect");
    EXPECT_FALSE(g->hasCurrentClipRect());

    // Unbalanced pops are harmless: zeros, and no call to the back end.
    EXPECT_TRUE(g->popClipRect() == ClipRect{});
    EXPECT_TRUE(g->getCurrentClipRect() == ClipRect{});
    EXPECT_EQ(g->calls.size(), 2u);
}

TEST(GraphicsClipStack, ClipAreaIsHalfOpenAndEverywhereWithoutClip) {
    auto g = Vx::make<RecordingGraphics>();
    // With an empty stack there is no limit, so even a far away point counts as inside.
    EXPECT_TRUE(g->isInClipArea(-1e9, 1e9));
    g->pushClipRect(clip(10, 20, 5, 5));
    // Compared without the translation: clips are absolute.
    g->translate(100, 100);
    // The clip runs from 10 to 15 across and from 20 to 25 down. The left and top edges belong to
    // it, the right and bottom ones do not: 14.9 is inside, 15 is outside.
    struct Case {
        double x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {14.9, 24.9, true}, {15, 20, false}, {10, 25, false},
                 {9.99, 22, false}, {12, 19.99, false}};
    for (const Case& c : cases) EXPECT_EQ(g->isInClipArea(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(ClipRectTest, InnerClipShrinksTheAreaAndFollowsTheChildOrigin) {
    // The parent's area ends at x = 110 and y = 60; these are the edges that the children below
    // are cut against.
    const ClipRect parent{10, 10, 100, 50, 10, 10, 100, 50};
    struct Case {
        double x, y, w, h;
        ClipRect expected;
    } cases[] = {
        // Wholly inside.
        {5, 5, 20, 10, {15, 15, 20, 10, 15, 15, 20, 10}},
        // Sticking out to the right and below: cut at the parent's edges.
        {90, 40, 30, 30, {100, 50, 10, 10, 100, 50, 30, 30}},
        // Wholly to the right: width 0, never negative, origin at the child.
        {200, 0, 10, 10, {210, 10, 0, 10, 210, 10, 10, 10}},
        // Above and to the left of the parent's area: the parent's corner wins.
        {-5, -5, 10, 10, {10, 10, 5, 5, 5, 5, 10, 10}},
    };
    for (const Case& c : cases) {
        // The child's position is relative to the parent's origin. For {90, 40, 30, 30} the box
        // starts at 10 + 90 = 100 and 10 + 40 = 50; its right edge, 130, is cut to 110 and its
        // bottom, 80, to 60, which leaves 10 by 10. The last four fields keep the uncut 30 by 30.
        const ClipRect inner = parent.createInnerClipRect(c.x, c.y, c.w, c.h);
        EXPECT_TRUE(inner == c.expected) << c.x << "," << c.y << " -> " << inner.x << ","
                                         << inner.y << " " << inner.width << "x" << inner.height;
    }
}

TEST(ClipRectTest, EqualityComparesAllEightFieldsAndHoldsForItselfWithNaN) {
    const ClipRect a{1, 2, 3, 4, 5, 6, 7, 8};
    for (int field = 0; field < 8; field++) {
        // Starting each pass from an equal copy leaves exactly one differing field, so a field
        // missing from the comparison is named by the failure.
        ClipRect b = a;
        (&b.x)[field] += 1;
        EXPECT_FALSE(a == b) << field;
    }
    // NaN is not equal to itself, so comparing the numbers alone would give false here; an object
    // must still equal itself.
    const ClipRect withNaN{NAN, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(withNaN.equals(withNaN));
}

TEST(GraphicsColors, RgbColorsPassThroughTheReservedPensAndPensResetThem) {
    auto g = Vx::make<RecordingGraphics>();
    // An RGB colour takes two steps: it is stored in palette slot 255, then pen 255 is selected.
    // The background does the same with slot 254, so the two colours do not overwrite each other.
    g->setForegroundColor(0x00123456);
    EXPECT_TRUE(g->hasForegroundColor());
    EXPECT_EQ(g->getForegroundColor(), 0x00123456u);
    ASSERT_EQ(g->calls.size(), 2u);
    EXPECT_EQ(g->calls[0].op, "applyPaletteColor");
    EXPECT_EQ(g->calls[0].pen, 255);
    EXPECT_EQ(g->calls[0].color, 0x00123456u);
    EXPECT_EQ(g->calls[1].op, "applyForegroundPen");
    EXPECT_EQ(g->calls[1].pen, 255);

    g->setBackgroundColor(0x80ABCDEF);
    EXPECT_TRUE(g->hasBackgroundColor());
    // The recorded calls were not cleared, so the background's pair follows at indexes 2 and 3.
    EXPECT_EQ(g->calls[2].pen, 254);
    EXPECT_EQ(g->calls[3].op, "applyBackgroundPen");
    EXPECT_EQ(g->calls[3].pen, 254);

    // Choosing a plain pen drops the RGB colour: the flag goes false and the stored value returns
    // to 0, so old colours cannot be mistaken for current ones.
    g->setForegroundPen(3);
    g->setBackgroundPen(4);
    EXPECT_FALSE(g->hasForegroundColor());
    EXPECT_FALSE(g->hasBackgroundColor());
    EXPECT_EQ(g->getForegroundColor(), 0u);
    EXPECT_EQ(g->getBackgroundColor(), 0u);
    EXPECT_EQ(g->foregroundPen, 3);
    EXPECT_EQ(g->backgroundPen, 4);
}

TEST(GraphicsState, TranslationAccumulatesAndIsRecordedWithEachCall) {
    auto g = Vx::make<RecordingGraphics>();
    g->translate(10, 5);
    g->translate(2.5, -1);
    // The record carries the translation in force at the time of the call: 10 + 2.5 = 12.5 and 5 -
    // 1 = 4.
    g->fillRect(0, 0, 3, 3);
    ASSERT_EQ(g->count("fillRect"), 1u);
    EXPECT_DOUBLE_EQ(g->calls[0].translateX, 12.5);
    EXPECT_DOUBLE_EQ(g->calls[0].translateY, 4);
    g->translate(-12.5, -4);
    // Exact comparison works because these offsets have exact binary values, so undoing them
    // leaves no remainder.
    EXPECT_EQ(g->getTranslateX(), 0.0);
    EXPECT_EQ(g->getTranslateY(), 0.0);

    EXPECT_FALSE(g->shouldRepaintAll());
    // The request stays set until the repaint cycle is finalized, which resets it for the next
    // one.
    g->requestRepaintAll();
    EXPECT_TRUE(g->shouldRepaintAll());
    g->finalizeRepaintCycle();
    EXPECT_FALSE(g->shouldRepaintAll());
}
