/*
 * Checks the PNG loader against fixture files and an independent decoder. For each decodable
 * fixture the header bytes are read directly, then the loaded image is compared pixel by pixel
 * with the RGBA that ImageMagick gives, or with a saved copy where convert is not installed. Other
 * tests cover interlacing, the messages for bad files, a named pipe, an open descriptor and the
 * close-on-exec flag. Many loads go through loadQuietly, since loading an indexed image prints its
 * palette size.
 */
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PixelFormat.h"
#include "foundation/imaging/PngLoader.h"
#include "foundation/imaging/PngWriter.h"
#include "foundation/lang/Exception.h"
#include "tests/support/CloseOnExecProbe.h"
#include "tests/support/OpenWatch.h"
#include "tests/support/PipeWatchdog.h"

using namespace Vx;
using namespace Vx::Imaging;
using Vx::Imaging::Png::PngLoader;

namespace {

std::string fixture(const std::string& name) { return std::string(VX_SOURCE_DIR) + "/tests/fixtures/png/" + name; }

// A file that cannot be opened gives an empty vector and no error, which is why the decoding test
// asserts the size before it reads header bytes.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// PNG stores its integers with the high byte first: 0, 0, 1, 2 gives 258. The caller must make
// sure that four bytes follow `at`. The casts come before the shifts because a byte of 128 or
// more, promoted to a signed int, would be shifted into the sign bit.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

bool haveConvert() {
    // A static is initialised once, so the shell is started once per process however many fixtures
    // are compared.
    static const bool have = std::system("command -v convert >/dev/null 2>&1") == 0;
    return have;
}

// What ImageMagick reads from a fixture, as 8-bit RGBA; of a 16-bit file the high byte of
// each sample. Without `convert` here, the golden copy the fixture script saved.
std::vector<uint8_t> referenceRgba(const std::string& name, bool sixteen) {
    std::vector<uint8_t> data;
    if (haveConvert()) {
        // The rgba output has no header, just four samples per pixel, row by row; at depth 16 each
        // sample is two bytes, high byte first. The path stands in single quotes, so it must not
        // contain one.
        std::string command = "convert '" + fixture(name) + "' " +
                              (sixteen ? "-depth 16 -endian MSB" : "-depth 8") + " rgba:-";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return data;
        unsigned char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) data.insert(data.end(), buffer, buffer + n);
        // The exit status makes a failed conversion show up as such, and not just as pixels that
        // differ.
        EXPECT_EQ(pclose(pipe), 0);
    } else {
        // Cuts the four characters of the extension: rgb8.png is looked up as golden/rgb8.rgba.
        data = readFile(fixture("golden/" + name.substr(0, name.size() - 4) + ".rgba"));
    }
    if (sixteen) {
        std::vector<uint8_t> high;
        // The high byte of each sample lies at an even offset, so the bytes 12 34 AB CD shrink to
        // 12 AB.
        for (size_t i = 0; i < data.size(); i += 2) high.push_back(data[i]);
        return high;
    }
    return data;
}

// Loads an image while standard output is captured, and hands the captured text over if the caller
// asks for it. GoogleTest allows one capture of standard output at a time, so a load that throws
// must end its capture before the exception goes on; otherwise the next load could not start one.
Ref<Image> loadQuietly(const std::string& path, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    Ref<Image> image;
    try {
        image = PngLoader::load(Lang::String::fromUtf8(path));
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return image;
}

// What a fixture's header must say, in PNG's own numbers: colour type 2 is RGB, 3 is palette and 6
// is RGB with alpha; interlace 1 is Adam7.
struct Decodable {
    const char* name;
    uint32_t width, height;
    int colorType, bitDepth, interlace;
};

const std::vector<Decodable> decodable = {
    {"rgb8.png", 11, 7, 2, 8, 0},         {"rgba8.png", 11, 7, 6, 8, 0},
    {"rgba8-interlaced.png", 11, 7, 6, 8, 1}, {"rgb16.png", 10, 6, 2, 16, 0},
    {"rgba16.png", 10, 6, 6, 16, 0},      {"pal1.png", 7, 5, 3, 1, 0},
    {"pal2.png", 9, 3, 3, 2, 0},          {"pal4.png", 13, 6, 3, 4, 0},
    {"pal4-interlaced.png", 13, 6, 3, 4, 1}, {"pal8.png", 17, 13, 3, 8, 0},
};

}  // namespace

