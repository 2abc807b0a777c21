#include "toolkit/host/HostTextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/lang/CharWidth.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

namespace {

struct Shelf {
    int y;
    int height;
    int used;  // pixels taken from the left
};

struct Page {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Changes whenever the page is emptied, so index entries of an earlier filling are told
    // apart from entries of the same key made since.
    uint64_t serial = 0;
    uint64_t lastUsed = 0;
    int nextShelfY = 0;
    std::vector<Shelf> shelves;
    std::vector<std::string> keys;
};

struct Slot {
    size_t page;
    uint64_t serial;
    SDL_Rect rect;
    TTF_Font* font;
};

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>()(key); }
};
struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// What one character of a composable font looks like on its own: the advance, where the pen
// stands in the character's own rendering (a glyph that reaches left of the pen moves it
// right), that rendering's width, and whether the character can be composed at all.
struct GlyphMetric {
    bool known = false;
    bool simple = false;
    int advance = 0;
    int origin = 0;
    int width = 0;
};

// A font's facts for composing runs from single characters. Characters below
// `composedLimit` are looked up in a flat table.
constexpr uint32_t composedLimit = 0x250;

// What one character measures alone, for measuring runs in pieces: whether it stands alone
// (0 not looked up yet, 1 alone, 2 joined with its neighbours), its advance, and the left
// (at most 0) and right (at least the advance) edges of its rendering around the pen.
struct PieceMetric {
    uint8_t state = 0;
    int32_t advance = 0;
    int32_t left = 0;
    int32_t right = 0;
};
constexpr uint32_t pieceMetricPageBits = 8;
constexpr uint32_t pieceMetricPages = 0x110000 >> pieceMetricPageBits;

// A piece of joined characters measured by SDL2_ttf.
struct PieceShape {
    int32_t advance;
    int32_t left;
    int32_t right;
};
constexpr size_t pieceShapeLimit = 16384;

struct FontFacts {
    bool composable = false;
    int height = 0;
    std::vector<GlyphMetric> metrics = std::vector<GlyphMetric>(composedLimit);
    // Measuring in pieces: -1 until the probe ran. Pages of characters are made as they are
    // met. The space's advance when it stands alone and draws nothing outside it (it is what
    // the edges of joined pieces are found with), else 0.
    int piecewise = -1;
    int32_t spaceAdvance = 0;
    std::vector<std::unique_ptr<PieceMetric[]>> pieceMetrics = std::vector<std::unique_ptr<PieceMetric[]>>(pieceMetricPages);
    std::unordered_map<std::string, PieceShape> pieceShapes;
};

// The coverage of one character at one text alpha, as SDL2_ttf renders it alone: each
// pixel's alpha in the top byte of a word (so composing is one OR a pixel), `width` by the
// font's height.
struct GlyphCoverage {
    std::vector<uint32_t> alpha;
    int width = 0;
};

struct GlyphKey {
    TTF_Font* font;
    uint32_t codepoint;
    uint8_t alpha;
    bool operator==(const GlyphKey& other) const noexcept {
        return font == other.font && codepoint == other.codepoint && alpha == other.alpha;
    }
};
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& key) const noexcept {
        return std::hash<const void*>()(key.font) ^ (static_cast<size_t>(key.codepoint) << 8 | key.alpha) * 0x9E3779B97F4A7C15ull;
    }
};

// The key packs renderer, font and colour ahead of the text bytes, and is built in one reused
// buffer, so a lookup allocates nothing.
struct Cache {
    std::vector<Page> pages;
    std::unordered_map<std::string, Slot, KeyHash, KeyEqual> index;
    std::string keyBuffer;
    uint64_t clock = 0;
    uint64_t serials = 0;
    // Run widths, keyed by font and text.
    std::unordered_map<std::string, int, KeyHash, KeyEqual> widths;
    size_t widthBytes = 0;
    // Composing runs from characters.
    std::unordered_map<TTF_Font*, FontFacts> fonts;
    std::unordered_map<GlyphKey, GlyphCoverage, GlyphKeyHash> coverage;
    std::vector<uint32_t> codepoints;
    std::vector<uint32_t> composed;
    // The font looked up last; the map's entries stay where they are until erased.
    TTF_Font* lastFont = nullptr;
    FontFacts* lastFacts = nullptr;
    uint64_t shapedBytes = 0;
    uint64_t measuredUnits = 0;
};

// Never destroyed: its textures may belong to renderers that are gone when the process ends.
Cache& cache() {
    static Cache* c = new Cache();
    return *c;
}

