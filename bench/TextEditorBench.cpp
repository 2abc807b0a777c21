// The editor on a large file and on a long line, in an offscreen window (SDL's offscreen video
// driver and software renderer) with a fixed-pitch font, as the IDE styles its editors.
//
// TypeInLargeFile: one typed character in a file of 200,000 lines, from the window's key
// dispatch to the painted and flushed offscreen bitmap (undo snapshot, line change, dirty-line
// paint); the undo history stays at its limit of 100 throughout. UndoHistoryBytes types 100
// characters there and reports the heap that the 100 undo states hold beyond the text
// ("undoBytes", and per state), as the heap given back when the history is dropped. ClickAtColumn50000 is a press at column 50,000 of a 100,000-character line (the
// column search), CaretXAtColumn50000 the caret placement there (one prefix measure), and
// PaintLongLine the full repaint of that line scrolled to the click. Every long-line run works
// on a line whose first two letters differ from the run before, so neither the editor nor the
// font's width table has measured any of its prefixes yet.
//
// Typing and scrolling end as the main loop ends them: the window's input pass paints the
// marked views and presents the frame to the window, which costs more than the edit itself.
// ScrollByPage pages down through the large file (every page is text not drawn before) in a
// full-HD window; GlyphCacheReferencePage draws the same pages, line for line, with the
// reference renderer of GlyphCacheRenderer.h (a per-glyph texture cache over SDL_ttf) into the
// same window's offscreen bitmap, copies the page onto the window and presents it, as the
// window does: the floor, printed as a ratio.
//
// CtrlEndOn... and KeyAfter... go to the end of a log whose last line holds 16 million NUL
// symbols (a log cut by a crash) or 16 MB of ideographs, and type a key there; each is printed
// as a ratio to the same key at the end of the log without that line.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "bench/GlyphCacheRenderer.h"
#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/host/HostRenderer.h"
#include "toolkit/host/HostWindow.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

using namespace Vx;
using namespace Vx::Uix;

namespace {

struct EditorWindow {
    Ref<Window> window;
    Ref<TextEditor> editor;

    explicit EditorWindow(int width = 1280, int height = 800) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        window = Window::openWindow(nullptr, nullptr, 0, 0, width, height);
        editor = make<TextEditor>();
        editor->font = Font::loadFont(Lang::String::fromUtf8("DejaVu Sans Mono"), 13);
        editor->fillLineBackgrounds = true;
        editor->lineSpacing = 4.0;
        window->setRootView(editor);
        window->layout();
        window->dirtyTracking = true;
        window->setKeyboardFocus(editor.get());
    }
    ~EditorWindow() { window->close(); }
};

Ref<Lang::String> largeFile() {
    std::string text;
    for (int i = 0; i < 200000; i++)
        text += "    value" + std::to_string(i) + " = compute(value" + std::to_string(i - 1) + ", 42);\n";
    return Lang::String::fromUtf8(text);
}

std::string longLine() {
    std::string line;
    line.reserve(100000);
    const char* words = "the quick brown fox jumps over the lazy dog ";
    while (line.size() < 100000) line += words;
    line.resize(100000);
    return line;
}

size_t heapInUse() { return mallinfo2().uordblks; }

void TypeInLargeFile(benchmark::State& state) {
    EditorWindow w;
    w.editor->setText(largeFile());
    w.editor->goToLineCol(100000, 4, 0);
    for (int i = 0; i < TextEditor::maxUndo; i++) w.editor->insertChar('x');
    w.window->repaint();
    for (auto _ : state) {
        w.window->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 'a');
        w.window->handleInput();
    }
    state.counters["lines"] = w.editor->getLineCount();
    state.counters["undoStates"] = w.editor->undoStack->getSize();
}
BENCHMARK(TypeInLargeFile)->Unit(benchmark::kMillisecond);

void UndoHistoryBytes(benchmark::State& state) {
    EditorWindow w;
    w.editor->setText(largeFile());
    w.editor->goToLineCol(100000, 4, 0);
    size_t held = 0;
    for (auto _ : state) {
        for (int i = 0; i < TextEditor::maxUndo; i++) w.editor->insertChar('x');
        // What the history holds is what dropping it gives back.
        state.PauseTiming();
        const size_t withHistory = heapInUse();
        w.editor->clearUndo();
        held = withHistory - heapInUse();
        state.ResumeTiming();
    }
    state.counters["undoBytes"] = static_cast<double>(held);
    state.counters["undoBytesPerState"] = static_cast<double>(held) / TextEditor::maxUndo;
}
BENCHMARK(UndoHistoryBytes)->Unit(benchmark::kMillisecond);