TEST(PngLoader, DecodesEveryKindLikeImageMagick) {
    for (const auto& f : decodable) {
        SCOPED_TRACE(f.name);
        // The fixture is what its name says (IHDR: size, depth, colour type, interlace).
        auto file = readFile(fixture(f.name));
        // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum
        // 4), together 33, so the fixed offsets read below are in range.
        ASSERT_GT(file.size(), 33u);
        ASSERT_EQ(be32(file, 16), f.width);
        ASSERT_EQ(be32(file, 20), f.height);
        ASSERT_EQ(file[24], f.bitDepth);
        ASSERT_EQ(file[25], f.colorType);
        ASSERT_EQ(file[28], f.interlace);

        std::string printed;
        auto image = loadQuietly(fixture(f.name), &printed);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getWidth(), f.width);
        EXPECT_EQ(image->getHeight(), f.height);
        auto expected = referenceRgba(f.name, f.bitDepth == 16);
        const uint32_t count = f.width * f.height;
        // Stops the test here if the reference is short, since the loops below index it without
        // further checks.
        ASSERT_EQ(expected.size(), size_t(count) * 4);

        if (f.colorType == 3) {
            ASSERT_EQ(image->getPixelFormat(), PixelFormat::INDEXED);
            EXPECT_EQ(image->pixelColors.get(), nullptr);
            // The palette is the file's PLTE, entry for entry, without transparency.
            size_t pos = 8;
            // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so the
            // next one starts 12 plus the length further on: from IHDR at 8, with 13 bytes of
            // data, to 33. Without a PLTE chunk the walk runs to the end of the file, which the
            // assertion after it catches.
            while (pos + 8 <= file.size() && std::string(file.begin() + pos + 4, file.begin() + pos + 8) != "PLTE")
                pos += 12 + be32(file, pos);
            ASSERT_LT(pos + 8, file.size());
            // An entry is three bytes, red, green and blue, so a chunk of 6 bytes holds 2 entries.
            uint32_t entries = be32(file, pos) / 3;
            EXPECT_EQ(printed, "Pal size: " + std::to_string(entries) + "\n");
            auto palette = image->getPalette();
            ASSERT_EQ(palette->length(), entries);
            for (uint32_t k = 0; k < entries; k++) {
                const uint8_t* e = &file[pos + 8 + 3 * k];
                EXPECT_EQ(palette->get(k), (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2]) << k;
            }
            auto indices = image->getPixelIndices();
            ASSERT_EQ(indices->length(), count);
            for (uint32_t i = 0; i < count; i++) {
                uint8_t index = indices->get(i);
                ASSERT_LT(index, entries) << i;
                const uint8_t* px = &expected[4 * i];
                // The reference holds colours and no indices, so each index is looked up in the
                // palette first. Its alpha is left out because the palette entries carry none.
                EXPECT_EQ(palette->get(index), (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2]) << i;
            }
            EXPECT_EQ(image->getPixelIndex(uint16_t(f.width - 1), uint16_t(f.height - 1)), indices->get(count - 1));
        } else {
            ASSERT_EQ(image->getPixelFormat(), PixelFormat::ARGB);
            EXPECT_EQ(printed, "");
            EXPECT_EQ(image->pixelIndices.get(), nullptr);
            EXPECT_EQ(image->palette.get(), nullptr);
            auto colors = image->getPixelColors();
            ASSERT_EQ(colors->length(), count);
            bool sawTranslucent = false;
            for (uint32_t i = 0; i < count; i++) {
                const uint8_t* px = &expected[4 * i];
                // The reference has its bytes in the order R, G, B, A, while the image keeps alpha
                // in the top byte: 10 20 30 80 in hex becomes 0x80102030.
                uint32_t argb = (uint32_t(px[3]) << 24) | (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
                EXPECT_EQ(colors->get(i), argb) << "pixel " << i;
                if (f.colorType == 2) {
                    EXPECT_EQ(colors->get(i) >> 24, 0xFFu);
                }
                sawTranslucent |= px[3] != 0xFF;
            }
            // Also guards the fixtures: an RGBA file with opaque pixels throughout could not show
            // whether alpha survives the load.
            EXPECT_EQ(sawTranslucent, f.colorType == 6);
            uint16_t x = uint16_t(f.width - 2), y = uint16_t(f.height - 1);
            // For the 11 by 7 files this is x 9 and y 6, element 6 * 11 + 9 = 75.
            EXPECT_EQ(image->getPixelColor(x, y), colors->get(uint32_t(y) * f.width + x));
        }
    }
}

