// A highlighter written in the IDE's scripting language against the built-in tokenizer of the
// same language: both colour the same 20,000-line C file, every line from the end state of the
// line before (as an editor's first paint of the whole file does), and "lines" is in lines
// per second. The script is a small C highlighter of the kind an extension ships: keywords,
// numbers, strings, line and block comments, with the block comment as the state carried to
// the next line. The ratio line gives how many times slower the script is.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "ide/syntax/CTokenizer.h"
#include "ide/syntax/ScriptedTokenizer.h"
#include "toolkit/editor/LineBuffer.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

constexpr int32_t lineCount = 20000;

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
Ref<Vx::Uix::LineBuffer> cFile() {
    std::string text;
    for (int32_t i = 0; i < lineCount; i++) {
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
    return Vx::Uix::LineBuffer::fromText(String::fromUtf8(text));
}

const Ref<Vx::Uix::LineBuffer>& lines() {
    static const Ref<Vx::Uix::LineBuffer> file = cFile();
    return file;
}

Ref<RiDir::Syntax::SyntaxTokenizer> scripted() {
    static Ref<RiDir::Syntax::SyntaxTokenizer> tokenizer = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-hl-bench-XXXXXX";
        if (!mkdtemp(folder.data())) return Ref<RiDir::Syntax::SyntaxTokenizer>();
        std::string path = folder + "/c.vxs";
        std::ofstream(path) << highlighter;
        // The whole file is coloured at once, again and again, which the editor's bounds on
        // the script time of a pass and a file would cut short: their clock stands still here.
        RiDir::Syntax::ScriptedTokenizer::clock = [] { return 0.0; };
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
    Ref<RiDir::Syntax::SyntaxTokenizer> tokenizer = scripted();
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

}  // namespace

int main(int argc, char** argv) {
    return VxBench::runWithRatios(argc, argv, {{"BM_ScriptedHighlighterC20k", "BM_BuiltInCTokenizer20k"}});
}