// The long line with its first two letters set from `n`: a text no prefix of which was seen.
Ref<Lang::String> variant(std::string line, int n) {
    line[0] = static_cast<char>('a' + n % 26);
    line[1] = static_cast<char>('a' + n / 26 % 26);
    return Lang::String::fromUtf8(line);
}

// The long line in the editor, scrolled so that column 50,000 lies 100 pixels into the view.
struct LongLineEditor : EditorWindow {
    const std::string line = longLine();
    int n = 0;

    LongLineEditor() {
        editor->setText(Lang::String::fromUtf8(line));
        editor->goToLineCol(0, 50000, 0);
        editor->scrollX = editor->measureLineWidthF(editor->font, Lang::String::fromUtf8(line.substr(0, 50000))) - 100;
        window->repaint();
    }
    // Replaces the line with the next variant.
    void nextVariant() { editor->lines->set(0, variant(line, n++)); }
};

void ClickAtColumn50000(benchmark::State& state) {
    LongLineEditor w;
    int32_t col = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.nextVariant();
        state.ResumeTiming();
        w.editor->onMouseEvent(MouseEventType::ButtonDown, MouseButton::Left, 101, 5);
        col = w.editor->getCursorCol();
        state.PauseTiming();
        w.editor->onMouseEvent(MouseEventType::ButtonUp, MouseButton::Left, 101, 5);
        state.ResumeTiming();
    }
    state.counters["column"] = col;
}
BENCHMARK(ClickAtColumn50000)->Unit(benchmark::kMillisecond);

void CaretXAtColumn50000(benchmark::State& state) {
    LongLineEditor w;
    for (auto _ : state) {
        state.PauseTiming();
        w.nextVariant();
        w.editor->scrollX = 0;
        state.ResumeTiming();
        w.editor->goToLineCol(0, 50000, 0);
    }
    state.counters["scrollX"] = w.editor->scrollX;
}
BENCHMARK(CaretXAtColumn50000)->Unit(benchmark::kMillisecond);

void PaintLongLine(benchmark::State& state) {
    LongLineEditor w;
    for (auto _ : state) {
        state.PauseTiming();
        w.nextVariant();
        w.editor->forceFullRepaint();
        w.editor->requestRepaint();
        state.ResumeTiming();
        w.window->handleInput();
    }
}
BENCHMARK(PaintLongLine)->Unit(benchmark::kMillisecond);

// The large file in a full-HD window, shown from its top.
struct PagingEditor : EditorWindow {
    PagingEditor() : EditorWindow(1920, 1080) {
        editor->setText(largeFile());
        window->handleInput();
    }
    // The next page down, from the top again once the end is near.
    void nextPage() {
        if (editor->getCursorLine() > editor->getLineCount() - 200) editor->goToLineCol(0, 0, 0);
        editor->pageDown();
    }
};

void ScrollByPage(benchmark::State& state) {
    PagingEditor w;
    const uint64_t presents = w.window->getHost()->presentCount;
    for (auto _ : state) {
        w.nextPage();
        w.window->handleInput();
    }
    state.counters["presents"] = static_cast<double>(w.window->getHost()->presentCount - presents);
    state.counters["firstLine"] = w.editor->scrollLine;
}
BENCHMARK(ScrollByPage)->Unit(benchmark::kMillisecond);

void GlyphCacheReferencePage(benchmark::State& state) {
    PagingEditor w;
    SDL_Renderer* renderer = w.window->getHost()->renderer;
    SDL_Texture* offscreen = w.window->getOffscreen()->host.texture;
    VxBench::GlyphCacheRenderer glyphs(renderer, w.editor->font->getHandle());
    const int lineHeight = static_cast<int>(w.editor->getLineHeight());
    const int visible = 1080 / lineHeight + 1;
    int32_t top = 0;
    for (auto _ : state) {
        if (top + visible >= w.editor->getLineCount()) top = 0;
        SDL_SetRenderTarget(renderer, offscreen);
        vx_ui_linux_lg_target_changed(renderer, offscreen);
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0xFF);
        SDL_RenderFillRect(renderer, nullptr);
        for (int i = 0; i < visible; i++) {
            const std::string_view text = w.editor->lines->get(top + i)->view();
            glyphs.draw(text.data(), text.size(), 0xFFFFFFFFu, 0, i * lineHeight);
        }
        // Shown as the window shows a page: the bitmap copied onto the window, then presented.
        SDL_SetRenderTarget(renderer, nullptr);
        vx_ui_linux_lg_target_changed(renderer, nullptr);
        SDL_Rect page{0, 0, 1920, 1080};
        SDL_RenderCopy(renderer, offscreen, &page, &page);
        SDL_RenderPresent(renderer);
        top += visible - 1;
    }
    state.counters["glyphs"] = static_cast<double>(glyphs.glyphCount());
}
BENCHMARK(GlyphCacheReferencePage)->Unit(benchmark::kMillisecond);

