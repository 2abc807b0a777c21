// A highlighter written in the IDE's scripting language against the built-in tokenizer of the
// same language. The script is a small C highlighter of the kind an extension ships: keywords,
// numbers, strings, line and block comments, with the block comment as the state carried to
// the next line. The ratio lines give how many times slower the script is.
//
// ScriptedHighlighterC20k / BuiltInCTokenizer20k colour the same 20,000-line C file, every line
// from the end state of the line before (as a pass from the top does); "lines" is in lines per
// second.
//
// ScriptedFill200k / BuiltInCFill200k are Ctrl+End in an editor of 200,000 lines of the same C
// in an offscreen window: the paint of the last screen and then, for the script, the idle
// ticks of the main loop's passes (each repainting what changed colour) until the file is
// coloured to its end; the built-in tokenizer colours it all in the one paint. Counters:
// "frames" the passes it took, "slice_ms" and "slice_max_ms" the mean and the longest tick
// (script time is bounded by the editor's slice of 8 ms plus the call in progress; the rest of
// a tick is the editor's own work), "first_ms" the Ctrl+End paint itself.
//
// ScriptedEditAtTop200k / BuiltInCEditAtTop200k: in that editor, coloured to its end by Ctrl+End,
// Ctrl+Home and then one key at the top and the main loop's passes until no idle work is left,
// as a user types at the top of a file whose end was shown: the time is that of one key, and
// "calls" the tokenizer's calls it cost. Arguments: 0 a letter, which leaves every line's end state, 1 the key that
// opens a block comment there (and, the next key, closes it again), after which the lines below
// change colour and are tokenized again as far as they come into sight. The ratio is the script
// against the built-in C tokenizer, which costs no script calls.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <algorithm>
#include <chrono>

#include "bench/RatioReporter.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/program/Program.h"
#include "ide/syntax/CTokenizer.h"
#include "ide/syntax/DefaultSyntaxTheme.h"
#include "ide/syntax/ScriptedTokenizer.h"
#include "toolkit/editor/LineBuffer.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

constexpr int32_t lineCount = 20000;
constexpr int32_t longLineCount = 200000;

constexpr const char* highlighter = R"(
class Highlighter {
    fun isWordChar(c: Int): Bool {
        return (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57) || c == 95
    }
    fun isKeyword(w: String): Bool {
        return w == "int" || w == "char" || w == "void" || w == "return" || w == "if" || w == "else" ||
               w == "while" || w == "for" || w == "static" || w == "const" || w == "struct" || w == "unsigned"
    }
    fun tokenizeLine(line: String, state: Int): Int {
        var n = line.length()
        var i = 0
        if (state != 0) {
            var close = line.indexOf("*/")
            if (close < 0) {
                Hl.emit(0, n, "comment.block.c")
                return 1
            }
            Hl.emit(0, close + 2, "comment.block.c")
            i = close + 2
        }
        while (i < n) {
            var c = line.charCodeAt(i)
            if (c == 47 && i + 1 < n && line.charCodeAt(i + 1) == 47) {
                Hl.emit(i, n - i, "comment.line.c")
                return 0
            } else if (c == 47 && i + 1 < n && line.charCodeAt(i + 1) == 42) {
                var end = line.indexOfAfter("*/", i + 2)
                if (end < 0) {
                    Hl.emit(i, n - i, "comment.block.c")
                    return 1
                }
                Hl.emit(i, end + 2 - i, "comment.block.c")
                i = end + 2
            } else if (c == 34) {
                var q = i + 1
                while (q < n && line.charCodeAt(q) != 34) {
                    if (line.charCodeAt(q) == 92) { q = q + 1 }
                    q = q + 1
                }
                if (q < n) { q = q + 1 }
                Hl.emit(i, q - i, "string.quoted.double.c")
                i = q
            } else if (c >= 48 && c <= 57) {
                var d = i + 1
                while (d < n && this.isWordChar(line.charCodeAt(d))) { d = d + 1 }
                Hl.emit(i, d - i, "constant.numeric.c")
                i = d
            } else if (this.isWordChar(c)) {
                var j = i + 1
                while (j < n && this.isWordChar(line.charCodeAt(j))) { j = j + 1 }
                if (this.isKeyword(line.substring(i, j - i))) { Hl.emit(i, j - i, "keyword.c") }
                i = j
            } else {
                i = i + 1
            }
        }
        return 0
    }
}
)";

// A C file of the usual mix: comments, declarations, loops, strings and numbers.
std::string cText(int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; i++) {
        std::string n = std::to_string(i);
        switch (i % 10) {
            case 0: text += "/* Block " + n + ": what the next function does,"; break;
            case 1: text += "   and why it is written this way. */"; break;
            case 2: text += "static int count_" + n + "(const char *text, unsigned limit) {"; break;
            case 3: text += "    int total = 0; // running sum"; break;
            case 4: text += "    for (unsigned i = 0; i < limit && text[i]; i++) {"; break;
            case 5: text += "        if (text[i] == '\\n') total += 0x" + n + ";"; break;
            case 6: text += "        else total += 42;"; break;
            case 7: text += "    }"; break;
            case 8: text += "    return printf(\"%d of " + n + "\\n\", total);"; break;
            default: text += "}"; break;
        }
        text += "\n";
    }
    return text;
}