void buildKey(std::string& key, SDL_Renderer* renderer, TTF_Font* font, uint32_t argb,
              const char* utf8, size_t byteLength) {
    key.clear();
    key.append(reinterpret_cast<const char*>(&renderer), sizeof renderer);
    key.append(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(reinterpret_cast<const char*>(&argb), sizeof argb);
    key.append(utf8, byteLength);
}

// Forgets every run of the page and its shelves; the texture stays for the next filling.
void empty(Cache& c, size_t pageIndex) {
    Page& page = c.pages[pageIndex];
    for (const std::string& key : page.keys) {
        auto found = c.index.find(std::string_view(key));
        if (found != c.index.end() && found->second.page == pageIndex && found->second.serial == page.serial)
            c.index.erase(found);
    }
    page.keys.clear();
    page.shelves.clear();
    page.nextShelfY = 0;
    page.serial = ++c.serials;
}

void destroyPage(Cache& c, size_t pageIndex) {
    empty(c, pageIndex);
    Page& page = c.pages[pageIndex];
    if (page.texture) SDL_DestroyTexture(page.texture);
    page.texture = nullptr;
    page.renderer = nullptr;
}

// A place of w by h pixels on the page, or false.
bool place(Page& page, int w, int h, SDL_Rect& rect) {
    for (Shelf& shelf : page.shelves) {
        if (shelf.height == h && shelf.used + w <= HostTextCache::pageWidth) {
            rect = SDL_Rect{shelf.used, shelf.y, w, h};
            shelf.used += w;
            return true;
        }
    }
    if (page.nextShelfY + h > HostTextCache::pageHeight) return false;
    page.shelves.push_back(Shelf{page.nextShelfY, h, w});
    rect = SDL_Rect{0, page.nextShelfY, w, h};
    page.nextShelfY += h;
    return true;
}

bool makeTexture(Page& page, SDL_Renderer* renderer) {
    page.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                     HostTextCache::pageWidth, HostTextCache::pageHeight);
    if (!page.texture) return false;
    // The blend mode SDL gives a texture made from SDL2_ttf's surface, so a copy blends alike.
    SDL_SetTextureBlendMode(page.texture, SDL_BLENDMODE_BLEND);
    page.renderer = renderer;
    return true;
}

// Finds room for a run on a page of the renderer: a page with space, a new page while fewer
// than pageLimit exist, or else the page drawn from longest ago, emptied. SIZE_MAX when no
// texture can be had.
size_t allocate(Cache& c, SDL_Renderer* renderer, int w, int h, SDL_Rect& rect) {
    for (size_t i = 0; i < c.pages.size(); i++)
        if (c.pages[i].renderer == renderer && c.pages[i].texture && place(c.pages[i], w, h, rect)) return i;
    size_t chosen = SIZE_MAX;
    for (size_t i = 0; i < c.pages.size(); i++)
        if (!c.pages[i].texture) chosen = i;
    if (chosen == SIZE_MAX && c.pages.size() < HostTextCache::pageLimit) {
        c.pages.emplace_back();
        c.pages.back().serial = ++c.serials;
        chosen = c.pages.size() - 1;
    }
    if (chosen == SIZE_MAX) {
        chosen = 0;
        for (size_t i = 1; i < c.pages.size(); i++)
            if (c.pages[i].lastUsed < c.pages[chosen].lastUsed) chosen = i;
        if (c.pages[chosen].renderer == renderer)
            empty(c, chosen);
        else
            destroyPage(c, chosen);
    }
    Page& page = c.pages[chosen];
    if (!page.texture && !makeTexture(page, renderer)) return SIZE_MAX;
    if (!place(page, w, h, rect)) return SIZE_MAX;
    return chosen;
}

void copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src, int x, int y, int w, int h) {
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(renderer, texture, src, &dst);
}

// A run that no page can hold: drawn from textures of its own, made for this one draw and
// sliced to the renderer's largest texture width (a long minified line), pixel for pixel.
void drawUncached(SDL_Renderer* renderer, SDL_Surface* surface, int x, int y) {
    SDL_RendererInfo info;
    int slice = 4096;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0)
        slice = info.max_texture_width;
    if (surface->w <= slice) {
        if (SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface)) {
            copy(renderer, texture, nullptr, x, y, surface->w, surface->h);
            SDL_DestroyTexture(texture);
        }
        return;
    }
    if (SDL_MUSTLOCK(surface)) return;
    const int bytesPerPixel = surface->format->BytesPerPixel;
    for (int from = 0; from < surface->w; from += slice) {
        const int w = surface->w - from < slice ? surface->w - from : slice;
        SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(from) * bytesPerPixel, w,
            surface->h, surface->format->BitsPerPixel, surface->pitch, surface->format->format);
        if (!part) return;
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetSurfaceBlendMode(surface, &mode);
        SDL_SetSurfaceBlendMode(part, mode);
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, part);
        SDL_FreeSurface(part);
        if (!texture) return;
        copy(renderer, texture, nullptr, x + from, y, w, surface->h);
        SDL_DestroyTexture(texture);
    }
}

