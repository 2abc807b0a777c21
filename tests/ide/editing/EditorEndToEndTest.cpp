// The editor as a user meets it, on a real X server: the whole IDE starts (Program::main) on a
// private Xvfb display, a workspace opens, a click on a file in the file tree opens its tab,
// typed text marks the tab ("* " before its title), Ctrl+S clears the mark and the file on
// disk holds the edit. The pointer and the keys come from xdotool, through the X server and
// SDL's own event handling, as a user's would.
//
// The IDE runs in a child process (this test binary again, told so by the environment), so
// that it owns SDL and the display from the start; the test itself starts Xvfb, waits for the
// child and checks the file.
#include "tests/support/BuildPaths.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/program/Program.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/RecordingGraphics.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/controls/TabView.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"

extern char** environ;

namespace {

using RiDir::Program;
using Vx::Ref;
using Vx::Lang::String;

const char* const childFlag = "VX_EDITOR_E2E_WORKSPACE";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool onPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts argv with the environment plus `extra`, output to `log` when given; the pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {},
            const std::string& log = "") {
    // The extra settings replace those of the same name.
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extra)
            replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& e : extra) env.push_back(e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the process at most `seconds`; its exit status, or -1 after killing it on time-out.
int waitFor(pid_t pid, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A private X server on the first free display from :90 on.
class Xvfb {
public:
    Xvfb() {
        for (int n = 90; n < 140; n++) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
            pid_ = spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
                         "/dev/null");
            if (pid_ < 0) return;
            for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (access(socket.c_str(), F_OK) == 0) display_ = ":" + std::to_string(n);
            return;
        }
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitFor(pid_, 10);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// --- The child: the IDE itself, driven from a main-thread task. ---

// The file tree's row that shows `name`.
Vx::Uix::Label* rowNamed(Vx::Uix::View* view, const std::string& name) {
    if (auto* label = dynamic_cast<Vx::Uix::Label*>(view))
        if (label->text && label->text->toStdString() == name) return label;
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (const auto& child : *group->getChildren())
            if (Vx::Uix::Label* found = rowNamed(child.get(), name)) return found;
    return nullptr;
}

// The title the tab of `id` draws, "* " in front while it is marked.
std::string drawnTitle(const Ref<Vx::Uix::TabBar>& bar, const Ref<String>& id) {
    Ref<Vx::Uix::TabView> tab = bar->findTab(id);
    if (!tab) return "<no tab>";
    auto g = Vx::make<Vx::Uix::Testing::RecordingGraphics>();
    tab->paint(*g);
    auto texts = g->drawnTexts();
    return texts.empty() ? "<nothing drawn>" : texts[0];
}

struct Script {
    std::string workspace;
    std::string file;
    std::string windowId;
    int stage = 0;
    pid_t running = -1;
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::string> failures;

    Ref<Vx::Uix::TabBar> tabBar() const {
        // The tab bar is the only one in the window.
        return findBar(Program::mainWindow->getRootView().get());
    }
    static Ref<Vx::Uix::TabBar> findBar(Vx::Uix::View* view) {
        if (auto* bar = dynamic_cast<Vx::Uix::TabBar*>(view)) return Ref<Vx::Uix::TabBar>(bar);
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
            for (const auto& child : *group->getChildren())
                if (Ref<Vx::Uix::TabBar> bar = findBar(child.get())) return bar;
        return nullptr;
    }

    void fail(const std::string& why) {
        std::string tabs;
        if (Ref<Vx::Uix::TabBar> bar = tabBar())
            for (auto& t : *bar->tabs) tabs += "[" + t->id->toStdString() + "]";
        failures.push_back("stage " + std::to_string(stage) + ": " + why + " tabs " + tabs + " dialogs " +
                           std::to_string(Program::openDialogCount));
        Program::mainWindow->close();
    }
    // Runs xdotool with these arguments, without waiting.
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        running = spawn(argv);
        if (running < 0) fail("xdotool did not start");
    }
    // Whether the xdotool started last has ended; a failing one fails the script.
    bool xdotoolDone() {
        if (running < 0) return true;
        int status = 0;
        if (waitpid(running, &status, WNOHANG) != running) return false;
        running = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("xdotool failed");
        return true;
    }

    // One step per pass of the main loop, until the window closes.
    void step() {
        if (!Program::mainWindow || !Program::mainWindow->isOpen()) return;
        if (std::chrono::steady_clock::now() > deadline) return fail("timed out");
        Ref<String> path = String::fromUtf8(file);
        Ref<Vx::Uix::TabBar> bar = tabBar();
        bool advance = false;
        switch (stage) {
            case 0: {
                Program::openWorkspaceAction(String::fromUtf8(workspace));
                stage = 1;
                // The id of the window the IDE shows, for xdotool.
                std::string out = workspace + "/../window-id";
                running = spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Ostrel Dovra$"}, {}, out);
                break;
            }
            case 1:
                if (!xdotoolDone()) break;
                windowId = readAll(workspace + "/../window-id");
                windowId = windowId.substr(0, windowId.find('\n'));
                if (windowId.empty()) return fail("the window was not found");
                advance = true;
                break;
            case 2: {
                Program::mainWindow->layout();
                Vx::Uix::Label* row = rowNamed(Program::folderTree.get(), "hello.c");
                if (!row) return fail("the file tree shows no hello.c");
                // The views' rectangles start below the menu bar that the window draws.
                Ref<Vx::Uix::Rectangle> r = row->computeWindowRect();
                int x = int(Program::mainWindow->contentLeft() + r->x + 24);
                int y = int(Program::mainWindow->contentTop() + r->y + r->height / 2);
                xdotool({"windowfocus", "--sync", windowId, "mousemove", "--window", windowId, std::to_string(x),
                         std::to_string(y), "click", "1"});
                advance = true;
                break;
            }
            case 3:
                if (!xdotoolDone() || bar->getActiveId()->toStdString() != file) break;
                if (drawnTitle(bar, path) != "hello.c") return fail("a fresh tab draws " + drawnTitle(bar, path));
                xdotool({"type", "--window", windowId, "--delay", "30", "hello "});
                advance = true;
                break;
            case 4:
                if (!xdotoolDone() || !bar->isDirty(path)) break;
                // The mark takes its room from the title, which may be cut to fit ("* hell...").
                if (drawnTitle(bar, path).rfind("* hel", 0) != 0)
                    return fail("a typed-in tab draws " + drawnTitle(bar, path));
                xdotool({"key", "--window", windowId, "ctrl+s"});
                advance = true;
                break;
            case 5:
                if (!xdotoolDone() || bar->isDirty(path)) break;
                if (drawnTitle(bar, path) != "hello.c") return fail("a saved tab draws " + drawnTitle(bar, path));
                Program::mainWindow->close();
                return;
        }
        if (advance) stage++;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [this]() { step(); });
    }
};

