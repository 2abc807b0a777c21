// RiDir::TextDisplay: text made fit for the AmigaOS family's fonts.
//
// On builds for AmigaOS, MorphOS and AROS the fonts hold ASCII and Latin-1 only: ASCII and
// U+0080 to U+00FF stay, common typographic characters, arrows, comparison signs and box
// drawing become ASCII look-alikes, every other character one "?". On every other build the
// text is shown as it is. A text that needs no change is answered itself, not a copy.
//
// The platform is looked at once, on the first call that needs it, and kept for the process;
// tests set conversionChecked and conversionActive to stand in for another platform.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class TextDisplay : public Vx::Lang::Object {
    VX_OBJECT(TextDisplay, "RiDir.TextDisplay", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    static inline bool conversionChecked = false;
    static inline bool conversionActive = false;

    // Null for null; otherwise the text to show.
    static StringRef forDisplay(const StringRef& text);
    static bool conversionNeeded();
    // Whether a build of that platform name substitutes ("amigaos", "morphos", "aros" prefixes).
    static bool conversionNeededFor(const StringRef& platform);
    static StringRef convert(const StringRef& text, int32_t length);
    // A code point from U+2000 to U+2FFF.
    static StringRef asciiFor(uint32_t codePoint);
    // A code point from U+2500 to U+257F.
    static StringRef boxFor(uint32_t codePoint);
};

}  // namespace RiDir
