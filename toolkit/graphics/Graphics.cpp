#include "toolkit/graphics/Graphics.h"

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

Graphics::Graphics() : clipStack(make<Collections::List<ClipRect>>()) {}

void Graphics::pushClipRect(const ClipRect& clip) {
    VX_FRAME();
    clipStack->add(clip);
    setClipRect(clip);
}

ClipRect Graphics::popClipRect() {
    VX_FRAME();
    if (clipStack->isEmpty()) return ClipRect{};
    ClipRect removed = clipStack->removeLast();
    if (clipStack->isEmpty())
        clearClipRect();
    else
        setClipRect(clipStack->getLast());
    return removed;
}

ClipRect Graphics::getCurrentClipRect() const {
    return clipStack->isEmpty() ? ClipRect{} : clipStack->getLast();
}

bool Graphics::isInClipArea(double x, double y) const {
    if (clipStack->isEmpty()) return true;
    const ClipRect& clip = clipStack->getLast();
    return x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
}

void Graphics::setForegroundPen(uint8_t pen) {
    VX_FRAME();
    foregroundColorSet = false;
    foregroundColor = 0;
    applyForegroundPen(pen);
}

void Graphics::setBackgroundPen(uint8_t pen) {
    VX_FRAME();
    backgroundColorSet = false;
    backgroundColor = 0;
    applyBackgroundPen(pen);
}

void Graphics::setForegroundColor(uint32_t color) {
    VX_FRAME();
    foregroundColorSet = true;
    foregroundColor = color;
    applyPaletteColor(foregroundColorPen, color);
    applyForegroundPen(foregroundColorPen);
}

void Graphics::setBackgroundColor(uint32_t color) {
    VX_FRAME();
    backgroundColorSet = true;
    backgroundColor = color;
    applyPaletteColor(backgroundColorPen, color);
    applyBackgroundPen(backgroundColorPen);
}

}  // namespace Vx::Uix
