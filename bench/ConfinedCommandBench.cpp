// What the IDE adds to an agent's command: `true` run as run_command runs it (the user's places
// worked out, the plan, the repositories looked for, the private temporary folder, the answer),
// against the helper alone running `true` with the same plan, in the same run. Two workspaces: an
// empty one, and a home folder whose ~/.ssh holds 200 files (keys, public keys, known hosts, a
// configuration with included files). Times are per command, in milliseconds.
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
#include "foundation/process/ProgramRun.h"
#include "ide/agent/AgentConfinement.h"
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

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A home folder as a developer's looks: a few projects and settings, and a ~/.ssh of 200 files.
bool makeHome(const std::string& home) {
    for (const char* folder : {"", "/proj", "/proj/src", "/.config", "/.ssh", "/.ssh/config.d", "/.ssh/old"})
        if (mkdir((home + folder).c_str(), 0700) != 0) return false;
    write(home + "/proj/src/main.c", "int main(void) { return 0; }\n");
    write(home + "/.gitconfig", "[user]\n\tname = Bench\n");
    write(home + "/.ssh/config", "Include config.d/*\nHost *\n  IdentityFile ~/.ssh/id_ed25519\n");
    write(home + "/.ssh/known_hosts", "example.invalid ssh-ed25519 AAAAknown\n");
    int files = 2;
    for (int i = 0; files < 200; i++) {
        const std::string name = "/.ssh/" + std::string(i % 4 == 3 ? "old/" : "") + "id_" + std::to_string(i);
        write(home + name, "-----BEGIN OPENSSH PRIVATE KEY-----\nbench\n-----END OPENSSH PRIVATE KEY-----\n");
        write(home + name + ".pub", "ssh-ed25519 AAAApublic bench\n");
        write(home + "/.ssh/config.d/host-" + std::to_string(i), "Host h" + std::to_string(i) + "\n  User u\n");
        files += 3;
    }
    return true;
}

bool setUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-confined-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    base() = pattern;
    const std::string startup = pattern + "/startup";
    if (mkdir(startup.c_str(), 0755) != 0 || mkdir((startup + "/config").c_str(), 0755) != 0) return false;
    write(startup + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
    RiDir::Program::startupDir = String::fromUtf8(startup);
    if (chdir(startup.c_str()) != 0) return false;
    Vx::Lang::Confinement::useHelper(VX_CONFINE_HELPER);
    if (mkdir((pattern + "/tmp").c_str(), 0700) != 0 || mkdir((pattern + "/empty").c_str(), 0755) != 0 ||
        !makeHome(pattern + "/home"))
        return false;
    setenv("HOME", (pattern + "/home").c_str(), 1);
    setenv("TMPDIR", (pattern + "/tmp").c_str(), 1);
    RiDir::Settings::current = make<RiDir::Settings>(String::fromUtf8(pattern + "/empty"));
    // The files were made a moment ago, while a user's have settled long before a command runs:
    // what the places are worked out from is taken as settled at once.
    RiDir::AgentConfinement::settledMillis = 0;
    return true;
}

void runTrue(benchmark::State& state, const char* workspace) {
    RiDir::Settings::current->workspaceFolder = String::fromUtf8(base() + "/" + workspace);
    auto executor = make<RiDir::IdeToolExecutor>(String::fromUtf8(base() + "/" + workspace));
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

// The helper alone: `true` run confined with the plan the IDE makes for the workspace (made once),
// writes held to the workspace and a temporary folder, the environment of an agent's command.
void helperAlone(benchmark::State& state, const char* name) {
    const std::string workspace = base() + "/" + name;
    RiDir::Settings::current->workspaceFolder = String::fromUtf8(workspace);
    std::string refusal;
    RiDir::AgentConfinement confinement(workspace);
    const Vx::Lang::ConfinementPlan plan = confinement.commandPlan(refusal);
    if (!refusal.empty()) {
        state.SkipWithError(refusal.c_str());
        return;
    }
    const std::string temp = base() + "/tmp";
    auto args = make<Vx::Lang::ProgramRun::Arguments>(1);
    args->data()[0] = VX_STR("/bin/true");
    for (auto _ : state) {
        auto run = make<Vx::Lang::ProgramRun>(args);
        run->directory = String::fromUtf8(workspace);
        run->writableFolders = {workspace, temp};
        run->confinement = plan;
        run->setVariable("TMPDIR", temp.c_str());
        run->environment = Vx::Lang::ChildEnvironment::Confined;
        run->mergeStandardError = true;
        run->timeoutMillis = 60000;
        run->run();
        if (run->exitStatus != 0) {
            state.SkipWithError(run->outputText()->toStdString().c_str());
            break;
        }
    }
}

void BM_HelperAloneInAnEmptyWorkspace(benchmark::State& state) { helperAlone(state, "empty"); }
BENCHMARK(BM_HelperAloneInAnEmptyWorkspace)->Unit(benchmark::kMillisecond);

void BM_TrueInAnEmptyWorkspace(benchmark::State& state) { runTrue(state, "empty"); }
BENCHMARK(BM_TrueInAnEmptyWorkspace)->Unit(benchmark::kMillisecond);

void BM_HelperAloneInAHomeWorkspaceWith200SshFiles(benchmark::State& state) { helperAlone(state, "home"); }
BENCHMARK(BM_HelperAloneInAHomeWorkspaceWith200SshFiles)->Unit(benchmark::kMillisecond);

void BM_TrueInAHomeWorkspaceWith200SshFiles(benchmark::State& state) { runTrue(state, "home"); }
BENCHMARK(BM_TrueInAHomeWorkspaceWith200SshFiles)->Unit(benchmark::kMillisecond);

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
        {{"BM_TrueInAnEmptyWorkspace", "BM_HelperAloneInAnEmptyWorkspace"},
         {"BM_TrueInAHomeWorkspaceWith200SshFiles", "BM_HelperAloneInAHomeWorkspaceWith200SshFiles"}});
    RiDir::Settings::current = nullptr;
    Vx::IO::File(String::fromUtf8(base())).deleteRecursive();
    return status;
}
