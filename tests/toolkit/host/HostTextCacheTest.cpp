// The text run cache: the same pixels as rendering afresh with SDL2_ttf, bounded memory, and
// entries that go with their font and renderer.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include "tests/toolkit/graphics/SoftwareRenderer.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/host/HostTextCache.h"

using namespace Vx::Uix;
using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Testing::SoftwareRenderer;

namespace {

constexpr int W = 200, H = 40;

// A canvas with a pattern under the text, so blending shows.
Ref<RenderableBitmap> canvas(SoftwareRenderer& host, int w = W, int h = H) {
    Ref<RenderableBitmap> r = RenderableBitmap::empty(nullptr, w, h);
    Ref<LayerGraphics> g = r->createGraphics();
    for (int x = 0; x < w; x += 7) {
        g->setForegroundColor(0xFF000000u | static_cast<uint32_t>(x * 1237));
        g->fillRect(x, 0, x + 3, h - 1);
    }
    (void)host;
    return r;
}

// What SDL2_ttf gives when a run is rendered and copied afresh.
void drawDirect(SoftwareRenderer& host, SDL_Texture* target, TTF_Font* font, const char* text,
                SDL_Color color, int x, int y) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, color);
    if (!s) return;
    SDL_Texture* t = SDL_CreateTextureFromSurface(host.renderer, s);
    SDL_Texture* previous = SDL_GetRenderTarget(host.renderer);
    SDL_SetRenderTarget(host.renderer, target);
    SDL_RenderSetClipRect(host.renderer, nullptr);
    SDL_Rect dst{x, y, s->w, s->h};
    SDL_RenderCopy(host.renderer, t, nullptr, &dst);
    SDL_SetRenderTarget(host.renderer, previous);
    SDL_DestroyTexture(t);
    SDL_FreeSurface(s);
}

}  // namespace

TEST(HostTextCacheTest, CachedRunsGiveTheSamePixelsAsRenderingAfresh) {
    SoftwareRenderer host(W, H);
    Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 13);
    ASSERT_NE(font->getHandle(), nullptr);
    HostTextCache::clear();
    struct Case {
        const char* text;
        uint32_t argb;
    } cases[] = {
        {"int main() { return 0; } // AVA fi", 0xFFE0C080u},
        // Emoji (a surrogate pair in UTF-16, missing from the font), combining marks.
        {"x\xF0\x9F\x98\x80y e\xCC\x81 \xE2\x9C\x93", 0xFF20FF20u},
        // Malformed UTF-8 is drawn as replacement characters, never a failure.
        {"bad \xFF\xFE\xC3 end", 0xFFFFFFFFu},
        // Translucent text keeps its alpha.
        {"half", 0x80FF0000u},
    };
    for (const Case& c : cases) {
        Ref<RenderableBitmap> first = canvas(host), cached = canvas(host), direct = canvas(host);
        Ref<String> text = String::fromUtf8(c.text);
        for (const Ref<RenderableBitmap>& target : {first, cached}) {
            Ref<LayerGraphics> g = target->createGraphics();
            g->setFont(font);
            g->setForegroundColor(c.argb);
            g->drawString(text, 3.7, 5);
        }
        SDL_Color color{static_cast<Uint8>(c.argb >> 16), static_cast<Uint8>(c.argb >> 8),
                        static_cast<Uint8>(c.argb), static_cast<Uint8>(c.argb >> 24)};
        drawDirect(host, direct->host.texture, font->getHandle(), c.text, color, 3, 5);
        const auto expected = host.pixels(direct->host.texture, 0, 0, W, H);
        EXPECT_EQ(host.pixels(first->host.texture, 0, 0, W, H), expected) << c.text;
        EXPECT_EQ(host.pixels(cached->host.texture, 0, 0, W, H), expected) << c.text;
        EXPECT_NE(host.pixels(canvas(host)->host.texture, 0, 0, W, H), expected) << c.text;

        // Widths, measured and then remembered, are SDL2_ttf's as well.
        int measured = -1;
        TTF_SizeUTF8(font->getHandle(), c.text, &measured, nullptr);
        EXPECT_EQ(font->calculateStringWidth(text), measured) << c.text;
        EXPECT_EQ(font->calculateStringWidth(text), measured) << c.text;
    }
    EXPECT_EQ(HostTextCache::entryCount(), 4u);
}

