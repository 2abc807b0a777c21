#include "toolkit/host/HostWindow.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/host/HostRenderer.h"
#include "toolkit/host/HostVideo.h"

namespace Vx::Uix {

namespace {

constexpr const char* prefix = "[vx-ui/linux-x64] ";

int windowPosition(double value) {
    return value <= 0 ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : static_cast<int>(value);
}

int wholePixels(double value) {
    if (!(value > 0)) return 0;
    if (value > 65535) return 65535;
    return static_cast<int>(value);
}

// The event type of the main loop's wake-up, registered once with SDL.
uint32_t wakeEventType() noexcept {
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

// Whether a wake-up event waits in the queue: raised by the thread that pushes it, lowered by
// the drain that takes it.
std::atomic<bool> wakePending{false};

// The window an event is addressed to; 0 for kinds that carry none or that the drain ignores.
bool eventWindow(const SDL_Event& e, uint32_t& id) {
    switch (e.type) {
        case SDL_WINDOWEVENT: id = e.window.windowID; return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: id = e.key.windowID; return true;
        case SDL_TEXTINPUT: id = e.text.windowID; return true;
        case SDL_MOUSEMOTION: id = e.motion.windowID; return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: id = e.button.windowID; return true;
        case SDL_MOUSEWHEEL: id = e.wheel.windowID; return true;
        default: return false;
    }
}

// Where VXUI_DUMP sends the offscreen dump: an absolute path as given, anything else a file
// in a folder of this process's own under $TMPDIR, made once and named once on standard error.
// Empty when no place could be had.
std::string dumpPath(const char* setting) {
    if (setting[0] == '/') return setting;
    static std::string folder;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vxui-dump-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) {
            folder = buffer.data();
            std::fprintf(stderr, "%soffscreen dump folder: %s\n", prefix, folder.c_str());
        }
    }
    return folder.empty() ? std::string() : folder + "/vxuix_offscreen.bmp";
}

// Writes the render-target texture as a BMP file; failures are silent.
void dumpTexture(SDL_Renderer* renderer, SDL_Texture* texture, const char* setting) {
    uint32_t format = 0;
    int access = 0, w = 0, h = 0;
    if (SDL_QueryTexture(texture, &format, &access, &w, &h) != 0) return;
    if (access != SDL_TEXTUREACCESS_TARGET || w <= 0 || h <= 0) return;
    std::string path = dumpPath(setting);
    if (path.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    if (HostWindow::readTexturePixels(renderer, texture, 0, 0, w, h,
                                      static_cast<uint32_t*>(surface->pixels)) &&
        surface->pitch == w * 4) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "wb");
            if (!file) {
                ::close(fd);
            } else if (SDL_RWops* rw = SDL_RWFromFP(file, SDL_TRUE)) {
                SDL_SaveBMP_RW(surface, rw, 1);
            } else {
                std::fclose(file);
            }
        }
    }
    SDL_FreeSurface(surface);
}

// Whether the renderer is OpenGL on a rasteriser that runs on the CPU (Mesa's llvmpipe,
// softpipe or swrast), as SDL's own renderer info cannot tell.
bool drawsOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned int glRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(getString(glRenderer));
    if (!name) return false;
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, cpu)) return true;
    return false;
}

}  // namespace

HostWindow::~HostWindow() { destroy(); }

