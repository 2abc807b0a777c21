// vxprobe png FILE: the image a PNG file loads as, one text row per pixel row.
#include <unistd.h>

#include <cstdio>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PixelFormat.h"
#include "foundation/imaging/PngLoader.h"
#include "foundation/lang/Exception.h"
#include "tools/vxprobe/Probe.h"

namespace {

using Vx::Imaging::Image;
using Vx::Imaging::PixelFormat;

// Loads with standard output sent to standard error, so the loader's own "Pal size" line
// does not come before the header line.
Vx::Ref<Image> loadKeepingStdoutClean(const std::string& path) {
    // Text already buffered must leave before descriptor 1 is redirected, or it would come out on
    // standard error.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    // If dup failed, saved is -1 and the load runs without the redirection, since there would be
    // no way back.
    if (saved >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    auto restore = [saved] {
        // The loader's text may still sit in the stdio buffer, so it is flushed while descriptor 1
        // still points at standard error; after the dup2 it would land on standard output.
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
    };
    try {
        auto image = Vx::Imaging::Png::PngLoader::load(Vx::Lang::String::fromUtf8(path));
        restore();
        return image;
    } catch (...) {
        restore();
        throw;
    }
}

int cmdPng(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vxprobe png FILE\n");
        return 2;
    }
    Vx::Ref<Image> image;
    // Caught here, a failed load prints just its message, without the stack trace that main would
    // add.
    try {
        image = loadKeepingStdoutClean(args[0]);
    } catch (Vx::RaisedBase& e) {
        std::fprintf(stderr, "%s\n", e.message()->toStdString().c_str());
        return 1;
    }
    const unsigned width = image->getWidth(), height = image->getHeight();
    const bool indexed = image->getPixelFormat() == PixelFormat::INDEXED;
    std::printf("%u %u %s\n", width, height, indexed ? "indexed" : "argb");
    // Pixels are stored row by row: with width 4, x 1 in row 2 is element 9.
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            const char* gap = x ? " " : "";
            if (indexed)
                std::printf("%s%u", gap, unsigned(image->pixelIndices->get(y * width + x)));
            else
                std::printf("%s%08X", gap, unsigned(image->pixelColors->get(y * width + x)));
        }
        std::printf("\n");
    }
    if (indexed) {
        std::printf("palette\n");
        // The mask drops the top byte, so 0xFF102030 prints as 102030.
        for (uint32_t colour : *image->palette) std::printf("%06X\n", unsigned(colour & 0xFFFFFF));
    }
    return 0;
}

}  // namespace

VXPROBE_COMMAND("png", "FILE", cmdPng);
