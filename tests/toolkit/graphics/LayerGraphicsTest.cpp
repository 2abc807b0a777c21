// The SDL back end, probed pixel by pixel on render-target bitmaps of a software renderer.
#include <gtest/gtest.h>

#include <SDL.h>

#include "foundation/lang/Array.h"
#include "tests/toolkit/graphics/SoftwareRenderer.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/graphics/Screen.h"

using namespace Vx::Uix;
using Vx::Ref;
using Vx::Uix::Testing::SoftwareRenderer;

namespace {

// Draws through LayerGraphics and compares pixels read back as ARGB values. Each test gets a fresh
// 64 by 64 renderer and a 32 by 32 canvas that starts out opaque black. Bitmap and window graphics
// share one SDL renderer, so its current target and clip are shared state that each graphics must
// set up again for itself. Reading with a null target looks at the window surface, whose untouched
// pixels are 0 rather than opaque black.
constexpr uint32_t black = 0xFF000000u;
constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t grey = 0xFF606060u;

class LayerGraphicsTest : public ::testing::Test {
protected:
    // The order of these members matters: the bitmap is not handed a renderer, so one must be open
    // before it is created. Destruction runs backwards, so the graphics and the bitmap go before
    // their renderer.
    SoftwareRenderer host{64, 64};
    Ref<RenderableBitmap> canvas = RenderableBitmap::empty(nullptr, 32, 32);
    Ref<LayerGraphics> g = canvas->createGraphics();

