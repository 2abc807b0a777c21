// The Git side bar's refresh over a repository with 20,000 untracked files (100 folders of 200),
// from the click on the header's refresh glyph to the painted tree, against `git status
// --porcelain` alone on the same repository. Refresh runs the side bar as the IDE does: the
// status on the git worker (NUL-separated porcelain), the result posted to the window, the
// trees sorted and built, the visible rows made and the window painted. Apply is the main
// thread's share alone: the same status already read, applied and painted. Times are per
// refresh, in milliseconds.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/Thread.h"
#include "ide/git/GitHelper.h"
#include "ide/git/GitSidebarApp.h"
#include "ide/git/GitTreeRows.h"
#include "ide/settings/Settings.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

// Both counts shape the sorting and row building: 100 folders times 200 files makes 20,000
// entries, spread over many parents instead of one flat list.
constexpr int folders = 100;
constexpr int filesPerFolder = 200;

// Empty until makeRepository fills it, so main has to run that before any benchmark or the
// clean-up reads the path.
std::string& repoPath() {
    static std::string path;
    return path;
}

// The commit comes before the files are written and nothing is added afterwards, which is what
// keeps every file untracked. A false return stops main before any benchmark runs.
bool makeRepository() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in place, so
    // the string must be writable and holds the real folder name afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-git-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    repoPath() = pattern + "/repo";
    // Set ahead of the first git command, so that the user's and the system's git configuration,
    // which can change what status lists, stays out of the runs.
    Vx::Lang::Environment::set(VX_STR("HOME"), String::fromUtf8(pattern));
    Vx::Lang::Environment::set(VX_STR("GIT_CONFIG_GLOBAL"), String::fromUtf8(pattern + "/gitconfig"));
    Vx::Lang::Environment::set(VX_STR("GIT_CONFIG_NOSYSTEM"), VX_STR("1"));
    std::string setup = "mkdir -p '" + repoPath() + "' && cd '" + repoPath() +
                        "' && git init -q . && git -c user.name=b -c user.email=b@b commit -q --allow-empty -m init";
    if (Vx::Lang::Process::run(String::fromUtf8(setup)) != 0) return false;
    for (int d = 0; d < folders; d++) {
        std::string dir = repoPath() + "/dir" + std::to_string(d);
        if (mkdir(dir.c_str(), 0755) != 0) return false;
        for (int f = 0; f < filesPerFolder; f++) {
            // 7919 shares no factor with 200, so the product modulo 200 takes each number from 0
            // to 199 once, out of order: f = 0, 1, 2 gives 0, 119, 38. With a factor in common,
            // names would repeat and O_EXCL would make the open fail.
            std::string name = dir + "/file_" + std::to_string((f * 7919) % filesPerFolder) + ".txt";
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) return false;
            close(fd);
        }
    }
    return chdir(pattern.c_str()) == 0;
}

// Shared by both side bar benchmarks. The other methods dereference app, so they may be called
// only after open has returned true; closing the window is left to the caller.
struct SidebarWindow {
    Ref<Vx::Uix::Window> window;
    Ref<RiDir::GitSidebarApp> app;

    bool open() {
        window = Vx::Uix::Window::openWindow(nullptr, nullptr, 0, 0, 300, 800);
        if (!window || !window->isOpen()) return false;
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
        app = make<RiDir::GitSidebarApp>();
        app->rowFont = window->font;
        window->setRootView(app->bodyScroll);
        window->layout();
        return true;
    }
    int32_t rowCount() const {
        int32_t rows = 0;
        for (const auto& child : *app->body->getChildren())
            if (child->isInstanceOf(RiDir::GitTreeRows::vxStaticClass()))
                rows += static_cast<int32_t>(static_cast<RiDir::GitTreeRows*>(child.get())->getRows().size());
        return rows;
    }
    // A tree among the body's children is the sign that a refresh has arrived. This works for
    // repeated refreshes only because the loading page takes the old tree's place first.
    bool loaded() const {
        for (const auto& child : *app->body->getChildren())
            if (child->isInstanceOf(RiDir::GitTreeRows::vxStaticClass())) return true;
        return false;
    }
};

