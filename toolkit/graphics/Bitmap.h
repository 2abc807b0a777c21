// Vx::Uix::Bitmap: a picture in the host's graphics memory that views draw with drawBitmap.
//
// A bitmap made from an image keeps a 32-bit ARGB surface in main memory and makes a texture
// from it when first drawn (remade when drawn with another renderer). An empty bitmap made
// while a renderer exists is a render-target texture instead (opaque black at first), which
// RenderableBitmap draws into and which is never remade. Without a renderer, an empty bitmap
// is a transparent surface. The bitmap owns its surface and texture and frees each once; a
// texture whose renderer closes first is dropped with it (HostRenderer).
#pragma once

#include <cstdint>

#include "foundation/imaging/Image.h"
#include "foundation/lang/Object.h"
#include "toolkit/host/HostRenderer.h"

struct SDL_Surface;

namespace Vx::Uix {

class Window;

class Bitmap : public Lang::Object {
    VX_OBJECT(Bitmap, "Vx.Uix.Bitmap", Lang::Object)
public:
    // The host half: surface, texture and how the texture is drawn.
    struct Host {
        SDL_Surface* surface = nullptr;
        // texture.texture and texture.renderer (the renderer that made it).
        HostRenderer::TextureSlot texture;
        uint16_t width = 0;
        uint16_t height = 0;
        bool blend = false;
        bool keepTexture = false;
    };

    Bitmap() = default;
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // `window` may be null; its renderer is used, else the primary renderer.
    static Ref<Bitmap> empty(Window* window, double width, double height);
    // `window` is not used on this host.
    static Ref<Bitmap> fromImage(const Ref<Imaging::Image>& image, Window* window);
    static Ref<Bitmap> fromImageWithMask(const Ref<Imaging::Image>& image, Window* window);

    double getWidth() const noexcept { return width; }
    double getHeight() const noexcept { return height; }
    int32_t getPixelFormat() const noexcept { return pixelFormat; }

    // The texture to draw with `renderer`, made (or remade for another renderer) from the
    // surface when needed; null when there is nothing to draw.
    SDL_Texture* textureFor(SDL_Renderer* renderer);
    // A 32-bit ARGB surface of the image's pixels (indexed images through their palette), or
    // null for an image without size. The caller owns it.
    static SDL_Surface* surfaceFromImage(const Imaging::Image& image);

    double width = 0.0;
    double height = 0.0;
    int32_t pixelFormat = 0;
    Host host;

private:
    void loadImage(const Ref<Imaging::Image>& image, bool blend);
    void freePixels();
};

}  // namespace Vx::Uix
