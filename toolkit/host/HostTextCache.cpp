#include "toolkit/host/HostTextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vx::Uix {

namespace {

struct Shelf {
    int y;
    int height;
    int used;  // pixels taken from the left
};

struct Page {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Changes whenever the page is emptied, so index entries of an earlier filling are told
    // apart from entries of the same key made since.
    uint64_t serial = 0;
    uint64_t lastUsed = 0;
    int nextShelfY = 0;
    std::vector<Shelf> shelves;
    std::vector<std::string> keys;
};

struct Slot {
    size_t page;
    uint64_t serial;
    SDL_Rect rect;
    TTF_Font* font;
};

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>()(key); }
};
struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// The key packs renderer, font and colour ahead of the text bytes, and is built in one reused
// buffer, so a lookup allocates nothing.
struct Cache {
    std::vector<Page> pages;
    std::unordered_map<std::string, Slot, KeyHash, KeyEqual> index;
    std::string keyBuffer;
    uint64_t clock = 0;
    uint64_t serials = 0;
    // Run widths, keyed by font and text.
    std::unordered_map<std::string, int, KeyHash, KeyEqual> widths;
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

// Forgets every run of the page and its shelves; the texture stays for the next filling.
void empty(Cache& c, size_t pageIndex) {
    Page& page = c.pages[pageIndex];
    for (const std::string& key : page.keys) {
        auto found = c.index.find(std::string_view(key));
        if (found != c.index.end() && found->second.page == pageIndex && found->second.serial == page.serial)
            c.index.erase(found);
    }
    page.keys.clear();
    page.shelves.clear();
    page.nextShelfY = 0;
    page.serial = ++c.serials;
}

void destroyPage(Cache& c, size_t pageIndex) {
    empty(c, pageIndex);
    Page& page = c.pages[pageIndex];
    if (page.texture) SDL_DestroyTexture(page.texture);
    page.texture = nullptr;
    page.renderer = nullptr;
}

// A place of w by h pixels on the page, or false.
bool place(Page& page, int w, int h, SDL_Rect& rect) {
    for (Shelf& shelf : page.shelves) {
        if (shelf.height == h && shelf.used + w <= HostTextCache::pageWidth) {
            rect = SDL_Rect{shelf.used, shelf.y, w, h};
            shelf.used += w;
            return true;
        }
    }
    if (page.nextShelfY + h > HostTextCache::pageHeight) return false;
    page.shelves.push_back(Shelf{page.nextShelfY, h, w});
    rect = SDL_Rect{0, page.nextShelfY, w, h};
    page.nextShelfY += h;
    return true;
}

bool makeTexture(Page& page, SDL_Renderer* renderer) {
    page.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                     HostTextCache::pageWidth, HostTextCache::pageHeight);
    if (!page.texture) return false;
    // The blend mode SDL gives a texture made from SDL2_ttf's surface, so a copy blends alike.
    SDL_SetTextureBlendMode(page.texture, SDL_BLENDMODE_BLEND);
    page.renderer = renderer;
    return true;
}

// Finds room for a run on a page of the renderer: a page with space, a new page while fewer
// than pageLimit exist, or else the page drawn from longest ago, emptied. SIZE_MAX when no
// texture can be had.
size_t allocate(Cache& c, SDL_Renderer* renderer, int w, int h, SDL_Rect& rect) {
    for (size_t i = 0; i < c.pages.size(); i++)
        if (c.pages[i].renderer == renderer && c.pages[i].texture && place(c.pages[i], w, h, rect)) return i;
    size_t chosen = SIZE_MAX;
    for (size_t i = 0; i < c.pages.size(); i++)
        if (!c.pages[i].texture) chosen = i;
    if (chosen == SIZE_MAX && c.pages.size() < HostTextCache::pageLimit) {
        c.pages.emplace_back();
        c.pages.back().serial = ++c.serials;
        chosen = c.pages.size() - 1;
    }
    if (chosen == SIZE_MAX) {
        chosen = 0;
        for (size_t i = 1; i < c.pages.size(); i++)
            if (c.pages[i].lastUsed < c.pages[chosen].lastUsed) chosen = i;
        if (c.pages[chosen].renderer == renderer)
            empty(c, chosen);
        else
            destroyPage(c, chosen);
    }
    Page& page = c.pages[chosen];
    if (!page.texture && !makeTexture(page, renderer)) return SIZE_MAX;
    if (!place(page, w, h, rect)) return SIZE_MAX;
    return chosen;
}

void copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src, int x, int y, int w, int h) {
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(renderer, texture, src, &dst);
}

// A run that no page can hold: drawn from textures of its own, made for this one draw and
// sliced to the renderer's largest texture width (a long minified line), pixel for pixel.
void drawUncached(SDL_Renderer* renderer, SDL_Surface* surface, int x, int y) {
    SDL_RendererInfo info;
    int slice = 4096;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0)
        slice = info.max_texture_width;
    if (surface->w <= slice) {
        if (SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface)) {
            copy(renderer, texture, nullptr, x, y, surface->w, surface->h);
            SDL_DestroyTexture(texture);
        }
        return;
    }
    if (SDL_MUSTLOCK(surface)) return;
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
        copy(renderer, texture, nullptr, x + from, y, w, surface->h);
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
        const Slot& slot = found->second;
        Page& page = c.pages[slot.page];
        page.lastUsed = ++c.clock;
        copy(renderer, page.texture, &slot.rect, x, y, slot.rect.w, slot.rect.h);
        return;
    }

    // SDL2_ttf reads the text up to its terminating NUL.
    std::string text(utf8, byteLength);
    SDL_Color color{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                    static_cast<Uint8>(argb), static_cast<Uint8>(argb >> 24)};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), color);
    if (!surface) return;
    SDL_Rect rect;
    size_t pageIndex = SIZE_MAX;
    if (surface->w <= pageWidth && surface->h <= pageHeight && surface->format->format == SDL_PIXELFORMAT_ARGB8888 &&
        !SDL_MUSTLOCK(surface))
        pageIndex = allocate(c, renderer, surface->w, surface->h, rect);
    if (pageIndex == SIZE_MAX || SDL_UpdateTexture(c.pages[pageIndex].texture, &rect, surface->pixels, surface->pitch) != 0) {
        drawUncached(renderer, surface, x, y);
        SDL_FreeSurface(surface);
        return;
    }
    SDL_FreeSurface(surface);
    Page& page = c.pages[pageIndex];
    page.lastUsed = ++c.clock;
    copy(renderer, page.texture, &rect, x, y, rect.w, rect.h);
    page.keys.push_back(c.keyBuffer);
    c.index.insert_or_assign(c.keyBuffer, Slot{pageIndex, page.serial, rect, font});
}

bool HostTextCache::measure(_TTF_Font* font, const char* utf8, size_t byteLength, int& width) {
    width = 0;
    if (!font || !utf8 || byteLength == 0) return true;
    Cache& c = cache();
    std::string& key = c.keyBuffer;
    key.clear();
    key.append(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(utf8, byteLength);
    auto found = c.widths.find(std::string_view(key));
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
    Cache& c = cache();
    // The pages keep the space; it comes back when the page is next emptied.
    for (auto it = c.index.begin(); it != c.index.end();)
        it = it->second.font == font ? c.index.erase(it) : std::next(it);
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
    Cache& c = cache();
    for (size_t i = 0; i < c.pages.size(); i++)
        if (c.pages[i].renderer == renderer) destroyPage(c, i);
}

void HostTextCache::clear() {
    Cache& c = cache();
    for (size_t i = 0; i < c.pages.size(); i++) destroyPage(c, i);
    c.index.clear();
    c.widths.clear();
    c.widthBytes = 0;
}

size_t HostTextCache::entryCount() noexcept { return cache().index.size(); }

size_t HostTextCache::pixelCount() noexcept {
    size_t pixels = 0;
    for (const Page& page : cache().pages)
        if (page.texture) pixels += static_cast<size_t>(pageWidth) * pageHeight;
    return pixels;
}

size_t HostTextCache::pageCount() noexcept {
    size_t count = 0;
    for (const Page& page : cache().pages)
        if (page.texture) count++;
    return count;
}

size_t HostTextCache::widthCount() noexcept { return cache().widths.size(); }

}  // namespace Vx::Uix
