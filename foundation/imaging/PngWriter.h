// Vx::Imaging::Png::PngWriter: writes an ARGB Image as an 8-bit RGBA PNG file through libpng.
//
// Each pixel 0xAARRGGBB becomes the bytes R, G, B, A; the alpha byte is written as it stands.
// Indexed images are refused. Every failure raises a plain exception naming the writer; a
// file that could not be completed is removed.
#pragma once

#include "foundation/imaging/Image.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Imaging::Png {

class PngWriter : public Lang::Object {
    VX_OBJECT(PngWriter, "Vx.Imaging.Png.PngWriter", Lang::Object)
public:
    static void write(const Ref<Image>& image, const Ref<Lang::String>& path);
};

}  // namespace Vx::Imaging::Png
