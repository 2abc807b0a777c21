/*
 * Measures, paints and handles the mouse for one tab. The width given to layout is the clamped
 * label plus fixed chrome, and painting subtracts the same chrome to learn how much of the title
 * fits, so both must keep using the same constants. Hover state is shared: enter, exit and mouse
 * events set it, and painting reads it for the fill and the close glyph. A left press ends in one
 * of two callbacks supplied from outside.
 */
#include "toolkit/controls/TabView.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

TabView::TabView(const Ref<String>& id, const Ref<String>& title) : id(id), title(title) {}

Ref<Font> TabView::getUsedFont() const {
    if (font) return font;
    Window* window = getWindow();
    return window ? window->font : nullptr;
}

// Only the label is clamped; 44 pixels of chrome come on top, so with the default limits a tab is
// 104 to 204 wide. A title of 90 pixels with a mark of 10 gives 144.
double TabView::minWidth() {
    VX_FRAME();
    Ref<Font> f = getUsedFont();
    double label = minTabWidth;
    if (f) {
        label = f->calculateStringWidth(title);
        if (dirty) label += f->calculateStringWidth(VX_STR("* "));
    }
    label = std::max(label, minTabWidth);
    label = std::min(label, maxTabWidth);
    return label + chromeWidth;
}

double TabView::minHeight() {
    VX_FRAME();
    Ref<Font> f = getUsedFont();
    double content = f ? static_cast<double>(f->getSize()) : 10.0;
    return content + 2.0 * textInsetTop + indicatorHeight;
}

Ref<String> TabView::truncateLabel(double maxWidth) const {
    VX_FRAME();
    Ref<Font> f = getUsedFont();
    if (!f || !title || title->isEmpty()) return title;
    if (f->calculateStringWidth(title) <= maxWidth) return title;
    const Ref<String>& ellipsis = VX_STR("...");
    double e = f->calculateStringWidth(ellipsis);
    if (maxWidth <= e) return ellipsis;
    int32_t fitted = 0;
    // Whole prefixes are measured, and the longest that leaves room for the dots wins: with 100
    // pixels and dots 12 wide, the last one no wider than 88.
    for (int32_t n = 1; n <= title->length(); n++) {
        if (f->calculateStringWidth(title->substring(0, static_cast<uint32_t>(n))) > maxWidth - e)
            break;
        fitted = n;
    }
    if (fitted == 0) return ellipsis;
    return title->substring(0, static_cast<uint32_t>(fitted)) + ellipsis;
}

void TabView::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    uint8_t fill = active ? activeBackgroundPen : hovered ? hoverBackgroundPen : inactiveBackgroundPen;
    g.setForegroundPen(fill);
    g.fillRect(0.0, 0.0, width - 1.0, height - 1.0);
    if (active) {
        g.setForegroundPen(activeIndicatorPen);
        g.fillRect(0.0, height - indicatorHeight, width - 1.0, height - 1.0);
    }
    Ref<Font> f = getUsedFont();
    if (f) g.setFont(f);
    g.setBackgroundPen(fill);
    g.setForegroundPen(textPen);
    Ref<String> prefix = String::empty();
    double prefixWidth = 0.0;
    if (dirty) {
        prefix = VX_STR("* ");
        if (f) prefixWidth = f->calculateStringWidth(prefix);
    }
    // The dirty mark takes its room from the title, so the mark itself stays whole.
    Ref<String> label = truncateLabel(width - chromeWidth - prefixWidth);
    g.drawString(label ? prefix + label : prefix, textInsetLeft, textInsetTop);
    if (hovered) paintCloseX(g);
    g.setForegroundPen(separatorPen);
    // Ends just above the underline, whose two pixel rows start at height - 2.
    double bottom = active ? height - 1.0 - indicatorHeight : height - 1.0;
    g.fillRect(width - separatorInset, 0.0, width - separatorInset, bottom);
}

void TabView::paintCloseX(Graphics& g) {
    VX_FRAME();
    g.setForegroundPen(closePen);
    // The middle of the close box, at width - 15: in a tab 104 wide the strokes span 85 to 94,
    // within the box that starts at 82.
    double cx = width - closeInsetRight - closeBoxWidth + closeBoxWidth / 2.0;
    double cy = (height - indicatorHeight) / 2.0;
    int32_t half = static_cast<int32_t>(closeGlyphSize / 2.0);
    for (int32_t d = -half; d <= half; d++) {
        g.fillRect(cx + d, cy + d, cx + d, cy + d);
        g.fillRect(cx + d, cy - d, cx + d, cy - d);
        // A second pixel to the right makes both strokes two pixels wide.
        g.fillRect(cx + d + 1, cy + d, cx + d + 1, cy + d);
        g.fillRect(cx + d + 1, cy - d, cx + d + 1, cy - d);
    }
}

void TabView::onMouseEnter() {
    VX_FRAME();
    if (hovered) return;
    hovered = true;
    requestRepaint();
}

void TabView::onMouseExit() {
    VX_FRAME();
    if (!hovered) return;
    hovered = false;
    requestRepaint();
}

bool TabView::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // The close action removes the tab from its bar; keep it alive to the end of the event.
    Ref<TabView> self(this);
    bool inside = contains(px, py);
    if (hovered && !inside) {
        hovered = false;
        requestRepaint();
    }
    if (type == MouseEventType::Move) {
        if (inside && !hovered) {
            hovered = true;
            requestRepaint();
        }
        return false;
    }
    if (type == MouseEventType::ButtonDown && button == MouseButton::Left && inside) {
        // Only x is tested, so the close box reaches over the tab's full height. The callback is
        // copied first, so it stays valid if the tab's own one is replaced while it runs.
        Action action = closeRectContains(px) ? onClose : onSelect;
        if (!action) return true;
        return action();
    }
    return View::onMouseEvent(type, button, px, py);
}

}  // namespace Vx::Uix
