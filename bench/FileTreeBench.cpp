// Opening a workspace folder of 50,000 entries (one in ten a folder, names in mixed case and
// scattered order) as the file tree, against `find FOLDER -maxdepth 1` listing the same
// folder into a pipe. The tree does more than find: a kind query per entry, two repository
// queries per folder, the sort, and one row per entry.
//
// OpenDetached is setRoot without a window (listing, sort, rows); OpenInWindow roots the
// tree in an offscreen window, where setRoot also lays every row out, and paints it once.
// Times are per opening, in milliseconds.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/io/File.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "foundation/process/Process.h"
#include "ide/workspace/FolderTreeView.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

constexpr int entryCount = 50000;

std::string& folderPath() {
    static std::string path;
    return path;
}

// Entry i gets a name from a scrambled number, so the listing order is no sorted order.
bool makeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-filetree-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    folderPath() = pattern;
    for (int i = 0; i < entryCount; i++) {
        unsigned scrambled = (static_cast<unsigned>(i) * 2654435761u) % 1000003u;
        std::string name = pattern + "/" + (i % 3 == 0 ? "Entry_" : "entry_") + std::to_string(scrambled);
        if (i % 10 == 0) {
            if (mkdir(name.c_str(), 0755) != 0) return false;
        } else {
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) return false;
            close(fd);
        }
    }
    return true;
}

void BM_OpenDetached(benchmark::State& state) {
    auto tree = make<RiDir::FolderTreeView>();
    Ref<String> path = String::fromUtf8(folderPath());
    for (auto _ : state) {
        tree->setRoot(path);
        tree->layout(0, 0, 300, tree->minHeight());
    }
    state.counters["rows"] = tree->getChildren()->getSize();
}
BENCHMARK(BM_OpenDetached)->Unit(benchmark::kMillisecond);

void BM_OpenInWindow(benchmark::State& state) {
    Ref<Vx::Uix::Window> window = Vx::Uix::Window::openWindow(nullptr, nullptr, 0, 0, 300, 800);
    if (!window || !window->isOpen()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans Mono"), 12);
    auto tree = make<RiDir::FolderTreeView>();
    window->setRootView(tree);
    Ref<String> path = String::fromUtf8(folderPath());
    for (auto _ : state) {
        tree->setRoot(path);
        window->repaint();
    }
    state.counters["rows"] = tree->getChildren()->getSize();
    window->close();
}
BENCHMARK(BM_OpenInWindow)->Unit(benchmark::kMillisecond);

void BM_FindMaxDepth1(benchmark::State& state) {
    auto args = make<Vx::Lang::Array<Ref<String>>>(4);
    args->set(0, VX_STR("find"));
    args->set(1, String::fromUtf8(folderPath()));
    args->set(2, VX_STR("-maxdepth"));
    args->set(3, VX_STR("1"));
    int64_t bytes = 0;
    for (auto _ : state) {
        Ref<Vx::Lang::CapturedOutput> out = Vx::Lang::Process::captureProgram(args, nullptr);
        bytes = out->output ? out->output->byteLength() : 0;
    }
    state.counters["outputBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FindMaxDepth1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    benchmark::Initialize(&argc, argv);
    if (!makeFolder()) {
        std::fprintf(stderr, "cannot make the bench folder\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Vx::IO::File(String::fromUtf8(folderPath())).deleteRecursive();
    return 0;
}
