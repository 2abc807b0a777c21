// String searching, cutting and unit indexing over one long line, ASCII and mixed text.
//
// The mixed line repeats é, a CJK character, an emoji and ASCII letters, so it takes the
// unit-index path. The walks read every unit with characterAt and report the time per unit;
// the "fresh" walks start on a new string each time, so they include building the index,
// and the two sizes show whether the cost per unit stays flat as the text grows.
#include <benchmark/benchmark.h>

#include <string>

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

}  // namespace

BENCHMARK(BM_IndexOf)->Apply(lines);
BENCHMARK(BM_Substring)->Apply(lines);
BENCHMARK(BM_CharacterAtWalk)->Apply(linesTwoSizes);
BENCHMARK(BM_CharacterAtWalkFresh)->Apply(linesTwoSizes);

BENCHMARK_MAIN();
