// RiDir::IconSet: the IDE's small and big pictograms, cut from four PNG strips.
//
// Each strip in "images" is a column of square icons as wide as the strip: icon n is the
// square whose top row is n times the width. An icon is cut on first use, made into a masked
// bitmap (always drawn with alpha) and cached by position. The plain strips are loaded at
// start-up; each white twin is loaded once, on the first request for one of its icons. A
// missing or broken strip, a negative position or one past the strip give null, never an
// error, so every caller accepts a null bitmap.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/imaging/Image.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {
class Bitmap;
class Window;
}  // namespace Vx::Uix

namespace RiDir {

class IconSet : public Vx::Lang::Object {
    VX_OBJECT(IconSet, "RiDir.IconSet", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using BitmapRef = Vx::Ref<Vx::Uix::Bitmap>;
    using ImageRef = Vx::Ref<Vx::Imaging::Image>;
    using Cache = Vx::Collections::HashMap<int32_t, BitmapRef>;

    IconSet() = default;

    static void loadFromFile(const StringRef& path, Vx::Uix::Window* window);
    static void loadBigFromFile(const StringRef& path, Vx::Uix::Window* window);
    static void loadWhiteFromFile(const StringRef& path, Vx::Uix::Window* window);
    static BitmapRef iconAt(int32_t position);
    static BitmapRef iconAtWhite(int32_t position);
    static BitmapRef bigIconAt(int32_t position);
    static BitmapRef bigIconAtWhite(int32_t position);
    // A copy of the rectangle as an ARGB image; null when it does not fit.
    static ImageRef cropToARGB(const ImageRef& image, int32_t x, int32_t y, int32_t width, int32_t height);

    static BitmapRef plus() { return iconAt(0); }
    static BitmapRef plusWhite() { return iconAtWhite(0); }
    static BitmapRef minus() { return iconAt(1); }
    static BitmapRef dotsVertical() { return iconAt(4); }
    static BitmapRef dotsHorizontal() { return iconAt(5); }
    static BitmapRef dotsHorizontalWhite() { return iconAtWhite(5); }
    static BitmapRef closeWhite() { return iconAtWhite(6); }
    static BitmapRef minimizeWhite() { return iconAtWhite(7); }
    static BitmapRef chevronRight() { return iconAt(8); }
    static BitmapRef chevronRightWhite() { return iconAtWhite(8); }
    static BitmapRef chevronDown() { return iconAt(9); }
    static BitmapRef chevronDownWhite() { return iconAtWhite(9); }
    static BitmapRef penWhite() { return iconAtWhite(10); }
    static BitmapRef bigFolder() { return bigIconAt(0); }
    static BitmapRef bigFolderWhite() { return bigIconAtWhite(0); }
    static BitmapRef bigSearch() { return bigIconAt(1); }
    static BitmapRef bigSearchWhite() { return bigIconAtWhite(1); }
    static BitmapRef bigGit() { return bigIconAt(2); }
    static BitmapRef bigGitWhite() { return bigIconAtWhite(2); }

    static inline StringRef whitePath = VX_STR("images/icons_white.png");
    static inline StringRef bigWhitePath = VX_STR("images/bigicons_white.png");

    static inline ImageRef source;
    static inline ImageRef sourceWhite;
    static inline ImageRef bigSource;
    static inline ImageRef bigSourceWhite;
    static inline Vx::Ref<Cache> cache;
    static inline Vx::Ref<Cache> cacheWhite;
    static inline Vx::Ref<Cache> bigCache;
    static inline Vx::Ref<Cache> bigCacheWhite;
    // Non-owning: the main window outlives every icon request.
    static inline Vx::Uix::Window* window = nullptr;
    static inline bool whiteTried = false;
    static inline bool bigWhiteTried = false;

private:
    static void loadStrip(const StringRef& path, ImageRef& strip, Vx::Ref<Cache>& stripCache);
    static BitmapRef cut(const ImageRef& strip, const Vx::Ref<Cache>& stripCache, int32_t position);
};

}  // namespace RiDir