TEST(HostTextCacheTest, MemoryStaysWithinTheBudgetAndReusedPagesKeepThePixels) {
    SoftwareRenderer host(W, H);
    Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 13);
    Ref<RenderableBitmap> target = RenderableBitmap::empty(nullptr, W, H);
    Ref<LayerGraphics> g = target->createGraphics();
    g->setFont(font);
    HostTextCache::clear();
    // Runs of about 120 by 17 pixels: enough of them to fill every page several times over,
    // so pages are emptied and filled again.
    const size_t runs = HostTextCache::pixelBudget / 2000 * 3;
    for (size_t i = 0; i < runs; i++) {
        g->drawString(String::fromUtf8("run " + std::to_string(i) + " ........"), 0, 0);
        ASSERT_LE(HostTextCache::pixelCount(), HostTextCache::pixelBudget);
        ASSERT_LE(HostTextCache::pageCount(), HostTextCache::pageLimit);
    }
    EXPECT_GT(HostTextCache::entryCount(), 100u);
    EXPECT_EQ(HostTextCache::pageCount(), HostTextCache::pageLimit);

    // A run kept from before, one whose page was emptied since, and a new one, each drawn on
    // its own canvas twice (rendered or copied, then copied), show SDL2_ttf's own pixels.
    for (const std::string& text : {"run " + std::to_string(runs - 1) + " ........", std::string("run 0 ........"),
                                    std::string("never drawn before")}) {
        Ref<RenderableBitmap> cached = canvas(host), direct = canvas(host);
        for (int i = 0; i < 2; i++) {
            Ref<LayerGraphics> c = cached->createGraphics();
            c->setFont(font);
            c->setForegroundColor(0xFFFFFFFFu);
            c->drawString(String::fromUtf8(text), 3, 5);
        }
        drawDirect(host, direct->host.texture, font->getHandle(), text.c_str(), SDL_Color{255, 255, 255, 255}, 3, 5);
        drawDirect(host, direct->host.texture, font->getHandle(), text.c_str(), SDL_Color{255, 255, 255, 255}, 3, 5);
        EXPECT_EQ(host.pixels(cached->host.texture, 0, 0, W, H), host.pixels(direct->host.texture, 0, 0, W, H)) << text;
    }
}

TEST(HostTextCacheTest, EntriesGoWithTheirFontAndRenderer) {
    SoftwareRenderer host(W, H);
    HostTextCache::clear();
    {
        Ref<Font> own = Vx::make<Font>(VX_STR("DejaVu Sans Mono"), 9);
        Ref<RenderableBitmap> target = RenderableBitmap::empty(nullptr, W, H);
        Ref<LayerGraphics> g = target->createGraphics();
        g->setFont(own);
        g->drawString(VX_STR("gone with the font"), 0, 0);
        // A run that is not composed keeps its width in the table.
        g->calculateStringWidth(String::fromUtf8("gone with the font \xE2\x9C\x93"));
        EXPECT_EQ(HostTextCache::entryCount(), 1u);
        EXPECT_EQ(HostTextCache::widthCount(), 1u);
        g->setFont(nullptr);
    }
    EXPECT_EQ(HostTextCache::entryCount(), 0u);
    EXPECT_EQ(HostTextCache::widthCount(), 0u);

    Ref<Font> shared = Font::loadFont(VX_STR("DejaVu Sans Mono"), 9);
    Ref<RenderableBitmap> target = RenderableBitmap::empty(nullptr, W, H);
    Ref<LayerGraphics> g = target->createGraphics();
    g->setFont(shared);
    g->drawString(VX_STR("gone with the renderer"), 0, 0);
    EXPECT_EQ(HostTextCache::entryCount(), 1u);
    host.close();
    EXPECT_EQ(HostTextCache::entryCount(), 0u);
}

