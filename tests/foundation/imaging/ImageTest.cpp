/*
 * Checks the image class in its two forms: indexed, with a palette index byte per pixel, and ARGB,
 * with a 32-bit colour per pixel. The create tests write through the accessors and read the arrays
 * directly, which fixes the row-by-row layout and shows that the getters hand out the image's own
 * arrays. The last test sends a table of bad calls through expectRaise and then checks that the
 * pixels and palette are unchanged. Standard output is captured around createIndexed because that
 * call prints the palette size.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Exception.h"

using namespace Vx;
using namespace Vx::Imaging;

namespace {

// Runs `action`, which must raise a plain exception at a site of the image class.
void expectRaise(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        // This records a failure without throwing, so the handler below does not catch it.
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), message);
        // Comparing the class records by address demands exactly this class, so a subclass would
        // not pass.
        EXPECT_EQ(&e->classRecord(), &Lang::Exception::vxStaticClass());
        auto trace = e->getStackTrace();
        ASSERT_EQ(trace->length(), 1u);
        EXPECT_EQ(trace->get(0)->toStdString().rfind("Exception thrown in class Vx.Imaging.Image on line ", 0), 0u);
    }
}

}  // namespace

TEST(Image, CreateIndexedPrintsPaletteSizeAndHandsOutItsOwnArrays) {
    testing::internal::CaptureStdout();
    auto image = Image::createIndexed(4, 3, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pal size: 5\n");
    EXPECT_EQ(image->getWidth(), 4);
    EXPECT_EQ(image->getHeight(), 3);
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::INDEXED);
    EXPECT_EQ(PixelFormat::getValue(PixelFormat::INDEXED), 1);
    EXPECT_EQ(image->pixelColors.get(), nullptr);
    auto indices = image->getPixelIndices();
    ASSERT_EQ(indices->length(), 12u);
    EXPECT_EQ(indices.get(), image->pixelIndices.get());
    EXPECT_EQ(image->getPalette().get(), image->palette.get());
    EXPECT_EQ(image->palette->length(), 5u);
    for (uint8_t v : *indices) EXPECT_EQ(v, 0);

    // Element y * width + x, and an index beyond the palette is stored as given.
    image->setPixelIndex(3, 2, 200);
    // x 3 and y 2 give 2 * 4 + 3 = 11; below, x 1 and y 1 give 1 * 4 + 1 = 5. The array was
    // fetched before the write, so finding 200 in it also proves that it is shared.
    EXPECT_EQ(indices->get(11), 200);
    EXPECT_EQ(image->getPixelIndex(3, 2), 200);
    image->setPixelIndex(1, 1, 7);
    EXPECT_EQ(indices->get(5), 7);
    image->setPaletteColor(4, 0xFF123456u);
    EXPECT_EQ(image->palette->get(4), 0xFF123456u);
    EXPECT_EQ(image->getPaletteColor(4), 0xFF123456u);
}

TEST(Image, CreateARGBHoldsColoursRowByRow) {
    testing::internal::CaptureStdout();
    auto image = Image::createARGB(3, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::ARGB);
    EXPECT_EQ(image->pixelIndices.get(), nullptr);
    EXPECT_EQ(image->palette.get(), nullptr);
    auto colors = image->getPixelColors();
    ASSERT_EQ(colors->length(), 6u);
    EXPECT_EQ(colors.get(), image->pixelColors.get());
    image->setPixelColor(2, 1, 0x80FF0000u);
    image->setPixelColor(0, 1, 0xDEADBEEFu);
    // 1 * 3 + 2 = 5 and 1 * 3 + 0 = 3. Pixel (1, 0) is element 1, which was not written and stays
    // 0.
    EXPECT_EQ(colors->get(5), 0x80FF0000u);
    EXPECT_EQ(colors->get(3), 0xDEADBEEFu);
    EXPECT_EQ(image->getPixelColor(2, 1), 0x80FF0000u);
    EXPECT_EQ(image->getPixelColor(1, 0), 0u);
}

TEST(Image, AccessorsCheckFormatThenBounds) {
    testing::internal::CaptureStdout();
    auto indexed = Image::createIndexed(4, 3, 5);
    testing::internal::GetCapturedStdout();
    auto argb = Image::createARGB(4, 3);
    auto bare = make<Image>();
    auto noPalette = Image::createARGB(1, 1);
    // Turned by hand into an indexed image without a palette. It passes the format check, so the
    // palette calls get as far as the missing palette and must raise for it.
    noPalette->pixelFormat = PixelFormat::INDEXED;
    noPalette->pixelIndices = make<Lang::Array<uint8_t>>(1u);

    struct Case {
        const char* what;
        std::function<void()> action;
        const char* message;
    };
    // The images are 4 by 3 with 5 palette entries, so 4, 3 and 5 are the first values out of
    // range. Where a call is wrong in both ways, as with (9, 9) on the indexed image, the format
    // message must win.
    std::vector<Case> cases = {
        {"color of indexed", [&] { indexed->getPixelColor(0, 0); }, "Image is not ARGB"},
        {"format before bounds", [&] { indexed->setPixelColor(9, 9, 1); }, "Image is not ARGB"},
        {"colors of indexed", [&] { indexed->getPixelColors(); }, "Image is not ARGB"},
        {"index of argb", [&] { argb->getPixelIndex(0, 0); }, "Image is not indexed"},
        {"set index of argb", [&] { argb->setPixelIndex(0, 0, 1); }, "Image is not indexed"},
        {"indices of argb", [&] { argb->getPixelIndices(); }, "Image is not indexed"},
        {"palette of argb", [&] { argb->getPalette(); }, "Image is not indexed"},
        {"palette color of argb", [&] { argb->getPaletteColor(0); }, "Image is not indexed"},
        {"bare image", [&] { bare->getPixelColors(); }, "Image is not ARGB"},
        {"index x = width", [&] { indexed->getPixelIndex(4, 0); }, "Pixel out of bounds"},
        {"index y = height", [&] { indexed->setPixelIndex(0, 3, 1); }, "Pixel out of bounds"},
        {"color x = width", [&] { argb->getPixelColor(4, 2); }, "Pixel out of bounds"},
        {"color y = height", [&] { argb->setPixelColor(3, 3, 1); }, "Pixel out of bounds"},
        {"palette index = size", [&] { indexed->getPaletteColor(5); }, "Palette index out of bounds"},
        {"set palette index = size", [&] { indexed->setPaletteColor(255, 1); }, "Palette index out of bounds"},
        {"no palette", [&] { noPalette->getPaletteColor(0); }, "Null reference: palette"},
        {"no palette on set", [&] { noPalette->setPaletteColor(0, 1); }, "Null reference: palette"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRaise(c.action, c.message);
    }
    // Nothing changed on the way.
    for (uint32_t v : *argb->pixelColors) EXPECT_EQ(v, 0u);
    for (uint32_t v : *indexed->palette) EXPECT_EQ(v, 0u);
    EXPECT_EQ(bare->getWidth(), 0);
    EXPECT_EQ(bare->getPixelFormat(), 0);
}
