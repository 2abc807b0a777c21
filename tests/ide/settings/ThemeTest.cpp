// The theme: logical pens, the IDE palette and the icon strips.
#include <gtest/gtest.h>

#include <string>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngWriter.h"
#include "foundation/io/File.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/IconSet.h"
#include "ide/settings/Pens.h"
#include "tests/support/ScratchFolder.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/window/Window.h"

namespace {

using Vx::Ref;
using Vx::Imaging::Image;
using Vx::Lang::String;
using RiDir::AppPen;
using RiDir::IconSet;
using RiDir::Pens;

// Checks the IDE's look from pens up to styled menus. Logical pens resolve to screen pens over a
// base, the palette gives those pens their colours, and AppStyler hands them to menus. The icon
// tests write numbered colour strips as PNG files, load them through IconSet and ask for single
// squares; the crop test cuts strips held in memory. IconSet keeps its strips, caches and window
// in statics, so the IconStrips fixture clears them before each test.
Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

TEST(Pens, ScreenPensFollowTheLogicalValuesAndTheBaseIsAskedOnce) {
    EXPECT_EQ(Pens::resolvePen(AppPen::editorBg), 0);
    EXPECT_EQ(Pens::resolvePen(AppPen::hoverBg), 15);
    EXPECT_EQ(Pens::resolvePen(AppPen::errorRed), 16);
    EXPECT_EQ(Pens::resolveLogical(Pens::firstFreePen), 17);
    // A value past 255 wraps to eight bits: 300 - 256 = 44.
    EXPECT_EQ(Pens::resolveLogical(300), 44);
    // The counter is static. Several pens have been resolved by now, yet the base was queried a
    // single time and then kept.
    EXPECT_EQ(Pens::penBaseQueries, 1);
}

TEST(Pens, ThePaletteHoldsTheThemeOverTheHostGreys) {
    auto palette = RiDir::Program::buildPalette();
    ASSERT_EQ(palette->getSize(), 64);
    // Entry 16 still has a theme colour, while 17 and 31 show the host grey, so the theme ends at
    // 16. Entry 40 lies beyond the greys and is black.
    struct Case {
        int32_t entry;
        uint32_t rgb;
    } cases[] = {{0, 0x1E1E1E}, {5, 0x007ACC}, {15, 0x55555C}, {16, 0xE54B4B}, {17, 0x606060}, {31, 0x606060},
                 {40, 0x000000}};
    for (const Case& c : cases) EXPECT_EQ(palette->getPacked(c.entry), c.rgb) << c.entry;
}

// A strip of `count` squares of `side` pixels (plus `extra` rows), square n filled with colour
// 0xFF000000 + n, as ARGB or through a palette.
Ref<Image> strip(int side, int count, int extra, bool indexed) {
    // For example, side 16, count 2 and extra 8 give 40 rows: two whole squares and half of a
    // third.
    auto h = static_cast<uint16_t>(side * count + extra);
    auto w = static_cast<uint16_t>(side);
    Ref<Image> image = indexed ? Image::createIndexed(w, h, 16) : Image::createARGB(w, h);
    // Palette entry n holds the colour that the ARGB form stores directly, so both forms show the
    // same picture. With 16 entries, an indexed strip can number its squares only up to 15.
    for (int n = 0; n < 16 && indexed; ++n) image->setPaletteColor(static_cast<uint8_t>(n), 0xFF000000u + n);
    for (uint16_t y = 0; y < h; ++y)
        for (uint16_t x = 0; x < w; ++x) {
            // Integer division numbers the squares from the top. Extra rows get the next number,
            // so in a 40-row strip of side 16 the rows 32 to 39 belong to square 2.
            int n = y / side;
            if (indexed)
                image->setPixelIndex(x, y, static_cast<uint8_t>(n));
            else
                image->setPixelColor(x, y, 0xFF000000u + static_cast<uint32_t>(n));
        }
    return image;
}

void writeStrip(const std::string& path, int side, int count, int extra) {
    Vx::IO::File::createDirectory(s("images"));
    Vx::Imaging::Png::PngWriter::write(strip(side, count, extra, false), s(path));
}

class IconStrips : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        IconSet::source = IconSet::sourceWhite = IconSet::bigSource = IconSet::bigSourceWhite = nullptr;
        IconSet::cache = IconSet::cacheWhite = IconSet::bigCache = IconSet::bigCacheWhite = nullptr;
        IconSet::window = nullptr;
        // A flag left set by an earlier test would keep the white strip from being looked for in
        // this one.
        IconSet::whiteTried = IconSet::bigWhiteTried = false;
    }
    // The fixture's window is destroyed after this, so the static must let go of it first.
    void TearDown() override { IconSet::window = nullptr; }
    VxTest::ScratchFolder scratch;
    // Bitmaps are made for a window; an unopened one is enough on this host.
    Ref<Vx::Uix::Window> window = Vx::make<Vx::Uix::Window>();
};