// Composing a run from its characters.
//
// SDL2_ttf lays a run out glyph by glyph and ORs each glyph's coverage into the run's pixels,
// all of them the text colour. Where its layout is nothing but the sum of the characters'
// advances (a fixed-pitch face in its plain style, characters that take no shaping), the same
// pixels come from the characters rendered once each: that is what a page of text never
// drawn before is made of, and laying out and rendering every run afresh cost several times
// more than copying it. Anything else (another face or style, characters outside the plain
// ranges, malformed text) is rendered by SDL2_ttf whole.

// Printable Basic Latin and the Latin supplements and extensions; the soft hyphen is laid out
// with no width at all.
bool plainCodepoint(uint32_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < composedLimit && c != 0xAD); }

// Decodes well-formed UTF-8 into `out`; false for malformed text or a character that is not
// plain.
bool plainCodepoints(const char* utf8, size_t length, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < length;) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        uint32_t c;
        if (b < 0x80) {
            c = b;
            i++;
        } else if (b >= 0xC2 && b < 0xE0 && i + 1 < length && (static_cast<uint8_t>(utf8[i + 1]) & 0xC0) == 0x80) {
            c = (b & 0x1Fu) << 6 | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            return false;
        }
        if (!plainCodepoint(c)) return false;
        out.push_back(c);
    }
    return true;
}

// Renders one character alone in white with the given alpha.
SDL_Surface* renderAlone(TTF_Font* font, uint32_t c, uint8_t alpha) {
    return TTF_RenderGlyph32_Blended(font, c, SDL_Color{255, 255, 255, alpha});
}

const GlyphMetric& metricOf(FontFacts& facts, TTF_Font* font, uint32_t c) {
    GlyphMetric& m = facts.metrics[c];
    if (m.known) return m;
    m.known = true;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (!TTF_GlyphIsProvided32(font, c) || TTF_GlyphMetrics32(font, c, &minX, &maxX, &minY, &maxY, &m.advance) != 0)
        return m;
    SDL_Surface* alone = renderAlone(font, c, 255);
    if (!alone) return m;
    m.origin = minX < 0 ? -minX : 0;
    m.width = alone->w;
    // A glyph that reaches above or below the line would make the run taller.
    m.simple = alone->h == facts.height && alone->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(alone);
    SDL_FreeSurface(alone);
    return m;
}

// The run's extent around its pen start: left (at most 0) and right edges, from the layout
// SDL2_ttf makes (every glyph's rendering, and the pen after the last advance).
void extentOf(FontFacts& facts, TTF_Font* font, const std::vector<uint32_t>& run, int& left, int& right) {
    int pen = 0;
    left = 0;
    right = 0;
    for (uint32_t c : run) {
        const GlyphMetric& m = metricOf(facts, font, c);
        left = std::min(left, pen - m.origin);
        right = std::max(right, pen - m.origin + m.width);
        pen += m.advance;
    }
    right = std::max(right, pen);
}

bool composeRun(Cache& c, FontFacts& facts, TTF_Font* font, uint32_t argb, int& width);

// Whether composing gives SDL2_ttf's own pixels for this face: a plain fixed-pitch face, and
// a probe text with the pairs that kerning and overlapping glyphs would change comes out the
// same both ways. Checked once per font.
FontFacts& factsOf(Cache& c, TTF_Font* font) {
    if (font == c.lastFont) return *c.lastFacts;
    auto found = c.fonts.find(font);
    if (found != c.fonts.end()) {
        c.lastFont = font;
        c.lastFacts = &found->second;
        return found->second;
    }
    FontFacts& facts = c.fonts[font];
    c.lastFont = font;
    c.lastFacts = &facts;
    facts.height = TTF_FontHeight(font);
    if (!TTF_FontFaceIsFixedWidth(font) || TTF_GetFontStyle(font) != TTF_STYLE_NORMAL || TTF_GetFontOutline(font) != 0)
        return facts;
    // The probe's characters that compose at all (a glyph reaching below the line does not).
    static const char probe[] = "AVATAWToLT fi_jy|Wl\xC3\xA6\xC3\xB0 r.,";
    std::string text;
    facts.composable = true;
    plainCodepoints(probe, sizeof probe - 1, c.codepoints);
    std::vector<uint32_t> kept;
    for (uint32_t cp : c.codepoints) {
        if (!metricOf(facts, font, cp).simple) continue;
        kept.push_back(cp);
        if (cp < 0x80) {
            text += static_cast<char>(cp);
        } else {
            text += static_cast<char>(0xC0 | cp >> 6);
            text += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    c.codepoints = kept;
    SDL_Surface* whole = text.empty() ? nullptr : TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    int width = 0;
    bool same = whole && whole->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(whole) &&
                composeRun(c, facts, font, 0xFFFFFFFFu, width) && whole->w == width && whole->h == facts.height;
    for (int y = 0; same && y < whole->h; y++)
        same = std::memcmp(static_cast<const uint8_t*>(whole->pixels) + static_cast<size_t>(y) * whole->pitch,
                           c.composed.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4) == 0;
    if (whole) SDL_FreeSurface(whole);
    facts.composable = same;
    return facts;
}

const GlyphCoverage* coverageOf(Cache& c, TTF_Font* font, uint32_t codepoint, uint8_t alpha) {
    const GlyphKey key{font, codepoint, alpha};
    auto found = c.coverage.find(key);
    if (found != c.coverage.end()) return &found->second;
    SDL_Surface* alone = renderAlone(font, codepoint, alpha);
    if (!alone) return nullptr;
    if (c.coverage.size() >= HostTextCache::glyphLimit) c.coverage.clear();
    GlyphCoverage& cover = c.coverage[key];
    cover.width = alone->w;
    cover.alpha.resize(static_cast<size_t>(alone->w) * alone->h);
    for (int y = 0; y < alone->h; y++) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(alone->pixels) +
                                                            static_cast<size_t>(y) * alone->pitch);
        for (int x = 0; x < alone->w; x++) cover.alpha[static_cast<size_t>(y) * alone->w + x] = row[x] & 0xFF000000u;
    }
    SDL_FreeSurface(alone);
    return &cover;
}

