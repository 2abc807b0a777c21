// A full repaint of a 1920 by 1080 offscreen bitmap holding 60 lines of 120 characters in six
// colours, with SDL's software renderer: the background fill and every text run, as an editor
// page repaints. Text is the hot path of every view, so this is what the run cache is for.
//
// FullRepaint repaints the same page each time (what scrolling back, exposing the window or
// a repaint-all does); FullRepaintNewText changes every run on every repaint, so each one is
// rendered by SDL2_ttf afresh, the cost of a page seen for the first time. Times are per
// repaint, in milliseconds; the renderer is flushed inside the timing.
//
// GlyphCacheReference draws the same new pages with the reference renderer of
// GlyphCacheRenderer.h (a per-glyph texture cache over SDL_ttf, warm after the first page):
// the floor for a page of new text, printed as a ratio after the runs.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/GlyphCacheRenderer.h"
#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/host/HostRenderer.h"
#include "toolkit/host/HostTextCache.h"

using namespace Vx;
using namespace Vx::Uix;

namespace {

constexpr int width = 1920, height = 1080;
constexpr int lines = 60, columns = 120, runsPerLine = 6;
constexpr uint32_t colors[6] = {0xFFD4D4D4u, 0xFF569CD6u, 0xFFCE9178u,
                                0xFF6A9955u, 0xFFC586C0u, 0xFFDCDCAAu};

struct Page {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Ref<RenderableBitmap> offscreen;
    Ref<LayerGraphics> g;
    Ref<Font> font;

    Page() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        HostRenderer::opened(renderer, this);
        offscreen = RenderableBitmap::empty(nullptr, width, height);
        g = offscreen->createGraphics();
        font = Font::loadFont(VX_STR("DejaVu Sans Mono"), 13);
        g->setFont(font);
    }
    ~Page() {
        g = nullptr;
        offscreen = nullptr;
        HostRenderer::closing(renderer);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }

    bool ready() const { return renderer && offscreen->host.texture && font->getHandle(); }

    void paint(const std::vector<Ref<Lang::String>>& runs) {
        g->setForegroundColor(0xFF1E1E1Eu);
        g->fillRect(0, 0, width - 1, height - 1);
        const double lineHeight = font->getSize();
        size_t next = 0;
        for (int line = 0; line < lines; line++) {
            double x = 4;
            for (int run = 0; run < runsPerLine; run++) {
                const Ref<Lang::String>& text = runs[next++];
                g->setForegroundColor(colors[(line + run) % 6]);
                g->drawString(text, x, 2 + line * lineHeight);
                x += g->calculateStringWidth(text);
            }
        }
        SDL_RenderFlush(renderer);
    }
};

// The runs of one page; `salt` makes every run differ from other pages'.
std::vector<Ref<Lang::String>> pageRuns(int64_t salt) {
    static const char* words[] = {"return ", "value; ", "if (a) ", "{ x++; ", "// note", "0x1F; "};
    std::vector<Ref<Lang::String>> runs;
    for (int line = 0; line < lines; line++)
        for (int run = 0; run < runsPerLine; run++) {
            std::string text = std::to_string(salt) + ":" + std::to_string(line * runsPerLine + run) + " ";
            while (text.size() < columns / runsPerLine) text += words[(line + run + text.size()) % 6];
            text.resize(columns / runsPerLine);
            runs.push_back(Lang::String::fromUtf8(text));
        }
    return runs;
}

void FullRepaint(benchmark::State& state) {
    Page page;
    if (!page.ready()) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    const auto runs = pageRuns(0);
    page.paint(runs);
    for (auto _ : state) page.paint(runs);
    state.counters["runs"] = static_cast<double>(runs.size());
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond);

void FullRepaintNewText(benchmark::State& state) {
    Page page;
    if (!page.ready()) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    int64_t salt = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const auto runs = pageRuns(salt++);
        state.ResumeTiming();
        page.paint(runs);
    }
    state.counters["composed"] = HostTextCache::composes(page.font->getHandle()) ? 1 : 0;
}
BENCHMARK(FullRepaintNewText)->Unit(benchmark::kMillisecond);

void GlyphCacheReference(benchmark::State& state) {
    Page page;
    if (!page.ready()) {
        state.SkipWithError("no software renderer or font");
        return;
    }
    VxBench::GlyphCacheRenderer glyphs(page.renderer, page.font->getHandle());
    const double lineHeight = page.font->getSize();
    int64_t salt = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const auto runs = pageRuns(salt++);
        state.ResumeTiming();
        SDL_SetRenderTarget(page.renderer, page.offscreen->host.texture);
        vx_ui_linux_lg_target_changed(page.renderer, page.offscreen->host.texture);
        SDL_RenderSetClipRect(page.renderer, nullptr);
        SDL_SetRenderDrawColor(page.renderer, 0x1E, 0x1E, 0x1E, 0xFF);
        SDL_RenderFillRect(page.renderer, nullptr);
        size_t next = 0;
        for (int line = 0; line < lines; line++) {
            int x = 4;
            for (int run = 0; run < runsPerLine; run++) {
                const std::string_view text = runs[next++]->view();
                x = glyphs.draw(text.data(), text.size(), colors[(line + run) % 6], x,
                                2 + line * static_cast<int>(lineHeight));
            }
        }
        SDL_RenderFlush(page.renderer);
    }
    state.counters["glyphs"] = static_cast<double>(glyphs.glyphCount());
}
BENCHMARK(GlyphCacheReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return VxBench::runWithRatios(argc, argv, {{"FullRepaintNewText", "GlyphCacheReference"},
                                               {"FullRepaint", "GlyphCacheReference"}});
}
