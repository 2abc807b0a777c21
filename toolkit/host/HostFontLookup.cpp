#include "toolkit/host/HostFontLookup.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

namespace Vx::Uix {

namespace {

bool equalsIgnoringAsciiCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return a[i] == '\0' && i == b.size();
}

}  // namespace

std::string HostFontLookup::findFamily(const std::string& family, std::string& substitute) {
    substitute.clear();
    if (family.empty()) return {};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    // The name goes in as a value, never through the pattern parser, so ':' or '-' in it keep
    // no special meaning.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        substitute = "(unknown)";
        return {};
    }
    // A font may carry several family names (localised ones among them); any of them counts.
    bool same = false;
    FcChar8* first = nullptr;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; i++) {
        if (i == 0) first = value;
        if (equalsIgnoringAsciiCase(reinterpret_cast<const char*>(value), family)) same = true;
    }
    std::string path;
    FcChar8* file = nullptr;
    if (same) {
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
    } else {
        substitute = first ? reinterpret_cast<const char*>(first) : "(unknown)";
    }
    FcPatternDestroy(match);
    return path;
}

std::string HostFontLookup::fallbackPath() {
    static std::string* found = new std::string();
    if (found->empty()) {
        std::string ignored;
        *found = findFamily(fallbackFamily, ignored);
    }
    return *found;
}

bool HostFontLookup::ensureTtf() {
    if (TTF_WasInit()) return true;
    return TTF_Init() == 0;
}

}  // namespace Vx::Uix

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few bytes of its parsed configuration unreachable for the life of the
// process; that is not ours to free, so leak checking of every program that opens a font
// skips it. Weak, so a program with suppressions of its own keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