Ref<Vx::Uix::LineBuffer> cFile() { return Vx::Uix::LineBuffer::fromText(String::fromUtf8(cText(lineCount))); }

const Ref<Vx::Uix::LineBuffer>& lines() {
    static const Ref<Vx::Uix::LineBuffer> file = cFile();
    return file;
}

Ref<RiDir::Syntax::SyntaxTokenizer> scriptedTokenizer() {
    static Ref<RiDir::Syntax::SyntaxTokenizer> tokenizer = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-hl-bench-XXXXXX";
        if (!mkdtemp(folder.data())) return Ref<RiDir::Syntax::SyntaxTokenizer>();
        std::string path = folder + "/c.vxs";
        std::ofstream(path) << highlighter;
        Ref<RiDir::Syntax::SyntaxTokenizer> loaded = RiDir::Syntax::ScriptedTokenizer::load(String::fromUtf8(path));
        unlink(path.c_str());
        rmdir(folder.c_str());
        return loaded;
    }();
    return tokenizer;
}

void colourAll(benchmark::State& state, const RiDir::Syntax::SyntaxTokenizer& tokenizer) {
    const Ref<Vx::Uix::LineBuffer>& file = lines();
    int64_t runs = 0;
    for (auto _ : state) {
        Ref<RiDir::Syntax::TokenizerState> line = tokenizer.defaultState();
        for (int32_t i = 0; i < file->getSize(); i++) {
            Ref<RiDir::Syntax::TokenizedLine> result = tokenizer.tokenizeLine(file->get(i), line);
            runs += result->runs->getSize();
            line = result->endState;
        }
        benchmark::DoNotOptimize(line.get());
    }
    state.counters["lines"] = benchmark::Counter(static_cast<double>(file->getSize()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
    state.counters["runs/line"] =
        static_cast<double>(runs) / static_cast<double>(state.iterations() * file->getSize());
}

void BM_ScriptedHighlighterC20k(benchmark::State& state) {
    Ref<RiDir::Syntax::SyntaxTokenizer> tokenizer = scriptedTokenizer();
    if (!tokenizer) {
        state.SkipWithError("the highlighter script did not load");
        return;
    }
    colourAll(state, *tokenizer);
    auto* script = static_cast<RiDir::Syntax::ScriptedTokenizer*>(tokenizer.get());
    if (script->isPlain()) state.SkipWithError("the script ran out of its budget");
}
BENCHMARK(BM_ScriptedHighlighterC20k)->Unit(benchmark::kMillisecond);

void BM_BuiltInCTokenizer20k(benchmark::State& state) {
    auto tokenizer = Vx::make<RiDir::Syntax::CTokenizer>();
    colourAll(state, *tokenizer);
}
BENCHMARK(BM_BuiltInCTokenizer20k)->Unit(benchmark::kMillisecond);

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The IDE's editor of 200,000 lines of C in an offscreen window, styled as the IDE styles it.
struct LongFileWindow {
    Ref<Vx::Uix::Window> window;
    Ref<RiDir::HighlightedTextEditor> editor;
    Ref<String> text = String::fromUtf8(cText(longLineCount));

    LongFileWindow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        window = Vx::Uix::Window::openWindow(nullptr, nullptr, 0, 0, 1280, 800);
    }
    ~LongFileWindow() { window->close(); }

    // A new editor over the file, its first screen painted.
    void open(const Ref<RiDir::Syntax::SyntaxTokenizer>& tokenizer) {
        editor = Vx::make<RiDir::HighlightedTextEditor>();
        editor->tokenizer = tokenizer;
        editor->theme = RiDir::Syntax::DefaultSyntaxTheme::makeIdeDefault();
        RiDir::Program::styleEditor(editor);
        editor->font = Vx::Uix::Font::loadFont(String::fromUtf8("DejaVu Sans Mono"), 13);
        editor->setText(text);
        window->setRootView(editor);
        window->layout();
        window->dirtyTracking = true;
        window->setKeyboardFocus(editor.get());
        window->repaint();
        window->handleInput();
    }
};

void fill(benchmark::State& state, bool scripted) {
    auto* script = static_cast<RiDir::Syntax::ScriptedTokenizer*>(scripted ? scriptedTokenizer().get() : nullptr);
    if (scripted && !script) {
        state.SkipWithError("the highlighter script did not load");
        return;
    }
    LongFileWindow w;
    double frames = 0, ticks = 0, tickMillis = 0, longestTick = 0, firstMillis = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.open(scripted ? Ref<RiDir::Syntax::SyntaxTokenizer>(script->forAnotherFile())
                        : Ref<RiDir::Syntax::SyntaxTokenizer>(Vx::make<RiDir::Syntax::CTokenizer>()));
        state.ResumeTiming();
        auto started = std::chrono::steady_clock::now();
        w.editor->moveCursorEnd(true);
        w.window->handleInput();
        firstMillis += millisSince(started);
        while (w.editor->isFillingIn()) {
            auto tick = std::chrono::steady_clock::now();
            w.editor->onIdleTick();
            const double took = millisSince(tick);
            tickMillis += took;
            longestTick = std::max(longestTick, took);
            ticks++;
            w.window->handleInput();
            frames++;
        }
        if (w.editor->cachedLineCount < longLineCount || w.editor->highlightingStopped()) {
            state.SkipWithError("the file was not coloured to its end");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = frames / n;
    state.counters["first_ms"] = firstMillis / n;
    if (ticks > 0) {
        state.counters["slice_ms"] = tickMillis / ticks;
        state.counters["slice_max_ms"] = longestTick;
    }
}

// The script calls the tokenizer has made so far: its pass counter starts anew with every
// pass, so the bench counts through a tokenizer of its own that forwards to the script.
class CountingTokenizer : public RiDir::Syntax::SyntaxTokenizer {
public:
    explicit CountingTokenizer(Ref<RiDir::Syntax::SyntaxTokenizer> inner) : inner_(std::move(inner)) {}
    Ref<RiDir::Syntax::TokenizerState> defaultState() const override { return inner_->defaultState(); }
    Ref<RiDir::Syntax::TokenizedLine> tokenizeLine(const Ref<String>& line,
                                                   const Ref<RiDir::Syntax::TokenizerState>& state) const override {
        calls++;
        return inner_->tokenizeLine(line, state);
    }
    void tokenizeLineInto(const Ref<String>& line, const Ref<RiDir::Syntax::TokenizerState>& state,
                          RiDir::Syntax::RunSink& runs, RiDir::Syntax::TokenizerState& end) const override {
        calls++;
        inner_->tokenizeLineInto(line, state, runs, end);
    }
    void beginPass() const override { inner_->beginPass(); }
    double passSeconds() const override { return inner_->passSeconds(); }
    bool hasStopped() const override { return inner_->hasStopped(); }
    mutable int64_t calls = 0;

private:
    Ref<RiDir::Syntax::SyntaxTokenizer> inner_;
};

void editAtTop(benchmark::State& state, bool scripted) {
    auto* script = static_cast<RiDir::Syntax::ScriptedTokenizer*>(scripted ? scriptedTokenizer().get() : nullptr);
    if (scripted && !script) {
        state.SkipWithError("the highlighter script did not load");
        return;
    }
    const bool opensComment = state.range(0) == 1;
    LongFileWindow w;
    auto counting = Vx::make<CountingTokenizer>(
        scripted ? Ref<RiDir::Syntax::SyntaxTokenizer>(script->forAnotherFile())
                 : Ref<RiDir::Syntax::SyntaxTokenizer>(Vx::make<RiDir::Syntax::CTokenizer>()));
    w.open(counting);
    w.editor->moveCursorEnd(true);
    w.window->handleInput();
    while (w.editor->hasIdleWork()) {
        w.window->tickFocusedView();
        w.window->handleInput();
    }
    w.editor->moveCursorHome(true);
    w.window->handleInput();
    const int64_t before = counting->calls;
    int64_t keys = 0;
    for (auto _ : state) {
        // Line 0 opens a comment ("/* Block 0: ..."): a letter after its "/*" leaves it open,
        // a "*/" typed there closes it at once, and the Backspace after it reopens it.
        w.editor->goToLineCol(0, 2, 0);
        if (!opensComment)
            w.editor->insertChar('x');
        else if (keys % 2 == 0) {
            w.editor->insertChar('*');
            w.editor->insertChar('/');
        } else {
            w.editor->backspace();
            w.editor->backspace();
        }
        keys++;
        w.window->handleInput();
        while (w.editor->hasIdleWork()) {
            w.window->tickFocusedView();
            w.window->handleInput();
        }
    }
    if (w.editor->highlightingStopped()) state.SkipWithError("the script was stopped");
    state.counters["calls"] = static_cast<double>(counting->calls - before) / static_cast<double>(state.iterations());
}

void BM_ScriptedEditAtTop200k(benchmark::State& state) { editAtTop(state, true); }
BENCHMARK(BM_ScriptedEditAtTop200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BuiltInCEditAtTop200k(benchmark::State& state) { editAtTop(state, false); }
BENCHMARK(BM_BuiltInCEditAtTop200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScriptedFill200k(benchmark::State& state) { fill(state, true); }
BENCHMARK(BM_ScriptedFill200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuiltInCFill200k(benchmark::State& state) { fill(state, false); }
BENCHMARK(BM_BuiltInCFill200k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return VxBench::runWithRatios(argc, argv,
                                  {{"BM_ScriptedHighlighterC20k", "BM_BuiltInCTokenizer20k"},
                                   {"BM_ScriptedFill200k/iterations:3", "BM_BuiltInCFill200k/iterations:3"},
                                   {"BM_ScriptedEditAtTop200k/0/iterations:20", "BM_BuiltInCEditAtTop200k/0/iterations:20"},
                                   {"BM_ScriptedEditAtTop200k/1/iterations:20", "BM_BuiltInCEditAtTop200k/1/iterations:20"}});
}
