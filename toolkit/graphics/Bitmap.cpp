/*
 * Keeps a picture either as a surface in main memory or as a texture that drawing targets, and
 * hands out a texture on demand. Image bitmaps go through loadImage, which converts the pixels to
 * a surface; textureFor later uploads that surface and caches the result in the host's texture
 * slot. Empty bitmaps fill the slot at once when a renderer exists. The slot is registered with
 * HostRenderer while it holds a texture, so it must be untracked before the texture is destroyed
 * or the bitmap goes away.
 */
#include "toolkit/graphics/Bitmap.h"

#include <SDL.h>

#include <cstdio>

#include "foundation/imaging/PixelFormat.h"
#include "foundation/lang/Double.h"

namespace Vx::Uix {

namespace {

uint16_t pixelSize(double size) {
    const int32_t whole = Lang::Double::toInt(size);
    // Clamped before the narrowing cast, which would otherwise wrap: 65537 would become 1 instead
    // of 65535.
    return static_cast<uint16_t>(whole < 0 ? 0 : whole > 0xFFFF ? 0xFFFF : whole);
}

}  // namespace

Bitmap::~Bitmap() { freePixels(); }

void Bitmap::freePixels() {
    // Untracking comes first because HostRenderer was given the slot's address, which must not
    // outlive this bitmap.
    HostRenderer::untrack(&host.texture);
    HostRenderer::destroyTexture(host.texture.texture);
    // Clearing the slot and the surface pointer lets this run again, as when loadImage is followed
    // by the destructor, without freeing twice.
    host.texture = HostRenderer::TextureSlot{};
    if (host.surface) SDL_FreeSurface(host.surface);
    host.surface = nullptr;
}

Ref<Bitmap> Bitmap::empty(Window* window, double width, double height) {
    Ref<Bitmap> bitmap = make<Bitmap>();
    // Written so that NaN sizes fail too.
    if (!(width > 0.0) || !(height > 0.0)) return bitmap;
    Host& host = bitmap->host;
    // The host gets whole pixel counts, while the bitmap's own size keeps the doubles as passed
    // in.
    host.width = pixelSize(width);
    host.height = pixelSize(height);
    bitmap->width = width;
    bitmap->height = height;
    host.blend = false;

    SDL_Renderer* renderer = HostRenderer::forWindow(window);
    if (!renderer) renderer = HostRenderer::primary();
    if (!renderer) {
        // Zero-filled by SDL: transparent.
        host.surface = SDL_CreateRGBSurfaceWithFormat(0, host.width, host.height, 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
        host.keepTexture = false;
        return bitmap;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_TARGET, host.width, host.height);
    // With no surface behind it, a target texture cannot be rebuilt, so this flag stops textureFor
    // from discarding it. If creation failed, the bitmap keeps its size but has nothing to draw.
    host.keepTexture = texture != nullptr;
    if (!texture) return bitmap;
    host.texture.texture = texture;
    host.texture.renderer = renderer;
    HostRenderer::track(&host.texture);

    // Set directly and set back: the drawing back end's target table stays true.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    // The clear runs only after the switch succeeds; otherwise it would wipe whatever target was
    // current.
    if (SDL_SetRenderTarget(renderer, texture) == 0) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderTarget(renderer, previous);
    }
    return bitmap;
}

Ref<Bitmap> Bitmap::fromImage(const Ref<Imaging::Image>& image, Window*) {
    Ref<Bitmap> bitmap = make<Bitmap>();
    bitmap->loadImage(image, false);
    return bitmap;
}

Ref<Bitmap> Bitmap::fromImageWithMask(const Ref<Imaging::Image>& image, Window*) {
    Ref<Bitmap> bitmap = make<Bitmap>();
    bitmap->loadImage(image, true);
    return bitmap;
}

void Bitmap::loadImage(const Ref<Imaging::Image>& image, bool blend) {
    // A null image leaves a new bitmap at size zero with no pixels, for which textureFor returns
    // null.
    if (!image) return;
    freePixels();
    host.surface = surfaceFromImage(*image);
    if (host.surface) {
        host.width = static_cast<uint16_t>(host.surface->w);
        host.height = static_cast<uint16_t>(host.surface->h);
        width = host.surface->w;
        height = host.surface->h;
    }
    // Only recorded here; textureFor applies it once a texture exists.
    host.blend = blend;
    host.keepTexture = false;
}

SDL_Surface* Bitmap::surfaceFromImage(const Imaging::Image& image) {
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    if (w == 0 || h == 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(w), static_cast<int>(h),
                                                          32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    const uint32_t count = w * h;
    // Rows are found through the pitch, in bytes, because SDL may pad them beyond four bytes per
    // pixel.
    auto row = [surface](uint32_t y) {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                           static_cast<size_t>(y) * surface->pitch);
    };
    if (image.pixelFormat == Imaging::PixelFormat::ARGB) {
        // An array shorter than the image (never made by the loader) leaves the rest clear.
        if (const Lang::Array<uint32_t>* colors = image.pixelColors.get()) {
            const uint32_t* src = colors->data();
            const uint32_t available = colors->length() < count ? colors->length() : count;
            // The source is one run without padding, so pixel 7 of an image 5 wide lands in row 1,
            // column 2.
            for (uint32_t i = 0; i < available; i++) row(i / w)[i % w] = src[i];
        }
    } else if (image.pixelFormat == Imaging::PixelFormat::INDEXED) {
        const Lang::Array<uint8_t>* indices = image.pixelIndices.get();
        const Lang::Array<uint32_t>* palette = image.palette.get();
        if (indices && palette) {
            const uint32_t available = indices->length() < count ? indices->length() : count;
            for (uint32_t i = 0; i < available; i++) {
                const uint8_t index = indices->data()[i];
                uint32_t color = 0;
                if (index < palette->length()) {
                    color = palette->data()[index];
                    // A palette entry with zero alpha counts as opaque, so 0x00112233 becomes
                    // 0xFF112233, while 0x80112233 stays as it is. An index past the palette's end
                    // gives transparent 0.
                    if ((color >> 24) == 0) color |= 0xFF000000u;
                }
                row(i / w)[i % w] = color;
            }
        }
    } else {
        std::fprintf(stderr, "[vx-ui/linux-x64] surface_from_image: unhandled pixFmt=%d\n",
                     static_cast<int>(image.pixelFormat));
    }
    return surface;
}

SDL_Texture* Bitmap::textureFor(SDL_Renderer* renderer) {
    if (!renderer) return nullptr;
    HostRenderer::TextureSlot& slot = host.texture;
    // Textures belong to the renderer that made them, so one from another renderer is dropped here
    // and made again from the surface below.
    if (slot.texture && slot.renderer != renderer && !host.keepTexture) {
        HostRenderer::untrack(&slot);
        HostRenderer::destroyTexture(slot.texture);
        slot = HostRenderer::TextureSlot{};
    }
    if (slot.texture) return slot.texture;
    if (!host.surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, host.surface);
    if (!texture) return nullptr;
    if (host.blend) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    slot.texture = texture;
    slot.renderer = renderer;
    // Tracked only once both fields are set, so the registered slot names its texture and its
    // renderer.
    HostRenderer::track(&slot);
    return texture;
}

}  // namespace Vx::Uix
