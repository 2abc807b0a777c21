/*
 * Keeps the clip stack and the pen or colour state that back ends share, and passes each change on
 * through the virtual operations. After a push or a pop the back end is given the stack's last
 * entry, or told to clear its clip once the stack is empty.
 */
#include "toolkit/graphics/Graphics.h"

#include <algorithm>

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

Graphics::Graphics() : clipStack(make<Collections::List<ClipRect>>()) {}

void Graphics::pushClipRect(const ClipRect& clip) {
    VX_FRAME();
    clipStack->add(clip);
    // Passed on as given, not intersected with the entry below, so a caller that wants a nested
    // clip must push the overlap itself.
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

bool Graphics::movesOnlyOwnPixels(double x, double y, double width, double height, double dx,
                                  double dy) const {
    if (!coveredAreas) return true;
    // The source and the destination as one box: the strip between them is touched too.
    const double left = std::min(x, x + dx), top = std::min(y, y + dy);
    // With x = 10, width = 20 and dx = 5 the box runs from 10 to 35.
    const double right = std::max(x, x + dx) + width, bottom = std::max(y, y + dy) + height;
    // The comparisons are strict: an area that only touches the box's edge does not stop the move.
    for (const ClipRect& area : *coveredAreas)
        if (area.width > 0.0 && area.height > 0.0 && area.x < right && left < area.x + area.width &&
            area.y < bottom && top < area.y + area.height)
            return false;
    return true;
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
    // The palette entry goes first, because applying a pen looks its colour up at that moment.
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
