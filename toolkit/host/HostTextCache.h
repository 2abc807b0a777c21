// Vx::Uix::HostTextCache: rendered text runs kept as textures, per renderer, font, colour and text.
//
// Rendering a run with SDL2_ttf and uploading it as a texture costs far more than copying a
// texture, and views repaint the same runs again and again (every line of an editor on every
// scroll or full repaint). A run is therefore rendered once, exactly as SDL2_ttf renders it
// ("blended", in the colour with its alpha), and its texture is copied on later draws, so the
// pixels are the same as rendering afresh. Memory is bounded: the least recently drawn runs
// go first once the textures together exceed `pixelBudget` pixels or `entryLimit` runs.
// Entries of a font or renderer are dropped when it closes (HostRenderer and Font report it).
//
// Measuring a run shapes it again each time, and views measure the same runs as often as they
// draw them (caret positions, layout, the x of the next run), so run widths are kept too, per
// font and text; that table is emptied whenever it reaches `widthEntryLimit` entries or
// `widthByteLimit` bytes of text. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Renderer;
struct _TTF_Font;

namespace Vx::Uix {

class HostTextCache {
public:
    // About three pages of an editor at full-screen size. The entry limit also bounds a cost
    // inside SDL's software renderer: freeing a texture walks a list of every texture that was
    // ever copied onto the same target.
    static constexpr size_t pixelBudget = 4u * 1024u * 1024u;
    static constexpr size_t entryLimit = 2048;
    static constexpr size_t widthEntryLimit = 16384;
    static constexpr size_t widthByteLimit = 4u * 1024u * 1024u;

    // Copies the run's texture with its top-left corner at (x, y) on the renderer's current
    // target and clip, rendering it first when it is not cached. Draws nothing for a run that
    // renders to nothing or whose texture cannot be made.
    static void draw(SDL_Renderer* renderer, _TTF_Font* font, const char* utf8, size_t byteLength,
                     uint32_t argb, int x, int y);

    // The advance width of the run as SDL2_ttf measures it; false when it cannot be measured.
    static bool measure(_TTF_Font* font, const char* utf8, size_t byteLength, int& width);

    static void forgetFont(_TTF_Font* font);
    static void forgetRenderer(SDL_Renderer* renderer);
    static void clear();

    static size_t entryCount() noexcept;
    static size_t pixelCount() noexcept;
    static size_t widthCount() noexcept;
};

}  // namespace Vx::Uix
