/*
 * Builds drawable bitmaps by letting Bitmap do the creation and passing the result to wrap, whose
 * copy of the renderer, texture and size travels with the object that createGraphics hands to
 * LayerGraphics.
 */
#include "toolkit/graphics/RenderableBitmap.h"

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "toolkit/graphics/LayerGraphics.h"

namespace Vx::Uix {

Ref<RenderableBitmap> RenderableBitmap::wrap(Ref<Bitmap> bitmap) {
    Ref<RenderableBitmap> renderable = make<RenderableBitmap>();
    // Holding this reference keeps the Bitmap, and with it the borrowed texture, from being
    // released early. The parameter is moved from here, so the host is read through the member
    // below.
    renderable->bitmap = std::move(bitmap);
    const Bitmap::Host& from = renderable->bitmap->host;
    renderable->host.renderer = from.texture.renderer;
    renderable->host.texture = from.texture.texture;
    renderable->host.width = from.width;
    renderable->host.height = from.height;
    return renderable;
}

Ref<RenderableBitmap> RenderableBitmap::empty(Window* window, double width, double height) {
    return wrap(Bitmap::empty(window, width, height));
}

Ref<RenderableBitmap> RenderableBitmap::fromImage(const Ref<Imaging::Image>& image, Window* window) {
    return wrap(Bitmap::fromImage(image, window));
}

Ref<RenderableBitmap> RenderableBitmap::fromImageWithMask(const Ref<Imaging::Image>& image,
                                                          Window* window) {
    return wrap(Bitmap::fromImageWithMask(image, window));
}

double RenderableBitmap::getWidth() const {
    // An object made without wrap has no bitmap, and asking its size raises a null reference.
    if (!bitmap) Lang::Failures::nullReference("bitmap", &vxStaticClass());
    return bitmap->getWidth();
}

double RenderableBitmap::getHeight() const {
    if (!bitmap) Lang::Failures::nullReference("bitmap", &vxStaticClass());
    return bitmap->getHeight();
}

Ref<LayerGraphics> RenderableBitmap::createGraphics() {
    return LayerGraphics::fromRenderableBitmap(Ref<RenderableBitmap>(this));
}

}  // namespace Vx::Uix
