/*
 * Draws a list of commands and turns pointer events into highlighted rows, open submenus, actions
 * and closing. Painting and hit testing both work from menuX, menuY and the same row height, so a
 * change to the row geometry has to be made in both. Hovering opens a submenu through
 * swapToSubmenu, which links the two menus by `sub` and `parentMenu`. Closing runs the other way:
 * the submenu's onClose hook calls fireClose on its opener, and so on up to the first menu.
 */
#include "toolkit/controls/PopupMenu.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

PopupMenu::PopupMenu() : items(make<Collections::List<Ref<PopupMenuItem>>>()) {}

// Returns the menu itself, so that calls can be chained.
Ref<PopupMenu> PopupMenu::addItem(const Ref<PopupMenuItem>& item) {
    VX_FRAME();
    items->add(item);
    return Ref<PopupMenu>(this);
}

// --- Geometry. ---

Ref<Font> PopupMenu::getUsedFont() const {
    if (!viewContext) return nullptr;
    Window* window = getWindow();
    return window ? window->font : nullptr;
}

// Without a font the size is taken as 12, which makes a row 12 + 2 × 2 = 16 high.
double PopupMenu::rowHeight() {
    Ref<Font> f = getUsedFont();
    double size = f ? static_cast<double>(f->getSize()) : 12.0;
    return size + 2.0 * rowTextOffset;
}

double PopupMenu::textWidth(const Ref<String>& text) {
    VX_FRAME();
    Window* window = getWindow();
    return window ? window->calculateStringWidth(getUsedFont(), text) : 0.0;
}

double PopupMenu::menuWidth() {
    VX_FRAME();
    // Labels can be measured only through a window, so a menu without one reports a fixed width.
    if (!viewContext || !getWindow()) return 120.0;
    double widest = 0.0;
    bool anySub = false;
    for (int32_t i = 0; i < items->getSize(); i++) {
        const Ref<PopupMenuItem>& item = items->get(i);
        widest = std::max(widest, textWidth(item->label));
        if (item->submenu) anySub = true;
    }
    double mark = anySub ? textWidth(VX_STR(">")) + submenuMarkGap : 0.0;
    // The final 2 is the border, one pixel on each side. A widest label of 50 and a mark 6 wide
    // give 50 + (6 + 8) + 16 + 2 = 82.
    double w = widest + mark + 2.0 * horizontalPadding + 2.0;
    return w < minMenuWidth ? minMenuWidth : w;
}

double PopupMenu::menuHeight() {
    // Three rows of 16 give 8 + 48 + 2 = 58.
    return 2.0 * verticalPadding + std::trunc(rowHeight() * items->getSize()) + 2.0;
}

bool PopupMenu::isPointInMenu(double px, double py) {
    VX_FRAME();
    // The right and bottom edges are exclusive, so a menu at x = 100 with width 80 covers 100 up
    // to but not including 180.
    return menuX <= px && px < menuX + menuWidth() && menuY <= py && py < menuY + menuHeight();
}

int32_t PopupMenu::itemIndexAt(double px, double py) {
    VX_FRAME();
    if (!isPointInMenu(px, py)) return -1;
    // The first row starts below the border and the padding. With menuY = 100 and rows of 16 it
    // starts at 105, so py = 125 gives 20 / 16 and index 1.
    double d = py - (menuY + 1.0 + verticalPadding);
    // Truncation rounds toward zero, so without this test a point slightly above the first row
    // would yield index 0.
    if (d < 0.0) return -1;
    double i = std::trunc(d / rowHeight());
    // In the bottom padding the quotient can reach the item count, which is no row.
    return i < items->getSize() ? static_cast<int32_t>(i) : -1;
}

// --- Painting and repaint narrowing. ---

void PopupMenu::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    Ref<Font> f = getUsedFont();
    if (f) g.setFont(f);
    double w = menuWidth(), h = menuHeight(), bx = menuX, by = menuY;
    double x2 = bx + w - 1.0, y2 = by + h - 1.0;
    g.setForegroundPen(backgroundPen);
    g.fillRect(bx, by, x2, y2);
    g.setForegroundPen(borderPen);
    g.drawLine(bx, by, x2, by);
    g.drawLine(bx, y2, x2, y2);
    g.drawLine(bx, by, bx, y2);
    g.drawLine(x2, by, x2, y2);
    double rh = rowHeight();
    double markWidth = textWidth(VX_STR(">"));
    for (int32_t i = 0; i < items->getSize(); i++) {
        const Ref<PopupMenuItem>& item = items->get(i);
        // This must stay the same offset that itemIndexAt subtracts, or the highlight and the
        // clicked row would drift apart.
        double top = by + 1.0 + verticalPadding + i * rh;
        if (i == hoverIndex) {
            g.setForegroundPen(hoverBackgroundPen);
            g.fillRect(bx + 1.0, top, bx + w - 2.0, top + rh - 1.0);
            g.setBackgroundPen(hoverBackgroundPen);
            g.setForegroundPen(hoverTextPen);
        } else {
            // Both pens are set again for each row, because a hovered row before it leaves its own
            // pens behind.
            g.setBackgroundPen(backgroundPen);
            g.setForegroundPen(textPen);
        }
        g.drawString(item->label, bx + 1.0 + horizontalPadding, top + rowTextOffset);
        if (item->submenu)
            g.drawString(VX_STR(">"), bx + w - 1.0 - horizontalPadding - markWidth, top + rowTextOffset);
    }
}