std::unique_ptr<HostWindow> HostWindow::open(const void* owner, double x, double y, double width,
                                             double height) {
    std::unique_ptr<HostWindow> host(new HostWindow());
    HostVideo::ensureVideo();
    host->window = SDL_CreateWindow("vx-ui", windowPosition(x), windowPosition(y),
                                    wholePixels(width), wholePixels(height),
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!host->window) {
        std::fprintf(stderr, "%sSDL_CreateWindow failed: %s\n", prefix, SDL_GetError());
        host->closeRequested = true;
        return host;
    }
    host->windowId = SDL_GetWindowID(host->window);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    host->renderer =
        SDL_CreateRenderer(host->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (host->renderer && drawsOnTheCpu(host->renderer)) {
        // An OpenGL that rasterises on the CPU (a display without a GPU, such as Xvfb) costs
        // more per frame than SDL's own software renderer and keeps a thread per core busy on
        // every present; use the software renderer, presenting through the X server's shared
        // memory image instead of through that same OpenGL.
        SDL_DestroyRenderer(host->renderer);
        host->renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        host->renderer = SDL_CreateRenderer(host->window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!host->renderer) {
        std::fprintf(stderr,
                     "%sSDL_CreateRenderer (accelerated) failed: %s \xE2\x80\x94 falling back to "
                     "software\n",
                     prefix, SDL_GetError());
        host->renderer = SDL_CreateRenderer(host->window, -1, SDL_RENDERER_SOFTWARE);
        if (!host->renderer) {
            std::fprintf(stderr, "%sSDL_CreateRenderer (software) failed: %s\n", prefix,
                         SDL_GetError());
            SDL_DestroyWindow(host->window);
            host->window = nullptr;
            host->closeRequested = true;
            return host;
        }
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(host->renderer, &info) == 0) {
        std::fprintf(stderr, "%sSDL renderer: %s (flags=0x%x)\n", prefix, info.name, info.flags);
        host->keepsFrame = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    HostRenderer::opened(host->renderer, owner);
    host->readOutputSize(host->outputWidth, host->outputHeight);
    host->closeRequested = false;
    host->redrawRequested = true;
    host->installedMenuStrip = nullptr;
    host->installedGeneration = 0;
    host->menuInstalled = false;
    return host;
}

void HostWindow::destroy() noexcept {
    if (renderer) {
        HostRenderer::closing(renderer);
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    closeRequested = true;
}

void HostWindow::drainEvents(const Lang::Function<void(const HostWindowEvent&)>& handle) {
    std::vector<SDL_Event> foreign;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            closeRequested = true;
            HostWindowEvent event;
            event.kind = HostWindowEvent::Kind::Quit;
            handle(event);
            continue;
        }
        if (e.type == wakeEventType()) {
            wakePending.store(false, std::memory_order_release);
            continue;
        }
        uint32_t id = 0;
        if (!eventWindow(e, id)) continue;
        if (id != 0 && id != windowId) {
            foreign.push_back(e);
            continue;
        }
        HostWindowEvent event;
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    // The close box only asks; the window decides whether it closes.
                    event.kind = HostWindowEvent::Kind::Close;
                    handle(event);
                } else if (e.window.event == SDL_WINDOWEVENT_RESIZED ||
                           e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    if (takeSizeChange(event)) handle(event);
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    redrawRequested = true;
                    event.kind = HostWindowEvent::Kind::Exposed;
                    handle(event);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                event.kind = e.type == SDL_KEYDOWN ? HostWindowEvent::Kind::KeyDown
                                                   : HostWindowEvent::Kind::KeyUp;
                event.symbol = e.key.keysym.sym;
                event.mods = e.key.keysym.mod;
                handle(event);
                break;
            case SDL_TEXTINPUT:
                event.kind = HostWindowEvent::Kind::Text;
                std::memcpy(event.text, e.text.text, sizeof event.text - 1);
                event.text[sizeof event.text - 1] = '\0';
                event.mods = static_cast<uint16_t>(SDL_GetModState());
                handle(event);
                break;
            case SDL_MOUSEMOTION:
                lastPointerX = static_cast<int16_t>(e.motion.x);
                lastPointerY = static_cast<int16_t>(e.motion.y);
                event.kind = HostWindowEvent::Kind::MouseMove;
                event.x = lastPointerX;
                event.y = lastPointerY;
                handle(event);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT)
                    event.button = HostWindowEvent::Button::Left;
                else if (e.button.button == SDL_BUTTON_RIGHT)
                    event.button = HostWindowEvent::Button::Right;
                else if (e.button.button == SDL_BUTTON_MIDDLE)
                    event.button = HostWindowEvent::Button::Middle;
                else
                    break;
                event.kind = e.type == SDL_MOUSEBUTTONDOWN ? HostWindowEvent::Kind::ButtonDown
                                                           : HostWindowEvent::Kind::ButtonUp;
                event.x = static_cast<int16_t>(e.button.x);
                event.y = static_cast<int16_t>(e.button.y);
                handle(event);
                break;
            case SDL_MOUSEWHEEL:
                event.kind = HostWindowEvent::Kind::Wheel;
                // SDL counts a turn away from the user (wheel up) as positive; views scroll
                // later content in for a positive delta, so wheel up shows earlier lines, as
                // everywhere on the desktop. A flipped device reports the other sign.
                event.delta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
                event.x = lastPointerX;
                event.y = lastPointerY;
                handle(event);
                break;
            default:
                break;
        }
    }
    // A size that changed without an event of its own here (one the drain of another window
    // put back, or one that settled after its events) still lays the window out again.
    if (HostWindowEvent resized; takeSizeChange(resized)) handle(resized);
    // Put back what belongs to other windows only now, so this drain never meets them again.
    for (SDL_Event& other : foreign) {
        uint32_t id = 0;
        eventWindow(other, id);
        if (SDL_GetWindowFromID(id)) SDL_PushEvent(&other);
    }
}

