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
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "foundation/lang/String.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/graphics/Font.h"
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

    EditorWindow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        window = Window::openWindow(nullptr, nullptr, 0, 0, 1280, 800);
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
        w.window->paint();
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
        w.window->paint();
    }
}
BENCHMARK(PaintLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
