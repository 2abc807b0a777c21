// A software renderer over a main-memory surface, reported to HostRenderer like a window's, with
// pixel read-back of its render-target textures and of the surface itself.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "toolkit/host/HostRenderer.h"

namespace Vx::Uix::Testing {

class SoftwareRenderer {
public:
    explicit SoftwareRenderer(int width = 64, int height = 64) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        HostRenderer::opened(renderer, this);
    }
    ~SoftwareRenderer() { close(); }
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

    void close() {
        if (renderer) {
            HostRenderer::closing(renderer);
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
        if (surface) SDL_FreeSurface(surface);
        surface = nullptr;
    }

    // w by h ARGB pixels at (x, y) of `target` (null: the surface the renderer draws on).
    std::vector<uint32_t> pixels(SDL_Texture* target, int x, int y, int w, int h) {
        std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
        SDL_Texture* previous = SDL_GetRenderTarget(renderer);
        SDL_SetRenderTarget(renderer, target);
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_Rect rect{x, y, w, h};
        SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4);
        SDL_SetRenderTarget(renderer, previous);
        return out;
    }
    uint32_t pixel(SDL_Texture* target, int x, int y) { return pixels(target, x, y, 1, 1)[0]; }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

}  // namespace Vx::Uix::Testing
