// The line diff of a 20,000-line file with 2% of its lines changed (edits, insertions and
// deletions scattered through it), in process, against GNU `diff` and `git diff --no-index` on
// the same two files; then a 99,000-line pair the same way. Before timing, the number of
// unchanged lines of the IDE's rows is checked against `diff --minimal` (lines of the first
// file that its output does not mark "<"), for these pairs and the unrelated files below, and
// the run stops when the two differ.
//
// Then the worst cases, the same way against both tools: files of 20,001, 40,000 and 100,000
// lines with every line changed, and two unrelated 20,000-line files (lines of the same kind,
// so blank, brace and return lines match all over in no order). Their rows are checked to
// rebuild both texts. Last, what one key costs the main thread in the diff tab of the
// 100,000-line file (the diff itself goes to the worker).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "bench/RatioReporter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Array.h"
#include "foundation/process/CapturedOutput.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/git/DiffView.h"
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

// Every line of a source-like file changed: re-indented by a tab and given a trailing comment.
Pair makeAllChanged(int lines, const std::string& name) {
    std::mt19937 random(static_cast<unsigned>(lines) * 7u);
    std::ostringstream head, working;
    for (int i = 0; i < lines; i++) {
        std::string line = sourceLine(random, i);
        head << line << "\n";
        working << "\t" << line << " // v2\n";
    }
    Pair pair{folder() + "/" + name + ".head", folder() + "/" + name + ".work", head.str(), working.str()};
    std::ofstream(pair.headPath) << pair.headText;
    std::ofstream(pair.workingPath) << pair.workingText;
    return pair;
}

// Two files of the same kind of lines from different seeds.
Pair makeUnrelated(int lines, const std::string& name) {
    std::mt19937 first(11), second(12);
    std::ostringstream head, working;
    for (int i = 0; i < lines; i++) {
        head << sourceLine(first, i) << "\n";
        working << sourceLine(second, i + lines) << "\n";
    }
    Pair pair{folder() + "/" + name + ".head", folder() + "/" + name + ".work", head.str(), working.str()};
    std::ofstream(pair.headPath) << pair.headText;
    std::ofstream(pair.workingPath) << pair.workingText;
    return pair;
}