TEST(PngLoader, InterlacedLoadsLikeItsTwin) {
    auto plain = loadQuietly(fixture("rgba8.png"));
    auto laced = loadQuietly(fixture("rgba8-interlaced.png"));
    ASSERT_EQ(laced->pixelColors->length(), plain->pixelColors->length());
    // The twins hold the same picture, so a pixel put in the wrong place by an interlace pass
    // shows up without any outside reference.
    for (uint32_t i = 0; i < plain->pixelColors->length(); i++)
        EXPECT_EQ(laced->pixelColors->get(i), plain->pixelColors->get(i)) << i;

    auto plainIndexed = loadQuietly(fixture("pal4.png"));
    auto lacedIndexed = loadQuietly(fixture("pal4-interlaced.png"));
    ASSERT_EQ(lacedIndexed->pixelIndices->length(), plainIndexed->pixelIndices->length());
    for (uint32_t i = 0; i < plainIndexed->pixelIndices->length(); i++)
        EXPECT_EQ(lacedIndexed->pixelIndices->get(i), plainIndexed->pixelIndices->get(i)) << i;
}

TEST(PngLoader, FailuresRaiseTheLoadersMessages) {
    std::string empty = testing::TempDir() + "/vx-png-empty.png";
    std::ofstream(empty, std::ios::binary).close();
    struct Case {
        std::string path;
        const char* message;
    };
    // The message tells how far the loader got: opening, recognising the signature, reading the
    // header or reading the pixels. An empty file has no signature and so counts as not being a
    // PNG.
    const std::vector<Case> cases = {
        {fixture("missing.png"), "File could not be opened for reading"},
        {fixture("not-png.txt"), "File is not recognized as a PNG file"},
        {empty, "File is not recognized as a PNG file"},
        {fixture("truncated-header.png"), "Error during init_io"},
        {fixture("corrupt-header.png"), "Error during init_io"},
        {fixture("truncated-data.png"), "Error during read_image"},
        {fixture("corrupt-data.png"), "Error during read_image"},
        {fixture("gray8.png"), "Unsupported color type"},
        {fixture("gray-alpha.png"), "Unsupported color type"},
        {fixture("too-wide.png"), "Image is larger than 65535 pixels in width or height"},
        {fixture("too-tall.png"), "Image is larger than 65535 pixels in width or height"},
        {fixture("too-many-pixels.png"), "Image has too many pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            loadQuietly(c.path);
            ADD_FAILURE() << "loaded";
        } catch (Raised<Lang::Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), c.message);
            EXPECT_EQ(&e->classRecord(), &Lang::Exception::vxStaticClass());
            auto trace = e->getStackTrace();
            // The first frame names the function that raised, the second the static load that
            // passed the exception on. Calling loadFromFile directly leaves just the first, as a
            // later test shows.
            ASSERT_EQ(trace->length(), 2u);
            EXPECT_EQ(trace->get(0)->toStdString(), "Vx_Imaging_Png_PngLoader_loadFromFile_0");
            EXPECT_EQ(trace->get(1)->toStdString().rfind("... in class Vx.Imaging.Png.PngLoader on line ", 0), 0u);
        }
    }
    std::remove(empty.c_str());
}