void BM_Refresh(benchmark::State& state) {
    SidebarWindow sidebar;
    if (!sidebar.open()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    // A raw pointer that owns nothing, which is why it is cleared again before the window is
    // closed.
    sidebar.app->window = sidebar.window.get();
    sidebar.app->repoPath = String::fromUtf8(repoPath());
    for (auto _ : state) {
        // The header's refresh glyph runs refresh: the "(loading...)" page, then the worker.
        sidebar.app->refresh();
        sidebar.window->repaint();
        // The result is taken in on this thread, so the wait has to pump the window's tasks. The
        // second check skips the sleep when the pump has just brought the tree.
        while (!sidebar.loaded()) {
            sidebar.window->pumpMainThreadTasks();
            if (!sidebar.loaded()) Vx::Threading::Thread::sleep(1);
        }
        sidebar.window->repaint();
    }
    state.counters["rows"] = sidebar.rowCount();
    sidebar.app->window = nullptr;
    sidebar.window->close();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Apply(benchmark::State& state) {
    SidebarWindow sidebar;
    if (!sidebar.open()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    sidebar.app->repoPath = String::fromUtf8(repoPath());
    // Read once, outside the timed loop, so that git's own time is not counted.
    Ref<RiDir::GitSidebarApp::EntryList> entries = RiDir::GitHelper::status(sidebar.app->repoPath);
    for (auto _ : state) {
        // A fresh copy: the side bar sorts the lists it is given in place.
        auto copy = make<RiDir::GitSidebarApp::EntryList>();
        for (int32_t i = 0; i < entries->getSize(); i++) copy->add(entries->get(i));
        // Raised first and then passed along, so the result always carries the side bar's current
        // generation, as that of the latest refresh would.
        sidebar.app->refreshGen++;
        sidebar.app->applyStatusResult(copy, sidebar.app->refreshGen);
        sidebar.window->repaint();
    }
    state.counters["rows"] = sidebar.rowCount();
    sidebar.window->close();
}
BENCHMARK(BM_Apply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitStatusPorcelain(benchmark::State& state) {
    auto args = Vx::Lang::Array<Ref<String>>::create(4);
    args->data()[0] = VX_STR("git");
    args->data()[1] = VX_STR("status");
    args->data()[2] = VX_STR("--porcelain");
    // Without this, git folds a wholly untracked folder into one line, giving 100 lines here in
    // place of 20,000.
    args->data()[3] = VX_STR("--untracked-files=all");
    size_t bytes = 0;
    for (auto _ : state) {
        auto run = make<Vx::Lang::ProgramRun>(args);
        run->directory = String::fromUtf8(repoPath());
        run->run();
        bytes = run->outputBytes.size();
    }
    state.counters["outputBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GitStatusPorcelain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The last argument, 0, keeps a value already in the environment, so a caller can choose
    // another driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    if (!makeRepository()) {
        std::fprintf(stderr, "cannot make the bench repository\n");
        return 1;
    }
    RiDir::Settings::current = make<RiDir::Settings>(String::empty());
    RiDir::Settings::current->gitPath = VX_STR("git");
    // These must match the registered names exactly, including the "/real_time" ending that
    // UseRealTime adds.
    int rc = VxBench::runWithRatios(argc, argv, {{"BM_Refresh/real_time", "BM_GitStatusPorcelain/real_time"},
                                                 {"BM_Apply/real_time", "BM_GitStatusPorcelain/real_time"}});
    RiDir::Settings::current = nullptr;
    // Cutting at the last slash turns ".../vx-git-bench-abc123/repo" into the scratch folder
    // itself, so everything made beside the repository goes too.
    std::string base = repoPath().substr(0, repoPath().rfind('/'));
    Vx::IO::File(String::fromUtf8(base)).deleteRecursive();
    Vx::Threading::TaskScheduler::stopAll();
    return rc;
}
