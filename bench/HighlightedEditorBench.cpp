// The highlighting editor on a file of 100,000 lines in an offscreen window (SDL's offscreen
// video driver and software renderer), styled as the IDE styles its editors, once with the
// plain tokenizer and once with the C tokenizer.
//
// Keystroke*: one typed character with the cursor deep in the file (line 99,990) or near its
// top, from the window's key dispatch to the painted offscreen bitmap; the token cache above
// the cursor was filled by the first paint. TokenizeFromTop* tokenizes lines 0 to 99,990 into
// an empty cache: what the first paint of a view at the end of the file costs, and what every
// keystroke there would cost if an edit dropped the whole cache; its counters give the token
// cache's bytes after it (everything the cache holds: chunk capacity, line records, states)
// beside the file's UTF-8 bytes, and their ratio. ScrollWheel* is one wheel step
// down (three lines) at the end of the file: the new lines tokenized and the view repainted.
// PaintLongLineC repaints a minified line of 100,000 characters of C scrolled to its middle,
// every repaint with a token cache emptied: what a long generated line costs per frame.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "foundation/lang/String.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/LanguageId.h"
#include "ide/program/Program.h"
#include "ide/syntax/DefaultSyntaxTheme.h"
#include "ide/syntax/SyntaxTokenizer.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/window/Window.h"

using namespace Vx;
using namespace Vx::Uix;
using RiDir::HighlightedTextEditor;
using RiDir::LanguageId;
using RiDir::Program;

namespace {

constexpr int32_t lineCount = 100000;
constexpr int32_t deepLine = 99990;

enum class Language { Plain, C };

Ref<Lang::String> largeFile(Language language) {
    std::string text;
    text.reserve(static_cast<size_t>(lineCount) * 48);
    for (int i = 0; i < lineCount; i++) {
        std::string n = std::to_string(i);
        if (language == Language::Plain)
            text += "    value" + n + " = compute(value" + n + ", 42);\n";
        else if (i % 10 == 0)
            text += "/* step " + n + " */ static int f" + n + "(void) {\n";
        else
            text += "    if (x" + n + " > 0) return g(\"s" + n + "\", 0x2A); // n\n";
    }
    return Lang::String::fromUtf8(text);
}

struct EditorWindow {
    Ref<Window> window;
    Ref<HighlightedTextEditor> editor;
    int64_t fileBytes = 0;

    explicit EditorWindow(Language language) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        window = Window::openWindow(nullptr, nullptr, 0, 0, 1280, 800);
        editor = make<HighlightedTextEditor>();
        editor->tokenizer = language == Language::C ? Program::tokenizerFor(LanguageId::C)
                                                    : make<RiDir::Syntax::SyntaxTokenizer>();
        editor->theme = RiDir::Syntax::DefaultSyntaxTheme::makeIdeDefault();
        Program::styleEditor(editor);
        editor->font = Font::loadFont(Lang::String::fromUtf8("DejaVu Sans Mono"), 13);
        Ref<Lang::String> text = largeFile(language);
        fileBytes = text->byteLength();
        editor->setText(text);
        window->setRootView(editor);
        window->layout();
        window->dirtyTracking = true;
        window->setKeyboardFocus(editor.get());
    }
    ~EditorWindow() { window->close(); }

    void placeCursor(int32_t line) {
        editor->goToLineCol(line, 4, 0);
        window->repaint();
    }
};

void keystroke(benchmark::State& state, Language language, int32_t line) {
    EditorWindow w(language);
    w.placeCursor(line);
    for (auto _ : state) {
        w.window->onKeyboardEvent(KeyboardEventType::KeyDown, 0, 'a');
        w.window->handleInput();
    }
    state.counters["cachedLines"] = w.editor->cachedLineCount;
}

void KeystrokeDeepPlain(benchmark::State& state) { keystroke(state, Language::Plain, deepLine); }
void KeystrokeDeepC(benchmark::State& state) { keystroke(state, Language::C, deepLine); }
void KeystrokeTopPlain(benchmark::State& state) { keystroke(state, Language::Plain, 10); }
void KeystrokeTopC(benchmark::State& state) { keystroke(state, Language::C, 10); }
BENCHMARK(KeystrokeDeepPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeDeepC)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeTopPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeTopC)->Unit(benchmark::kMillisecond);

void tokenizeFromTop(benchmark::State& state, Language language) {
    EditorWindow w(language);
    for (auto _ : state) {
        w.editor->invalidateCache();
        w.editor->ensureCacheUpTo(deepLine);
    }
    state.counters["lines"] = w.editor->cachedLineCount;
    // What the allocator holds for one fill, beside what the cache counts itself.
    w.editor->invalidateCache();
    const size_t heapBefore = mallinfo2().uordblks;
    w.editor->ensureCacheUpTo(deepLine);
    state.counters["heapBytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore);
    const auto cacheBytes = static_cast<double>(w.editor->lineTokens->byteSize());
    state.counters["cacheBytes"] = cacheBytes;
    state.counters["fileBytes"] = static_cast<double>(w.fileBytes);
    state.counters["cachePerFileByte"] = cacheBytes / static_cast<double>(w.fileBytes);
}

void TokenizeFromTopPlain(benchmark::State& state) { tokenizeFromTop(state, Language::Plain); }
void TokenizeFromTopC(benchmark::State& state) { tokenizeFromTop(state, Language::C); }
BENCHMARK(TokenizeFromTopPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(TokenizeFromTopC)->Unit(benchmark::kMillisecond);

void scrollWheel(benchmark::State& state, Language language) {
    EditorWindow w(language);
    w.placeCursor(lineCount - 1);
    int32_t top = w.editor->scrollLine;
    for (auto _ : state) {
        state.PauseTiming();
        // A step up, painted, so that the step down brings new lines into view.
        w.editor->onMouseWheel(-1, 10, 10);
        w.window->paint();
        state.ResumeTiming();
        w.editor->onMouseWheel(1, 10, 10);
        w.window->handleInput();
    }
    state.counters["scrollLine"] = top;
}

void ScrollWheelPlain(benchmark::State& state) { scrollWheel(state, Language::Plain); }
void ScrollWheelC(benchmark::State& state) { scrollWheel(state, Language::C); }
BENCHMARK(ScrollWheelPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollWheelC)->Unit(benchmark::kMillisecond);

void PaintLongLineC(benchmark::State& state) {
    EditorWindow w(Language::C);
    std::string line;
    for (int i = 0; line.size() < 100000; i++) line += "if(x" + std::to_string(i) + ">0)g(\"s\",0x2A);";
    line.resize(100000);
    w.editor->setText(Lang::String::fromUtf8(line));
    w.editor->goToLineCol(0, 50000, 0);
    w.window->repaint();
    w.window->handleInput();
    for (auto _ : state) {
        state.PauseTiming();
        w.editor->invalidateCache();
        w.editor->forceFullRepaint();
        w.editor->requestRepaint();
        state.ResumeTiming();
        w.window->handleInput();
    }
    state.counters["scrollX"] = w.editor->scrollX;
}
BENCHMARK(PaintLongLineC)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