Pair& all20001() {
    static Pair p;
    return p;
}
Pair& all40000() {
    static Pair p;
    return p;
}
Pair& all100000() {
    static Pair p;
    return p;
}
Pair& unrelated20k() {
    static Pair p;
    return p;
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

// Whether the rows rebuild both texts and their unchanged rows hold equal lines.
bool rowsRebuild(const Pair& p) {
    auto rows = RiDir::LineDiff::computeRows(String::fromUtf8(p.headText), String::fromUtf8(p.workingText));
    std::string left, right;
    for (int32_t i = 0; i < rows->getSize(); i++) {
        const auto& row = rows->get(i);
        if (row->leftKind == RiDir::DiffLine::KIND_SAME && !row->leftText->equals(row->rightText.get())) return false;
        if (row->leftKind != RiDir::DiffLine::KIND_NONE) left += row->leftText->toStdString() + "\n";
        if (row->rightKind != RiDir::DiffLine::KIND_NONE) right += row->rightText->toStdString() + "\n";
    }
    // Each text ends in LF, which gives a final empty line of its own.
    return left == p.headText + "\n" && right == p.workingText + "\n";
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
void BM_LineDiffAll20001(benchmark::State& s) { ideDiff(s, all20001); }
void BM_GnuDiffAll20001(benchmark::State& s) { toolDiff(s, all20001, false); }
void BM_GitDiffNoIndexAll20001(benchmark::State& s) { toolDiff(s, all20001, true); }
void BM_LineDiffAll40000(benchmark::State& s) { ideDiff(s, all40000); }
void BM_GnuDiffAll40000(benchmark::State& s) { toolDiff(s, all40000, false); }
void BM_GitDiffNoIndexAll40000(benchmark::State& s) { toolDiff(s, all40000, true); }
void BM_LineDiffAll100000(benchmark::State& s) { ideDiff(s, all100000); }
void BM_GnuDiffAll100000(benchmark::State& s) { toolDiff(s, all100000, false); }
void BM_GitDiffNoIndexAll100000(benchmark::State& s) { toolDiff(s, all100000, true); }
void BM_LineDiffUnrelated20k(benchmark::State& s) { ideDiff(s, unrelated20k); }
void BM_GnuDiffUnrelated20k(benchmark::State& s) { toolDiff(s, unrelated20k, false); }
void BM_GitDiffNoIndexUnrelated20k(benchmark::State& s) { toolDiff(s, unrelated20k, true); }

// One typed character in the diff tab of the 100,000-line all-changed file, as the key handler
// runs it on the main thread; the worker's results are taken between keys outside the timing.
void BM_DiffTabKeystrokeAll100000(benchmark::State& state) {
    auto view = make<RiDir::DiffView>();
    view->editable = true;
    view->setDiffSource(String::fromUtf8(all100000().headText), String::fromUtf8(all100000().workingText));
    view->caretLine = 50000;
    for (auto _ : state) {
        view->insertCharAt('x');
        state.PauseTiming();
        Vx::Threading::TaskScheduler::handleMainTasks();
        state.ResumeTiming();
    }
    // The last edit's rows, so that no worker is left running at exit.
    while (view->rowsPending) {
        Vx::Threading::TaskScheduler::handleMainTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["rows"] = view->rows->getSize();
}

BENCHMARK(BM_LineDiff20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiff20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndex20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiff99k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiff99k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndex99k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiffAll20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiffAll20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndexAll20001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiffAll40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiffAll40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndexAll40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiffAll100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiffAll100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndexAll100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiffUnrelated20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuDiffUnrelated20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitDiffNoIndexUnrelated20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffTabKeystrokeAll100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-linediff-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    folder() = pattern;
    pair20k() = makePair(20000, "lines20k");
    pair99k() = makePair(99000, "lines99k");
    all20001() = makeAllChanged(20001, "all20001");
    all40000() = makeAllChanged(40000, "all40000");
    all100000() = makeAllChanged(100000, "all100000");
    unrelated20k() = makeUnrelated(20000, "unrelated20k");
    bool agree = true;
    for (Pair* p : {&all20001(), &all40000(), &all100000(), &unrelated20k()}) {
        const bool rebuilt = rowsRebuild(*p);
        std::printf("%s: rows rebuild both texts: %s\n", p->headPath.c_str(), rebuilt ? "yes" : "NO");
        agree = agree && rebuilt;
    }
    for (Pair* p : {&pair20k(), &pair99k(), &unrelated20k()}) {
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
                                         {"BM_LineDiff99k", "BM_GitDiffNoIndex99k"},
                                         {"BM_LineDiffAll20001", "BM_GnuDiffAll20001"},
                                         {"BM_LineDiffAll20001", "BM_GitDiffNoIndexAll20001"},
                                         {"BM_LineDiffAll40000", "BM_GnuDiffAll40000"},
                                         {"BM_LineDiffAll40000", "BM_GitDiffNoIndexAll40000"},
                                         {"BM_LineDiffAll100000", "BM_GnuDiffAll100000"},
                                         {"BM_LineDiffAll100000", "BM_GitDiffNoIndexAll100000"},
                                         {"BM_LineDiffUnrelated20k", "BM_GnuDiffUnrelated20k"},
                                         {"BM_LineDiffUnrelated20k", "BM_GitDiffNoIndexUnrelated20k"}});
    else
        std::fprintf(stderr, "the rows do not rebuild the texts, or the unchanged line counts differ\n");
    Vx::IO::File(String::fromUtf8(folder())).deleteRecursive();
    return status;
}
