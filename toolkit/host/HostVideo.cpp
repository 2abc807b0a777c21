#include "toolkit/host/HostVideo.h"

#include <SDL.h>

namespace Vx::Uix {

bool HostVideo::ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // A window's close box is a question to its owner, which may keep the window open (unsaved
    // work); only a real request to end (a signal, the session ending) is a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool HostVideo::displaySize(int& width, int& height) {
    if (!ensureVideo()) return false;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
    width = bounds.w;
    height = bounds.h;
    return true;
}

bool HostVideo::showFailure(const char* title, const char* message) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr) == 0;
}

const char* HostVideo::lastError() { return SDL_GetError(); }

}  // namespace Vx::Uix
