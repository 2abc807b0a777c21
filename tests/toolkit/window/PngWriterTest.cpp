// The PNG writer behind vxui-demo's --dump, read back through the PNG loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngLoader.h"
#include "foundation/imaging/PngWriter.h"
#include "foundation/lang/Exception.h"

namespace {

using Vx::Imaging::Image;
using Vx::Imaging::Png::PngLoader;
using Vx::Imaging::Png::PngWriter;

TEST(PngWriterTest, ArgbPixelsSurviveARoundTrip) {
    auto image = Image::createARGB(3, 2);
    // Partly and fully transparent pixels carry colour bits too: 0x00FFFFFF must come back
    // unchanged, so a writer that drops colour where alpha is 0 fails here.
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                0x80123456, 0x00FFFFFF, 0xFF000000};
    // Fills row by row: i = 4 lands at x 1, y 1 and gets 0x00FFFFFF.
    for (int i = 0; i < 6; i++) image->setPixelColor(i % 3, i / 3, colours[i]);
    // The process id keeps test processes running side by side off each other's file.
    std::string path = testing::TempDir() + "pngwriter-" + std::to_string(getpid()) + ".png";
    PngWriter::write(image, Vx::Lang::String::fromUtf8(path));
    auto back = PngLoader::load(Vx::Lang::String::fromUtf8(path));
    ASSERT_EQ(back->getWidth(), 3);
    ASSERT_EQ(back->getHeight(), 2);
    for (int i = 0; i < 6; i++) EXPECT_EQ(back->getPixelColor(i % 3, i / 3), colours[i]) << i;
    unlink(path.c_str());
}

TEST(PngWriterTest, RefusesWhatItCannotWrite) {
    std::string path = testing::TempDir() + "pngwriter-bad-" + std::to_string(getpid()) + ".png";
    auto indexed = Image::createIndexed(2, 2, 4);
    EXPECT_THROW(PngWriter::write(indexed, Vx::Lang::String::fromUtf8(path)), Vx::RaisedBase);
    // The refused write must leave no file behind.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    auto image = Image::createARGB(1, 1);
    // ARGB images can be written, so here it is the missing folder that makes the call throw.
    EXPECT_THROW(PngWriter::write(image, VX_STR("/nonexistent-folder/x.png")), Vx::RaisedBase);
}

}  // namespace
