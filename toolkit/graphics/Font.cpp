/*
 * Resolves a font name to a file, opens it through SDL2_ttf and records its metrics, all inside
 * the constructor. loadFont looks in a process-wide table first and makes a Font only on a miss; a
 * Font that ended up without a handle is stored as well, so its lookup and its messages are not
 * repeated for that key. Measuring passes the raw handle to HostTextCache, so the cache has to
 * forget a handle before it is closed.
 */
#include "toolkit/graphics/Font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "toolkit/host/HostFontLookup.h"
#include "toolkit/host/HostTextCache.h"

namespace Vx::Uix {

namespace {

// Passing a null pointer for %s is undefined, so messages print this text for a null name.
const char* printable(const Ref<Lang::String>& name) { return name ? name->cString() : "(null)"; }

}  // namespace

// The members, host with its empty defaults included, are set before the body runs, so open() can
// return early at any step and leave a Font without a handle.
Font::Font(const Ref<Lang::String>& name, uint8_t size) : name(name), size(size) { open(); }

Font::~Font() {
    if (host.handle) {
        HostTextCache::forgetFont(host.handle);
        TTF_CloseFont(host.handle);
    }
}

Collections::HashMap<Ref<Lang::String>, Ref<Font>>& Font::fonts() {
    // Never destroyed: the shared fonts live until the process ends.
    static auto* table = new Collections::HashMap<Ref<Lang::String>, Ref<Font>>();
    return *table;
}

Ref<Font> Font::loadFont(const Ref<Lang::String>& name, uint8_t size) {
    // The key holds the requested size, not the line height that open() stores later: "/a.ttf" at
    // 12 gives "/a.ttf:12".
    Ref<Lang::String> key = Lang::String::concat(
        {name.get(), VX_STR(":").get(), Lang::Int::toString(size).get()});
    auto& table = fonts();
    if (table.containsKey(key)) return table.get(key);
    try {
        Ref<Font> font = make<Font>(name, size);
        table.set(key, font);
        return font;
    } catch (Raised<Lang::Exception>&) {
        // Nothing was stored for this key, so the next call tries again.
        return nullptr;
    }
}

void Font::open() {
    if (!HostFontLookup::ensureTtf()) {
        std::fprintf(stderr, "[vx-ui/linux-x64] TTF_Init failed: %s\n", SDL_GetError());
        return;
    }
    std::string path;
    // A leading slash means a path and skips fontconfig. An empty name gives an empty substr and
    // falls through.
    if (name && name->view().substr(0, 1) == "/") {
        path = name->toStdString();
    } else if (name && !name->isEmpty()) {
        std::string substitute;
        path = HostFontLookup::findFamily(name->toStdString(), substitute);
        if (path.empty() && !substitute.empty())
            std::fprintf(stderr,
                         "[vx-ui/linux-x64] font '%s' is not installed; fontconfig substituted "
                         "'%s'. Fix the name in config/fonts.json (use a family name that "
                         "fc-list shows); using '%s' instead.\n",
                         name->cString(), substitute.c_str(), HostFontLookup::fallbackFamily);
    }
    // Never reached with a path name: a bad path fails in TTF_OpenFont and is not replaced by the
    // fallback.
    if (path.empty()) path = HostFontLookup::fallbackPath();
    if (path.empty()) {
        std::fprintf(stderr,
                     "[vx-ui/linux-x64] no host font matched '%s'; drawString will paint nothing\n",
                     printable(name));
        return;
    }
    const int pointSize = size == 0 ? 13 : size;
    TTF_Font* handle = TTF_OpenFont(path.c_str(), pointSize);
    if (!handle) {
        std::fprintf(stderr, "[vx-ui/linux-x64] TTF_OpenFont(%s, %d) for '%s' failed: %s\n",
                     path.c_str(), pointSize, printable(name), SDL_GetError());
        return;
    }
    host.handle = handle;
    host.height = TTF_FontHeight(handle);
    host.ascent = TTF_FontAscent(handle);
    host.lineSkip = TTF_FontLineSkip(handle);
    std::fprintf(stderr,
                 "[vx-ui/linux-x64] font '%s' size %d -> %s (TTF_FontHeight=%d ascent=%d "
                 "lineSkip=%d)\n",
                 printable(name), pointSize, path.c_str(), host.height, host.ascent, host.lineSkip);
    // A height of 15 and a line skip of 14 give size 15; a line of 300 pixels is stored as 255.
    const int32_t lineHeight = host.height > host.lineSkip ? host.height : host.lineSkip;
    size = static_cast<uint8_t>(lineHeight > 255 ? 255 : lineHeight < 0 ? 0 : lineHeight);
}

double Font::calculateStringWidth(const Ref<Lang::String>& text) const {
    if (!host.handle || !text || text->isEmpty()) return 0.0;
    const std::string_view bytes = text->view();
    int w = 0;
    HostTextCache::measure(host.handle, bytes.data(), bytes.size(), w);
    return w;
}

}  // namespace Vx::Uix