// Composes the characters in `c.codepoints` into `c.composed` (width by the font's height,
// ARGB, as SDL2_ttf would render the run); false when a character cannot be composed.
bool composeRun(Cache& c, FontFacts& facts, TTF_Font* font, uint32_t argb, int& width) {
    if (!facts.composable || c.codepoints.empty()) return false;
    for (uint32_t cp : c.codepoints)
        if (!metricOf(facts, font, cp).simple) return false;
    int left = 0, right = 0;
    extentOf(facts, font, c.codepoints, left, right);
    width = right - left;
    const int height = facts.height;
    if (width <= 0 || height <= 0) return false;
    c.composed.assign(static_cast<size_t>(width) * height, argb & 0x00FFFFFFu);
    const auto alpha = static_cast<uint8_t>(argb >> 24);
    int pen = -left;
    for (uint32_t cp : c.codepoints) {
        const GlyphMetric& m = facts.metrics[cp];
        const GlyphCoverage* cover = coverageOf(c, font, cp, alpha);
        if (!cover) return false;
        const int x0 = pen - m.origin;
        const int w = cover->width;
        const uint32_t* __restrict from = cover->alpha.data();
        uint32_t* __restrict to = c.composed.data() + x0;
        for (int y = 0; y < height; y++, from += w, to += width)
            for (int x = 0; x < w; x++) to[x] |= from[x];
        pen += m.advance;
    }
    return true;
}

// The plain run's width when the font composes, without laying it out again.
bool composedWidth(Cache& c, TTF_Font* font, const char* utf8, size_t length, int& width) {
    FontFacts& facts = factsOf(c, font);
    if (!facts.composable || !plainCodepoints(utf8, length, c.codepoints)) return false;
    for (uint32_t cp : c.codepoints)
        if (!metricOf(facts, font, cp).simple) return false;
    int left = 0, right = 0;
    extentOf(facts, font, c.codepoints, left, right);
    width = right - left;
    return true;
}

// Measuring runs in pieces.

// SDL2_ttf reads the text up to its terminating NUL; every byte it measures is counted.
int sizeOf(Cache& c, TTF_Font* font, const std::string& text) {
    c.shapedBytes += text.size();
    int w = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, nullptr) != 0) return -1;
    return w;
}

// Characters that the shaper places by their neighbours or with them, whatever the font:
// controls, marks, format characters and joiners (CharWidth gives them no column), the
// scripts whose letters and vowel signs combine, the jamo that compose syllables, emoji
// modifiers and flag letters, and tags.
bool joinsNeighbours(uint32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    if (Vx::Lang::CharWidth::of(static_cast<char32_t>(c)) == 0) return true;
    struct Block {
        uint32_t first;
        uint32_t last;
    };
    static constexpr Block combining[] = {
        {0x0600, 0x08FF},   {0x0900, 0x0DFF},   {0x0F00, 0x109F},   {0x1100, 0x11FF},   {0x1780, 0x18AF},
        {0x1A00, 0x1C4F},   {0xA800, 0xAAFF},   {0xABC0, 0xABFF},   {0xD7B0, 0xD7FF},   {0xFB50, 0xFDFF},
        {0xFE70, 0xFEFF},   {0x11000, 0x11FFF}, {0x1F1E6, 0x1F1FF}, {0x1F3FB, 0x1F3FF}, {0xE0000, 0xE0FFF},
    };
    for (const Block& b : combining)
        if (c >= b.first && c <= b.last) return true;
    return false;
}

