// String searching, cutting and unit indexing over one long line, ASCII and mixed text.
//
// The repeating searches look for "aa...ab" in "aaa...a", where each place matches all of the
// needle but its last letter: a scan that compares at every place does work of the text's
// length times the needle's. Each is printed as a ratio to indexOf of the same needle in the
// same text, the linear search of the C library.
//
// The mixed line repeats é, a CJK character, an emoji and ASCII letters, so it takes the
// unit-index path. The walks read every unit with characterAt and report the time per unit;
// the "fresh" walks start on a new string each time, so they include building the index,
// and the two sizes show whether the cost per unit stays flat as the text grows.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

std::string asciiLine(size_t bytes) {
    std::string text;
    text.reserve(bytes);
    const char* words = "the quick brown fox jumps over the lazy dog ";
    while (text.size() < bytes) text += words;
    text.resize(bytes);
    return text;
}

std::string mixedLine(size_t bytes) {
    std::string text;
    text.reserve(bytes + 16);
    const char* piece = "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 text ";
    while (text.size() < bytes) text += piece;
    return text;
}

std::string lineOf(int64_t kind, int64_t bytes) {
    return kind == 0 ? asciiLine(static_cast<size_t>(bytes)) : mixedLine(static_cast<size_t>(bytes));
}

void perUnit(benchmark::State& state, int64_t units) {
    state.counters["units"] = static_cast<double>(units);
    state.counters["time_per_unit"] =
        benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// indexOf of a needle found only at the very end, whose start matches all along the line.
void BM_IndexOf(benchmark::State& state) {
    std::string needleText = state.range(0) == 0 ? "over the lazy cat" : "text caf\xC3\xA9!";
    auto text = String::fromUtf8(lineOf(state.range(0), state.range(1)) + needleText);
    auto needle = String::fromUtf8(needleText);
    for (auto _ : state) benchmark::DoNotOptimize(text->indexOf(needle));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text->byteLength());
}

// "a" repeated, with a needle of `needle` units that differs from it in its last: in the
// mixed kind the text begins with an é, so that the unit search is the one that runs.
std::string repeatingText(int64_t kind, int64_t bytes) { return (kind == 0 ? "" : "\xC3\xA9") + std::string(static_cast<size_t>(bytes), 'a'); }
Ref<String> repeatingNeedle(int64_t units) { return String::fromUtf8(std::string(static_cast<size_t>(units - 1), 'a') + "b"); }

void BM_IndexOfRepeating(benchmark::State& state) {
    auto text = String::fromUtf8(repeatingText(0, state.range(1)));
    auto needle = repeatingNeedle(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(text->indexOf(needle));
}

void BM_IndexOfAfterRepeating(benchmark::State& state) {
    auto text = String::fromUtf8(repeatingText(state.range(2), state.range(1)));
    auto needle = repeatingNeedle(state.range(0));
    text->characterAt(0);
    for (auto _ : state) benchmark::DoNotOptimize(text->indexOfAfter(needle, 1));
}

void BM_LastIndexOfRepeating(benchmark::State& state) {
    auto text = String::fromUtf8(repeatingText(0, state.range(1)));
    auto needle = repeatingNeedle(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(text->lastIndexOf(needle));
}

// A 1000-unit cut from the middle.
void BM_Substring(benchmark::State& state) {
    auto text = String::fromUtf8(lineOf(state.range(0), state.range(1)));
    uint32_t start = static_cast<uint32_t>(text->length() / 2);
    text->characterAt(0);  // the index is built once per string; the cut is measured alone
    for (auto _ : state) benchmark::DoNotOptimize(text->substring(start, 1000));
}

// Every unit through characterAt, on a string whose index exists already.
void BM_CharacterAtWalk(benchmark::State& state) {
    auto text = String::fromUtf8(lineOf(state.range(0), state.range(1)));
    uint32_t n = static_cast<uint32_t>(text->length());
    text->characterAt(0);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; i++) sum += text->characterAt(i);
        benchmark::DoNotOptimize(sum);
    }
    perUnit(state, n);
}

// Every unit through characterAt on a new string each time, index building included.
void BM_CharacterAtWalkFresh(benchmark::State& state) {
    std::string line = lineOf(state.range(0), state.range(1));
    uint32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto text = String::fromUtf8(line);
        n = static_cast<uint32_t>(text->length());
        state.ResumeTiming();
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; i++) sum += text->characterAt(i);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        text = nullptr;
        state.ResumeTiming();
    }
    perUnit(state, n);
}

// Arguments: line kind (0 ASCII, 1 mixed) and size in bytes.
void lines(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mixed", "bytes"});
    for (int64_t kind : {0, 1}) b->Args({kind, 1 << 20});
}
void linesTwoSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mixed", "bytes"});
    for (int64_t kind : {0, 1})
        for (int64_t bytes : {1 << 18, 1 << 20}) b->Args({kind, bytes});
}

BENCHMARK(BM_IndexOf)->Apply(lines);
BENCHMARK(BM_Substring)->Apply(lines);
BENCHMARK(BM_CharacterAtWalk)->Apply(linesTwoSizes);
BENCHMARK(BM_CharacterAtWalkFresh)->Apply(linesTwoSizes);
// Arguments: the needle's units, the text's bytes and (for indexOfAfter) the text kind.
void repeating(benchmark::internal::Benchmark* b) {
    b->ArgNames({"needle", "bytes"})->Unit(benchmark::kMicrosecond);
    for (int64_t needle : {1024, 16384}) b->Args({needle, 1 << 20});
}
void repeatingKinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"needle", "bytes", "mixed"})->Unit(benchmark::kMicrosecond);
    for (int64_t kind : {0, 1})
        for (int64_t needle : {1024, 16384}) b->Args({needle, 1 << 20, kind});
}

}  // namespace

BENCHMARK(BM_IndexOf)->Apply(lines);
BENCHMARK(BM_Substring)->Apply(lines);
BENCHMARK(BM_CharacterAtWalk)->Apply(linesTwoSizes);
BENCHMARK(BM_CharacterAtWalkFresh)->Apply(linesTwoSizes);
BENCHMARK(BM_IndexOfRepeating)->Apply(repeating);
BENCHMARK(BM_IndexOfAfterRepeating)->Apply(repeatingKinds);
BENCHMARK(BM_LastIndexOfRepeating)->Apply(repeating);

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* needle : {"1024", "16384"}) {
        std::string sizes = std::string("/needle:") + needle + "/bytes:1048576";
        std::string anchor = "BM_IndexOfRepeating" + sizes;
        for (const char* kind : {"/mixed:0", "/mixed:1"}) pairs.push_back({"BM_IndexOfAfterRepeating" + sizes + kind, anchor});
        pairs.push_back({"BM_LastIndexOfRepeating" + sizes, anchor});
    }
    return VxBench::runWithRatios(argc, argv, pairs);
}
