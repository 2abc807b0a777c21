/*
 * Cuts square icons out of vertical strips and keeps the finished bitmaps by position. Each strip
 * has an image and a cache that loadStrip fills together and cut reads together. A load has to
 * succeed first, because it supplies the window the bitmaps are made for; until then requests give
 * null and the white strips are not tried.
 */
#include "ide/settings/IconSet.h"

#include "foundation/imaging/PixelFormat.h"
#include "foundation/imaging/PngLoader.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Bitmap.h"

namespace RiDir {

using Vx::Ref;
using Vx::Imaging::Image;

void IconSet::loadStrip(const StringRef& path, ImageRef& strip, Ref<Cache>& stripCache) {
    // An absent file leaves the strip and cache as they were. A successful load starts a new
    // cache, since bitmaps cut from the previous strip no longer match.
    if (!Vx::IO::File(path).exists()) return;
    try {
        strip = Vx::Imaging::Png::PngLoader::load(path);
        stripCache = Vx::make<Cache>();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        strip = nullptr;
    }
}

void IconSet::loadFromFile(const StringRef& path, Vx::Uix::Window* forWindow) {
    loadStrip(path, source, cache);
    if (source) window = forWindow;
}

void IconSet::loadBigFromFile(const StringRef& path, Vx::Uix::Window* forWindow) {
    loadStrip(path, bigSource, bigCache);
    // The big strip only fills in a window that is still unset, while the small strips replace it.
    if (bigSource && !window) window = forWindow;
}

void IconSet::loadWhiteFromFile(const StringRef& path, Vx::Uix::Window* forWindow) {
    loadStrip(path, sourceWhite, cacheWhite);
    if (sourceWhite) window = forWindow;
}

IconSet::BitmapRef IconSet::iconAt(int32_t position) { return cut(source, cache, position); }

IconSet::BitmapRef IconSet::bigIconAt(int32_t position) { return cut(bigSource, bigCache, position); }

IconSet::BitmapRef IconSet::iconAtWhite(int32_t position) {
    if (!whiteTried && !sourceWhite && window) {
        // Set before the load, so a missing file is looked for once and not on each request. A
        // request made before the window is known does not use up the attempt.
        whiteTried = true;
        loadWhiteFromFile(whitePath, window);
    }
    return cut(sourceWhite, cacheWhite, position);
}

IconSet::BitmapRef IconSet::bigIconAtWhite(int32_t position) {
    if (!bigWhiteTried && !bigSourceWhite && window) {
        bigWhiteTried = true;
        loadStrip(bigWhitePath, bigSourceWhite, bigCacheWhite);
    }
    return cut(bigSourceWhite, bigCacheWhite, position);
}

IconSet::BitmapRef IconSet::cut(const ImageRef& strip, const Ref<Cache>& stripCache, int32_t position) {
    if (!strip || !window || !stripCache) return nullptr;
    if (stripCache->containsKey(position)) return stripCache->get(position);
    int32_t size = strip->getWidth();
    if (size == 0 || position < 0) return nullptr;
    // Worked out in 64 bits so a large position cannot wrap. With a strip 24 wide and 230 high,
    // position 10 starts at 240 and stops here; position 9 starts at 216 and passes, but
    // cropToARGB refuses it because 216 + 24 exceeds 230.
    int64_t top = static_cast<int64_t>(position) * size;
    if (top >= strip->getHeight()) return nullptr;
    ImageRef icon = cropToARGB(strip, 0, static_cast<int32_t>(top), size, size);
    if (!icon) return nullptr;
    BitmapRef bitmap = Vx::Uix::Bitmap::fromImageWithMask(icon, window);
    if (bitmap) stripCache->set(position, bitmap);
    return bitmap;
}

IconSet::ImageRef IconSet::cropToARGB(const ImageRef& image, int32_t x, int32_t y, int32_t width,
                                      int32_t height) {
    VX_FRAME();
    if (!image || x < 0 || y < 0 || width < 0 || height < 0) return nullptr;
    if (static_cast<int64_t>(x) + width > image->getWidth() ||
        static_cast<int64_t>(y) + height > image->getHeight())
        return nullptr;
    ImageRef result = Image::createARGB(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    bool indexed = image->getPixelFormat() == Vx::Imaging::PixelFormat::INDEXED;
    for (int32_t i = 0; i < height; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            auto sx = static_cast<uint16_t>(x + j);
            auto sy = static_cast<uint16_t>(y + i);
            // An indexed image stores palette numbers, so the colour takes a second lookup.
            uint32_t color = indexed ? image->getPaletteColor(image->getPixelIndex(sx, sy))
                                     : image->getPixelColor(sx, sy);
            result->setPixelColor(static_cast<uint16_t>(j), static_cast<uint16_t>(i), color);
        }
    }
    return result;
}

}  // namespace RiDir