// A log of 150 lines and then, on its last line, `count` copies of a character (a log cut by
// NUL bytes shows each as U+2400), or with `varied` the ideographs one after another from
// `character` on.
Ref<Lang::String> cutLog(const std::string& character, size_t count, bool varied = false) {
    std::string text;
    for (int i = 0; i < 150; i++) text += "12:00:00 worker " + std::to_string(i) + ": step done, 42 items written\n";
    text.reserve(text.size() + character.size() * count);
    uint32_t first = 0;
    Lang::Utf8::decode(reinterpret_cast<const unsigned char*>(character.data()), static_cast<uint32_t>(character.size()), first);
    for (size_t i = 0; i < count; i++) {
        if (!varied) {
            text += character;
            continue;
        }
        char out[4];
        text.append(out, static_cast<size_t>(Lang::Utf8::encode(first + static_cast<uint32_t>(i % 20000), out)));
    }
    return Lang::String::fromUtf8(text);
}

// Ctrl+End to the end of a last line of 16 million NUL symbols (or 5.6 million ideographs of
// 20,000 kinds, 16 MB) first met there, then a key typed at its end, each through the window's key dispatch to
// the painted offscreen bitmap; KeyAtTheEndOfAShortLog is the same key at the end of the log
// without the long line, the anchor.
void ctrlEndThenKey(benchmark::State& state, const Ref<Lang::String>& text, bool timeCtrlEnd) {
    for (auto _ : state) {
        state.PauseTiming();
        EditorWindow w;
        w.editor->setText(text);
        w.window->repaint();
        if (timeCtrlEnd) state.ResumeTiming();
        w.window->onKeyboardEvent(KeyboardEventType::KeyDown, KeyboardEvent::CtrlEnd, 0);
        w.window->handleInput();
        if (!timeCtrlEnd) state.ResumeTiming();
        if (!timeCtrlEnd) {
            w.window->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 'x');
            w.window->handleInput();
        }
        state.PauseTiming();
        state.counters["column"] = w.editor->getCursorCol();
        w.editor->setText(nullptr);
        state.ResumeTiming();
    }
}

void CtrlEndOnNulSymbols16M(benchmark::State& state) { ctrlEndThenKey(state, cutLog("\xE2\x90\x80", size_t(16) << 20), true); }
BENCHMARK(CtrlEndOnNulSymbols16M)->Unit(benchmark::kMillisecond)->Iterations(3);
void KeyAfterNulSymbols16M(benchmark::State& state) { ctrlEndThenKey(state, cutLog("\xE2\x90\x80", size_t(16) << 20), false); }
BENCHMARK(KeyAfterNulSymbols16M)->Unit(benchmark::kMillisecond)->Iterations(3);
void CtrlEndOnIdeographs16MB(benchmark::State& state) { ctrlEndThenKey(state, cutLog("\xE4\xB8\x80", (size_t(16) << 20) / 3, true), true); }
BENCHMARK(CtrlEndOnIdeographs16MB)->Unit(benchmark::kMillisecond)->Iterations(3);
void KeyAfterIdeographs16MB(benchmark::State& state) { ctrlEndThenKey(state, cutLog("\xE4\xB8\x80", (size_t(16) << 20) / 3, true), false); }
BENCHMARK(KeyAfterIdeographs16MB)->Unit(benchmark::kMillisecond)->Iterations(3);
void KeyAtTheEndOfAShortLog(benchmark::State& state) { ctrlEndThenKey(state, cutLog("a", 60), false); }
BENCHMARK(KeyAtTheEndOfAShortLog)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return VxBench::runWithRatios(argc, argv,
                                  {{"ScrollByPage", "GlyphCacheReferencePage"},
                                   {"KeyAfterNulSymbols16M/iterations:3", "KeyAtTheEndOfAShortLog/iterations:3"},
                                   {"KeyAfterIdeographs16MB/iterations:3", "KeyAtTheEndOfAShortLog/iterations:3"},
                                   {"CtrlEndOnNulSymbols16M/iterations:3", "KeyAtTheEndOfAShortLog/iterations:3"},
                                   {"CtrlEndOnIdeographs16MB/iterations:3", "KeyAtTheEndOfAShortLog/iterations:3"}});
}