TEST_F(IconStrips, IconsAreSquaresDownTheStripAndAPartialSquareGivesNone) {
    writeStrip("images/icons.png", 16, 11, 0);
    // Only 40 rows high, so a square starting at row 32 would need rows up to 47 and is not cut.
    writeStrip("images/bigicons.png", 16, 2, 8);
    IconSet::loadFromFile(s("images/icons.png"), window.get());
    IconSet::loadBigFromFile(s("images/bigicons.png"), window.get());
    for (int n = 0; n <= 10; ++n) {
        auto icon = IconSet::iconAt(n);
        ASSERT_TRUE(icon) << n;
        EXPECT_EQ(icon->getWidth(), 16.0);
        EXPECT_EQ(icon->getHeight(), 16.0);
    }
    EXPECT_FALSE(IconSet::iconAt(11));
    EXPECT_FALSE(IconSet::iconAt(-1));
    // Both calls must return the same object, so an icon is cut once and then served from the
    // cache.
    EXPECT_EQ(IconSet::chevronDown().get(), IconSet::iconAt(9).get());
    EXPECT_TRUE(IconSet::bigFolder());
    EXPECT_TRUE(IconSet::bigSearch());
    EXPECT_FALSE(IconSet::bigGit());
}

TEST_F(IconStrips, AMissingStripGivesNullAndAMissingWhiteStripIsLookedForOnce) {
    IconSet::loadFromFile(s("images/icons.png"), window.get());
    EXPECT_FALSE(IconSet::chevronRight());
    // Writing the file is not enough: the icon stays null until loadFromFile is called again.
    writeStrip("images/icons.png", 16, 11, 0);
    EXPECT_FALSE(IconSet::chevronRight());
    IconSet::loadFromFile(s("images/icons.png"), window.get());
    EXPECT_TRUE(IconSet::chevronRight());

    // The first request for a white icon is what triggers the search for the white strip. It fails
    // here and is remembered, so the file written next goes unnoticed.
    EXPECT_FALSE(IconSet::closeWhite());
    writeStrip("images/icons_white.png", 16, 11, 0);
    EXPECT_FALSE(IconSet::closeWhite());
}

TEST(IconCrop, AnIndexedStripCutsLikeItsArgbTwin) {
    auto indexed = strip(8, 3, 0, true);
    auto argb = strip(8, 3, 0, false);
    for (int n = 0; n < 3; ++n) {
        auto a = IconSet::cropToARGB(indexed, 0, n * 8, 8, 8);
        auto b = IconSet::cropToARGB(argb, 0, n * 8, 8, 8);
        ASSERT_TRUE(a && b);
        for (uint16_t y = 0; y < 8; ++y)
            for (uint16_t x = 0; x < 8; ++x) ASSERT_EQ(a->getPixelColor(x, y), b->getPixelColor(x, y));
        // Equal crops could both come from the wrong square, so the colour is also checked against
        // the square's number.
        EXPECT_EQ(a->getPixelColor(3, 3), 0xFF000000u + static_cast<uint32_t>(n));
    }
    // The strip is 8 by 24. Rows 20 to 27 run past its bottom and columns 1 to 8 past its right
    // edge; a crop that does not fit gives null instead of a smaller image.
    EXPECT_FALSE(IconSet::cropToARGB(argb, 0, 20, 8, 8));
    EXPECT_FALSE(IconSet::cropToARGB(argb, 1, 0, 8, 8));
}

}  // namespace

TEST(AppStyler, MenusHaveOneDarkStyleWithDisabledRowsDimmer) {
    // Weighs red, green and blue by 299, 587 and 114, so grey 0x1E1E1E gives 30 * 1000 = 30000.
    // Styled controls hold screen pens while rgbOf takes logical ones, hence the base is
    // subtracted first.
    auto brightness = [](uint8_t pen) {
        uint32_t rgb = AppPen::rgbOf(pen - Pens::penBase());
        return 299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF);
    };
    RiDir::AppStyler styler;
    Ref<Vx::Uix::MenuBar> bar = styler.styleMenuBar(Vx::make<Vx::Uix::MenuBar>());
    // Together the two checks fix the order: bar darkest, disabled text between, normal text
    // brightest. Disabled rows stay readable but look dimmer.
    EXPECT_LT(brightness(bar->disabledTextPen), brightness(bar->textPen));
    EXPECT_LT(brightness(bar->barPen), brightness(bar->disabledTextPen));
    // A popup styled alike takes the same pens.
    Ref<Vx::Uix::PopupMenu> popup = styler.stylePopupMenu(Vx::make<Vx::Uix::PopupMenu>());
    EXPECT_EQ(popup->backgroundPen, bar->barPen);
    EXPECT_EQ(popup->textPen, bar->textPen);
    EXPECT_EQ(popup->hoverBackgroundPen, bar->highlightPen);
    EXPECT_EQ(popup->hoverTextPen, bar->highlightTextPen);
    EXPECT_EQ(popup->borderPen, bar->framePen);
}
