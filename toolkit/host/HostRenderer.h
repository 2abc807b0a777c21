// Vx::Uix::HostRenderer: the process-wide bookkeeping of SDL renderers that the drawing back
// end shares with the host window.
//
// Several drawing contexts share one renderer (a window's own graphics and its offscreen
// bitmap), and SDL keeps a single render target per renderer, so every drawing call selects
// its target through a small table that remembers the target last set on each renderer.
// Renderers are made and destroyed by the host window; it reports both here, because SDL frees
// every texture of a renderer with it: the table entry, the cached text textures and the
// textures of bitmaps made with that renderer must be forgotten before that happens, or a
// later draw or release would touch freed memory. Every renderer gets a generation number when
// it is reported, so a context made for a closed window never draws into a newer renderer that
// happens to reuse the address.
//
// Call order for the host window: after SDL_CreateRenderer, `opened (renderer, window)`; before
// SDL_DestroyRenderer, `closing (renderer)`. Code that sets a render target without
// `selectTarget` reports it with `targetChanged`. UI thread only.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

namespace Vx::Uix {

class HostRenderer {
public:
    // A texture that belongs to a renderer and must be dropped when the renderer goes; the
    // owner keeps the slot registered (`track`) while it holds a texture in it.
    struct TextureSlot {
        SDL_Texture* texture = nullptr;
        SDL_Renderer* renderer = nullptr;
    };

    // Registers a renderer made for `window` (an opaque key, the Window object) and makes it the
    // primary renderer (the one of the window opened last).
    static void opened(SDL_Renderer* renderer, const void* window);
    // Forgets a renderer that is about to be destroyed: its target-table entry, its window, the
    // primary mark, the cached text textures and the textures of the tracked slots (each slot's
    // texture becomes null without being destroyed, since SDL frees it with the renderer).
    static void closing(SDL_Renderer* renderer);

    // The renderer of the window opened last, null after it closed.
    static SDL_Renderer* primary() noexcept;
    // The renderer reported for `window`, or null.
    static SDL_Renderer* forWindow(const void* window) noexcept;
    // The generation of a reported renderer, 0 for one that was never reported (such a
    // renderer is the caller's to keep alive).
    static uint64_t generation(SDL_Renderer* renderer) noexcept;
    // Whether a renderer seen with `generation` may still be drawn with.
    static bool isLive(SDL_Renderer* renderer, uint64_t generation) noexcept;

    // Makes `target` (null: the window) the render target of `renderer` through the table.
    static void selectTarget(SDL_Renderer* renderer, SDL_Texture* target);
    // Records a target that was set on `renderer` directly; nothing for an untracked renderer.
    static void targetChanged(SDL_Renderer* renderer, SDL_Texture* target) noexcept;
    // Destroys a texture of ours; a table entry that names it falls back to the window, as
    // SDL itself does when the current target goes.
    static void destroyTexture(SDL_Texture* texture);

    static void track(TextureSlot* slot);
    static void untrack(TextureSlot* slot) noexcept;
};

}  // namespace Vx::Uix

// The host-layer entries under the names the drawing code and the window share.
SDL_Renderer* vx_ui_linux_primary_renderer();
void vx_ui_linux_lg_target_changed(SDL_Renderer* renderer, SDL_Texture* target);
