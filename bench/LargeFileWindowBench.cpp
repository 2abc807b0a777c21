// The highlighting editor on a large C file in the real IDE window, as a user meets it.
//
//   LargeFileWindowBench key|drag [MEGABYTES [FILE NAME]]
//
// Runs the whole IDE (Program::main) on the X display that DISPLAY names (an Xvfb; without one
// it says so and ends), in a scratch start-up folder, with a workspace that holds one C file of
// MEGABYTES MB (50 by default): the headers of /usr/include that the tokenizer benchmark
// gathers (c-usr-include.h), repeated and cut at a line end, named large.c (another name, such
// as large.txt, opens the same text without highlighting, for comparison). The file is opened with a click on
// its row in the file tree and the editor focused with a click, through xdotool as a user does
// it. Then either Ctrl+End goes to the end of the text ("key") or the editor's scrollbar thumb
// is dragged from the top to the bottom in ten moves ("drag").
//
// It prints the process's VmRSS before the key or the drag and once the last line has been
// painted and the window has been idle for a second, the growth and its ratio to the file's
// bytes (with the growth of malloc's bytes in use and the token cache's own count beside it),
// and the time from starting xdotool to the first pass of the main loop after a paint that
// covered the last line (the token cache reaches the last line only by painting it). Each run
// is one pass; run it several times and pin it (taskset) for figures.
#include <fcntl.h>
#include <malloc.h>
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
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/program/Program.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"

extern char** environ;

namespace {

using RiDir::HighlightedTextEditor;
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

// The process's resident set in bytes.
int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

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

struct Script {
    bool drag = false;
    std::string folder;
    std::string workspace;
    std::string fileName = "large.c";
    int64_t fileBytes = 0;
    std::string windowId;
    pid_t running = -1;
    int stage = 0;
    Clock::time_point deadline;
    Clock::time_point mark;
    int64_t before = 0;
    int64_t heapBefore = 0;
    double paintSeconds = -1;
    std::string failure;

    void fail(const std::string& why) {
        failure = "stage " + std::to_string(stage) + ": " + why;
        std::fprintf(stderr, "LargeFileWindowBench: %s\n", failure.c_str());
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
    // The editor of the large file, once it has the keyboard focus.
    HighlightedTextEditor* editor() const {
        return dynamic_cast<HighlightedTextEditor*>(Program::mainWindow->getKeyboardFocus().get());
    }
    // A point of a view in the window's pixels, for xdotool.
    std::vector<std::string> at(Vx::Uix::View* view, double x, double y) const {
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        return {"mousemove", "--window", windowId, std::to_string(int(Program::mainWindow->contentLeft() + r->x + x)),
                std::to_string(int(Program::mainWindow->contentTop() + r->y + y))};
    }
    // Whether the last line with text has been painted: empty lines are painted without their
    // runs, so the cache stops at the last line that has any.
    bool fullyCached(HighlightedTextEditor* e) const {
        // Without a tokenizer nothing is cached: the view has reached the end.
        if (!e->tokenizer) return e->scrollLine + 100 > e->getLineCount();
        int32_t last = e->getLineCount() - 1;
        while (last > 0 && e->lines->get(last)->isEmpty()) last--;
        return e->cachedLineCount > last;
    }

    void step() {
        if (!Program::mainWindow || !Program::mainWindow->isOpen()) return;
        if (Clock::now() > deadline) return fail("timed out");
        HighlightedTextEditor* e = nullptr;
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
                Program::mainWindow->layout();
                auto* row = rowNamed(Program::folderTree.get(), fileName);
                if (!row) return fail("the file tree shows no " + fileName);
                std::vector<std::string> args = {"windowfocus", "--sync", windowId};
                for (const std::string& a : at(row, 24, row->height / 2)) args.push_back(a);
                args.push_back("click");
                args.push_back("1");
                xdotool(args);
                advance = true;
                break;
            }
            case 3:
                // Opened: a click in the middle of the window puts the caret into its editor.
                if (!xdotoolDone()) break;
                xdotool({"mousemove", "--window", windowId,
                         std::to_string(int(Program::mainWindow->contentLeft() + Program::mainWindow->width * 0.6)),
                         std::to_string(int(Program::mainWindow->contentTop() + Program::mainWindow->height * 0.5)),
                         "click", "1"});
                advance = true;
                break;
            case 4:
                if (!xdotoolDone() || !(e = editor()) || e->getLineCount() < 1000 || (e->tokenizer && e->cachedLineCount == 0))
                    break;
                mark = Clock::now();
                advance = true;
                break;
            case 5:
                // A second of idle passes, so that what opening the file left settles.
                if (Clock::now() - mark < std::chrono::seconds(1)) break;
                e = editor();
                if (Program::mainWindow->getKeyboardFocus().get() != e) return fail("the editor has no focus");
                before = residentBytes();
                heapBefore = static_cast<int64_t>(mallinfo2().uordblks);
                mark = Clock::now();
                if (!drag) {
                    xdotool({"key", "--window", windowId, "ctrl+End"});
                } else {
                    if (!e->needsScrollbar()) return fail("the editor shows no scrollbar");
                    const double x = e->scrollbarX() + Vx::Uix::TextEditor::scrollbarWidth / 2;
                    const double top = e->thumbY() + e->thumbHeight() / 2;
                    std::vector<std::string> args = at(e, x, top);
                    args.insert(args.end(), {"mousedown", "1"});
                    for (int k = 1; k <= 10; k++) {
                        for (const std::string& a : at(e, x, top + (e->height - top) * k / 10.0)) args.push_back(a);
                        args.insert(args.end(), {"sleep", "0.05"});
                    }
                    args.insert(args.end(), {"mouseup", "1"});
                    xdotool(args);
                }
                advance = true;
                pauseMs = 0;
                break;
            case 6:
                e = editor();
                pauseMs = 0;
                if (!fullyCached(e)) break;
                paintSeconds = std::chrono::duration<double>(Clock::now() - mark).count();
                advance = true;
                break;
            case 7:
                if (!xdotoolDone()) break;
                mark = Clock::now();
                advance = true;
                break;
            case 8: {
                if (Clock::now() - mark < std::chrono::seconds(1)) break;
                e = editor();
                const int64_t after = residentBytes();
                const int64_t growth = after - before;
                std::printf("mode %s, file %lld bytes, %d lines\n", drag ? "drag" : "key",
                            static_cast<long long>(fileBytes), e->getLineCount());
                std::printf("VmRSS before %.1f MB, after %.1f MB, growth %.1f MB = %.2fx the file\n", before / 1e6,
                            after / 1e6, growth / 1e6, static_cast<double>(growth) / static_cast<double>(fileBytes));
                std::printf("malloc'd bytes in use grew %.1f MB\n",
                            (static_cast<int64_t>(mallinfo2().uordblks) - heapBefore) / 1e6);
                if (e->lineTokens)
                    std::printf("token cache %.1f MB = %.2fx the file\n", e->lineTokens->byteSize() / 1e6,
                                static_cast<double>(e->lineTokens->byteSize()) / static_cast<double>(fileBytes));
                if (!drag)
                    std::printf("key to the first paint of the last line %.0f ms\n", paintSeconds * 1000);
                else
                    std::printf("drag start to the first paint of the last line %.0f ms (its moves take 500 ms)\n",
                                paintSeconds * 1000);
                std::printf("scrolled to line %d of %d\n", e->scrollLine, e->getLineCount());
                std::fflush(stdout);
                Program::mainWindow->close();
                return;
            }
        }
        if (advance) stage++;
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [this]() { step(); });
    }
};

