// An agent's command (`true`) run as run_command runs it, confined, in an empty workspace (the
// anchor) and in a workspace that is a home folder (HOME names it) of 2,000 and of 30,000
// top-level entries, half of them folders: the home folder's top level is kept read-only while its
// other entries stay writable, and that must cost next to nothing per entry. Times are per
// command, in milliseconds; the ratio lines compare each home folder with the anchor.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/io/File.h"
#include "foundation/lang/String.h"
#include "foundation/process/Confinement.h"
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

// A home folder with a few settings and `entries` top-level entries beside them.
bool makeHome(const std::string& home, int entries) {
    if (mkdir(home.c_str(), 0755) != 0 || mkdir((home + "/.config").c_str(), 0755) != 0 ||
        mkdir((home + "/.ssh").c_str(), 0700) != 0)
        return false;
    std::ofstream(home + "/.bashrc") << "# the user's own\n";
    std::ofstream(home + "/.ssh/known_hosts") << "example.invalid ssh-ed25519 AAAAknown\n";
    for (int i = 0; i < entries; i++) {
        const std::string path = home + "/entry-" + std::to_string(i);
        if (i % 2 == 0 && mkdir(path.c_str(), 0755) != 0) return false;
        if (i % 2 == 1) std::ofstream(path) << "";
    }
    return true;
}

bool setUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-home-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    base() = pattern;
    const std::string startup = pattern + "/startup";
    if (mkdir(startup.c_str(), 0755) != 0 || mkdir((startup + "/config").c_str(), 0755) != 0) return false;
    std::ofstream(startup + "/config/ai-agents.json") << R"({"allowAllCommands":true,"allowedCommands":[]})";
    RiDir::Program::startupDir = String::fromUtf8(startup);
    if (chdir(startup.c_str()) != 0) return false;
    Vx::Lang::Confinement::useHelper(VX_CONFINE_HELPER);
    RiDir::Settings::current = make<RiDir::Settings>(String::fromUtf8(pattern + "/empty"));
    return mkdir((pattern + "/empty").c_str(), 0755) == 0 && makeHome(pattern + "/home2000", 2000) &&
           makeHome(pattern + "/home30000", 30000);
}

void runTrue(benchmark::State& state, const char* workspace, bool isHome) {
    const std::string folder = base() + "/" + workspace;
    setenv("HOME", isHome ? folder.c_str() : (base() + "/home2000").c_str(), 1);
    auto executor = make<RiDir::IdeToolExecutor>(String::fromUtf8(folder));
    auto call = make<RiDir::Modules::ChatGpt::ToolCall>(VX_STR("call-1"), VX_STR("run_command"),
                                                         VX_STR(R"({"command":"true"})"));
    for (auto _ : state) {
        Ref<String> answer = executor->execute(call);
        if (answer->indexOf(VX_STR("\"ok\":true")) < 0) {
            state.SkipWithError(answer->toStdString().c_str());
            break;
        }
    }
}

void BM_TrueInAnEmptyWorkspace(benchmark::State& state) { runTrue(state, "empty", false); }
BENCHMARK(BM_TrueInAnEmptyWorkspace)->Unit(benchmark::kMillisecond);

void BM_TrueInAHomeOf2000Entries(benchmark::State& state) { runTrue(state, "home2000", true); }
BENCHMARK(BM_TrueInAHomeOf2000Entries)->Unit(benchmark::kMillisecond);

void BM_TrueInAHomeOf30000Entries(benchmark::State& state) { runTrue(state, "home30000", true); }
BENCHMARK(BM_TrueInAHomeOf30000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char* home = std::getenv("HOME");
    const std::string ownHome = home ? home : "";
    if (!setUp()) {
        std::fprintf(stderr, "cannot make the bench's workspaces\n");
        return 1;
    }
    if (Vx::Lang::Confinement::support() != Vx::Lang::Confinement::Support::Ready) {
        std::fprintf(stderr, "commands cannot be confined here: %s\n",
                     Vx::Lang::Confinement::describe(Vx::Lang::Confinement::support()).c_str());
        return 1;
    }
    int status = VxBench::runWithRatios(argc, argv,
                                        {{"BM_TrueInAHomeOf2000Entries", "BM_TrueInAnEmptyWorkspace"},
                                         {"BM_TrueInAHomeOf30000Entries", "BM_TrueInAnEmptyWorkspace"}});
    RiDir::Settings::current = nullptr;
    setenv("HOME", ownHome.c_str(), 1);
    Vx::IO::File(String::fromUtf8(base())).deleteRecursive();
    return status;
}
