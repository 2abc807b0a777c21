// The markdown preview's costs: parsing 1 MB of README-like markdown against libcmark's
// parser (the CommonMark reference, parse and free) in the same run; the first render of a
// 1 MB README in a window against libcmark's parse and HTML render of the same text; and the
// typing pause of a 100 KB file (one character changed in a middle paragraph, the preview
// rendered again and the window laid out and painted) against a render of the same file
// from nothing, and the same for a 1 MB README, also with the edited paragraph on screen. The
// typing pause should stay within a frame (16.7 ms); its time per iteration, all of it on the
// main thread, is that figure. The parser is also measured on 10 MB against libcmark.
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <array>
#include <cstdlib>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MarkdownView.h"
#include "ide/markdown/MdParser.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/window/Window.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;

// A README of sections, each with a heading, paragraphs with inline markup, a list, a code
// block, a quote and a table, repeated to at least `bytes` bytes.
std::string readme(size_t bytes) {
    std::string out;
    for (int section = 0; out.size() < bytes; section++) {
        std::string n = std::to_string(section);
        out += "## Section " + n + "\n\n";
        out += "This paragraph of section " + n + " has **bold words**, *an italic phrase*, `inline code` and a\n"
               "[link to the guide](docs/guide-" + n + ".md) spread over two lines of source text.\n\n";
        out += "- first item with `code`\n- second item\n* third item\n\n";
        out += "1. one\n2. two\n3. three\n\n";
        out += "```cpp\nint main() {\n    return " + n + ";\n}\n```\n\n";
        out += "> A quoted remark about section " + n + ".\n>\n> And its second paragraph.\n\n";
        out += "| Name | Value |\n|------|:-----:|\n| a | " + n + " |\n| b | ![icon](i.png) |\n\n---\n\n";
    }
    return out;
}

const std::string& megabyte() {
    static const std::string text = readme(1u << 20);
    return text;
}

// Both parsers over the same text, the tree dropped at each pass.
void parseOurs(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        Ref<RiDir::Modules::Markdown::MdDocument> document = RiDir::Modules::Markdown::MdParser::parse(text);
        benchmark::DoNotOptimize(document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseCmark(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        cmark_node* document = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

const std::string& tenMegabytes() {
    static const std::string text = readme(10u << 20);
    return text;
}

void BM_MarkdownParse1MB(benchmark::State& state) { parseOurs(state, megabyte()); }
BENCHMARK(BM_MarkdownParse1MB)->Unit(benchmark::kMillisecond);
void BM_CmarkParse1MB(benchmark::State& state) { parseCmark(state, megabyte()); }
BENCHMARK(BM_CmarkParse1MB)->Unit(benchmark::kMillisecond);
void BM_MarkdownParse10MB(benchmark::State& state) { parseOurs(state, tenMegabytes()); }
BENCHMARK(BM_MarkdownParse10MB)->Unit(benchmark::kMillisecond);
void BM_CmarkParse10MB(benchmark::State& state) { parseCmark(state, tenMegabytes()); }
BENCHMARK(BM_CmarkParse10MB)->Unit(benchmark::kMillisecond);

void BM_CmarkToHtml1MB(benchmark::State& state) {
    const std::string& text = megabyte();
    for (auto _ : state) {
        char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(html);
        std::free(html);
    }
}
BENCHMARK(BM_CmarkToHtml1MB)->Unit(benchmark::kMillisecond);

// One preview filling an offscreen window, as a split tab's right half shows it.
struct Preview {
    Ref<Vx::Uix::Window> window;
    Ref<RiDir::MarkdownView> view;

    Preview() {
        window = VxTest::Headless::openWindow(800, 900);
        view = Vx::make<RiDir::MarkdownView>();
        view->hostWindow = window.get();
        window->setRootView(view);
        window->layout();
    }
    ~Preview() { window->close(); }
};

void BM_PreviewFirstRender1MB(benchmark::State& state) {
    Ref<String> text = String::fromUtf8(megabyte());
    Preview preview;
    for (auto _ : state) {
        state.PauseTiming();
        preview.view->renderSource(String::empty());
        state.ResumeTiming();
        preview.view->renderSource(text);
    }
}
BENCHMARK(BM_PreviewFirstRender1MB)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string hundredKilobytes() { return readme(100u << 10); }

void BM_PreviewFirstRender100KB(benchmark::State& state) {
    Ref<String> text = String::fromUtf8(hundredKilobytes());
    Preview preview;
    for (auto _ : state) {
        state.PauseTiming();
        preview.view->renderSource(String::empty());
        state.ResumeTiming();
        preview.view->renderSource(text);
    }
}
BENCHMARK(BM_PreviewFirstRender100KB)->Unit(benchmark::kMillisecond);

// Where the benches type: a paragraph in the middle of the text.
size_t typedAt(const std::string& source) { return source.find("This paragraph", source.size() / 2); }

// The text, and the text with one character typed at `at`.
std::array<Ref<String>, 2> beforeAndAfterTyping(const std::string& source, size_t at) {
    std::string typed = source;
    typed.insert(at, "x");
    return {String::fromUtf8(source), String::fromUtf8(typed)};
}

// The pause after a keystroke: the text changed by one character in a paragraph in the middle.
void BM_PreviewTypingPause(benchmark::State& state) {
    std::string source = state.range(0) >= (1 << 20) ? megabyte() : hundredKilobytes();
    const size_t at = typedAt(source);
    std::array<Ref<String>, 2> texts = beforeAndAfterTyping(source, at);
    Preview preview;
    preview.view->renderSource(texts[0]);
    int turn = 1;
    for (auto _ : state) {
        preview.view->renderSource(texts[turn]);
        turn ^= 1;
    }
}
BENCHMARK(BM_PreviewTypingPause)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The same pause with the edited paragraph on screen, as when the user types in a split tab
// whose preview follows the editor: the repaint then draws the changed text too.
void BM_PreviewTypingPauseInView(benchmark::State& state) {
    std::string source = megabyte();
    const size_t at = typedAt(source);
    std::array<Ref<String>, 2> texts = beforeAndAfterTyping(source, at);
    Preview preview;
    preview.view->renderSource(texts[0]);
    preview.view->scrollToFraction(static_cast<double>(at) / static_cast<double>(source.size()));
    int turn = 1;
    for (auto _ : state) {
        preview.view->renderSource(texts[turn]);
        turn ^= 1;
    }
}
BENCHMARK(BM_PreviewTypingPauseInView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return VxBench::runWithRatios(argc, argv,
                                  {{"BM_MarkdownParse1MB", "BM_CmarkParse1MB"},
                                   {"BM_MarkdownParse10MB", "BM_CmarkParse10MB"},
                                   {"BM_PreviewFirstRender1MB/iterations:3", "BM_CmarkToHtml1MB"},
                                   {"BM_PreviewTypingPause/102400", "BM_PreviewFirstRender100KB"},
                                   {"BM_PreviewTypingPause/1048576", "BM_PreviewFirstRender1MB/iterations:3"}});
}
