// Vx::Imaging::Png::PngLoader: reads a PNG file into an Image through libpng.
//
// Palette images stay indexed with their palette (bit depths below 8 widen to one byte per
// pixel; the palette's transparency is dropped). RGB and RGBA images become ARGB, whose
// pixels are the numbers 0xAARRGGBB; 16-bit channels keep their high byte; interlaced images
// are read whole. Greyscale images are not supported. Every failure raises a plain exception
// naming the loader, and no half-decoded image is ever returned.
#pragma once

#include <cstdio>

#include "foundation/imaging/Image.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Imaging::Png {

class PngLoader : public Lang::Object {
    VX_OBJECT(PngLoader, "Vx.Imaging.Png.PngLoader", Lang::Object)
public:
    // The largest number of pixels the loader accepts (8192 x 8192): anything beyond is
    // refused before its pixel array is made.
    static constexpr uint32_t MAX_PIXELS = 1u << 26;

    static Ref<Image> load(const Ref<Lang::String>& path);
    Ref<Image> loadFromFile(const Ref<Lang::String>& path);
    // The same from a file already open for reading, from its current position, so that what
    // was opened (beneath a confined folder, say) is what is decoded. The descriptor stays the
    // caller's.
    static Ref<Image> loadFromDescriptor(int fd);

private:
    static Ref<Image> decodeOpened(std::FILE* file);
};

}  // namespace Vx::Imaging::Png