// Runs of a fixed-pitch face are composed from characters rendered alone: every plain
// character, in every order that puts it beside others (overlapping glyphs, glyphs reaching
// left of the pen, the last glyph reaching past the pen), at the sizes the IDE offers and with
// a translucent colour, gives SDL2_ttf's own pixels and widths. A proportional face is
// rendered whole.
TEST(HostTextCacheTest, ComposedRunsGiveSdlTtfsPixelsAndWidths) {
    constexpr int wide = 900, tall = 40;
    SoftwareRenderer host(wide, tall);
    std::vector<uint32_t> plain;
    for (uint32_t c = 0x20; c < 0x7F; c++) plain.push_back(c);
    for (uint32_t c = 0xA0; c < 0x250; c++) plain.push_back(c);
    auto utf8 = [](const std::vector<uint32_t>& cps) {
        std::string out;
        for (uint32_t c : cps) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | c >> 6);
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    for (int size : {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24}) {
        Ref<Font> font = Font::loadFont(VX_STR("DejaVu Sans Mono"), size);
        ASSERT_NE(font->getHandle(), nullptr);
        HostTextCache::clear();
        ASSERT_TRUE(HostTextCache::composes(font->getHandle())) << size;
        for (uint32_t step : {1u, 37u}) {
            // Runs short enough for the canvas, taking the characters in another order per step.
            for (size_t from = 0; from < plain.size(); from += 60) {
                std::vector<uint32_t> cps;
                for (size_t i = from; i < plain.size() && i < from + 60; i++) cps.push_back(plain[(i * step) % plain.size()]);
                const std::string text = utf8(cps);
                for (uint32_t argb : {0xFFE0C080u, 0x80FF2040u}) {
                    Ref<RenderableBitmap> composed = canvas(host, wide, tall), direct = canvas(host, wide, tall);
                    Ref<LayerGraphics> g = composed->createGraphics();
                    g->setFont(font);
                    g->setForegroundColor(argb);
                    g->drawString(String::fromUtf8(text), 2, 3);
                    SDL_Color color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                                    static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24)};
                    drawDirect(host, direct->host.texture, font->getHandle(), text.c_str(), color, 2, 3);
                    ASSERT_EQ(host.pixels(composed->host.texture, 0, 0, wide, tall),
                              host.pixels(direct->host.texture, 0, 0, wide, tall))
                        << "size " << size << ": " << text;
                }
                int expected = -1;
                TTF_SizeUTF8(font->getHandle(), text.c_str(), &expected, nullptr);
                ASSERT_EQ(font->calculateStringWidth(String::fromUtf8(text)), expected) << "size " << size << ": " << text;
            }
        }
        // The runs were composed, not rendered whole.
        EXPECT_GT(HostTextCache::glyphCount(), 100u) << size;
    }
    Ref<Font> proportional = Font::loadFont(VX_STR("DejaVu Sans"), 13);
    ASSERT_NE(proportional->getHandle(), nullptr);
    EXPECT_FALSE(HostTextCache::composes(proportional->getHandle()));
}

// A long run in a font measured in pieces: SDL2_ttf's width of it, in fixed-pitch and
// proportional faces at several sizes, for runs of plain letters, symbols, ideographs, emoji,
// characters the shaper joins and malformed bytes; and measuring it shapes only its pieces of
// joined characters, never the run.
TEST(HostTextCacheTest, LongRunsMeasuredInPiecesGiveSdlTtfsWidth) {
    const std::string runs[] = {
        "The quick brown fox jumps over the lazy dog; WAVE Ta Yo ffi fl -> != ::",
        "\xE2\x90\x80\xE2\x90\x80\xE2\x90\x80\xE2\x90\x80 \xE2\x82\xAC\xE2\x86\x92\xE2\x96\xA0 \xCE\xB1\xCE\xB2\xD0\x96",
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE3\x81\x82\xE3\x82\xA2\xEF\xBC\xA1",
        "\xF0\x9F\x98\x80\xF0\x9F\x9A\x80 a\xF0\x9F\x98\x83",
        "e\xCC\x81 a\xE2\x80\x8B" "b\xC2\xAD" "c\xE2\x80\x8D" "d\xEF\xB8\x8F \x01 \xFF\xC3",
    };
    for (const char* family : {"DejaVu Sans Mono", "DejaVu Sans"}) {
        for (int size : {9, 13, 15, 24}) {
            Ref<Font> font = Font::loadFont(String::fromUtf8(family), static_cast<uint8_t>(size));
            ASSERT_TRUE(font->measuresInPieces()) << family << " " << size;
            for (const std::string& run : runs) {
                std::string text;
                while (text.size() < 4 * HostTextCache::pieceRunBytes) text += run;
                int expected = -1;
                TTF_SizeUTF8(font->getHandle(), text.c_str(), &expected, nullptr);
                ASSERT_EQ(font->calculateStringWidth(String::fromUtf8(text)), expected) << family << " " << size << ": " << run;
                // Measured again, and twice as long: nothing new to shape.
                const uint64_t shaped = HostTextCache::shapedBytes();
                font->calculateStringWidth(String::fromUtf8(text + text));
                EXPECT_EQ(HostTextCache::shapedBytes(), shaped) << family << " " << size << ": " << run;
            }
        }
    }
}
