// Screens, palettes and the host palette they make current.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/host/HostPalette.h"

using namespace Vx::Uix;
using Vx::Ref;
using Vx::Lang::Array;

namespace {

// Checks that opening a screen makes its table of 64 colours the current one for the whole
// process, and that releasing it brings back the default grey. Because the current table is
// global, the tests hold their screens in local references, so that none stays open for the next
// test. The palette test at the end needs no screen and covers index limits and the dropped alpha
// byte.
Ref<Screen> open(const Ref<Palette>& palette) {
    return Screen::openScreen(32, 0, VX_STR("Ostrel"), Vx::make<Array<uint8_t>>(12), palette, 0, 0);
}

// Returns a fixed text when nothing is raised, so a missing exception shows up as a failed
// comparison. Exceptions of other types pass through to the test framework.
std::string raisedMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return e.exception()->getMessage()->toStdString();
    }
    return "(nothing raised)";
}

}  // namespace

TEST(ScreenTest, OpeningMakesThePaletteOpaqueScreenColorsAndReleaseRestoresGrey) {
    EXPECT_EQ(vx_ui_linux_screen_palette()[5], 0xFF606060u);
    EXPECT_EQ(vx_ui_linux_screen_palette_count(), 64);
    auto big = Vx::make<Palette>(80);
    // Entry i becomes the grey i, i, i: 63 is 0x3F, so the last host entry reads 0xFF3F3F3F.
    // Entries 64 to 79 have no place in the table.
    for (int i = 0; i < 80; i++) big->setPacked(i, 0x010101u * static_cast<uint32_t>(i));
    // Writes the array directly because setPacked drops the top byte; a nonzero alpha is kept
    // instead of being made opaque.
    big->colors->data()[7] = 0x80123456u;
    {
        Ref<Screen> screen = open(big);
        const uint32_t* table = vx_ui_linux_screen_palette();
        EXPECT_EQ(table[0], 0xFF000000u);
        EXPECT_EQ(table[63], 0xFF3F3F3Fu);
        EXPECT_EQ(table[7], 0x80123456u);

        auto small = Vx::make<Palette>(10);
        small->setRGB(9, 1, 2, 3);
        {
            Ref<Screen> second = open(small);
            EXPECT_EQ(vx_ui_linux_screen_palette()[9], 0xFF010203u);
            // The small palette ends at entry 9, so entry 10 shows the default grey, not the older
            // screen's colour.
            EXPECT_EQ(vx_ui_linux_screen_palette()[10], 0xFF606060u);
            // Releasing the older screen leaves the newer one current.
            screen = nullptr;
            EXPECT_EQ(vx_ui_linux_screen_palette()[9], 0xFF010203u);
        }
    }
    EXPECT_EQ(HostPalette::openTable(), nullptr);
    EXPECT_EQ(vx_ui_linux_screen_palette()[9], 0xFF606060u);
}

TEST(ScreenTest, OpeningTakesTheDisplaySizeAndRejectsNullArguments) {
    Ref<Screen> screen = open(Vx::make<Palette>(4));
    EXPECT_GT(screen->getWidth(), 0.0);
    EXPECT_GT(screen->getHeight(), 0.0);
    Ref<ScreenMode> mode = Screen::getDefaultScreenMode();
    EXPECT_EQ(mode->width, screen->getWidth());
    EXPECT_EQ(mode->height, screen->getHeight());
    EXPECT_EQ(mode->depth, 32);
    EXPECT_EQ(mode->modeId, 0);
    Screen::fillDefaultScreenMode(nullptr);

    auto pens = Vx::make<Array<uint8_t>>(1);
    auto palette = Vx::make<Palette>(1);
    auto noColors = Vx::make<Palette>(1);
    // A palette without its colour array is refused like a null palette.
    noColors->colors = nullptr;
    for (auto call : std::vector<std::function<void()>>{
             [&] { Screen::openScreen(32, 0, nullptr, pens, palette, 0, 0); },
             [&] { Screen::openScreen(32, 0, VX_STR("t"), nullptr, palette, 0, 0); },
             [&] { Screen::openScreen(32, 0, VX_STR("t"), pens, nullptr, 0, 0); },
             [&] { Screen::openScreen(32, 0, VX_STR("t"), pens, noColors, 0, 0); }})
        EXPECT_EQ(raisedMessage(call).rfind("NullArgumentError", 0), 0u);
    // The failed opens left the first screen current.
    EXPECT_EQ(HostPalette::openTable(), screen->host.colors);
}

TEST(ScreenTest, SetColorSetPaletteAndTheHostFillers) {
    Ref<Screen> screen = open(Vx::make<Palette>(1));
    // Indexes outside 0 to 63 are ignored here, whereas Palette raises for its own.
    screen->setColor(64, 1, 1, 1);
    screen->setColor(-1, 1, 1, 1);
    screen->setColor(2, 0xAA, 0xBB, 0xCC);
    EXPECT_EQ(vx_ui_linux_screen_palette()[2], 0xFFAABBCCu);
    auto palette = Vx::make<Palette>(3);
    palette->setPacked(1, 0xFF0A0B0Cu);
    // Entry 2 was never set in the new palette, so 0xFFAABBCC gives way to opaque black.
    screen->setPalette(palette);
    EXPECT_EQ(screen->host.colors[1], 0xFF0A0B0Cu);
    EXPECT_EQ(screen->host.colors[2], 0xFF000000u);
    // Resets the first two entries, 0 and 1; entry 2 keeps its value.
    screen->copyHostPens(2);
    EXPECT_EQ(screen->host.colors[1], 0xFF606060u);
    EXPECT_EQ(screen->host.colors[2], 0xFF000000u);

    auto colors = Vx::make<Array<uint32_t>>(40);
    Screen::fillHostPaletteColors(colors, 32);
    EXPECT_EQ(colors->get(31), 0xFF606060u);
    EXPECT_EQ(colors->get(32), 0u);
    Screen::fillHostPaletteColors(nullptr, 3);
    auto pens = Vx::make<Array<uint8_t>>(12);
    // The count of 20 exceeds the 12 elements; filling stops at the array's end, with element 11
    // set to 11.
    Screen::fillHostDrawInfoPens(pens, 20);
    EXPECT_EQ(pens->get(11), 11);
    EXPECT_EQ(screen->getBarHeight(), 0);
}

TEST(PaletteTest, IndexesOutsideTheTableRaiseAndChangeNothing) {
    auto palette = Vx::make<Palette>(64);
    palette->setPacked(63, 0x12345678u);
    EXPECT_EQ(palette->getPacked(63), 0x00345678u);
    EXPECT_EQ(palette->getRed(63), 0x34);
    EXPECT_EQ(palette->getGreen(63), 0x56);
    EXPECT_EQ(palette->getBlue(63), 0x78);
    for (int32_t index : {64, -1, 1000}) {
        EXPECT_EQ(raisedMessage([&] { palette->setRGB(index, 1, 2, 3); }), "Array index out of bounds");
        EXPECT_EQ(raisedMessage([&] { palette->getPacked(index); }), "Array index out of bounds");
    }
    EXPECT_EQ(palette->getPacked(63), 0x00345678u);
    EXPECT_EQ(palette->getSize(), 64);
}
