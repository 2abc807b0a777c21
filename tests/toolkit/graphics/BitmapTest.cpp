// Bitmaps from images and empty ones, drawn through the SDL back end.
#include <gtest/gtest.h>

#include <SDL.h>

#include "foundation/imaging/Image.h"
#include "tests/toolkit/graphics/SoftwareRenderer.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"

using namespace Vx::Uix;
using Vx::Ref;
using Vx::Imaging::Image;
using Vx::Uix::Testing::SoftwareRenderer;

namespace {

// The four corners get four different colours, so a swapped row or column shows up in the
// comparisons. Values are ARGB with alpha in the top byte: 0xFFFF0000 is opaque red.
Ref<Image> argb2x2() {
    Ref<Image> image = Image::createARGB(2, 2);
    image->setPixelColor(0, 0, 0xFFFF0000u);
    image->setPixelColor(1, 0, 0xFF00FF00u);
    image->setPixelColor(0, 1, 0xFF0000FFu);
    // Half transparent white: shows the blending over the canvas.
    image->setPixelColor(1, 1, 0x80FFFFFFu);
    return image;
}

// The pitch counts bytes and can be larger than width * 4, so the row offset is added to the byte
// pointer before the cast to 32-bit pixels. Nothing is checked: the surface must use four bytes
// per pixel and x, y must lie inside it.
uint32_t surfacePixel(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

}  // namespace

TEST(BitmapTest, EmptyBitmapsWithoutARendererAreTransparentSurfaces) {
    // The rest of the test needs this: with a primary renderer alive, the surface path below would
    // not be the one under test.
    ASSERT_EQ(HostRenderer::primary(), nullptr);
    // One zero side is enough: the bitmap object exists, but it owns neither a surface nor a
    // texture.
    Ref<Bitmap> none = Bitmap::empty(nullptr, 0, 10);
    EXPECT_EQ(none->getWidth(), 0.0);
    EXPECT_EQ(none->host.surface, nullptr);
    EXPECT_EQ(none->host.texture.texture, nullptr);

    Ref<Bitmap> memory = Bitmap::empty(nullptr, 3, 2);
    ASSERT_NE(memory->host.surface, nullptr);
    EXPECT_EQ(memory->host.texture.texture, nullptr);
    // (2, 1) is the last pixel of the 3x2 surface. Zero means the alpha is zero too, unlike the
    // opaque black of an empty render target.
    EXPECT_EQ(surfacePixel(memory->host.surface, 2, 1), 0u);
}

TEST(BitmapTest, EmptyRenderableBitmapIsAnOpaqueBlackTargetOfTheTruncatedSize) {
    SoftwareRenderer host;
    // No renderer is passed, so the host has to be alive before this call for a target texture to
    // be made.
    Ref<RenderableBitmap> r = RenderableBitmap::empty(nullptr, 100.5, 20);
    // The bitmap keeps the fractional width it was asked for, while the texture has whole pixels:
    // 100.5 stays 100.5 here and becomes 100 in the query below.
    EXPECT_EQ(r->getWidth(), 100.5);
    EXPECT_EQ(r->getHeight(), 20.0);
    ASSERT_NE(r->host.texture, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(r->host.texture, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 20);
    EXPECT_TRUE(r->getBitmap()->host.keepTexture);
    // (99, 19) is the far corner of the 100x20 texture, so the black fill has to reach the edges.
    EXPECT_EQ(host.pixel(r->host.texture, 99, 19), 0xFF000000u);
}

TEST(BitmapTest, ImageBitmapAndDrawImageShowTheSameBlendedColors) {
    SoftwareRenderer host;
    Ref<Image> image = argb2x2();
    for (bool mask : {false, true}) {
        // Each pass needs a fresh black canvas. Over the previous result, the half transparent
        // white would blend a second time and come out brighter than 0x80.
        Ref<RenderableBitmap> canvas = RenderableBitmap::empty(nullptr, 8, 4);
        Ref<LayerGraphics> g = canvas->createGraphics();
        Ref<Bitmap> bitmap = mask ? Bitmap::fromImageWithMask(image, nullptr)
                                  : Bitmap::fromImage(image, nullptr);
        EXPECT_EQ(bitmap->getWidth(), 2.0);
        EXPECT_EQ(bitmap->getHeight(), 2.0);
        g->drawBitmap(bitmap, 0, 0, 2, 2);
        g->drawImage(image, 4, 0, 2, 2);
        // The pixels come row by row, 8 to a row, so (x, y) is px[y * 8 + x]: px[8] is (0, 1) and
        // px[9] is (1, 1). The copy made by drawImage starts at x = 4, hence the offset of 4 in
        // the last check.
        std::vector<uint32_t> px = host.pixels(canvas->host.texture, 0, 0, 8, 2);
        EXPECT_EQ(px[0], 0xFFFF0000u);
        EXPECT_EQ(px[1], 0xFF00FF00u);
        EXPECT_EQ(px[8], 0xFF0000FFu);
        // White at half alpha over black.
        EXPECT_NEAR(static_cast<int>(px[9] & 0xFF), 0x80, 1) << mask;
        // This comparison is exact even for the blended pixel, where the check above allows a
        // rounding difference of one: both ways of drawing must round alike.
        for (int i : {0, 1, 8, 9}) EXPECT_EQ(px[i], px[i + 4]) << i;
    }
}

TEST(BitmapTest, IndexedImagesReadThePaletteOpaqueAndOutOfRangeIndexesAsClear) {
    Ref<Image> image = Image::createIndexed(3, 1, 4);
    // A palette entry whose top byte is zero is read as opaque, giving 0xFF112233, while the next
    // entry keeps its alpha of 0x80. Index 5 lies beyond the four entries and gives a clear pixel.
    image->setPaletteColor(1, 0x00112233u);
    image->setPaletteColor(2, 0x80445566u);
    image->setPixelIndex(0, 0, 1);
    image->setPixelIndex(1, 0, 2);
    image->setPixelIndex(2, 0, 5);
    Ref<Bitmap> bitmap = Bitmap::fromImage(image, nullptr);
    ASSERT_NE(bitmap->host.surface, nullptr);
    EXPECT_EQ(surfacePixel(bitmap->host.surface, 0, 0), 0xFF112233u);
    EXPECT_EQ(surfacePixel(bitmap->host.surface, 1, 0), 0x80445566u);
    EXPECT_EQ(surfacePixel(bitmap->host.surface, 2, 0), 0u);

    // An indexed image is not drawn by drawImage; neither is an image without its colours.
    SoftwareRenderer host;
    Ref<RenderableBitmap> canvas = RenderableBitmap::empty(nullptr, 4, 4);
    Ref<LayerGraphics> g = canvas->createGraphics();
    g->drawImage(image, 0, 0, 3, 1);
    // This image gets a size and a format by hand but no pixels, so both drawImage and the route
    // through a bitmap have to cope with the missing data.
    Ref<Image> bare = Vx::make<Image>();
    bare->width = bare->height = 1;
    bare->pixelFormat = 2;
    g->drawImage(bare, 0, 0, 1, 1);
    g->drawBitmap(Bitmap::fromImage(bare, nullptr), 0, 0, 1, 1);
    // All three draws fall inside this 3x1 strip, so an untouched black strip proves that none of
    // them left a mark.
    for (uint32_t p : host.pixels(canvas->host.texture, 0, 0, 3, 1)) EXPECT_EQ(p, 0xFF000000u);
}

TEST(BitmapTest, TexturesAreRemadeForAnotherRendererExceptRenderTargets) {
    // The icon is made before this test has a renderer; its texture appears only when textureFor
    // or a draw asks for one.
    Ref<Bitmap> icon = Bitmap::fromImage(argb2x2(), nullptr);
    SoftwareRenderer first;
    Ref<RenderableBitmap> target = RenderableBitmap::empty(nullptr, 4, 4);
    SDL_Texture* made = icon->textureFor(first.renderer);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(icon->textureFor(first.renderer), made);
    {
        SoftwareRenderer second;
        // The canvas is declared after the second renderer and so is released before it. The icon
        // and the target outlive both.
        Ref<RenderableBitmap> canvas = RenderableBitmap::empty(nullptr, 4, 4);
        canvas->createGraphics()->drawBitmap(icon, 0, 0, 2, 2);
        EXPECT_EQ(icon->host.texture.renderer, second.renderer);
        EXPECT_EQ(second.pixel(canvas->host.texture, 0, 0), 0xFFFF0000u);
        // The target was made under the first renderer, yet it hands back its own texture when
        // asked for the second. What was drawn into it exists only there, so a remake would lose
        // it.
        EXPECT_EQ(target->getBitmap()->textureFor(second.renderer), target->host.texture);
        // The second renderer closes with the icon's texture: the icon forgets it.
    }
    // Destroying an SDL renderer frees its textures, so a pointer kept here would dangle. With it
    // cleared, the next call builds a new texture for the first renderer.
    EXPECT_EQ(icon->host.texture.texture, nullptr);
    EXPECT_NE(icon->textureFor(first.renderer), nullptr);
}

TEST(BitmapTest, RenderableBitmapFromAnImageHasNoTargetAndDrawsNothing) {
    SoftwareRenderer host;
    // A host is alive here, so the missing texture comes from building on an image and not from
    // the lack of a renderer.
    Ref<RenderableBitmap> r = RenderableBitmap::fromImageWithMask(argb2x2(), nullptr);
    EXPECT_EQ(r->host.texture, nullptr);
    EXPECT_EQ(r->getWidth(), 2.0);
    // The graphics object still exists without a target, and the calls below must pass through it
    // without touching a renderer.
    Ref<LayerGraphics> g = r->createGraphics();
    g->setForegroundPen(1);
    g->fillRect(0, 0, 1, 1);
    g->scrollRect(1, 0, 0, 2, 2, 0, 1);
    EXPECT_EQ(g->getRenderer(), nullptr);
    // Its bitmap still draws like any image bitmap.
    Ref<RenderableBitmap> canvas = RenderableBitmap::empty(nullptr, 2, 2);
    canvas->createGraphics()->drawBitmap(r->getBitmap(), 0, 0, 2, 2);
    EXPECT_EQ(host.pixel(canvas->host.texture, 0, 0), 0xFFFF0000u);
}
