// GlyphCacheRenderer: the reference the text benchmarks are held to, a plain SDL_ttf text
// renderer with a texture cache per glyph and colour, as terminals and small programs draw
// text: each glyph is rendered once per colour (blended) into a texture of its own, and a run
// is drawn glyph by glyph, advanced by the glyph's advance plus the font's kerning for the
// pair. It shapes nothing, renders nothing once its cache is warm and copies every glyph
// without colour modulation (a tinted copy is the software renderer's slow path), so what it
// costs is the floor for copying a page of text with this renderer.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <unordered_map>

namespace VxBench {

class GlyphCacheRenderer {
public:
    GlyphCacheRenderer(SDL_Renderer* renderer, TTF_Font* font) : renderer_(renderer), font_(font) {}
    ~GlyphCacheRenderer() {
        for (auto& [key, glyph] : glyphs_)
            if (glyph.texture) SDL_DestroyTexture(glyph.texture);
    }
    GlyphCacheRenderer(const GlyphCacheRenderer&) = delete;
    GlyphCacheRenderer& operator=(const GlyphCacheRenderer&) = delete;

    // Draws the UTF-8 run with its top-left corner at (x, y) on the renderer's current target;
    // answers the x after it.
    int draw(const char* utf8, size_t length, uint32_t argb, int x, int y) {
        uint32_t previous = 0;
        for (size_t i = 0; i < length;) {
            const uint32_t codepoint = decode(utf8, length, i);
            const Glyph& glyph = glyphFor(codepoint, argb);
            if (previous) x += TTF_GetFontKerningSizeGlyphs32(font_, previous, codepoint);
            if (glyph.texture) {
                SDL_Rect dst{x, y, glyph.width, glyph.height};
                SDL_RenderCopy(renderer_, glyph.texture, nullptr, &dst);
            }
            x += glyph.advance;
            previous = codepoint;
        }
        return x;
    }

    size_t glyphCount() const noexcept { return glyphs_.size(); }

private:
    struct Glyph {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        int advance = 0;
    };

    static uint32_t decode(const char* s, size_t n, size_t& i) {
        const auto b = static_cast<uint8_t>(s[i]);
        int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        uint32_t value = extra == 0 ? b : b & (0x3F >> extra);
        i++;
        while (extra-- > 0 && i < n) value = value << 6 | (static_cast<uint8_t>(s[i++]) & 0x3F);
        return value;
    }

    const Glyph& glyphFor(uint32_t codepoint, uint32_t argb) {
        const uint64_t key = static_cast<uint64_t>(argb) << 32 | codepoint;
        auto found = glyphs_.find(key);
        if (found != glyphs_.end()) return found->second;
        Glyph glyph;
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        TTF_GlyphMetrics32(font_, codepoint, &minX, &maxX, &minY, &maxY, &glyph.advance);
        if (SDL_Surface* surface = TTF_RenderGlyph32_Blended(
                font_, codepoint,
                SDL_Color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb),
                          static_cast<Uint8>(argb >> 24)})) {
            glyph.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            glyph.width = surface->w;
            glyph.height = surface->h;
            if (glyph.texture) SDL_SetTextureBlendMode(glyph.texture, SDL_BLENDMODE_BLEND);
            SDL_FreeSurface(surface);
        }
        return glyphs_.emplace(key, glyph).first->second;
    }

    SDL_Renderer* renderer_;
    TTF_Font* font_;
    std::unordered_map<uint64_t, Glyph> glyphs_;
};

}  // namespace VxBench