// Looks the character up once: it stands alone when it is not one the shaper joins, the font
// has its metrics, and SDL2_ttf gives it, and two of it side by side, the widths they say. The
// entry stays where it is while the font lives (pages are never freed before).
const PieceMetric& pieceMetricOf(Cache& c, FontFacts& facts, TTF_Font* font, uint32_t cp) {
    std::unique_ptr<PieceMetric[]>& page = facts.pieceMetrics[cp >> pieceMetricPageBits];
    if (!page) page = std::make_unique<PieceMetric[]>(size_t(1) << pieceMetricPageBits);
    PieceMetric& m = page[cp & ((1u << pieceMetricPageBits) - 1)];
    if (m.state) return m;
    m.state = 2;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (joinsNeighbours(cp) || TTF_GlyphMetrics32(font, cp, &minX, &maxX, &minY, &maxY, &advance) != 0 || advance < 0)
        return m;
    const int32_t left = std::min(0, minX);
    const int32_t right = std::max(maxX, advance);
    char bytes[4];
    const int n = Vx::Lang::Utf8::encode(cp, bytes);
    std::string text(bytes, static_cast<size_t>(n));
    if (sizeOf(c, font, text) != right - left) return m;
    text.append(bytes, static_cast<size_t>(n));
    if (sizeOf(c, font, text) != std::max(advance + maxX, 2 * advance) - left) return m;
    m = PieceMetric{1, advance, left, right};
    return m;
}

// One character of a run: its bytes and units, and its metric when it stands alone (else
// null).
struct PieceCharacter {
    uint32_t bytes = 0;
    uint32_t units = 0;
    const PieceMetric* alone = nullptr;
};

// Utf8::decode with the one-, two- and three-byte forms read in place (a long run is mostly
// made of them); anything else goes to Utf8::decode.
inline uint32_t decodeAt(const unsigned char* p, size_t remaining, uint32_t& cp) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF && remaining >= 2 && (p[1] & 0xC0) == 0x80) {
        cp = (uint32_t(b & 0x1F) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && remaining >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        const uint32_t v = (uint32_t(b & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3Fu);
        if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
            cp = v;
            return 3;
        }
    }
    return Vx::Lang::Utf8::decode(p, static_cast<uint32_t>(std::min<size_t>(remaining, 4)), cp);
}

inline PieceCharacter characterAt(Cache& c, FontFacts& facts, TTF_Font* font, const unsigned char* p, size_t length,
                                  size_t at) {
    PieceCharacter ch;
    uint32_t cp;
    ch.bytes = decodeAt(p + at, length - at, cp);
    ch.units = cp >= 0x10000 ? 2 : 1;
    // A malformed byte reads as U+FFFD taking one byte; the shaper decides what it shows.
    if ((cp == 0xFFFD && ch.bytes == 1) || cp == 0) return ch;
    const std::unique_ptr<PieceMetric[]>& page = facts.pieceMetrics[cp >> pieceMetricPageBits];
    const PieceMetric* m = page ? &page[cp & ((1u << pieceMetricPageBits) - 1)] : nullptr;
    if (!m || !m->state) m = &pieceMetricOf(c, facts, font, cp);
    if (m->state == 1) ch.alone = m;
    return ch;
}

// The advance and edges of joined characters, measured by SDL2_ttf: the width alone gives the
// distance between the edges, the width behind a space the right edge (the space draws
// nothing), and the width before spaces the advance, once the spaces reach past the right
// edge. A piece that begins with a character that does not stand alone is not put behind a
// space (a mark would sit on it): its left edge counts as the pen's start.
PieceShape shapeOf(Cache& c, FontFacts& facts, TTF_Font* font, const char* bytes, size_t n, bool startsAlone) {
    std::string key(bytes, n);
    auto found = facts.pieceShapes.find(key);
    if (found != facts.pieceShapes.end()) return found->second;
    const int w = std::max(0, sizeOf(c, font, key));
    PieceShape shape{w, 0, w};
    if (const int32_t space = facts.spaceAdvance; space > 0) {
        int32_t left = 0;
        int32_t right = w;
        if (startsAlone) {
            right = sizeOf(c, font, " " + key) - space;
            left = right - w;
        }
        std::string after = key;
        int32_t advance = -1;
        for (int spaces = 1; spaces <= 4 && advance < 0; spaces++) {
            after += ' ';
            const int widthAfter = sizeOf(c, font, after);
            if (widthAfter > w) advance = widthAfter - spaces * space + left;
        }
        if (left <= 0 && advance >= 0 && advance <= right && right - left == w) shape = PieceShape{advance, left, right};
    }
    if (facts.pieceShapes.size() >= pieceShapeLimit) facts.pieceShapes.clear();
    facts.pieceShapes.emplace(std::move(key), shape);
    return shape;
}

