/*
 * Draws a two-line card and tracks whether the pointer is over it in one flag, which picks the
 * fill pen. Enter, exit and the card's own mouse moves set or clear that flag, while the window
 * listener, added on attach and removed on detach, can only clear it. The minimum height and the
 * drawing add up the same line heights and gaps, so a change to one needs the same change in the
 * other. A left press inside the card runs the click action with the card's path.
 */
#include "ide/workspace/FolderCard.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/Rectangle.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Uix::Font;
using Vx::Uix::MouseEventType;

namespace {

// What a line measures when there is no font to measure it with.
constexpr double unmeasuredWidth = 80.0;
constexpr double unmeasuredHeight = 10.0;

}  // namespace

FolderCard::FolderCard(const StringRef& name, const StringRef& path) : name(name), path(path) {}

// Null when no font is set and there is no window, or the window has none, so callers test the
// result.
Ref<Font> FolderCard::getPathFont() const {
    if (pathFont) return pathFont;
    Vx::Uix::Window* window = getWindow();
    return window ? window->font : nullptr;
}

Ref<Font> FolderCard::getNameFont() const { return nameFont ? nameFont : getPathFont(); }

double FolderCard::nameHeight() const {
    Ref<Font> font = getNameFont();
    return font ? static_cast<double>(font->getSize()) : unmeasuredHeight;
}

double FolderCard::pathHeight() const {
    Ref<Font> font = getPathFont();
    return font ? static_cast<double>(font->getSize()) : unmeasuredHeight;
}

double FolderCard::minWidth() {
    VX_FRAME();
    Ref<Font> font = getPathFont();
    double nameWidth = font ? font->calculateStringWidth(name) : unmeasuredWidth;
    double pathWidth = font ? font->calculateStringWidth(path) : unmeasuredWidth;
    return std::max(nameWidth, pathWidth) + 2.0 * paddingX;
}

// With a name font of size 12 and a path font of size 10 this is 12 + 12 + 2 + 10 = 36; without
// fonts it is 12 + 10 + 2 + 10 = 34.
double FolderCard::minHeight() { return 2.0 * paddingY + nameHeight() + lineGap + pathHeight(); }

void FolderCard::onAttach(const Ref<Vx::Uix::ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    Vx::Uix::Window* window = getWindow();
    // A listener that is already there means an earlier attach registered it; a second one would
    // handle each move twice.
    if (!window || windowMouseListener) return;
    // A plain back link: the window drops the listener when the card detaches.
    FolderCard* card = this;
    windowMouseListener = Vx::make<Vx::Uix::MouseEventListener>();
    windowMouseListener->handler = [card](const Ref<Vx::Uix::MouseEvent>& event) {
        card->onWindowMouseEvent(event);
        return false;
    };
    window->addMouseEventListener(windowMouseListener);
}

void FolderCard::onDetach() {
    VX_FRAME();
    if (windowMouseListener) {
        // The listener holds a plain pointer to this card, so it has to leave the window before
        // the card can go. Clearing the reference lets a later attach register a new one.
        if (Vx::Uix::Window* window = getWindow()) window->removeMouseEventListener(windowMouseListener);
        windowMouseListener = nullptr;
    }
    View::onDetach();
}

void FolderCard::paint(Vx::Uix::Graphics& g) {
    VX_FRAME();
    View::paint(g);
    double w = width;
    double h = height;
    uint8_t fill = hovered ? hoverPen : backgroundPen;
    g.setForegroundPen(fill);
    g.fillRect(0.0, 0.0, w - 1.0, h - 1.0);
    // The frame goes over the fill on the outermost pixels: in a card of 100 by 40 the right edge
    // is at x 99 and the bottom edge at y 39.
    g.setForegroundPen(borderPen);
    g.drawLine(0.0, 0.0, w - 1.0, 0.0);
    g.drawLine(0.0, h - 1.0, w - 1.0, h - 1.0);
    g.drawLine(0.0, 0.0, 0.0, h - 1.0);
    g.drawLine(w - 1.0, 0.0, w - 1.0, h - 1.0);
    if (Ref<Font> font = getNameFont()) g.setFont(font);
    // The text's background is the fill of this same paint, so the letters match the card in both
    // the hovered and the plain state.
    g.setBackgroundPen(fill);
    g.setForegroundPen(namePen);
    g.drawString(name, paddingX, paddingY);
    if (Ref<Font> font = getPathFont()) g.setFont(font);
    g.setForegroundPen(pathPen);
    g.drawString(path, paddingX, paddingY + nameHeight() + lineGap);
}

void FolderCard::setHovered(bool now) {
    if (hovered == now) return;
    hovered = now;
    requestRepaint();
}

void FolderCard::onMouseEnter() { setHovered(true); }

void FolderCard::onMouseExit() { setHovered(false); }

bool FolderCard::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (type == MouseEventType::Move) {
        setHovered(contains(px, py));
        return false;
    }
    if (type == MouseEventType::ButtonDown && button == Vx::Uix::MouseButton::Left && contains(px, py)) {
        // A copy, so that a handler that rebuilds the Welcome tab (and so drops this card)
        // does not free itself mid-call.
        OpenAction open = onClick;
        // Keeps the card, and with it the path passed by reference, alive until the handler
        // returns. Without a handler the press still answers true.
        Ref<FolderCard> keep(this);
        return open ? open(path) : true;
    }
    return View::onMouseEvent(type, button, px, py);
}

void FolderCard::onWindowMouseEvent(const Ref<Vx::Uix::MouseEvent>& event) {
    // A card that is not hovered has nothing to clear, so the rectangle is worked out only while
    // it is.
    if (!event || event->type != MouseEventType::Move || !hovered) return;
    Vx::Uix::Window* window = getWindow();
    if (!window) return;
    double mx = window->getLastMouseX();
    double my = window->getLastMouseY();
    Ref<Vx::Uix::Rectangle> r = computeWindowRect();
    // The left and top edges count as inside, the right and bottom ones do not: a card at x 10
    // with width 100 holds 10 up to, but not including, 110.
    bool inside = mx >= r->x && mx < r->x + r->width && my >= r->y && my < r->y + r->height;
    if (!inside) setHovered(false);
}

}  // namespace RiDir
