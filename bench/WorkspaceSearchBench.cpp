// The workspace search over a copy of /usr/include, walked on one thread (the benchmark's, as
// the search worker walks it), against `grep -rnF` and ripgrep on one thread (`rg -j1 -nF`, no
// configuration, ignore files or hidden-file rule, the search's size limit) with the same
// suffix filter over the same copy. The copy leaves out symbolic links (grep's walk does not
// follow them) and files above the search's size limit (grep has no size filter), so all three
// read the same files. Before timing, the (file, line) hits of each tool are compared with the
// search's and the run stops when they differ; the query stays below the search's caps (400
// hits, 20 a file). The search and both tools run on one core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/CorePinning.h"
#include "bench/RatioReporter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Array.h"
#include "foundation/process/CapturedOutput.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/search/SearchApp.h"

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Hits = std::set<std::pair<std::string, int>>;

namespace {

const char* const query = "struct timespec";

std::string& copyRoot() {
    static std::string path;
    return path;
}

Ref<Vx::Lang::CapturedOutput> runTool(const std::vector<std::string>& words) {
    auto args = make<Vx::Lang::Array<Ref<String>>>(static_cast<uint32_t>(words.size()));
    for (uint32_t i = 0; i < words.size(); i++) args->set(i, String::fromUtf8(words[i]));
    return Vx::Lang::Process::captureProgram(args, nullptr);
}

// "*.[cC]" for ".c": grep's --include globs are case-sensitive, the search's suffixes are not.
std::string anyCase(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') out += std::string("[") + c + char(c - 32) + "]";
        else out += c;
    }
    return out;
}

std::vector<std::string> grepCommand() {
    std::vector<std::string> words = {"grep", "-rnF"};
    for (const char* s : RiDir::SearchApp::searchableSuffixes) words.push_back("--include=*" + anyCase(s));
    words.push_back("--include=" + anyCase(RiDir::SearchApp::searchableName));
    words.push_back("-e");
    words.push_back(query);
    words.push_back(copyRoot());
    return words;
}

// ripgrep's globs given with --iglob ignore case, as the search's suffixes do.
std::vector<std::string> ripgrepCommand() {
    std::vector<std::string> words = {"rg", "-j1", "-nF", "--no-config", "--no-ignore", "--hidden", "--max-filesize",
                                      std::to_string(RiDir::SearchApp::maxFileBytes / 1024) + "K"};
    for (const char* s : RiDir::SearchApp::searchableSuffixes) {
        words.push_back("--iglob");
        words.push_back(std::string("*") + s);
    }
    words.push_back("--iglob");
    words.push_back(RiDir::SearchApp::searchableName);
    words.push_back("-e");
    words.push_back(query);
    words.push_back(copyRoot());
    return words;
}

Ref<RiDir::SearchWalkResult> searchOnce(const Ref<RiDir::SearchApp>& app) {
    return app->walkInto(String::fromUtf8(copyRoot()), String::fromUtf8(query), app->currentGeneration(), nullptr);
}

void BM_WorkspaceSearch(benchmark::State& state) {
    auto app = make<RiDir::SearchApp>();
    int32_t files = 0, rows = 0;
    for (auto _ : state) {
        Ref<RiDir::SearchWalkResult> walk = searchOnce(app);
        files = walk->filesSearched;
        rows = walk->rowKinds->getSize();
        state.PauseTiming();
        // The progress reports the walk queued for the main thread.
        Vx::Threading::TaskScheduler::handleMainTasks();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_WorkspaceSearch)->Unit(benchmark::kMillisecond);

void runAnchor(benchmark::State& state, const std::vector<std::string>& words) {
    int64_t bytes = 0;
    for (auto _ : state) {
        Ref<Vx::Lang::CapturedOutput> out = runTool(words);
        bytes = out->output ? out->output->byteLength() : 0;
    }
    state.counters["outputBytes"] = static_cast<double>(bytes);
}

void BM_GrepRnF(benchmark::State& state) { runAnchor(state, grepCommand()); }
BENCHMARK(BM_GrepRnF)->Unit(benchmark::kMillisecond);

void BM_Ripgrep(benchmark::State& state) { runAnchor(state, ripgrepCommand()); }
BENCHMARK(BM_Ripgrep)->Unit(benchmark::kMillisecond);

// The (file, line) pairs of a tool's "path:line:text" lines.
Hits toolHits(const std::vector<std::string>& words) {
    Hits hits;
    Ref<Vx::Lang::CapturedOutput> out = runTool(words);
    std::istringstream lines(out->output ? out->output->toStdString() : std::string());
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        hits.insert({line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1))});
    }
    return hits;
}

bool sameHits() {
    auto app = make<RiDir::SearchApp>();
    Ref<RiDir::SearchWalkResult> walk = searchOnce(app);
    Vx::Threading::TaskScheduler::handleMainTasks();
    Hits ours;
    for (int32_t i = 0; i < walk->rowKinds->getSize(); i++)
        if (walk->rowKinds->get(i) == RiDir::SearchApp::ROW_HIT)
            ours.insert({walk->rowPaths->get(i)->toStdString(), walk->rowLines->get(i) + 1});
    bool same = ours.size() < size_t(RiDir::SearchApp::maxHits);
    for (const auto& [tool, words] : {std::pair{"grep", grepCommand()}, std::pair{"rg", ripgrepCommand()}}) {
        const Hits theirs = toolHits(words);
        std::printf("query \"%s\": %zu hits here in %d files searched, %zu by %s; %s\n", query, ours.size(),
                    walk->filesSearched, theirs.size(), tool, ours == theirs ? "the same (file, line) pairs" : "DIFFERENT");
        same = same && ours == theirs;
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("on core %d\n", VxBench::pinToOneCore());
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-search-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    copyRoot() = pattern + "/include";
    runTool({"cp", "-r", "/usr/include", copyRoot()});
    runTool({"find", copyRoot(), "-type", "l", "-delete"});
    runTool({"find", copyRoot(), "-type", "f", "-size", "+" + std::to_string(RiDir::SearchApp::maxFileBytes) + "c", "-delete"});
    int status = 1;
    if (sameHits()) status = VxBench::runWithRatios(argc, argv, {{"BM_WorkspaceSearch", "BM_GrepRnF"}, {"BM_WorkspaceSearch", "BM_Ripgrep"}});
    else std::fprintf(stderr, "the hits differ\n");
    Vx::IO::File(String::fromUtf8(pattern)).deleteRecursive();
    return status;
}
