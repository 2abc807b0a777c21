#include "toolkit/host/HostTextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <list>
#include <string>
#include <unordered_map>

namespace Vx::Uix {

namespace {

struct Run {
    std::string key;
    SDL_Renderer* renderer;
    TTF_Font* font;
    SDL_Texture* texture;
    int width;
    int height;
};

// Most recently drawn first. The key packs renderer, font and colour ahead of the text bytes,
// and is built in one reused buffer, so a lookup allocates nothing.
struct Cache {
    std::list<Run> runs;
    std::unordered_map<std::string_view, std::list<Run>::iterator> index;
    std::string keyBuffer;
    size_t pixels = 0;
    // Run widths, keyed by font and text.
    std::unordered_map<std::string, int> widths;
    size_t widthBytes = 0;
};

// Never destroyed: its textures may belong to renderers that are gone when the process ends.
Cache& cache() {
    static Cache* c = new Cache();
    return *c;
}

void buildKey(std::string& key, SDL_Renderer* renderer, TTF_Font* font, uint32_t argb,
              const char* utf8, size_t byteLength) {
    key.clear();
    key.append(reinterpret_cast<const char*>(&renderer), sizeof renderer);
    key.append(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(reinterpret_cast<const char*>(&argb), sizeof argb);
    key.append(utf8, byteLength);
}

void drop(Cache& c, std::list<Run>::iterator it) {
    c.index.erase(std::string_view(it->key));
    c.pixels -= static_cast<size_t>(it->width) * static_cast<size_t>(it->height);
    SDL_DestroyTexture(it->texture);
    c.runs.erase(it);
}

template <class Pred>
void dropWhere(Pred pred) {
    Cache& c = cache();
    for (auto it = c.runs.begin(); it != c.runs.end();) {
        auto next = std::next(it);
        if (pred(*it)) drop(c, it);
        it = next;
    }
}

void copy(SDL_Renderer* renderer, SDL_Texture* texture, int x, int y, int w, int h) {
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
}

void drawInSlices(SDL_Renderer* renderer, SDL_Surface* surface, int x, int y) {
    SDL_RendererInfo info;
    int slice = 4096;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0)
        slice = info.max_texture_width;
    if (surface->w <= slice || SDL_MUSTLOCK(surface)) return;
    const int bytesPerPixel = surface->format->BytesPerPixel;
    for (int from = 0; from < surface->w; from += slice) {
        const int w = surface->w - from < slice ? surface->w - from : slice;
        SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(from) * bytesPerPixel, w,
            surface->h, surface->format->BitsPerPixel, surface->pitch, surface->format->format);
        if (!part) return;
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetSurfaceBlendMode(surface, &mode);
        SDL_SetSurfaceBlendMode(part, mode);
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, part);
        SDL_FreeSurface(part);
        if (!texture) return;
        copy(renderer, texture, x + from, y, w, surface->h);
        SDL_DestroyTexture(texture);
    }
}

}  // namespace

void HostTextCache::draw(SDL_Renderer* renderer, _TTF_Font* font, const char* utf8,
                         size_t byteLength, uint32_t argb, int x, int y) {
    if (!renderer || !font || !utf8 || byteLength == 0) return;
    Cache& c = cache();
    buildKey(c.keyBuffer, renderer, font, argb, utf8, byteLength);
    auto found = c.index.find(std::string_view(c.keyBuffer));
    if (found != c.index.end()) {
        auto it = found->second;
        if (it != c.runs.begin()) c.runs.splice(c.runs.begin(), c.runs, it);
        copy(renderer, it->texture, x, y, it->width, it->height);
        return;
    }

    // SDL2_ttf reads the text up to its terminating NUL.
    std::string text(utf8, byteLength);
    SDL_Color color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                    static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24)};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), color);
    if (!surface) return;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    const int w = surface->w;
    const int h = surface->h;
    if (!texture) {
        // Wider than the renderer's largest texture (a long minified line): draw it slice by
        // slice from the same surface, so it still shows, pixel for pixel.
        drawInSlices(renderer, surface, x, y);
        SDL_FreeSurface(surface);
        return;
    }
    SDL_FreeSurface(surface);
    copy(renderer, texture, x, y, w, h);

    const size_t runPixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (runPixels > pixelBudget / 4) {
        // A run this large would push out most of the cache for one draw.
        SDL_DestroyTexture(texture);
        return;
    }
    while (!c.runs.empty() && (c.pixels + runPixels > pixelBudget || c.runs.size() >= entryLimit))
        drop(c, std::prev(c.runs.end()));
    c.runs.push_front(Run{c.keyBuffer, renderer, font, texture, w, h});
    c.index.emplace(std::string_view(c.runs.front().key), c.runs.begin());
    c.pixels += runPixels;
}

bool HostTextCache::measure(_TTF_Font* font, const char* utf8, size_t byteLength, int& width) {
    width = 0;
    if (!font || !utf8 || byteLength == 0) return true;
    Cache& c = cache();
    std::string& key = c.keyBuffer;
    key.clear();
    key.append(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(utf8, byteLength);
    auto found = c.widths.find(key);
    if (found != c.widths.end()) {
        width = found->second;
        return true;
    }
    std::string text(utf8, byteLength);
    if (TTF_SizeUTF8(font, text.c_str(), &width, nullptr) != 0) {
        width = 0;
        return false;
    }
    if (c.widths.size() >= widthEntryLimit || c.widthBytes + key.size() > widthByteLimit) {
        c.widths.clear();
        c.widthBytes = 0;
    }
    c.widths.emplace(key, width);
    c.widthBytes += key.size();
    return true;
}

void HostTextCache::forgetFont(_TTF_Font* font) {
    dropWhere([font](const Run& r) { return r.font == font; });
    Cache& c = cache();
    for (auto it = c.widths.begin(); it != c.widths.end();) {
        TTF_Font* owner;
        std::memcpy(&owner, it->first.data(), sizeof owner);
        if (owner == font) {
            c.widthBytes -= it->first.size();
            it = c.widths.erase(it);
        } else {
            ++it;
        }
    }
}

void HostTextCache::forgetRenderer(SDL_Renderer* renderer) {
    dropWhere([renderer](const Run& r) { return r.renderer == renderer; });
}

void HostTextCache::clear() {
    dropWhere([](const Run&) { return true; });
    cache().widths.clear();
    cache().widthBytes = 0;
}

size_t HostTextCache::entryCount() noexcept { return cache().runs.size(); }

size_t HostTextCache::pixelCount() noexcept { return cache().pixels; }

size_t HostTextCache::widthCount() noexcept { return cache().widths.size(); }

}  // namespace Vx::Uix