// The piece at `at`, whose first character is `first`: that character alone when it and the
// next both stand alone, else it with every character joined to it, at most
// pieceCharacterLimit of them. `ahead` gets the character after a single one, when there is
// one, so that a walk decodes each character once.
HostTextCache::Piece pieceAt(Cache& c, FontFacts& facts, TTF_Font* font, const unsigned char* p, size_t length,
                             size_t at, const PieceCharacter& first, PieceCharacter& ahead, bool& haveAhead) {
    haveAhead = false;
    const size_t next = at + first.bytes;
    if (first.alone) {
        const PieceMetric& m = *first.alone;
        if (next >= length) return HostTextCache::Piece{first.bytes, first.units, m.advance, m.left, m.right};
        ahead = characterAt(c, facts, font, p, length, next);
        if (ahead.alone) {
            haveAhead = true;
            return HostTextCache::Piece{first.bytes, first.units, m.advance, m.left, m.right};
        }
    }
    size_t end = next;
    uint32_t units = first.units;
    uint32_t count = 1;
    bool lastAlone = first.alone != nullptr;
    while (end < length && count < HostTextCache::pieceCharacterLimit) {
        const PieceCharacter ch = end == next && first.alone ? ahead : characterAt(c, facts, font, p, length, end);
        if (lastAlone && ch.alone) break;
        end += ch.bytes;
        units += ch.units;
        count++;
        lastAlone = ch.alone != nullptr;
    }
    const PieceShape shape = shapeOf(c, facts, font, reinterpret_cast<const char*>(p) + at, end - at, first.alone != nullptr);
    return HostTextCache::Piece{static_cast<uint32_t>(end - at), units, shape.advance, shape.left, shape.right};
}

bool piecewiseOf(Cache& c, FontFacts& facts, TTF_Font* font);

// Lays whole pieces out from `at` while their units fit in `budget`; the byte where it stopped.
// The pen and the count are kept in locals and written back at the end.
size_t layOutPieces(Cache& c, FontFacts& facts, TTF_Font* font, const unsigned char* p, size_t length, size_t at,
                    uint64_t budget, HostTextCache::Pen& pen, uint64_t& walked) {
    int64_t x = pen.x, left = pen.left, right = pen.right;
    uint64_t units = walked;
    PieceCharacter current;
    bool haveCurrent = false;
    while (at < length) {
        if (!haveCurrent) current = characterAt(c, facts, font, p, length, at);
        haveCurrent = false;
        // Most characters stand alone between two others that do: each is one piece. The
        // walk over them keeps the character in locals (a copy through memory costs more than
        // the rest of the step).
        bool stopped = false;
        if (current.alone) {
            uint32_t bytes = current.bytes, count = current.units;
            const PieceMetric* m = current.alone;
            while (at + bytes < length) {
                const PieceCharacter next = characterAt(c, facts, font, p, length, at + bytes);
                if (!next.alone) break;
                if (units + count > budget) {
                    stopped = true;
                    break;
                }
                // A run of one character (a log's NUL symbols, spaces, a rule of dashes) goes
                // 64 at a time: bytes that repeat with the character's length are copies of it,
                // each followed by another.
                if (next.alone == m) {
                    constexpr size_t repeat = 64;
                    const size_t block = repeat * bytes;
                    const size_t start = at;
                    while (at + block + bytes <= length && units + repeat * count <= budget &&
                           std::memcmp(p + at, p + at + bytes, block) == 0) {
                        right = std::max(right, x + int64_t(repeat - 1) * m->advance + m->right);
                        left = std::min(left, x + m->left);
                        x += int64_t(repeat) * m->advance;
                        units += repeat * count;
                        at += block;
                    }
                    // The same character stands at `at` again; what follows it is looked at anew.
                    if (at != start) continue;
                }
                right = std::max(right, x + m->right);
                left = std::min(left, x + m->left);
                x += m->advance;
                units += count;
                at += bytes;
                bytes = next.bytes;
                count = next.units;
                m = next.alone;
            }
            current = PieceCharacter{bytes, count, m};
        }
        if (stopped) break;
        PieceCharacter ahead;
        const HostTextCache::Piece piece = pieceAt(c, facts, font, p, length, at, current, ahead, haveCurrent);
        if (units + piece.units > budget) break;
        right = std::max(right, x + piece.right);
        left = std::min(left, x + piece.left);
        x += piece.advance;
        units += piece.units;
        at += piece.bytes;
        if (haveCurrent) current = ahead;
    }
    c.measuredUnits += units - walked;
    pen = HostTextCache::Pen{x, left, right};
    walked = units;
    return at;
}

