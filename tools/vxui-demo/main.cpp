// vxui-demo: shows one named toolkit scene in a window, for looking and clicking.
//
//   vxui-demo --list                       the scene names, one per line
//   vxui-demo --scene NAME [ARGS...]       opens the scene and runs the main loop until closed
//   vxui-demo --scene NAME --dump FILE.png writes the first painted frame as PNG and exits
//
// The window is 800 by 600 on a screen whose palette gives the first sixteen pens distinct
// colours (see demoPalette); scenes paint with those pens.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngWriter.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "foundation/threading/TaskScheduler.h"
#include "toolkit/graphics/Palette.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/host/HostWindow.h"
#include "tools/vxui-demo/Scene.h"

namespace {

using Vx::Ref;

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;

// Pen 0 background grey, 1 black, 2 white, 3 blue, 4 red, 5 green, 6 yellow, 7 dark grey,
// 8 light grey, 9 orange, 10 purple, 11 teal, 12 dark blue, 13 pink, 14 brown, 15 light blue.
Ref<Vx::Uix::Palette> demoPalette() {
    static const uint32_t colours[] = {0xB0B0B0, 0x000000, 0xFFFFFF, 0x3060C0, 0xC03030, 0x30A040,
                                       0xE0C020, 0x505050, 0xD8D8D8, 0xE08020, 0x8040A0, 0x209090,
                                       0x203060, 0xE070A0, 0x805030, 0x90C0F0};
    auto palette = Vx::make<Vx::Uix::Palette>(static_cast<uint16_t>(16));
    for (int i = 0; i < 16; i++)
        palette->setRGB(i, static_cast<uint8_t>(colours[i] >> 16),
                        static_cast<uint8_t>(colours[i] >> 8), static_cast<uint8_t>(colours[i]));
    return palette;
}

int usage() {
    std::fprintf(stderr,
                 "usage: vxui-demo --list\n"
                 "       vxui-demo --scene NAME [--dump FILE.png] [ARGS...]\n");
    return 2;
}

// Writes the window's painted frame (its output size) as a PNG file.
bool dumpFrame(Vx::Uix::Window& window, const char* path) {
    int32_t w = 0, h = 0;
    if (!window.getHost() || !window.getHost()->readOutputSize(w, h) || w <= 0 || h <= 0)
        return false;
    auto image = Vx::Imaging::Image::createARGB(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
    if (!window.readOffscreenPixels(0, 0, w, h, image->pixelColors->data())) return false;
    Vx::Imaging::Png::PngWriter::write(image, Vx::Lang::String::fromUtf8(path));
    return true;
}

int runScene(const VxUiDemo::Scene& scene, const VxUiDemo::SceneArgs& args, const char* dumpPath) {
    auto pens = Vx::Lang::Array<uint8_t>::create(12);
    Vx::Uix::Screen::fillHostDrawInfoPens(pens, 12);
    auto screen = Vx::Uix::Screen::openScreen(32, 0, VX_STR("vxui-demo"), pens, demoPalette(), 0, 0);
    auto window = Vx::Uix::Window::openWindow(screen, nullptr, 0, 0, windowWidth, windowHeight);
    if (!window->isOpen()) {
        std::fprintf(stderr, "vxui-demo: the window could not be opened\n");
        return 1;
    }
    window->setTitle(Vx::Lang::String::fromUtf8(std::string("vxui-demo: ") + scene.name));
    window->setBackgroundPen(0);
    scene.body(window, args);
    window->dirtyTracking = true;
    window->layout();
    window->requestFullRepaint();

    int status = 0;
    while (window->isOpen()) {
        window->handleInput();
        window->tickFocusedView();
        window->pumpMainThreadTasks();
        Vx::Threading::TaskScheduler::handleMainTasks();
        if (dumpPath) {
            // What the posted work changed is painted before the frame is taken.
            window->handleInput();
            if (!dumpFrame(*window, dumpPath)) {
                std::fprintf(stderr, "vxui-demo: the frame could not be read\n");
                status = 1;
            }
            break;
        }
        SDL_WaitEventTimeout(nullptr, 10);
    }
    window->close();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Scenes print "[demo] " lines that scripts read while the window runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* sceneName = nullptr;
    const char* dumpPath = nullptr;
    bool list = false;
    VxUiDemo::SceneArgs args;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--list") == 0) {
            list = true;
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dumpPath = argv[++i];
        } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc && !sceneName) {
            sceneName = argv[++i];
        } else if (sceneName) {
            args.push_back(Vx::Lang::String::fromUtf8(argv[i]));
        } else {
            return usage();
        }
    }
    if (list) {
        for (const VxUiDemo::Scene& scene : VxUiDemo::scenes()) std::printf("%s\n", scene.name);
        return 0;
    }
    if (!sceneName) return usage();
    const VxUiDemo::Scene* scene = VxUiDemo::findScene(sceneName);
    if (!scene) {
        std::fprintf(stderr, "vxui-demo: no scene named '%s' (see --list)\n", sceneName);
        return 2;
    }
    try {
        return runScene(*scene, args, dumpPath);
    } catch (Vx::RaisedBase& raised) {
        raised.exception()->printWithStackTrace();
        return 1;
    }
}
