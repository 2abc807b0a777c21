// The look that every run of the IDE's git begins with in a repository of the workspace: where
// the repository lies and whether anything in its git folder leads out of the workspace
// (GitFolderGrants::outsideParts). The argument is the number of branches, each loose with its
// log, beside as many packed tags and 3,000 loose objects spread over all 256 object folders:
// 20 is an everyday repository, 3,000 one with a few thousand refs. Against it: the same place
// found without looking through the git folder (what the look adds is the difference), and the
// cheapest git run there is, `git rev-parse --git-dir`, which every run of the IDE's git costs
// at least (it runs two: the configuration read and the command). Times per look, in
// microseconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/io/File.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "ide/git/GitFolderGrants.h"
#include "ide/git/GitHelper.h"

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

constexpr int blobs = 3000;
const int refCounts[] = {20, 3000};

std::string& workspacePath() {
    static std::string path;
    return path;
}
std::string repoPath(int64_t refs) { return workspacePath() + "/repo" + std::to_string(refs); }

bool makeRepository(const std::string& repo, int refs) {
    const int branches = refs, tags = refs;
    // Blobs spread over the object folders, tags packed, then branches loose with their logs.
    std::string setup =
        "set -e; mkdir -p '" + repo + "' && cd '" + repo +
        "' && git init -q . && git -c user.name=b -c user.email=b@b commit -q --allow-empty -m init && "
        "i=0; while [ $i -lt " + std::to_string(blobs) + " ]; do echo \"blob $i\"; i=$((i+1)); done > ../lines && "
        "rm -f ../blob-* && split -l 1 -a 4 ../lines ../blob- && ls ../blob-* | git hash-object -w --stdin-paths > /dev/null && "
        "head=$(git rev-parse HEAD) && "
        "i=0; while [ $i -lt " + std::to_string(tags) + " ]; do echo \"create refs/tags/t$i $head\"; i=$((i+1)); done | "
        "git update-ref --stdin && git pack-refs --all && "
        "i=0; while [ $i -lt " + std::to_string(branches) + " ]; do echo \"create refs/heads/team$((i % 10))/b$i $head\"; i=$((i+1)); done | "
        "git update-ref --create-reflog --stdin";
    return Vx::Lang::Process::run(String::fromUtf8(setup)) == 0;
}

bool makeRepositories() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-git-look-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    workspacePath() = pattern + "/ws";
    Vx::Lang::Environment::set(VX_STR("HOME"), String::fromUtf8(pattern));
    Vx::Lang::Environment::set(VX_STR("GIT_CONFIG_GLOBAL"), String::fromUtf8(pattern + "/gitconfig"));
    Vx::Lang::Environment::set(VX_STR("GIT_CONFIG_NOSYSTEM"), VX_STR("1"));
    for (int refs : refCounts)
        if (!makeRepository(repoPath(refs), refs)) return false;
    return true;
}

void BM_LookWithTheGitFolder(benchmark::State& state) {
    Ref<String> workspace = String::fromUtf8(workspacePath()), repo = String::fromUtf8(repoPath(state.range(0)));
    size_t parts = 0, ways = 0;
    for (auto _ : state) {
        RiDir::GitHelper::Place place;
        parts = RiDir::GitFolderGrants::outsideParts(workspace, repo, place).size();
        ways = place.ways.size();
    }
    // A repository that keeps within the workspace: nothing to tell.
    state.counters["parts"] = static_cast<double>(parts + ways);
}
BENCHMARK(BM_LookWithTheGitFolder)->Arg(20)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlaceAlone(benchmark::State& state) {
    Ref<String> repo = String::fromUtf8(repoPath(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(RiDir::GitHelper::placeOf(repo));
}
BENCHMARK(BM_PlaceAlone)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GitRevParse(benchmark::State& state) {
    auto args = Vx::Lang::Array<Ref<String>>::create(3);
    args->data()[0] = VX_STR("git");
    args->data()[1] = VX_STR("rev-parse");
    args->data()[2] = VX_STR("--git-dir");
    for (auto _ : state) {
        auto run = make<Vx::Lang::ProgramRun>(args);
        run->directory = String::fromUtf8(repoPath(state.range(0)));
        run->run();
        benchmark::DoNotOptimize(run->outputBytes.size());
    }
}
BENCHMARK(BM_GitRevParse)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!makeRepositories()) {
        std::fprintf(stderr, "cannot make the bench repository\n");
        return 1;
    }
    int rc = VxBench::runWithRatios(argc, argv,
                                    {{"BM_LookWithTheGitFolder/20/real_time", "BM_GitRevParse/3000/real_time"},
                                     {"BM_LookWithTheGitFolder/3000/real_time", "BM_GitRevParse/3000/real_time"},
                                     {"BM_PlaceAlone/3000/real_time", "BM_GitRevParse/3000/real_time"}});
    std::string base = workspacePath().substr(0, workspacePath().rfind('/'));
    Vx::IO::File(String::fromUtf8(base)).deleteRecursive();
    return rc;
}
