// One long line in an editor tab of the real IDE window, as a user meets it.
//
//   LongLineWindowBench [MEGABYTES]
//
// Runs the whole IDE (Program::main) on the X display that DISPLAY names (an Xvfb; without one
// it says so and ends), in a scratch start-up folder, with a workspace of three files:
//   short.log  150 lines of a log, the anchor;
//   cut.log    the same 150 lines and then MEGABYTES MB (16 by default) of NUL bytes, a log cut
//              by a crash: its last line shows every NUL as its symbol U+2400;
//   cjk.txt    MEGABYTES MB of ideographs in one line;
//   long.c     MEGABYTES MB of C in one line (an initialiser list), which the highlighter colours.
// Each file is opened with a click on its row in the file tree and its editor focused with a
// click, through xdotool as a user does it; after a second of idle, Ctrl+End goes to the end of
// the text and then one key is typed there. For each it prints the time from starting xdotool
// to the first pass of the main loop after the paint that shows the caret at the end, and then
// the typed character, and the growth of the process's peak resident set from before the keys
// to a second after them (the peak is reset through /proc/self/clear_refs first). The ratio
// lines compare each long line with the anchor. Each run is one pass per file; run it several
// times and pin it (taskset) for figures.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/program/Program.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/host/HostWindow.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"

extern char** environ;

namespace {

using RiDir::Program;
using Clock = std::chrono::steady_clock;
using Vx::Ref;
using Vx::Lang::String;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int64_t statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = field;
    while (std::getline(status, line))
        if (line.compare(0, name.size(), name) == 0) return std::atoll(line.c_str() + name.size()) * 1024;
    return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

pid_t spawn(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The file tree's row that shows `name`.
Vx::Uix::Label* rowNamed(Vx::Uix::View* view, const std::string& name) {
    if (auto* label = dynamic_cast<Vx::Uix::Label*>(view))
        if (label->text && label->text->toStdString() == name) return label;
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
        for (const auto& child : *group->getChildren())
            if (Vx::Uix::Label* found = rowNamed(child.get(), name)) return found;
    return nullptr;
}

struct Result {
    std::string file;
    int32_t lineUnits = 0;
    double endMs = -1;
    double keyMs = -1;
    double growthMB = -1;
};

struct Script {
    std::string folder;
    std::string workspace;
    std::vector<std::string> files;
    std::vector<Result> results;
    size_t current = 0;
    std::string windowId;
    pid_t running = -1;
    int stage = 0;
    Clock::time_point deadline;
    Clock::time_point mark;
    int64_t before = 0;
    uint64_t presents = 0;
    int32_t lengthBefore = 0;
    std::string failure;

    void fail(const std::string& why) {
        failure = (current < files.size() ? files[current] : std::string("-")) + ", stage " + std::to_string(stage) + ": " + why;
        std::fprintf(stderr, "LongLineWindowBench: %s\n", failure.c_str());
        Program::mainWindow->close();
    }
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        running = spawn(argv);
        if (running < 0) fail("xdotool did not start");
    }
    bool xdotoolDone() {
        if (running < 0) return true;
        int status = 0;
        if (waitpid(running, &status, WNOHANG) != running) return false;
        running = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("xdotool failed");
        return true;
    }
    Vx::Uix::TextEditor* editor() const {
        return dynamic_cast<Vx::Uix::TextEditor*>(Program::mainWindow->getKeyboardFocus().get());
    }
    std::vector<std::string> at(Vx::Uix::View* view, double x, double y) const {
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        return {"mousemove", "--window", windowId, std::to_string(int(Program::mainWindow->contentLeft() + r->x + x)),
                std::to_string(int(Program::mainWindow->contentTop() + r->y + y))};
    }
    uint64_t presentCount() const { return Program::mainWindow->getHost()->presentCount; }
    double msSince(Clock::time_point t) const { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

    void step() {
        if (!Program::mainWindow || !Program::mainWindow->isOpen()) return;
        if (Clock::now() > deadline) return fail("timed out");
        Vx::Uix::TextEditor* e = nullptr;
        bool advance = false;
        int pauseMs = 5;
        switch (stage) {
            case 0:
                Program::openWorkspaceAction(String::fromUtf8(workspace));
                running = spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Ostrel Dovra$"},
                                folder + "/window-id");
                advance = true;
                break;
            case 1:
                if (!xdotoolDone()) break;
                windowId = readAll(folder + "/window-id");
                windowId = windowId.substr(0, windowId.find('\n'));
                if (windowId.empty()) return fail("the window was not found");
                advance = true;
                break;
            case 2: {
                // The next file: a click on its row opens it, a click into the editor focuses it.
                Program::mainWindow->layout();
                auto* row = rowNamed(Program::folderTree.get(), files[current]);
                if (!row) return fail("the file tree shows no " + files[current]);
                std::vector<std::string> args = {"windowfocus", "--sync", windowId};
                for (const std::string& a : at(row, 24, row->height / 2)) args.push_back(a);
                args.insert(args.end(), {"click", "1"});
                xdotool(args);
                advance = true;
                break;
            }
            case 3:
                if (!xdotoolDone()) break;
                xdotool({"mousemove", "--window", windowId,
                         std::to_string(int(Program::mainWindow->contentLeft() + Program::mainWindow->width * 0.6)),
                         std::to_string(int(Program::mainWindow->contentTop() + Program::mainWindow->height * 0.3)),
                         "click", "1"});
                advance = true;
                break;
            case 4:
                if (!xdotoolDone() || !(e = editor())) break;
                mark = Clock::now();
                advance = true;
                break;
            case 5:
                // A second of idle, so that what opening the file left settles.
                if (msSince(mark) < 1000) break;
                e = editor();
                if (!e) return fail("the editor has no focus");
                resetPeak();
                before = statusField("VmRSS:");
                presents = presentCount();
                mark = Clock::now();
                xdotool({"key", "--window", windowId, "ctrl+End"});
                advance = true;
                pauseMs = 0;
                break;
            case 6: {
                // Shown: the caret at the end of the text, and a frame presented since.
                e = editor();
                pauseMs = 0;
                const int32_t last = e->getLineCount() - 1;
                if (e->getCursorLine() != last || e->getCursorCol() != e->lines->get(last)->length() ||
                    presentCount() == presents)
                    break;
                results.push_back(Result{files[current], e->lines->get(last)->length(), msSince(mark)});
                lengthBefore = e->lines->get(last)->length();
                advance = true;
                break;
            }
            case 7:
                if (!xdotoolDone()) break;
                presents = presentCount();
                mark = Clock::now();
                xdotool({"key", "--window", windowId, "x"});
                advance = true;
                pauseMs = 0;
                break;
            case 8: {
                e = editor();
                pauseMs = 0;
                const int32_t last = e->getLineCount() - 1;
                if (e->lines->get(last)->length() != lengthBefore + 1 || presentCount() == presents) break;
                results.back().keyMs = msSince(mark);
                advance = true;
                break;
            }
            case 9:
                if (!xdotoolDone()) break;
                mark = Clock::now();
                advance = true;
                break;
            case 10:
                if (msSince(mark) < 1000) break;
                results.back().growthMB = static_cast<double>(statusField("VmHWM:") - before) / (1 << 20);
                if (++current == files.size()) {
                    Program::mainWindow->close();
                    return;
                }
                stage = 2;
                break;
        }
        if (advance) stage++;
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [this]() { step(); });
    }
};