// Whether the font is measured in pieces: its plain style, and probe texts (the pairs that
// kerning and ligatures change, symbols, ideographs and emoji, joined characters) that
// measure the same in pieces as SDL2_ttf measures them. Probed once per font.
bool piecewiseOf(Cache& c, FontFacts& facts, TTF_Font* font) {
    if (facts.piecewise >= 0) return facts.piecewise == 1;
    facts.piecewise = 0;
    if (TTF_GetFontStyle(font) != TTF_STYLE_NORMAL || TTF_GetFontOutline(font) != 0) return false;
    const PieceMetric space = pieceMetricOf(c, facts, font, ' ');
    if (space.state == 1 && space.left == 0 && space.right == space.advance) facts.spaceAdvance = space.advance;
    static const char* const probes[] = {
        "AVATAWToLT fi_jy|Wl\xC3\xA6\xC3\xB0 r.,",
        "YaYoTeP.V,ffflffiLTLYL'F.Tav.w,\"A\" 'A'",
        "->=>!=<=>=::www...--",
        "\xE2\x90\x80\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\xE2\x82\xAC\xE2\x86\x92\xE2\x96\xA0\xCE\xB1\xD0\x96",
        "e\xCC\x81t\xE2\x80\x8Bx\xC2\xADy",
    };
    for (const char* probe : probes) {
        const size_t n = std::strlen(probe);
        HostTextCache::Pen pen;
        uint64_t walked = 0;
        layOutPieces(c, facts, font, reinterpret_cast<const unsigned char*>(probe), n, 0, UINT64_MAX, pen, walked);
        if (pen.right - pen.left != sizeOf(c, font, std::string(probe, n))) return false;
    }
    facts.piecewise = 1;
    return true;
}

}  // namespace

void HostTextCache::draw(SDL_Renderer* renderer, _TTF_Font* font, const char* utf8,
                         size_t byteLength, uint32_t argb, int x, int y) {
    if (!renderer || !font || !utf8 || byteLength == 0) return;
    Cache& c = cache();
    buildKey(c.keyBuffer, renderer, font, argb, utf8, byteLength);
    auto found = c.index.find(std::string_view(c.keyBuffer));
    if (found != c.index.end()) {
        const Slot& slot = found->second;
        Page& page = c.pages[slot.page];
        page.lastUsed = ++c.clock;
        copy(renderer, page.texture, &slot.rect, x, y, slot.rect.w, slot.rect.h);
        return;
    }

    SDL_Surface* surface = nullptr;
    FontFacts& facts = factsOf(c, font);
    int width = 0;
    if (facts.composable && plainCodepoints(utf8, byteLength, c.codepoints) && composeRun(c, facts, font, argb, width)) {
        surface = SDL_CreateRGBSurfaceWithFormatFrom(c.composed.data(), width, facts.height, 32, width * 4,
                                                     SDL_PIXELFORMAT_ARGB8888);
        if (surface) SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
    } else {
        // SDL2_ttf reads the text up to its terminating NUL.
        std::string text(utf8, byteLength);
        SDL_Color color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                        static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24)};
        surface = TTF_RenderUTF8_Blended(font, text.c_str(), color);
    }
    if (!surface) return;
    SDL_Rect rect;
    size_t pageIndex = SIZE_MAX;
    if (surface->w <= pageWidth && surface->h <= pageHeight && surface->format->format == SDL_PIXELFORMAT_ARGB8888 &&
        !SDL_MUSTLOCK(surface))
        pageIndex = allocate(c, renderer, surface->w, surface->h, rect);
    if (pageIndex == SIZE_MAX || SDL_UpdateTexture(c.pages[pageIndex].texture, &rect, surface->pixels, surface->pitch) != 0) {
        drawUncached(renderer, surface, x, y);
        SDL_FreeSurface(surface);
        return;
    }
    SDL_FreeSurface(surface);
    Page& page = c.pages[pageIndex];
    page.lastUsed = ++c.clock;
    copy(renderer, page.texture, &rect, x, y, rect.w, rect.h);
    page.keys.push_back(c.keyBuffer);
    c.index.insert_or_assign(c.keyBuffer, Slot{pageIndex, page.serial, rect, font});
}

