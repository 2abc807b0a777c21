// A build log that grows while it is open in a clean tab, on the IDE's own road: the tab's text
// format and its highlighting editor in an offscreen window, and the look at the disk that the
// main loop makes about once a second (DiskChanges::checkTab, with its worker).
//
// GrowingLog20MB: a 20 MB log open in a tab, then 40 rounds of 256 KB appended to the file and
// one look each, taken in and painted. Its time is the main thread's per look: the look itself,
// taking in what the worker read, and the paint after it (the worker's reading is not the main
// thread's and is left out). Counters: "lookMs" and "paintMs" per look, "worstLookMs" (the
// slowest look with its paint), "growthMB" (the peak resident set during the 40 rounds above
// what the open tab held before them, reset through /proc/self/clear_refs) and "undoSteps".
// ReadLog20MB: the anchor, reading the 20 MB log once into a tab's editor (what every look
// cost before it followed a grown file by what was added); the ratio line compares the two.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/editing/DiskChanges.h"
#include "ide/editing/HighlightedTextEditor.h"
#include "ide/editing/TextFileFormat.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

namespace {

using RiDir::StartupContext;
using RiDir::TextFileFormat;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Clock = std::chrono::steady_clock;

constexpr size_t logBytes = size_t(20) << 20;
constexpr size_t appendBytes = size_t(256) << 10;
constexpr int rounds = 40;

std::string scratchFolder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/growing-log-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

// Lines of a compiler's output, about `bytes` of them, numbered from `first`.
std::string logLines(size_t bytes, int& first) {
    std::string text;
    text.reserve(bytes + 128);
    while (text.size() < bytes)
        text += "[" + std::to_string(first++) + "] cc -O2 -Wall -c src/module.c -o build/module.o\n";
    return text;
}

std::string freshLog(int& lines) {
    std::string path = scratchFolder() + "/build.log";
    lines = 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << logLines(logBytes, lines);
    return path;
}

int64_t statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atoll(line.c_str() + length) * 1024;
    return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The tab of one file as the IDE's open-file road leaves it: editor, page, format, tab.
struct LogTab {
    Ref<Vx::Uix::Window> window;
    Ref<StartupContext> context;
    Ref<Vx::Uix::TextEditor> editor;
    Ref<String> id;

    explicit LogTab(const std::string& path) : id(String::fromUtf8(path)) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        window = Vx::Uix::Window::openWindow(nullptr, nullptr, 0, 0, 1280, 800);
        context = make<StartupContext>();
        context->mainWindow = window;
        context->tabBar = RiDir::Program::buildTabBar();
        context->editorsByTab = make<StartupContext::ByTab<Ref<Vx::Uix::TextEditor>>>();
        context->pagesByTab = make<StartupContext::ByTab<Ref<Vx::Uix::View>>>();
        context->markdownViewsByTab = make<StartupContext::ByTab<Ref<Vx::Uix::View>>>();
        context->textFormatsByTab = make<StartupContext::ByTab<Ref<TextFileFormat>>>();
        Ref<String> text;
        Ref<TextFileFormat> format = TextFileFormat::read(id, text);
        editor = RiDir::Program::makeEditorFor(id);
        editor->font = Vx::Uix::Font::loadFont(String::fromUtf8("DejaVu Sans Mono"), 13);
        editor->setText(text);
        context->editorsByTab->set(id, editor);
        context->textFormatsByTab->set(id, format);
        context->tabBar->openTab(id, String::fromUtf8("build.log"));
        window->setRootView(editor);
        window->layout();
        window->repaint();
    }

    bool lookPending() const { return context->textFormatsByTab->get(id)->lookPending; }
};

void GrowingLog20MB(benchmark::State& state) {
    double lookMs = 0, paintMs = 0, worstMs = 0, growth = 0;
    int64_t undoSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int lines = 0;
        std::string path = freshLog(lines);
        LogTab tab(path);
        resetPeak();
        const int64_t before = statusField("VmRSS:");
        double main = 0;
        for (int round = 0; round < rounds; round++) {
            std::ofstream(path, std::ios::binary | std::ios::app) << logLines(appendBytes, lines);
            Clock::time_point start = Clock::now();
            RiDir::DiskChanges::checkTab(tab.context.get(), tab.id);
            double spent = millisSince(start);
            // The worker reads; the main thread only takes in what it sent.
            while (tab.lookPending()) {
                start = Clock::now();
                int32_t taken = Vx::Threading::TaskScheduler::handleMainTasks();
                if (taken > 0) spent += millisSince(start);
                else usleep(200);
            }
            lookMs += spent;
            start = Clock::now();
            tab.window->repaint();
            double painted = millisSince(start);
            paintMs += painted;
            worstMs = std::max(worstMs, spent + painted);
            main += spent + painted;
        }
        if (tab.editor->getLineCount() != lines + 1) state.SkipWithError("the tab does not show the grown log");
        if (tab.context->tabBar->isDirty(tab.id)) state.SkipWithError("the tab was marked");
        growth = std::max(growth, double(statusField("VmHWM:") - before) / (1 << 20));
        undoSteps = tab.editor->undoStack->getSize();
        state.SetIterationTime(main / 1000.0 / rounds);
        state.ResumeTiming();
    }
    const double looks = double(state.iterations()) * rounds;
    state.counters["lookMs"] = lookMs / looks;
    state.counters["paintMs"] = paintMs / looks;
    state.counters["worstLookMs"] = worstMs;
    state.counters["growthMB"] = growth;
    state.counters["undoSteps"] = double(undoSteps);
}

void ReadLog20MB(benchmark::State& state) {
    int lines = 0;
    Ref<String> path = String::fromUtf8(freshLog(lines));
    Ref<Vx::Uix::TextEditor> editor = RiDir::Program::makeEditorFor(path);
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Ref<String> text;
        TextFileFormat::read(path, text);
        editor->replaceText(text);
        state.SetIterationTime(millisSince(start) / 1000.0);
    }
}

BENCHMARK(GrowingLog20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(ReadLog20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    int result = VxBench::runWithRatios(argc, argv, {{"GrowingLog20MB/iterations:2/manual_time", "ReadLog20MB/iterations:10/manual_time"}});
    Vx::Threading::TaskScheduler::stopAll();
    std::string folder = scratchFolder();
    unlink((folder + "/build.log").c_str());
    rmdir(folder.c_str());
    return result;
}