Ref<Rectangle> PopupMenu::getPaintedBounds() {
    VX_FRAME();
    return make<Rectangle>(menuX, menuY, menuWidth(), menuHeight());
}

void PopupMenu::requestRepaint() {
    VX_FRAME();
    // Leaving early here also saves measuring all the labels again for the bounds.
    if (repaintRequested) return;
    Ref<Rectangle> b = getPaintedBounds();
    View::requestRepaint(b->x, b->y, b->width, b->height);
}

// --- Submenus and closing. ---

void PopupMenu::swapToSubmenu(const Ref<PopupMenu>& submenu, int32_t index) {
    VX_FRAME();
    // Returning to the row whose submenu is already open leaves that submenu as it is.
    if (sub && sub == submenu) return;
    closeActiveSubmenu();
    if (!host) return;
    // The boxes overlap by one pixel so that their borders coincide: a menu at 100 with width 80
    // has its right border at 179, where the submenu starts.
    submenu->menuX = menuX + menuWidth() - 1.0;
    submenu->menuY = menuY + 1.0 + verticalPadding + rowHeight() * index;
    submenu->backgroundPen = backgroundPen;
    submenu->textPen = textPen;
    submenu->hoverBackgroundPen = hoverBackgroundPen;
    submenu->hoverTextPen = hoverTextPen;
    submenu->borderPen = borderPen;
    submenu->host = host;
    submenu->layerDepth = layerDepth;
    // The hook closes the whole chain: the submenu leaves the host, then this menu reports
    // its own closing. It holds this menu strongly and lets go of itself once run (the
    // submenu's entry in this menu's items would otherwise keep the pair alive for good).
    LayeredPane* capturedHost = host;
    // The hook captures the submenu as a plain pointer, since a strong reference inside the
    // submenu's own callback would keep it alive. `keep` holds it while the hook runs.
    PopupMenu* opened = submenu.get();
    Ref<PopupMenu> opener(this);
    submenu->onClose = [capturedHost, opened, opener]() {
        Ref<PopupMenu> keep(opened);
        capturedHost->removeLayer(keep);
        opener->sub = nullptr;
        opener->subIndex = -1;
        keep->onClose = nullptr;
        opener->fireClose();
    };
    host->addLayer(submenu, layerDepth);
    // Covering the whole inner area lets the submenu receive moves over its parent's box too,
    // which onMouseEvent then hands back.
    submenu->layout(0.0, 0.0, host->innerWidth(), host->innerHeight());
    submenu->parentMenu = this;
    sub = submenu;
    subIndex = index;
}

void PopupMenu::closeActiveSubmenu() {
    VX_FRAME();
    if (!sub || !host) return;
    Ref<PopupMenu> closing = sub;
    // Dropping the hook first closes this submenu alone, without closing its opener, and releases
    // the strong reference the hook holds to this menu.
    closing->onClose = nullptr;
    closing->parentMenu = nullptr;
    host->removeLayer(closing);
    sub = nullptr;
    subIndex = -1;
}

void PopupMenu::fireClose() {
    VX_FRAME();
    if (!onClose) return;
    // The local copy matters because a submenu's hook clears onClose while it runs and still needs
    // its captured `opener` afterwards.
    Lang::Function<void()> run = onClose;
    run();
}

// --- Mouse. ---

void PopupMenu::onMouseExit() {
    VX_FRAME();
    // Only the highlight goes; an open submenu stays, so the pointer can move into it.
    if (hoverIndex < 0) return;
    hoverIndex = -1;
    requestRepaint();
}

bool PopupMenu::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // Closing removes the menu from its host, which may hold the last reference to it.
    Ref<PopupMenu> self(this);
    bool inBox = isPointInMenu(px, py);
    // Over the parent's box the parent decides: moves go to it directly, so another row can be
    // highlighted and this submenu replaced. Presses and releases are declined here.
    if (parentMenu && !inBox && parentMenu->isPointInMenu(px, py)) {
        if (type == MouseEventType::Move) {
            Ref<PopupMenu> up(parentMenu);
            return up->onMouseEvent(type, button, px, py);
        }
        return false;
    }
    if (type == MouseEventType::Move) {
        int32_t c = itemIndexAt(px, py);
        if (c == hoverIndex) return false;
        hoverIndex = c;
        requestRepaint();
        // Off the rows (c = -1) the submenu is left open, so crossing padding does not close it.
        if (c >= 0) {
            Ref<PopupMenu> submenu = items->get(c)->submenu;
            if (submenu)
                swapToSubmenu(submenu, c);
            else
                closeActiveSubmenu();
        }
        return false;
    }
    if (type == MouseEventType::ButtonUp && button == MouseButton::Left) {
        if (!inBox) {
            fireClose();
            return true;
        }
        int32_t i = itemIndexAt(px, py);
        // A release on padding or on a row with a submenu is consumed and the menu stays open.
        if (i < 0 || items->get(i)->submenu) return true;
        // The action is copied out of the list first, so it may change the items while it runs.
        Lang::Function<void()> action = items->get(i)->action;
        if (action) action();
        fireClose();
        return true;
    }
    if (type == MouseEventType::ButtonDown) {
        // A press does nothing; the menu acts on the release, and only a left release outside
        // closes it. The press is taken wherever it lands, inside the box or not: the layered
        // pane offers a press that a layer leaves to the layers below, and the views under an
        // open menu must never see half a click (nor the click that closes the menu).
        return true;
    }
    return false;
}

}  // namespace Vx::Uix
