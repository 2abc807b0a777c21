#include "toolkit/host/HostVideo.h"

#include <SDL.h>

namespace Vx::Uix {

bool HostVideo::ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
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

}  // namespace Vx::Uix