void runIdeAsChild(const std::string& workspace) {
    Script script;
    script.workspace = workspace;
    script.file = workspace + "/hello.c";
    script.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [&script]() { script.step(); });
    Program::main();
    for (const std::string& f : script.failures) ADD_FAILURE() << f;
    EXPECT_EQ(script.stage, 5);
}

TEST(EditorEndToEnd, ATreeClickOpensTheFileTypingMarksItAndCtrlSSavesIt) {
    if (const char* workspace = std::getenv(childFlag)) return runIdeAsChild(workspace);

    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    VxTest::ScratchFolder scratch;
    ASSERT_TRUE(scratch.ready());
    Vx::IO::File::createDirectory(String::fromUtf8("config"));
    Vx::IO::File(String::fromUtf8(VX_SOURCE_DIR "/ide/data/config/fonts.json"))
        .copy(String::fromUtf8("config/fonts.json"));
    std::string workspace = scratch.path() + "/project";
    Vx::IO::File::createDirectory(String::fromUtf8(workspace));
    std::ofstream(workspace + "/hello.c", std::ios::binary) << "int main(void) { return 0; }\n";

    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not come up";
    // SDL's X11 back end keeps a D-Bus connection's buffer to the end of the process.
    std::string suppressions = scratch.path() + "/lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    const char* lsan = std::getenv("LSAN_OPTIONS");
    std::string lsanOptions = (lsan && *lsan ? std::string(lsan) + ":" : std::string()) + "suppressions=" + suppressions;

    std::string log = scratch.path() + "/ide.log";
    pid_t child = spawn({"/proc/self/exe", "--gtest_filter=EditorEndToEnd.*"},
                        {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software",
                         "LSAN_OPTIONS=" + lsanOptions, std::string(childFlag) + "=" + workspace},
                        log);
    ASSERT_GT(child, 0);
    int status = waitFor(child, 120);
    EXPECT_EQ(status, 0) << readAll(log);
    EXPECT_EQ(readAll(workspace + "/hello.c"), "hello int main(void) { return 0; }\n");
}

}  // namespace
