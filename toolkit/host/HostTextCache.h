// Vx::Uix::HostTextCache: rendered text runs kept in atlas textures, per renderer, font, colour
// and text.
//
// Rendering a run with SDL2_ttf costs far more than copying it, and views repaint the same
// runs again and again (every line of an editor on every scroll or full repaint). A run is
// therefore rendered once, exactly as SDL2_ttf renders it ("blended", in the colour with its
// alpha), and its pixels are copied on later draws, so they are the same as rendering afresh.
//
// Runs live side by side in a few large atlas textures (pages), on shelves of one height each,
// rather than in a texture each: making and freeing a texture per run was what a page of new
// text (a scroll by a page) paid for every line, and with SDL's software renderer freeing a
// texture also walks a list of every texture ever copied onto the same target. A new run is
// written into a page with SDL_UpdateTexture; when no page has room, the page drawn from
// longest ago is emptied and reused whole. Memory is bounded by `pageLimit` pages; a run wider
// or taller than a page is drawn without being kept. Entries of a font or renderer are dropped
// when it closes (HostRenderer and Font report it).
//
// A run of a fixed-pitch font in its plain style, made of characters that take no shaping, is
// not laid out by SDL2_ttf at all: it is composed from its characters, each rendered alone
// once, exactly as SDL2_ttf composes a run (the coverage of each glyph ORed in at the sum of
// the advances before it), and measured from their advances. A probe text checks once per
// font that both ways give the same pixels.
//
// Measuring a run shapes it again each time, and views measure the same runs as often as they
// draw them (caret positions, layout, the x of the next run), so run widths are kept too, per
// font and text; that table is emptied whenever it reaches `widthEntryLimit` entries or
// `widthByteLimit` bytes of text.
//
// A long run is not shaped at all where the font lays its characters out one by one: it is
// measured in pieces (nextPiece), each a character placed by its own advance, with the edges
// of its rendering, or a few characters that the shaper joins (a mark and the letters around
// it, a joiner, a control, a malformed byte) measured together by SDL2_ttf. SDL2_ttf's width
// of a run is the span from the leftmost to the rightmost pixel its glyphs or its pen reach,
// so the pieces' advances and edges add up to the same width, and a text editor can keep
// widths of a line's prefixes in steps along it. A font counts as laying out its characters
// one by one when it is drawn in its plain style and a probe text (pairs that kerning and
// ligatures change, symbols, ideographs, emoji) measures the same both ways; a character
// counts as standing alone when it is not one that the shaper joins (marks, format characters,
// the scripts that combine letters) and the font gives it, and two of it, the width its
// metrics say. Characters are looked up once per font. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Renderer;
struct _TTF_Font;

namespace Vx::Uix {

class HostTextCache {
public:
    // A page is as wide as a full-HD editor line; four of them hold about two such pages of
    // text. `pixelBudget` is what the pages take together at most.
    static constexpr int pageWidth = 2048;
    static constexpr int pageHeight = 512;
    static constexpr size_t pageLimit = 4;
    static constexpr size_t pixelBudget = pageLimit * pageWidth * pageHeight;
    static constexpr size_t widthEntryLimit = 16384;
    static constexpr size_t widthByteLimit = 4u * 1024u * 1024u;
    // Characters rendered alone, per font and text alpha, that runs are composed of.
    static constexpr size_t glyphLimit = 4096;

    // Copies the run's pixels with their top-left corner at (x, y) on the renderer's current
    // target and clip, rendering the run first when it is not cached. Draws nothing for a run
    // that renders to nothing or whose texture cannot be made.
    static void draw(SDL_Renderer* renderer, _TTF_Font* font, const char* utf8, size_t byteLength,
                     uint32_t argb, int x, int y);

    // The advance width of the run as SDL2_ttf measures it; false when it cannot be measured.
    // A run of at least `pieceRunBytes` bytes in a font measured in pieces is measured so.
    static bool measure(_TTF_Font* font, const char* utf8, size_t byteLength, int& width);

    // One piece of a run: where the pen goes on from its start, and the leftmost (at most 0)
    // and rightmost (at least the advance) pixels it reaches; a run's width is the right edge
    // minus the left edge over its pieces, each placed at the pen the pieces before it leave.
    struct Piece {
        uint32_t bytes = 0;
        // UTF-16 units, a malformed byte counting one, as Vx::Lang::String counts them.
        uint32_t units = 0;
        int32_t advance = 0;
        int32_t left = 0;
        int32_t right = 0;
    };
    static constexpr size_t pieceRunBytes = 256;
    // Characters that the shaper joins are measured together, at most this many at a time.
    static constexpr uint32_t pieceCharacterLimit = 32;
    // Whether runs of the font are measured in pieces.
    static bool measuresInPieces(_TTF_Font* font);
    // The piece of utf8[0, byteLength) that begins at `at`, which is 0 or where a piece ended
    // (of this text or of a longer one with the same bytes up to where this one ends). Only
    // for a font measured in pieces; at least one byte when `at` lies before the end.
    static void nextPiece(_TTF_Font* font, const char* utf8, size_t byteLength, size_t at, Piece& piece);
    // The pen and the edges of what was laid out so far; the width is right - left.
    struct Pen {
        int64_t x = 0;
        int64_t left = 0;
        int64_t right = 0;
    };
    // Lays the pieces of utf8[0, byteLength) from `at` (as for nextPiece) out behind the pen,
    // whole pieces only, while `units`, which counts the units laid out, stays within
    // `unitBudget`; the byte where it stopped.
    static size_t layOut(_TTF_Font* font, const char* utf8, size_t byteLength, size_t at, uint64_t unitBudget, Pen& pen,
                         uint64_t& units);
    // Bytes handed to SDL2_ttf to be measured, and units of text laid out in pieces, since the
    // process began: what measuring cost, which tests bound.
    static uint64_t shapedBytes() noexcept;
    static uint64_t measuredUnits() noexcept;

    static void forgetFont(_TTF_Font* font);
    static void forgetRenderer(SDL_Renderer* renderer);
    static void clear();

    // Runs kept, pixels of the pages made (at most pixelBudget), pages, widths kept, characters
    // kept for composing.
    static size_t entryCount() noexcept;
    static size_t pixelCount() noexcept;
    static size_t pageCount() noexcept;
    static size_t widthCount() noexcept;
    static size_t glyphCount() noexcept;
    // Whether runs of the font are composed from its characters.
    static bool composes(_TTF_Font* font);
};

}  // namespace Vx::Uix
