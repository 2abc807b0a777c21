// The Aminet view's detail page for a file whose readme is 4.3 MB of text and whose short
// description is one line of 2.9 MB, in an offscreen window as the side bar shows it: opening
// the page (laid out, painted and presented) and a full repaint of it, each to the presented
// frame. The anchor is one frame at 60 Hz (16.7 ms, waited out on the clock), so a ratio below
// 1 is a step that fits in one frame. The page lays out only the start of such texts.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/RatioReporter.h"
#include "foundation/lang/String.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/aminet/AminetView.h"
#include "ide/settings/Settings.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/window/Window.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

Ref<RiDir::AminetFileDetail> hugeDetail() {
    auto detail = make<RiDir::AminetFileDetail>();
    detail->name = VX_STR("big.lha");
    detail->path = VX_STR("docs/misc");
    detail->author = VX_STR("A. Author");
    std::string readme;
    while (readme.size() < 4300000)
        readme += "A readme line of an archive, with words that wrap in a narrow side bar: " +
                  std::to_string(readme.size()) + "\n";
    detail->readme = String::fromUtf8(readme);
    detail->shortDescription = String::fromUtf8(std::string(2900000, 'd'));
    return detail;
}

struct AminetWindow {
    Ref<Vx::Uix::Window> window;
    Ref<RiDir::AminetView> view;

    bool open() {
        window = Vx::Uix::Window::openWindow(nullptr, nullptr, 0, 0, 420, 900);
        if (!window || !window->isOpen()) return false;
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans"), 13);
        view = make<RiDir::AminetView>(make<RiDir::Settings>(String::empty()));
        // No recent-uploads request on attach: the page shown is only the one measured.
        view->initialLoadDone = true;
        window->setRootView(view);
        window->layout();
        return true;
    }
    void present() {
        window->layout();
        window->repaint();
    }
    ~AminetWindow() {
        if (window) window->close();
    }
};

void BM_OpenHugeDetail(benchmark::State& state) {
    AminetWindow aminet;
    if (!aminet.open()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    Ref<RiDir::AminetFileDetail> detail = hugeDetail();
    for (auto _ : state) {
        aminet.view->applyDetailResult(detail);
        aminet.present();
    }
}
BENCHMARK(BM_OpenHugeDetail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintHugeDetail(benchmark::State& state) {
    AminetWindow aminet;
    if (!aminet.open()) {
        state.SkipWithError("no offscreen window");
        return;
    }
    aminet.view->applyDetailResult(hugeDetail());
    aminet.present();
    for (auto _ : state) {
        aminet.window->requestFullRepaint();
        aminet.present();
    }
}
BENCHMARK(BM_RepaintHugeDetail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Frame60Hz(benchmark::State& state) {
    for (auto _ : state) {
        auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
        while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
BENCHMARK(BM_Frame60Hz)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    int rc = VxBench::runWithRatios(argc, argv, {{"BM_OpenHugeDetail/real_time", "BM_Frame60Hz/real_time"},
                                                 {"BM_RepaintHugeDetail/real_time", "BM_Frame60Hz/real_time"}});
    Vx::Threading::TaskScheduler::stopAll();
    return rc;
}
