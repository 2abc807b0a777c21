// The line diff of a 20,000-line file with 2% of its lines changed (edits, insertions and
// deletions scattered through it), in process, against GNU `diff` and `git diff --no-index` on
// the same two files; then a 99,000-line pair the same way. Before timing, the number of
// unchanged lines of the IDE's rows is checked against `diff --minimal` (lines of the first
// file that its output does not mark "<"), and the run stops when the two differ.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Array.h"
#include "foundation/process/CapturedOutput.h"
#include "foundation/process/Process.h"
#include "ide/git/LineDiff.h"

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

struct Pair {
    std::string headPath, workingPath, headText, workingText;
};

std::string& folder() {
    static std::string path;
    return path;
}

// Lines that read like source code: mostly distinct, with the blank and brace lines that make
// real files repeat.
std::string sourceLine(std::mt19937& random, int i) {
    switch (random() % 8) {
        case 0: return "";
        case 1: return "    }";
        case 2: return "        return value_" + std::to_string(random() % 500) + ";";
        default: return "    int item" + std::to_string(i) + " = compute(" + std::to_string(random() % 100000) + ");";
    }
}

Pair makePair(int lines, const std::string& name) {
    std::mt19937 random(static_cast<unsigned>(lines));
    std::ostringstream head, working;
    for (int i = 0; i < lines; i++) {
        std::string line = sourceLine(random, i);
        head << line << "\n";
        // One line in fifty changes: replaced, removed, or joined by a new line after it.
        if (random() % 50 != 0) {
            working << line << "\n";
            continue;
        }
        switch (random() % 3) {
            case 0: working << line << " // changed\n"; break;
            case 1: break;
            default: working << line << "\n    added(" << i << ");\n"; break;
        }
    }
    Pair pair{folder() + "/" + name + ".head", folder() + "/" + name + ".work", head.str(), working.str()};
    std::ofstream(pair.headPath) << pair.headText;
    std::ofstream(pair.workingPath) << pair.workingText;
    return pair;
}

Pair& pair20k() {
    static Pair p;
    return p;
}
Pair& pair99k() {
    static Pair p;
    return p;
}

Ref<Vx::Lang::CapturedOutput> runTool(std::initializer_list<std::string> words) {
    auto args = make<Vx::Lang::Array<Ref<String>>>(static_cast<uint32_t>(words.size()));
    uint32_t i = 0;
    for (auto& w : words) args->set(i++, String::fromUtf8(w));
    return Vx::Lang::Process::captureProgram(args, nullptr);
}

int unchangedByTool(const Pair& p) {
    auto out = runTool({"diff", "--minimal", p.headPath, p.workingPath});
    std::istringstream lines(out->output ? out->output->toStdString() : "");
    int removed = 0, headLines = 0;
    for (std::string line; std::getline(lines, line);) removed += line.rfind("< ", 0) == 0 || line == "<";
    for (char c : p.headText) headLines += c == '\n';
    return headLines - removed;
}

int unchangedByIde(const Pair& p, int32_t& rowCount) {
    auto rows = RiDir::LineDiff::computeRows(String::fromUtf8(p.headText), String::fromUtf8(p.workingText));
    rowCount = rows->getSize();
    int same = 0;
    for (int32_t i = 0; i < rows->getSize(); i++) same += rows->get(i)->leftKind == RiDir::DiffLine::KIND_SAME;
    // The final empty line after the last LF is a row of its own here and no line for diff.
    return same - 1;
}

void ideDiff(benchmark::State& state, Pair& (*which)()) {
    const Pair& p = which();
    Ref<String> head = String::fromUtf8(p.headText), working = String::fromUtf8(p.workingText);
    int32_t rows = 0;
    for (auto _ : state) {
        auto result = RiDir::LineDiff::computeRows(head, working);
        rows = result->getSize();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}

void toolDiff(benchmark::State& state, Pair& (*which)(), bool git) {
    const Pair& p = which();
    int64_t bytes = 0;
    for (auto _ : state) {
        auto out = git ? runTool({"git", "diff", "--no-index", "--no-color", p.headPath, p.workingPath})
                       : runTool({"diff", p.headPath, p.workingPath});
        bytes = out->output ? out->output->byteLength() : 0;
    }
    state.counters["outputBytes"] = static_cast<double>(bytes);
}

void BM_LineDiff20k(benchmark::State& s) { ideDiff(s, pair20k); }
void BM_GnuDiff20k(benchmark::State& s) { toolDiff(s, pair20k, false); }
void BM_GitDiffNoIndex20k(benchmark::State& s) { toolDiff(s, pair20k, true); }
void BM_LineDiff99k(benchmark::State& s) { ideDiff(s, pair99k); }
void BM_GnuDiff99k(benchmark::State& s) { toolDiff(s, pair99k, false); }
void BM_GitDiffNoIndex99k(benchmark::State& s) { toolDiff(s, pair99k, true); }
BENCHMARK(BM_LineDiff20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiff20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndex20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiff99k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiff99k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndex99k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-linediff-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    folder() = pattern;
    pair20k() = makePair(20000, "lines20k");
    pair99k() = makePair(99000, "lines99k");
    bool agree = true;
    for (Pair* p : {&pair20k(), &pair99k()}) {
        int32_t rows = 0;
        const int ide = unchangedByIde(*p, rows), tool = unchangedByTool(*p);
        std::printf("%s: unchanged lines %d (diff --minimal %d), %d rows\n", p->headPath.c_str(), ide, tool, rows);
        agree = agree && ide == tool;
    }
    int status = 1;
    if (agree)
        status = VxBench::runWithRatios(argc, argv,
                                        {{"BM_LineDiff20k", "BM_GnuDiff20k"},
                                         {"BM_LineDiff20k", "BM_GitDiffNoIndex20k"},
                                         {"BM_LineDiff99k", "BM_GnuDiff99k"},
                                         {"BM_LineDiff99k", "BM_GitDiffNoIndex99k"}});
    else
        std::fprintf(stderr, "the unchanged line counts differ\n");
    Vx::IO::File(String::fromUtf8(folder())).deleteRecursive();
    return status;
}