// 150 lines of a log, each about 60 bytes.
std::string logLines() {
    std::string text;
    for (int i = 0; i < 150; i++)
        text += "2026-01-01 12:00:" + std::to_string(10 + i % 50) + " worker " + std::to_string(i) +
                ": step done, 42 items written\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 16.0;
    if (!std::getenv("DISPLAY")) {
        std::printf("LongLineWindowBench: needs DISPLAY (an Xvfb) and xdotool; skipped\n");
        return 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/long-line-window-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return 1;

    Script script;
    script.folder = name.data();
    script.workspace = script.folder + "/project";
    std::filesystem::create_directories(script.workspace);
    std::filesystem::create_directories(script.folder + "/config");
    std::filesystem::copy_file(VX_SOURCE_DIR "/ide/data/config/fonts.json", script.folder + "/config/fonts.json");
    const size_t bytes = static_cast<size_t>(megabytes * (1 << 20));
    const std::string lines = logLines();
    std::ofstream(script.workspace + "/short.log", std::ios::binary) << lines;
    std::ofstream(script.workspace + "/cut.log", std::ios::binary) << lines << std::string(bytes, '\0');
    {
        std::string cjk;
        cjk.reserve(bytes + 3);
        for (uint32_t c = 0x4E00; cjk.size() < bytes; c = c == 0x9FFF ? 0x4E00 : c + 1) {
            char out[4];
            cjk.append(out, static_cast<size_t>(Vx::Lang::Utf8::encode(c, out)));
        }
        std::ofstream(script.workspace + "/cjk.txt", std::ios::binary) << cjk;
    }
    {
        std::string code = "int table[] = {";
        while (code.size() < bytes) code += "0x1f, 2, 'c', \"s\", ";
        code += "};";
        std::ofstream(script.workspace + "/long.c", std::ios::binary) << code;
    }
    script.files = {"short.log", "cut.log", "cjk.txt", "long.c"};
    if (chdir(script.folder.c_str()) != 0) return 1;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    script.deadline = Clock::now() + std::chrono::minutes(10);
    Vx::Net::Socket::captureMainSocketBase();
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [&script]() { script.step(); });
    try {
        Program::main();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
        script.failure = "the IDE raised";
    }
    std::filesystem::remove_all(script.folder);
    for (const Result& r : script.results)
        std::printf("%-10s last line %9d units: Ctrl+End shown in %8.1f ms, the key in %8.1f ms, peak growth %7.1f MB\n",
                    r.file.c_str(), r.lineUnits, r.endMs, r.keyMs, r.growthMB);
    if (script.results.size() == script.files.size()) {
        const Result& anchor = script.results[0];
        for (size_t i = 1; i < script.results.size(); i++) {
            const Result& r = script.results[i];
            std::printf("ratio %s / %s: Ctrl+End = %.2f, key = %.2f\n", r.file.c_str(), anchor.file.c_str(),
                        r.endMs / anchor.endMs, r.keyMs / anchor.keyMs);
        }
    }
    std::fflush(stdout);
    Program::shutDownProcess();
    return script.failure.empty() ? 0 : 1;
}