void HostWindow::waitForEvent(int32_t timeoutMs) noexcept {
    // SDL only peeks here: the window's own drain takes the event in the next pass.
    SDL_WaitEventTimeout(nullptr, timeoutMs);
}

void HostWindow::wakeMainLoop() noexcept {
    const uint32_t type = wakeEventType();
    if (type == static_cast<uint32_t>(-1) || wakePending.exchange(true, std::memory_order_acq_rel)) return;
    SDL_Event e{};
    e.type = type;
    if (SDL_PushEvent(&e) != 1) wakePending.store(false, std::memory_order_release);
}

void HostWindow::setTitle(const Lang::String* title) noexcept {
    if (window) SDL_SetWindowTitle(window, title ? title->cString() : "");
}

bool HostWindow::readOutputSize(int32_t& width, int32_t& height) const noexcept {
    if (!renderer) return false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return false;
    width = w;
    height = h;
    return true;
}

bool HostWindow::readPixelSize(int32_t& width, int32_t& height) const noexcept {
    if (!window || !renderer) return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    return true;
}

bool HostWindow::takeSizeChange(HostWindowEvent& event) noexcept {
    int32_t w = 0, h = 0;
    if (!readPixelSize(w, h) || (w == outputWidth && h == outputHeight)) return false;
    outputWidth = w;
    outputHeight = h;
    event.kind = HostWindowEvent::Kind::Resized;
    event.width = static_cast<uint16_t>(w);
    event.height = static_cast<uint16_t>(h);
    return true;
}

void HostWindow::readWindowSize(int32_t& width, int32_t& height) const noexcept {
    int w = 0, h = 0;
    if (window) SDL_GetWindowSize(window, &w, &h);
    width = w;
    height = h;
}

void HostWindow::present(SDL_Texture* offscreen) noexcept {
    if (!renderer) return;
    SDL_SetRenderTarget(renderer, nullptr);
    vx_ui_linux_lg_target_changed(renderer, nullptr);
    SDL_RenderSetClipRect(renderer, nullptr);
    if (offscreen) {
        if (const char* setting = std::getenv("VXUI_DUMP")) {
            dumpTexture(renderer, offscreen, setting);
            SDL_SetRenderTarget(renderer, nullptr);
            vx_ui_linux_lg_target_changed(renderer, nullptr);
        }
        // The software renderer draws into the window's own surface, which keeps its pixels
        // from frame to frame, so the painted rectangles flushed onto it are all that changed;
        // any other renderer's back buffer is undefined after a present and gets every pixel.
        if (!keepsFrame) {
            // The renderer's output size rather than SDL's window units: on a high-DPI display
            // the two differ and the copy must cover every output pixel.
            int32_t w = 0, h = 0;
            readOutputSize(w, h);
            SDL_Rect area{0, 0, w, h};
            SDL_RenderCopy(renderer, offscreen, &area, &area);
        }
    }
    SDL_RenderPresent(renderer);
    presentCount++;
}

bool HostWindow::readTexturePixels(SDL_Renderer* renderer, SDL_Texture* texture, int32_t x,
                                   int32_t y, int32_t w, int32_t h, uint32_t* out) noexcept {
    if (!renderer || !texture || w <= 0 || h <= 0 || !out) return false;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    if (SDL_SetRenderTarget(renderer, texture) != 0) return false;
    SDL_Rect area{x, y, w, h};
    bool ok = SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_ARGB8888, out, w * 4) == 0;
    SDL_SetRenderTarget(renderer, previous);
    vx_ui_linux_lg_target_changed(renderer, previous);
    return ok;
}

}  // namespace Vx::Uix
