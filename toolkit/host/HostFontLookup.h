// Vx::Uix::HostFontLookup: turns a font family name into a font file with fontconfig, and opens
// SDL2_ttf once for the process.
//
// A family counts as found only when fontconfig's best match really is that family (compared
// without regard to ASCII case): a family that fontconfig merely substitutes is reported as
// not installed, so the caller's warning and fallback apply.
#pragma once

#include <string>

namespace Vx::Uix {

class HostFontLookup {
public:
    // The family used when a name is empty or not installed.
    static constexpr const char* fallbackFamily = "DejaVu Sans Mono";

    // The file of `family`, or "" when it is not installed. When fontconfig substitutes another
    // family, `substitute` receives that family's name ("(unknown)" when it has none).
    static std::string findFamily(const std::string& family, std::string& substitute);
    // The file of the fallback family, looked up on first need and kept once found.
    static std::string fallbackPath();
    // Initialises SDL2_ttf on first use; false (and the SDL error set) when that fails.
    static bool ensureTtf();
};

}  // namespace Vx::Uix