// The C file: the gathered headers, repeated up to `bytes` and cut after a line feed.
bool writeLargeFile(const std::string& path, int64_t bytes, int64_t& written) {
    const std::string source = readAll(VX_TOKENIZER_BENCH_INPUTS "/c-usr-include.h");
    if (source.empty()) return false;
    std::string text;
    text.reserve(static_cast<size_t>(bytes) + source.size());
    while (static_cast<int64_t>(text.size()) < bytes) text += source;
    size_t cut = text.rfind('\n', static_cast<size_t>(bytes));
    text.resize(cut == std::string::npos ? static_cast<size_t>(bytes) : cut + 1);
    std::ofstream(path, std::ios::binary) << text;
    written = static_cast<int64_t>(text.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "key";
    if (mode != "key" && mode != "drag") {
        std::fprintf(stderr, "usage: LargeFileWindowBench key|drag [MEGABYTES [FILE NAME]]\n");
        return 2;
    }
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 50.0;
    if (!std::getenv("DISPLAY")) {
        std::printf("LargeFileWindowBench: needs DISPLAY (an Xvfb) and xdotool; skipped\n");
        return 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/large-file-window-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return 1;

    Script script;
    script.drag = mode == "drag";
    if (argc > 3) script.fileName = argv[3];
    script.folder = name.data();
    script.workspace = script.folder + "/project";
    std::filesystem::create_directories(script.workspace);
    std::filesystem::create_directories(script.folder + "/config");
    std::filesystem::copy_file(VX_SOURCE_DIR "/ide/data/config/fonts.json", script.folder + "/config/fonts.json");
    if (!writeLargeFile(script.workspace + "/" + script.fileName, static_cast<int64_t>(megabytes * 1e6),
                        script.fileBytes)) {
        std::fprintf(stderr, "no %s\n", VX_TOKENIZER_BENCH_INPUTS "/c-usr-include.h");
        return 1;
    }
    if (chdir(script.folder.c_str()) != 0) return 1;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    script.deadline = Clock::now() + std::chrono::minutes(5);
    Vx::Net::Socket::captureMainSocketBase();
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [&script]() { script.step(); });
    try {
        Program::main();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
        script.failure = "the IDE raised";
    }
    std::filesystem::remove_all(script.folder);
    std::fflush(stdout);
    Program::shutDownProcess();
    return script.failure.empty() ? 0 : 1;
}