bool HostTextCache::measure(_TTF_Font* font, const char* utf8, size_t byteLength, int& width) {
    width = 0;
    if (!font || !utf8 || byteLength == 0) return true;
    Cache& c = cache();
    if (byteLength >= pieceRunBytes) {
        FontFacts& facts = factsOf(c, font);
        if (piecewiseOf(c, facts, font)) {
            Pen pen;
            uint64_t walked = 0;
            layOutPieces(c, facts, font, reinterpret_cast<const unsigned char*>(utf8), byteLength, 0, UINT64_MAX, pen, walked);
            width = static_cast<int>(std::min<int64_t>(pen.right - pen.left, INT32_MAX));
            return true;
        }
    }
    // Adding advances costs less than looking the text up.
    if (composedWidth(c, font, utf8, byteLength, width)) return true;
    std::string& key = c.keyBuffer;
    key.clear();
    key.append(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(utf8, byteLength);
    auto found = c.widths.find(std::string_view(key));
    if (found != c.widths.end()) {
        width = found->second;
        return true;
    }
    width = sizeOf(c, font, std::string(utf8, byteLength));
    if (width < 0) {
        width = 0;
        return false;
    }
    if (c.widths.size() >= widthEntryLimit || c.widthBytes + key.size() > widthByteLimit) {
        c.widths.clear();
        c.widthBytes = 0;
    }
    c.widths.emplace(key, width);
    c.widthBytes += key.size();
    return true;
}

void HostTextCache::forgetFont(_TTF_Font* font) {
    Cache& c = cache();
    c.fonts.erase(font);
    c.lastFont = nullptr;
    c.lastFacts = nullptr;
    for (auto it = c.coverage.begin(); it != c.coverage.end();)
        it = it->first.font == font ? c.coverage.erase(it) : std::next(it);
    // The pages keep the space; it comes back when the page is next emptied.
    for (auto it = c.index.begin(); it != c.index.end();)
        it = it->second.font == font ? c.index.erase(it) : std::next(it);
    for (auto it = c.widths.begin(); it != c.widths.end();) {
        TTF_Font* owner;
        std::memcpy(&owner, it->first.data(), sizeof owner);
        if (owner == font) {
            c.widthBytes -= it->first.size();
            it = c.widths.erase(it);
        } else {
            ++it;
        }
    }
}

void HostTextCache::forgetRenderer(SDL_Renderer* renderer) {
    Cache& c = cache();
    for (size_t i = 0; i < c.pages.size(); i++)
        if (c.pages[i].renderer == renderer) destroyPage(c, i);
}

void HostTextCache::clear() {
    Cache& c = cache();
    for (size_t i = 0; i < c.pages.size(); i++) destroyPage(c, i);
    c.index.clear();
    c.widths.clear();
    c.widthBytes = 0;
    c.fonts.clear();
    c.lastFont = nullptr;
    c.lastFacts = nullptr;
    c.coverage.clear();
}

size_t HostTextCache::entryCount() noexcept { return cache().index.size(); }

size_t HostTextCache::pixelCount() noexcept {
    size_t pixels = 0;
    for (const Page& page : cache().pages)
        if (page.texture) pixels += static_cast<size_t>(pageWidth) * pageHeight;
    return pixels;
}

size_t HostTextCache::pageCount() noexcept {
    size_t count = 0;
    for (const Page& page : cache().pages)
        if (page.texture) count++;
    return count;
}

size_t HostTextCache::widthCount() noexcept { return cache().widths.size(); }

size_t HostTextCache::glyphCount() noexcept { return cache().coverage.size(); }

bool HostTextCache::composes(_TTF_Font* font) { return font && factsOf(cache(), font).composable; }

bool HostTextCache::measuresInPieces(_TTF_Font* font) {
    if (!font) return false;
    Cache& c = cache();
    return piecewiseOf(c, factsOf(c, font), font);
}

void HostTextCache::nextPiece(_TTF_Font* font, const char* utf8, size_t byteLength, size_t at, Piece& piece) {
    piece = Piece{};
    if (!font || !utf8 || at >= byteLength) return;
    Cache& c = cache();
    FontFacts& facts = factsOf(c, font);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const PieceCharacter first = characterAt(c, facts, font, p, byteLength, at);
    PieceCharacter ahead;
    bool haveAhead = false;
    piece = pieceAt(c, facts, font, p, byteLength, at, first, ahead, haveAhead);
    c.measuredUnits += piece.units;
}

size_t HostTextCache::layOut(_TTF_Font* font, const char* utf8, size_t byteLength, size_t at, uint64_t unitBudget,
                             Pen& pen, uint64_t& units) {
    if (!font || !utf8) return at;
    Cache& c = cache();
    return layOutPieces(c, factsOf(c, font), font, reinterpret_cast<const unsigned char*>(utf8), byteLength, at,
                        unitBudget, pen, units);
}

uint64_t HostTextCache::shapedBytes() noexcept { return cache().shapedBytes; }

uint64_t HostTextCache::measuredUnits() noexcept { return cache().measuredUnits; }

}  // namespace Vx::Uix
