#include "foundation/imaging/PngLoader.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include "foundation/imaging/PixelFormat.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"

namespace Vx::Imaging::Png {

namespace {

constexpr const char* ROUTINE = "Vx_Imaging_Png_PngLoader_loadFromFile_0";

// Everything one load holds. It lives in the frame of decodeOpened, above the frame that
// arms libpng's error jump, so a jump never skips its clean-up.
struct Decoding {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    int bitDepth = 0;
    Ref<Image> image;
    std::unique_ptr<png_bytep[]> rows;

    ~Decoding() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

// Points one row pointer per row into `pixels`, `stride` bytes apart, and reads the rows.
// Returns a failure message, or null once the rows are in.
const char* readRows(Decoding& d, unsigned char* pixels, size_t stride) {
    // A row wider than its slot would run past the pixel array.
    if (png_get_rowbytes(d.png, d.info) != stride) return "Error during read_image";
    d.rows.reset(new (std::nothrow) png_bytep[d.height]);
    if (!d.rows) return "Out of memory";
    for (png_uint_32 y = 0; y < d.height; y++) d.rows[y] = pixels + y * stride;
    png_read_image(d.png, d.rows.get());
    return nullptr;
}

// The libpng steps, under its error jump. A libpng error longjmps back into this frame, so
// nothing here may own anything that needs destroying: all state lives in `d`. Returns a
// failure message, or null when d.image holds the decoded image.
const char* decode(Decoding& d) {
    if (setjmp(png_jmpbuf(d.png))) return "Error during init_io";
    png_set_sig_bytes(d.png, 8);
    png_init_io(d.png, d.file);
    png_read_info(d.png, d.info);

    d.width = png_get_image_width(d.png, d.info);
    d.height = png_get_image_height(d.png, d.info);
    d.colorType = png_get_color_type(d.png, d.info);
    d.bitDepth = png_get_bit_depth(d.png, d.info);
    // Image sizes are UShorts; a larger file would make an image smaller than its rows.
    if (d.width > 0xFFFF || d.height > 0xFFFF) return "Image is larger than 65535 pixels in width or height";
    if (static_cast<uint64_t>(d.width) * d.height > PngLoader::MAX_PIXELS) return "Image has too many pixels";
    png_set_interlace_handling(d.png);
    if (setjmp(png_jmpbuf(d.png))) return "Error during read_image";

    // ARGB pixels are the numbers 0xAARRGGBB, so their bytes in memory depend on the order.
    constexpr bool little = std::endian::native == std::endian::little;
    switch (d.colorType) {
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            if (d.bitDepth == 16) png_set_strip_16(d.png);
            if (d.colorType == PNG_COLOR_TYPE_RGB) {
                png_set_filler(d.png, 0xFF, little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
            } else if (!little) {
                png_set_swap_alpha(d.png);
            }
            if (little) png_set_bgr(d.png);
            png_read_update_info(d.png, d.info);
            d.image = Image::createARGB(static_cast<uint16_t>(d.width), static_cast<uint16_t>(d.height));
            return readRows(d, reinterpret_cast<unsigned char*>(d.image->pixelColors->data()),
                            static_cast<size_t>(d.width) * 4);
        case PNG_COLOR_TYPE_PALETTE: {
            png_colorp entries = nullptr;
            int count = 0;
            if (png_get_PLTE(d.png, d.info, &entries, &count) != PNG_INFO_PLTE)
                return "Error retrieving the palette.";
            if (d.bitDepth < 8) png_set_packing(d.png);
            png_read_update_info(d.png, d.info);
            d.image = Image::createIndexed(static_cast<uint16_t>(d.width), static_cast<uint16_t>(d.height),
                                           static_cast<uint16_t>(count));
            uint32_t* palette = d.image->palette->data();
            for (int i = 0; i < count; i++)
                palette[i] = (static_cast<uint32_t>(entries[i].red) << 16) |
                             (static_cast<uint32_t>(entries[i].green) << 8) | entries[i].blue;
            return readRows(d, d.image->pixelIndices->data(), d.width);
        }
        default:
            return "Unsupported color type";
    }
}

}  // namespace

Ref<Image> PngLoader::load(const Ref<Lang::String>& path) {
    VX_FRAME();
    auto loader = make<PngLoader>();
    return loader->loadFromFile(path);
}

Ref<Image> PngLoader::loadFromFile(const Ref<Lang::String>& path) {
    if (!path) Lang::Failures::nullReference("path");
    // Only a regular file is opened: a named pipe in an image's place would hold the loader, and
    // opening a device can act on it.
    IO::ConfinedFolder::Descriptor opened;
    std::FILE* file = nullptr;
    if (IO::ConfinedFolder::openFileAnywhere(path->toStdString(), opened) == 0 && (file = ::fdopen(opened.get(), "rb")))
        opened.release();
    return decodeOpened(file);
}

Ref<Image> PngLoader::loadFromDescriptor(int fd) {
    VX_FRAME();
    // A stream of its own over a copy of the descriptor: closing it leaves the caller's open.
    int copy = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* file = copy < 0 ? nullptr : ::fdopen(copy, "rb");
    if (!file && copy >= 0) ::close(copy);
    return decodeOpened(file);
}

Ref<Image> PngLoader::decodeOpened(std::FILE* file) {
    Decoding d;
    d.file = file;
    if (!d.file) Lang::raiseNative("File could not be opened for reading", ROUTINE);

    png_byte signature[8];
    if (std::fread(signature, 1, 8, d.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        Lang::raiseNative("File is not recognized as a PNG file", ROUTINE);

    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!d.png) Lang::raiseNative("png_create_read_struct failed", ROUTINE);
    d.info = png_create_info_struct(d.png);
    if (!d.info) Lang::raiseNative("png_create_info_struct failed", ROUTINE);

    if (const char* failure = decode(d)) {
        d.image = nullptr;
        Lang::raiseNative(failure, ROUTINE);
    }
    return d.image;
}

}  // namespace Vx::Imaging::Png