    SDL_Texture* texture() const { return canvas->host.texture; }
    uint32_t at(int x, int y) { return host.pixel(texture(), x, y); }
    // The pixels of the canvas that are not black.
    std::vector<std::pair<int, int>> painted() {
        std::vector<uint32_t> all = host.pixels(texture(), 0, 0, 32, 32);
        std::vector<std::pair<int, int>> out;
        // Cells come out row by row, and expected lists must use that order: index 65 is x = 65 %
        // 32 = 1, y = 65 / 32 = 2.
        for (int i = 0; i < 32 * 32; i++)
            if (all[i] != black) out.emplace_back(i % 32, i / 32);
        return out;
    }
};

TEST_F(LayerGraphicsTest, FillRectCornersAreInclusiveAndTruncatedTowardZero) {
    ASSERT_NE(texture(), nullptr);
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        double tx, x1, y1, x2, y2;
        Cells expected;
    } cases[] = {
        {0, 5, 5, 5, 5, Cells{{5, 5}}},
        {0, 5, 5, 4, 9, Cells{}},
        // -0.4 truncates to 0, not to -1.
        {0.5, -0.9, 0, 0, 0, Cells{{0, 0}}},
        {0, 1.9, 2.9, 2.1, 3.5, Cells{{1, 2}, {2, 2}, {1, 3}, {2, 3}}},
    };
    for (const Case& c : cases) {
        // Pen 64 is one past the last host colour, 63, so no palette changes it. Erasing the whole
        // canvas keeps one case's pixels out of the next.
        g->setBackgroundPen(64);
        g->eraseRect(0, 0, 31, 31);
        g->setForegroundPen(64);
        g->translate(c.tx, 0);
        // For tx 0.5 the x corners become -0.4 and 0.5, both column 0. When x2 is below x1 nothing
        // is painted; the corners are not swapped.
        g->fillRect(c.x1, c.y1, c.x2, c.y2);
        g->translate(-c.tx, 0);
        EXPECT_EQ(painted(), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(LayerGraphicsTest, ClippingCutsDrawingAndAnEmptyClipLetsNothingThrough) {
    g->setForegroundPen(64);
    // x 4, y 4, width 2 and height 3 leave columns 4 to 5 and rows 4 to 6, six cells; the line at
    // row 5 adds no new one.
    g->pushClipRect(ClipRect{4, 4, 2, 3, 0, 0, 32, 32});
    g->fillRect(0, 0, 31, 31);
    g->drawLine(0, 5, 31, 5);
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(painted(), (Cells{{4, 4}, {5, 4}, {4, 5}, {5, 5}, {4, 6}, {5, 6}}));

    // A width of 0 must not be taken as having no clip: the count stays at the six cells from
    // before.
    g->pushClipRect(ClipRect{10, 10, 0, 5, 0, 0, 32, 32});
    g->fillRect(0, 0, 31, 31);
    g->drawLine(0, 12, 31, 12);
    EXPECT_EQ(painted().size(), 6u);

    g->popClipRect();
    g->popClipRect();
    g->fillRect(20, 20, 20, 20);
    EXPECT_EQ(at(20, 20), white);
}

TEST_F(LayerGraphicsTest, GraphicsSharingARendererKeepTheirOwnTargetAndClip) {
    Ref<RenderableBitmap> other = RenderableBitmap::empty(nullptr, 32, 32);
    Ref<LayerGraphics> h = other->createGraphics();
    Ref<LayerGraphics> window = LayerGraphics::fromWindow(nullptr, host.renderer);
    g->setForegroundPen(64);
    h->setForegroundPen(64);
    window->setForegroundPen(64);
    g->pushClipRect(ClipRect{0, 0, 10, 10, 0, 0, 10, 10});
    h->pushClipRect(ClipRect{20, 20, 10, 10, 20, 20, 10, 10});
    // From the second round on, each graphics draws right after another has used the renderer, so
    // relying on its own first setup would paint the wrong place.
    for (int i = 0; i < 3; i++) {
        g->fillRect(0, 0, 31, 31);
        h->fillRect(0, 0, 31, 31);
        window->fillRect(40, 40, 40, 40);
    }
    EXPECT_EQ(at(5, 5), white);
    EXPECT_EQ(at(25, 25), black);
    EXPECT_EQ(host.pixel(other->host.texture, 25, 25), white);
    EXPECT_EQ(host.pixel(other->host.texture, 5, 5), black);
    EXPECT_EQ(host.pixel(nullptr, 40, 40), white);
    EXPECT_EQ(host.pixel(nullptr, 5, 5), 0u);
}

TEST_F(LayerGraphicsTest, PensComeFromTheScreenAndColorsFromTheReservedPens) {
    g->setForegroundPen(3);
    g->fillRect(0, 0, 0, 0);
    EXPECT_EQ(at(0, 0), grey);

    auto palette = Vx::make<Palette>(8);
    palette->setRGB(3, 0x11, 0x22, 0x33);
    Ref<Screen> screen = Screen::openScreen(32, 0, VX_STR("t"), Vx::make<Vx::Lang::Array<uint8_t>>(12),
                                            palette, 0, 0);
    struct Case {
        const char* what;
        uint32_t color;  // 0: use pen 3
        uint32_t expected;
    } cases[] = {{"pen 3", 0, 0xFF112233u},
                 {"alpha 0 is opaque", 0x00445566u, 0xFF445566u},
                 {"alpha FF", 0xFF445566u, 0xFF445566u},
                 {"pen again", 0, 0xFF112233u}};
    for (const Case& c : cases) {
        if (c.color)
            g->setForegroundColor(c.color);
        else
            g->setForegroundPen(3);
        g->fillRect(1, 1, 1, 1);
        g->drawLine(2, 2, 2, 2);
        EXPECT_EQ(at(1, 1), c.expected) << c.what;
        EXPECT_EQ(at(2, 2), c.expected) << c.what;
    }

    // A pen without colour: white foreground, black background; erasing keeps the foreground.
    g->setForegroundPen(64);
    // With an alpha of 0 this is still opaque blue; the fill at (5, 5) then shows that the erase
    // left the foreground white.
    g->setBackgroundColor(0x000000FFu);
    g->eraseRect(4, 4, 4, 4);
    g->fillRect(5, 5, 5, 5);
    g->setBackgroundPen(64);
    g->eraseRect(6, 6, 6, 6);
    EXPECT_EQ(at(4, 4), 0xFF0000FFu);
    EXPECT_EQ(at(5, 5), white);
    EXPECT_EQ(at(6, 6), black);

    // An applied colour stays when the palette changes later.
    g->setForegroundPen(3);
    screen->setColor(3, 1, 2, 3);
    // Pen 3 was turned into a colour when it was set, so this fill ignores the new entry; setting
    // the pen again picks up 0xFF010203.
    g->fillRect(7, 7, 7, 7);
    EXPECT_EQ(at(7, 7), 0xFF112233u);
    g->setForegroundPen(3);
    g->fillRect(8, 8, 8, 8);
    EXPECT_EQ(at(8, 8), 0xFF010203u);
}

TEST_F(LayerGraphicsTest, ScrollRectMovesPixelsAndFillsTheUncoveredStrip) {
    // Rows 0..19 of a 20 by 20 area each get their own colour.
    auto paintRows = [&] {
        for (int y = 0; y < 20; y++) {
            // Red is y + 1 so that row 0 (0xFF010000) differs from the black that a scroll leaves
            // behind.
            g->setForegroundColor(0xFF000000u | static_cast<uint32_t>(y + 1) << 16);
            g->fillRect(0, y, 19, y);
        }
    };
    auto row = [](int y) { return 0xFF000000u | static_cast<uint32_t>(y + 1) << 16; };

    paintRows();
    g->scrollRect(64, 0, 0, 20, 20, 0, -10);
    EXPECT_EQ(at(5, 0), row(10));
    EXPECT_EQ(at(5, 9), row(19));
    for (int y = 10; y < 20; y++) EXPECT_EQ(at(5, y), black) << y;

    paintRows();
    g->scrollRect(64, 0, 0, 20, 10, 0, 5);
    EXPECT_EQ(at(5, 4), black);
    EXPECT_EQ(at(5, 5), row(0));
    // The move covers rows beside the rectangle too.
    EXPECT_EQ(at(5, 14), row(9));

    paintRows();
    // Columns 3 to 19 move to 0 to 16, so 17 is the first uncovered column.
    g->scrollRect(64, 0, 0, 20, 20, -3, 0);
    EXPECT_EQ(at(0, 7), row(7));
    EXPECT_EQ(at(16, 7), row(7));
    EXPECT_EQ(at(17, 7), black);

    // The window graphics cannot read its own pixels: nothing happens, and it says so.
    Ref<LayerGraphics> window = LayerGraphics::fromWindow(nullptr, host.renderer);
    window->setForegroundPen(64);
    window->fillRect(0, 0, 9, 9);
    EXPECT_FALSE(window->scrollRect(64, 0, 0, 10, 10, 0, -5));
    // A scroll by -5 would have uncovered rows 5 to 9 and turned this pixel black.
    EXPECT_EQ(host.pixel(nullptr, 3, 8), white);
}

// What a layer above shows is not the painting view's: a move whose source or destination
// touches a covered area moves nothing and answers false; one beside it goes ahead.
TEST_F(LayerGraphicsTest, ScrollRectLeavesTheAreasOfHigherLayersAlone) {
    auto rows = [&] {
        for (int y = 0; y < 20; y++) {
            g->setForegroundColor(0xFF000000u | static_cast<uint32_t>(y + 1) << 16);
            g->fillRect(0, y, 19, y);
        }
    };
    auto row = [](int y) { return 0xFF000000u | static_cast<uint32_t>(y + 1) << 16; };
    auto covered = Vx::make<Vx::Collections::List<ClipRect>>();
    ClipRect dialog;
    dialog.x = 4;
    dialog.y = 12;
    dialog.width = 8;
    dialog.height = 4;
    covered->add(dialog);
    g->setCoveredAreas(covered);
    // The dialog covers rows 12 to 15. Going down 5, height 20 starts with those rows in its
    // source, height 8 lands on rows 5 to 12 and touches row 12, and height 6 ends at row 10.
    struct Case {
        double y, height, dy;
        bool moves;
    } cases[] = {
        {0, 20, 5, false},  // the source holds the covered rows
        {0, 8, 5, false},   // the destination reaches them
        {0, 6, 5, true},    // rows 0..10 are touched, all above them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        rows();
        EXPECT_EQ(g->scrollRect(64, 0, c.y, 20, c.height, 0, c.dy), c.moves);
        // Column 2 is left of the covered area, so a refused move must leave the uncovered columns
        // alone too.
        EXPECT_EQ(at(2, 5), c.moves ? row(0) : row(5));
    }
    // Null lifts the restriction: the full-height move refused in the first case now succeeds.
    g->setCoveredAreas(nullptr);
    rows();
    EXPECT_TRUE(g->scrollRect(64, 0, 0, 20, 20, 0, 5));
    EXPECT_EQ(at(2, 5), row(0));
}

TEST_F(LayerGraphicsTest, DrawStringPutsTheTopOfTheBoxAtYAndMeasuresTheSameWidth) {
    Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    ASSERT_NE(font->getHandle(), nullptr);
    g->setFont(font);
    g->setForegroundPen(64);
    g->drawString(VX_STR(""), 0, 0);
    g->drawString(nullptr, 0, 0);
    EXPECT_TRUE(painted().empty());

    // Capitals only: their box rows run from the cap height down to the baseline.
    const auto text = VX_STR("HHH");
    g->drawString(text, 2, 10);
    // The starting values lie outside the canvas, so the first painted pixel replaces them all; if
    // nothing is painted, bottom stays -1 and the baseline check fails.
    int top = 99, bottom = -1, right = -1;
    for (auto [x, y] : painted()) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        right = std::max(right, x);
    }
    EXPECT_GT(top, 10);
    // The baseline lies at y + ascent: the last row of an H is the row above it.
    EXPECT_EQ(bottom, 10 + font->getAscent() - 1);
    EXPECT_LE(right, 2 + static_cast<int>(g->calculateStringWidth(text)));
    EXPECT_EQ(g->calculateStringWidth(text), font->calculateStringWidth(text));
    // The current font size is taken from the line height, not from the requested 12.
    EXPECT_EQ(g->getCurrentFontSize(), font->getLineSkip());

    g->setFont(nullptr);
    EXPECT_EQ(g->getCurrentFontSize(), 0);
    EXPECT_EQ(g->calculateStringWidth(text), 0.0);
}

TEST_F(LayerGraphicsTest, FontSizeIsLimitedTo255) {
    Ref<Font> huge = Font::loadFont(VX_STR("DejaVu Sans Mono"), 250);
    // The case needs a line height above 255 although the requested 250 is below it; both getters
    // then report the limit.
    ASSERT_GT(huge->getLineSkip(), 255);
    g->setFont(huge);
    EXPECT_EQ(g->getCurrentFontSize(), 255);
    EXPECT_EQ(huge->getSize(), 255);
}

TEST_F(LayerGraphicsTest, BeginAndEndPaintingLeaveLaterDrawingOnTheRightTarget) {
    g->setForegroundPen(64);
    // Painting is held to columns and rows 0 to 3 until endPainting, which also drops this clip:
    // otherwise (10, 10) would stay black.
    ClipRect area{0, 0, 4, 4, 0, 0, 4, 4};
    g->beginPainting(&area);
    g->fillRect(0, 0, 31, 31);
    g->endPainting();
    // endPainting pointed the renderer at the window; the next call must find its way back.
    g->fillRect(10, 10, 10, 10);
    EXPECT_EQ(at(3, 3), white);
    EXPECT_EQ(at(4, 4), black);
    EXPECT_EQ(at(10, 10), white);
    EXPECT_EQ(host.pixel(nullptr, 10, 10), 0u);
}

TEST_F(LayerGraphicsTest, GraphicsOfAClosedRendererDrawNothing) {
    Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    g->setFont(font);
    // The canvas and graphics outlive their renderer here. The host's destructor calls close
    // again, which finds both pointers null and does nothing.
    host.close();
    EXPECT_EQ(canvas->getBitmap()->host.texture.texture, nullptr);
    // Each of these would touch freed renderer memory if the graphics kept drawing.
    g->setForegroundPen(64);
    g->pushClipRect(ClipRect{0, 0, 5, 5, 0, 0, 5, 5});
    g->fillRect(0, 0, 3, 3);
    g->drawString(VX_STR("x"), 0, 0);
    g->scrollRect(1, 0, 0, 4, 4, 0, 1);
    g->drawBitmap(canvas->getBitmap(), 0, 0, 4, 4);
    g->popClipRect();
    EXPECT_EQ(g->getRenderer(), nullptr);
    EXPECT_EQ(canvas->createGraphics()->getRenderer(), nullptr);
}

}  // namespace
