/*
 * Tracks reported renderers, the render target in force on each and the textures that die with
 * them, all in one process-wide state. opened adds a record that primary, forWindow, generation
 * and isLive consult, and closing undoes it while the renderer still exists. selectTarget,
 * targetChanged and destroyTexture keep the target table in step with SDL, because a stale entry
 * would make selectTarget skip a switch that is needed.
 */
#include "toolkit/host/HostRenderer.h"

#include <SDL.h>

#include <unordered_set>
#include <vector>

#include "toolkit/host/HostTextCache.h"

namespace Vx::Uix {

namespace {

// The render target last set on a renderer through selectTarget; at most this many renderers
// are tracked, later ones get their target set on every call.
constexpr int targetTableSize = 8;

struct TargetEntry {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* target = nullptr;
};

struct RendererRecord {
    SDL_Renderer* renderer;
    uint64_t generation;
    const void* window;
};

struct State {
    TargetEntry targets[targetTableSize];
    std::vector<RendererRecord> renderers;
    uint64_t nextGeneration = 1;
    SDL_Renderer* primary = nullptr;
    std::unordered_set<HostRenderer::TextureSlot*> slots;
};

// Never destroyed: textures and renderers may still be referenced while the process ends.
State& state() {
    static State* s = new State();
    return *s;
}

// A free entry has a null renderer, so passing null finds the first free one; selectTarget relies
// on this.
TargetEntry* findEntry(SDL_Renderer* renderer) {
    for (TargetEntry& e : state().targets)
        if (e.renderer == renderer) return &e;
    return nullptr;
}

}  // namespace

void HostRenderer::opened(SDL_Renderer* renderer, const void* window) {
    if (!renderer) return;
    State& s = state();
    for (RendererRecord& r : s.renderers)
        if (r.renderer == renderer) {
            // A renderer reported again keeps its generation, so contexts already made for it stay
            // live.
            r.window = window;
            s.primary = renderer;
            return;
        }
    // Numbering starts at 1, which leaves 0 to mean a renderer that was not reported.
    s.renderers.push_back({renderer, s.nextGeneration++, window});
    s.primary = renderer;
}

void HostRenderer::closing(SDL_Renderer* renderer) {
    if (!renderer) return;
    State& s = state();
    // Runs first because the cache destroys its own page textures, which needs the renderer still
    // alive.
    HostTextCache::forgetRenderer(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
    if (TargetEntry* e = findEntry(renderer)) *e = TargetEntry{};
    for (auto it = s.renderers.begin(); it != s.renderers.end(); ++it)
        if (it->renderer == renderer) {
            s.renderers.erase(it);
            break;
        }
    // No earlier renderer is promoted, so primary stays null until the next opened call, even with
    // other windows open.
    if (s.primary == renderer) s.primary = nullptr;
    // SDL frees these textures with the renderer; their owners must not touch them again.
    for (TextureSlot* slot : s.slots)
        if (slot->renderer == renderer) {
            // The slot stays registered and merely becomes empty; its owner still has to untrack
            // it.
            slot->texture = nullptr;
            slot->renderer = nullptr;
        }
}

SDL_Renderer* HostRenderer::primary() noexcept { return state().primary; }

SDL_Renderer* HostRenderer::forWindow(const void* window) noexcept {
    if (!window) return nullptr;
    for (const RendererRecord& r : state().renderers)
        if (r.window == window) return r.renderer;
    return nullptr;
}

uint64_t HostRenderer::generation(SDL_Renderer* renderer) noexcept {
    for (const RendererRecord& r : state().renderers)
        if (r.renderer == renderer) return r.generation;
    return 0;
}

// If a renderer of generation 1 closes and a new one reuses its address with generation 2, a
// context holding 1 gets false. Generation 0 passes unchecked.
bool HostRenderer::isLive(SDL_Renderer* renderer, uint64_t generation) noexcept {
    if (!renderer) return false;
    if (generation == 0) return true;
    const std::vector<RendererRecord>& renderers = state().renderers;
    // The common case: the renderer reported last (usually the only one).
    if (!renderers.empty() && renderers.back().renderer == renderer)
        return renderers.back().generation == generation;
    for (const RendererRecord& r : renderers)
        if (r.renderer == renderer) return r.generation == generation;
    return false;
}

void HostRenderer::selectTarget(SDL_Renderer* renderer, SDL_Texture* target) {
    TargetEntry* e = findEntry(renderer);
    if (e && e->target == target) return;
    const bool ok = SDL_SetRenderTarget(renderer, target) == 0;
    if (!e) {
        // Takes a free entry for a renderer seen for the first time. With none left the target is
        // already set on SDL and just goes unrecorded.
        e = findEntry(nullptr);
        if (!e) return;
        e->renderer = renderer;
    }
    // A target SDL refused leaves the previous one in force; record what SDL actually has.
    e->target = ok ? target : SDL_GetRenderTarget(renderer);
}

void HostRenderer::targetChanged(SDL_Renderer* renderer, SDL_Texture* target) noexcept {
    // Without this check a null renderer would match a free entry and leave a target in it.
    if (!renderer) return;
    if (TargetEntry* e = findEntry(renderer)) e->target = target;
}

void HostRenderer::destroyTexture(SDL_Texture* texture) {
    if (!texture) return;
    // Cleared before the texture goes: a later texture at the same address would otherwise equal
    // the recorded target, and selectTarget would return without setting it.
    for (TargetEntry& e : state().targets)
        if (e.renderer && e.target == texture) e.target = nullptr;
    SDL_DestroyTexture(texture);
}

// Slots are known by address, so a slot must be untracked before it moves or is destroyed, or
// closing would write through a dead pointer. Tracking one twice has no further effect.
void HostRenderer::track(TextureSlot* slot) {
    if (slot) state().slots.insert(slot);
}

void HostRenderer::untrack(TextureSlot* slot) noexcept { state().slots.erase(slot); }

}  // namespace Vx::Uix

SDL_Renderer* vx_ui_linux_primary_renderer() { return Vx::Uix::HostRenderer::primary(); }

void vx_ui_linux_lg_target_changed(SDL_Renderer* renderer, SDL_Texture* target) {
    Vx::Uix::HostRenderer::targetChanged(renderer, target);
}