// A named pipe in an image's place is neither waited on nor opened.
TEST(PngLoader, ANamedPipeIsNeverOpened) {
    const std::string folder = testing::TempDir() + "/vx-png-pipe-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    {
        // The inner block ends the watch and the watchdog before the pipe and its folder are
        // removed.
        VxTest::PipeWatchdog pipe(folder + "/icons.png");
        ASSERT_TRUE(pipe.made());
        VxTest::OpenWatch watch;
        // The watch has to be in place before the load, or an open would go uncounted.
        ASSERT_TRUE(watch.add(pipe.path()));
        std::string message;
        pipe.run([&] {
            try {
                loadQuietly(pipe.path());
            } catch (Raised<Lang::Exception>& e) {
                message = e.message()->toStdString();
            }
        });
        EXPECT_FALSE(pipe.waited);
        EXPECT_EQ(watch.opens(), 0);
        EXPECT_EQ(message, "File could not be opened for reading");
    }
    std::remove((folder + "/icons.png").c_str());
    // rmdir takes only an empty folder, so the pipe has to be gone by now.
    rmdir(folder.c_str());
}

TEST(PngLoader, LoadFromFileOnALoaderObject) {
    auto loader = make<PngLoader>();
    testing::internal::CaptureStdout();
    auto image = loader->loadFromFile(Lang::String::fromUtf8(fixture("pal1.png")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pal size: 2\n");
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::INDEXED);
    try {
        loader->loadFromFile(Lang::String::fromUtf8(fixture("gray8.png")));
        ADD_FAILURE();
    } catch (Raised<Lang::Exception>& e) {
        auto trace = e->getStackTrace();
        ASSERT_EQ(trace->length(), 1u);
        EXPECT_EQ(trace->get(0)->toStdString(), "Vx_Imaging_Png_PngLoader_loadFromFile_0");
    }
}

// What was opened is what is decoded, from where the descriptor stands; the descriptor stays
// the caller's.
TEST(PngLoader, DecodesFromAnOpenDescriptorAndLeavesItOpen) {
    std::vector<uint8_t> png = readFile(fixture("rgba8.png"));
    std::string shifted = testing::TempDir() + "/vx-png-shifted.bin";
    {
        std::ofstream out(shifted, std::ios::binary);
        // Four bytes ahead of the image: a decoder that went back to the start of the file would
        // find no PNG signature there.
        out << "head";
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    int fd = ::open(shifted.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    Ref<Image> expected = loadQuietly(fixture("rgba8.png"));
    Ref<Image> image = PngLoader::loadFromDescriptor(fd);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), expected->getWidth());
    EXPECT_EQ(image->getHeight(), expected->getHeight());
    for (uint32_t i = 0; i < expected->getPixelColors()->length(); i++)
        ASSERT_EQ((*image->getPixelColors())[i], (*expected->getPixelColors())[i]) << i;
    // F_GETFD gives -1 for a closed descriptor, so any other value proves that the loader left it
    // open.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    ::close(fd);
    std::remove(shifted.c_str());
    try {
        PngLoader::loadFromDescriptor(-1);
        ADD_FAILURE();
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "File could not be opened for reading");
    }
}

// A child process that another thread starts while an image is read or written does not
// inherit the file.
TEST(PngLoader, ImageFilesAreClosedOnExecWhileOpen) {
    std::string copy = testing::TempDir() + "vx-png-cloexec.png";
    std::vector<std::string> seen, leaks;
    testing::internal::CaptureStdout();
    {
        // The probe must exist before the first file is opened, and its results are copied out
        // before it is destroyed.
        VxTest::CloseOnExecProbe probe;
        auto image = make<PngLoader>()->loadFromFile(Lang::String::fromUtf8(fixture("rgba8.png")));
        Png::PngWriter::write(image, Lang::String::fromUtf8(copy));
        seen = probe.seen;
        leaks = probe.leaks();
    }
    testing::internal::GetCapturedStdout();
    std::remove(copy.c_str());
    // One file read and one written. Without this count, an empty list of leaks could also mean
    // that the probe saw nothing.
    EXPECT_EQ(seen.size(), 2u);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(leaks.empty()) << leaks.front();
}
