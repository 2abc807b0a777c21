/*
 * Checks an ARGB image, then encodes it row by row into a file opened at the target path. The
 * checks come before the open, because opening already empties an existing file. One Encoding owns
 * the file, the libpng structs and the row buffer, and the encoding step reports failure as a text
 * rather than raising.
 */
#include "foundation/imaging/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"

namespace Vx::Imaging::Png {

namespace {

constexpr const char* ROUTINE = "Vx_Imaging_Png_PngWriter_write_0";

// Everything one write holds; it lives in the frame of write, above the frame that arms
// libpng's error jump, so a jump never skips its clean-up.
struct Encoding {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
    ~Encoding() {
        // The info struct may be missing when its creation failed, so its address is passed only
        // if it exists.
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// Answers null on success, else the failure's text.
const char* encode(Encoding& d, const Image& image) {
    // The first pass returns zero and goes on; an error in a libpng call below jumps back here
    // with a nonzero value.
    if (setjmp(png_jmpbuf(d.png))) return "Error during write";
    png_init_io(d.png, d.file);
    png_set_IHDR(d.png, d.info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(d.png, d.info);
    const uint32_t* pixels = image.pixelColors->data();
    for (uint32_t y = 0; y < image.height; y++) {
        for (uint32_t x = 0; x < image.width; x++) {
            uint32_t argb = pixels[y * image.width + x];
            png_byte* out = &d.row[x * 4];
            // For example, 0x80FF4020 is stored as FF 40 20 80.
            out[0] = static_cast<png_byte>(argb >> 16);
            out[1] = static_cast<png_byte>(argb >> 8);
            out[2] = static_cast<png_byte>(argb);
            out[3] = static_cast<png_byte>(argb >> 24);
        }
        png_write_row(d.png, d.row.data());
    }
    png_write_end(d.png, nullptr);
    return nullptr;
}

}  // namespace

void PngWriter::write(const Ref<Image>& image, const Ref<Lang::String>& path) {
    VX_FRAME();
    if (!image) Lang::Failures::nullReference("image", &vxStaticClass());
    if (!path) Lang::Failures::nullReference("path", &vxStaticClass());
    if (image->pixelFormat != PixelFormat::ARGB || !image->pixelColors ||
        image->pixelColors->length() < static_cast<uint32_t>(image->width) * image->height)
        Lang::raiseNative("Only ARGB images can be written", ROUTINE);
    // An empty image passes the length check above, since 0 < 0 is false.
    if (image->width == 0 || image->height == 0) Lang::raiseNative("Image has no pixels", ROUTINE);

    std::string target = path->toStdString();
    const char* failure = nullptr;
    {
        Encoding d;
        d.file = std::fopen(target.c_str(), "wbe");
        if (!d.file) Lang::raiseNative("File could not be opened for writing", ROUTINE);
        d.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (d.png) d.info = png_create_info_struct(d.png);
        if (!d.png || !d.info) {
            failure = "png_create_write_struct failed";
        } else {
            // Sized before the jump is armed, four bytes per pixel: a width of 3 needs 12.
            d.row.resize(static_cast<size_t>(image->width) * 4);
            failure = encode(d, *image);
        }
        // Flushing brings out errors in bytes still buffered by stdio while they can still be
        // reported.
        if (!failure && std::fflush(d.file) != 0) failure = "Error during write";
    }
    // By now the inner scope has closed the file, so it can be removed before the exception
    // leaves.
    if (failure) {
        std::remove(target.c_str());
        Lang::raiseNative(failure, ROUTINE);
    }
}

}  // namespace Vx::Imaging::Png
