// Vx::Uix::RenderableBitmap: a bitmap that can itself be drawn into.
//
// It wraps a Bitmap and borrows its render-target texture (the Bitmap frees it);
// createGraphics gives a LayerGraphics whose target is that texture. One made from an image
// has no texture of its own: its graphics accept every call and draw nothing.
#pragma once

#include "foundation/imaging/Image.h"
#include "foundation/lang/Object.h"
#include "toolkit/graphics/Bitmap.h"

namespace Vx::Uix {

class LayerGraphics;
class Window;

class RenderableBitmap : public Lang::Object {
    VX_OBJECT(RenderableBitmap, "Vx.Uix.RenderableBitmap", Lang::Object)
public:
    // Copied from the Bitmap when the renderable bitmap is made.
    struct Host {
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        uint16_t width = 0;
        uint16_t height = 0;
    };

    static Ref<RenderableBitmap> empty(Window* window, double width, double height);
    static Ref<RenderableBitmap> fromImage(const Ref<Imaging::Image>& image, Window* window);
    static Ref<RenderableBitmap> fromImageWithMask(const Ref<Imaging::Image>& image,
                                                   Window* window);

    const Ref<Bitmap>& getBitmap() const noexcept { return bitmap; }
    double getWidth() const;
    double getHeight() const;
    // A new graphics drawing into this bitmap on every call.
    Ref<LayerGraphics> createGraphics();

    Ref<Bitmap> bitmap;
    Host host;

private:
    static Ref<RenderableBitmap> wrap(Ref<Bitmap> bitmap);
};

}  // namespace Vx::Uix
