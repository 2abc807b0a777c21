// The spare back end drawing straight onto the primary renderer, read back with SDL.
#include <gtest/gtest.h>

#include <SDL.h>

#include "foundation/lang/Array.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/graphics/ClipRect.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/host/HostRenderer.h"
#include "toolkit/native/ViewContextGraphics.h"
#include "toolkit/view/ViewContextImpl.h"

using namespace Vx;
using namespace Vx::Uix;

namespace {

// Opens a 64 by 64 window whose pens 1 and 2 have known palette colours, and clears it to opaque
// black, so an untouched pixel reads 0xFF000000.
struct Fixture {
    Ref<Screen> screen;
    Ref<Window> window;
    Ref<ViewContextGraphics> g;

    Fixture() {
        auto palette = make<Palette>(4);
        palette->setPacked(0, 0x000000);
        palette->setPacked(1, 0x112233);
        palette->setPacked(2, 0xA0B0C0);
        auto pens = Lang::Array<uint8_t>::create(12);
        Screen::fillHostDrawInfoPens(pens, 12);
        screen = Screen::openScreen(32, 0, Lang::String::fromUtf8("t"), pens, palette, 64, 64);
        window = VxTest::Headless::openWindow(64, 64, screen);
        auto context = make<ViewContextImpl>();
        // The context receives a bare pointer, while the fixture's own reference keeps the window
        // alive. Members are destroyed in reverse order, so g goes before the window.
        context->setWindow(window.get());
        g = make<ViewContextGraphics>(context);
        SDL_Renderer* r = vx_ui_linux_primary_renderer();
        // A null target selects the window itself and a null clip turns clipping off, so state
        // left on the shared renderer can't redirect or cut the drawing under test.
        SDL_SetRenderTarget(r, nullptr);
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    uint32_t pixel(int x, int y) {
        uint32_t value = 0;
        SDL_Rect rect{x, y, 1, 1};
        // The pitch of 4 is one 32-bit pixel, with alpha in the top byte. If the read fails, value
        // stays 0, which matches none of the expected colours as they all have alpha FF.
        SDL_RenderReadPixels(vx_ui_linux_primary_renderer(), &rect, SDL_PIXELFORMAT_ARGB8888,
                             &value, 4);
        return value;
    }
};

}  // namespace

TEST(ViewContextGraphics, FillsInclusiveCornersInPenColoursOnThePrimaryRenderer) {
    Fixture f;
    EXPECT_EQ(f.g->getWindow(), f.window.get());
    f.g->translate(10, 10);
    f.g->setForegroundPen(1);
    f.g->fillRect(0, 0, 4, 4);  // 10..14 inclusive
    EXPECT_EQ(f.pixel(10, 10), 0xFF112233u);
    EXPECT_EQ(f.pixel(14, 14), 0xFF112233u);
    EXPECT_EQ(f.pixel(15, 15), 0xFF000000u);
    f.g->fillRect(5, 5, 4, 9);  // x2 < x1: nothing
    EXPECT_EQ(f.pixel(15, 15), 0xFF000000u);

    f.g->setBackgroundPen(2);
    // Equal corners still cover one pixel; with the translation it lands on (20, 10) in the
    // background pen's colour.
    f.g->eraseRect(10, 0, 10, 0);
    EXPECT_EQ(f.pixel(20, 10), 0xFFA0B0C0u);
    f.g->setForegroundColor(0x00FF0000);  // alpha 0 is opaque
    // Translated, the line runs from (10, 30) to (13, 30), so the pixel read next proves that the
    // end point is drawn too.
    f.g->drawLine(0, 20, 3, 20);
    EXPECT_EQ(f.pixel(13, 30), 0xFFFF0000u);
}

TEST(ViewContextGraphics, AnEmptyClipLetsNothingThroughUntilItIsCleared) {
    Fixture f;
    f.g->setForegroundPen(1);
    // A clip of zero size has to block all drawing; it must not be taken for having no clip.
    f.g->pushClipRect(ClipRect{0, 0, 0, 0, 0, 0, 0, 0});
    f.g->fillRect(0, 0, 20, 20);
    EXPECT_EQ(f.pixel(5, 5), 0xFF000000u);
    f.g->popClipRect();
    // The pixels read below, 3 and 5, lie on either side of the clip's edge at 4.
    f.g->pushClipRect(ClipRect{0, 0, 4, 4, 0, 0, 4, 4});
    f.g->fillRect(0, 0, 20, 20);
    EXPECT_EQ(f.pixel(3, 3), 0xFF112233u);
    EXPECT_EQ(f.pixel(5, 5), 0xFF000000u);
    f.g->popClipRect();
    f.g->fillRect(0, 0, 20, 20);
    EXPECT_EQ(f.pixel(5, 5), 0xFF112233u);

    // scrollRect never moves anything on this back end.
    f.g->scrollRect(0, 0, 0, 20, 20, 0, -10);
    // The earlier fill coloured this pixel, and it must keep that colour after the scroll.
    EXPECT_EQ(f.pixel(5, 15), 0xFF112233u);
}

TEST(ViewContextGraphics, TakesTheFontHeightAsItsSize) {
    Fixture f;
    EXPECT_EQ(f.g->getCurrentFontSize(), 0);
    EXPECT_EQ(f.g->calculateStringWidth(Lang::String::fromUtf8("abc")), 0.0);
    Ref<Font> font = Font::loadFont(Lang::String::empty(), 13);
    // The checks below need a font that really loaded, so the test stops here without one.
    ASSERT_TRUE(font && font->getHandle());
    f.g->setFont(font);
    // The size is reported in eight bits, so the height is narrowed the same way before comparing.
    EXPECT_EQ(f.g->getCurrentFontSize(), static_cast<uint8_t>(font->getHeight()));
    EXPECT_GT(f.g->calculateStringWidth(Lang::String::fromUtf8("abc")), 0.0);
    // The second character takes four UTF-8 bytes and lies outside the Basic Multilingual Plane;
    // only the absence of an exception is checked.
    EXPECT_NO_THROW(f.g->drawString(Lang::String::fromUtf8("x \xF0\x9F\x98\x80"), 0, 0));
    f.g->setFont(nullptr);
    EXPECT_EQ(f.g->getCurrentFontSize(), 0);
}

TEST(ViewContextGraphics, WithoutARendererNothingIsDrawnAndNothingFails) {
    Fixture f;
    // Closing the window takes the primary renderer away while g and its context live on. From
    // here pixel() has nothing to read, so the test checks only that the calls don't throw.
    f.window->close();
    ASSERT_EQ(vx_ui_linux_primary_renderer(), nullptr);
    f.g->setForegroundPen(1);
    EXPECT_NO_THROW(f.g->fillRect(0, 0, 5, 5));
    EXPECT_NO_THROW(f.g->drawLine(0, 0, 5, 5));
    EXPECT_NO_THROW(f.g->beginPainting(nullptr));
    EXPECT_NO_THROW(f.g->endPainting());
}
