// An agent's command (`true`) run as run_command runs it, confined, in three workspaces: an empty
// one (the anchor: the namespaces, the program and the answer alone), an ordinary one of 3,000
// folders holding 2 repositories, a large one of 100,000 folders holding 50 repositories at
// depths 1 to 8, and a very large one of 600,000 folders holding 50 (more than the look once
// took: it must run a command at all). The difference to the anchor is what finding the
// repositories, noting their settings and hooks before the command and checking them after it
// cost; the look is kept from one command to the next (the first command's whole look is in the
// set-up), so the difference is what a command that changes nothing costs. Times are per command,
// in milliseconds.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/io/File.h"
#include "foundation/lang/String.h"
#include "foundation/process/Confinement.h"
#include "foundation/process/Process.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/ai/ToolCall.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

std::string& base() {
    static std::string path;
    return path;
}

// `folders` folders in a tree of fan-out 10 below the workspace, and `repositories`
// repositories beside it at depths 1 to 8 in turn.
bool makeWorkspace(const std::string& workspace, int folders, int repositories) {
    if (mkdir(workspace.c_str(), 0755) != 0) return false;
    std::vector<std::string> made{workspace};
    for (size_t next = 0; static_cast<int>(made.size()) - 1 < folders; next++) {
        for (int i = 0; i < 10 && static_cast<int>(made.size()) - 1 < folders; i++) {
            std::string folder = made[next] + "/f" + std::to_string(i);
            if (mkdir(folder.c_str(), 0755) != 0) return false;
            made.push_back(folder);
        }
    }
    for (int r = 0; r < repositories; r++) {
        std::string repository = workspace;
        for (int depth = 1; depth < 1 + r % 8; depth++) {
            repository += depth == 1 ? "/r" + std::to_string(r) : std::string("/l");
            if (mkdir(repository.c_str(), 0755) != 0) return false;
        }
        repository += "/repo" + std::to_string(r);
        std::string line = "git init -q '" + repository + "'";
        if (Vx::Lang::Process::run(String::fromUtf8(line)) != 0) return false;
    }
    return true;
}

bool setUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-keeper-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    base() = pattern;
    const std::string startup = pattern + "/startup";
    if (mkdir(startup.c_str(), 0755) != 0 || mkdir((startup + "/config").c_str(), 0755) != 0) return false;
    std::ofstream(startup + "/config/ai-agents.json") << R"({"allowAllCommands":true,"allowedCommands":[]})";
    RiDir::Program::startupDir = String::fromUtf8(startup);
    if (chdir(startup.c_str()) != 0) return false;
    Vx::Lang::Confinement::useHelper(VX_CONFINE_HELPER);
    RiDir::Settings::current = make<RiDir::Settings>(String::fromUtf8(pattern + "/empty"));
    return makeWorkspace(pattern + "/empty", 0, 0) && makeWorkspace(pattern + "/ordinary", 3000, 2) &&
           makeWorkspace(pattern + "/large", 100000, 50) && makeWorkspace(pattern + "/huge", 600000, 50);
}

void runTrue(benchmark::State& state, const char* workspace) {
    auto executor = make<RiDir::IdeToolExecutor>(String::fromUtf8(base() + "/" + workspace));
    auto call = make<RiDir::Modules::ChatGpt::ToolCall>(VX_STR("call-1"), VX_STR("run_command"),
                                                         VX_STR(R"({"command":"true"})"));
    // The first command of a workspace looks through all of it.
    static std::set<std::string> looked;
    if (looked.insert(workspace).second) {
        const auto start = std::chrono::steady_clock::now();
        Ref<String> answer = executor->execute(call);
        std::fprintf(stderr, "%s: the first command took %.0f ms\n", workspace,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (answer->indexOf(VX_STR("\"ok\":true")) < 0) {
            state.SkipWithError(answer->toStdString().c_str());
            return;
        }
    }
    for (auto _ : state) {
        Ref<String> answer = executor->execute(call);
        if (answer->indexOf(VX_STR("\"ok\":true")) < 0) {
            state.SkipWithError(answer->toStdString().c_str());
            break;
        }
    }
}

void BM_TrueInAnEmptyWorkspace(benchmark::State& state) { runTrue(state, "empty"); }
BENCHMARK(BM_TrueInAnEmptyWorkspace)->Unit(benchmark::kMillisecond);

void BM_TrueIn3000FoldersWith2Repositories(benchmark::State& state) { runTrue(state, "ordinary"); }
BENCHMARK(BM_TrueIn3000FoldersWith2Repositories)->Unit(benchmark::kMillisecond);

void BM_TrueIn100000FoldersWith50Repositories(benchmark::State& state) { runTrue(state, "large"); }
BENCHMARK(BM_TrueIn100000FoldersWith50Repositories)->Unit(benchmark::kMillisecond);

void BM_TrueIn600000FoldersWith50Repositories(benchmark::State& state) { runTrue(state, "huge"); }
BENCHMARK(BM_TrueIn600000FoldersWith50Repositories)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!setUp()) {
        std::fprintf(stderr, "cannot make the bench's workspaces\n");
        return 1;
    }
    if (Vx::Lang::Confinement::support() != Vx::Lang::Confinement::Support::Ready) {
        std::fprintf(stderr, "commands cannot be confined here: %s\n",
                     Vx::Lang::Confinement::describe(Vx::Lang::Confinement::support()).c_str());
        return 1;
    }
    int status = VxBench::runWithRatios(
        argc, argv,
        {{"BM_TrueIn3000FoldersWith2Repositories", "BM_TrueInAnEmptyWorkspace"},
         {"BM_TrueIn100000FoldersWith50Repositories", "BM_TrueInAnEmptyWorkspace"},
         {"BM_TrueIn600000FoldersWith50Repositories", "BM_TrueInAnEmptyWorkspace"}});
    RiDir::Settings::current = nullptr;
    Vx::IO::File(String::fromUtf8(base())).deleteRecursive();
    return status;
}
