/*
 * Shows the selected item of a list and opens the whole list as a PopupMenu layer in a
 * LayeredPane. togglePopup builds the menu, finds a pane, places the menu under or over the
 * control, then listens for presses in the window and takes the keyboard focus. A pick, Escape, a
 * press elsewhere or detaching leads to closePopup, which undoes all of this and gives the focus
 * back. openMenu tells whether the list is open, and the input handlers branch on it. The
 * selection changes silently through the setters; onSelect runs only for picks and cursor keys.
 */
#include "toolkit/controls/DropDown.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/Exception.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

namespace {

// The right and bottom edges lie outside: a rectangle at 10 with width 20 covers 10 up to, but not
// including, 30.
bool insideRect(const Ref<Rectangle>& r, double px, double py) {
    return r->x <= px && px < r->x + r->width && r->y <= py && py < r->y + r->height;
}

}  // namespace

DropDown::DropDown()
    : items(make<Collections::List<Ref<String>>>()), placeholder(String::empty()) {}

// --- Items and selection. ---

Ref<DropDown> DropDown::addItem(const Ref<String>& label) {
    VX_FRAME();
    items->add(label);
    return Ref<DropDown>(this);
}

Ref<DropDown> DropDown::clearItems() {
    VX_FRAME();
    items = make<Collections::List<Ref<String>>>();
    // Index 0 points past the end while the list is empty, which getSelectedLabel answers with an
    // empty string. The first item added afterwards is thereby the selected one.
    selectedIndex = 0;
    requestRepaint();
    return Ref<DropDown>(this);
}

Ref<String> DropDown::getSelectedLabel() const {
    if (selectedIndex < 0 || selectedIndex >= items->getSize()) return String::empty();
    const Ref<String>& label = items->get(selectedIndex);
    return label ? label : String::empty();
}

void DropDown::setSelectedIndex(int32_t index) {
    VX_FRAME();
    // An index out of range is ignored, not clamped, so the old selection stays.
    if (index < 0 || index >= items->getSize() || index == selectedIndex) return;
    selectedIndex = index;
    requestRepaint();
}

// The first equal label wins when there are duplicates; without a match the selection stays as it
// was.
void DropDown::setSelectedLabel(const Ref<String>& label) {
    VX_FRAME();
    if (!label) return;
    for (int32_t i = 0; i < items->getSize(); i++) {
        if (label->equals(items->get(i).get())) {
            setSelectedIndex(i);
            return;
        }
    }
}

bool DropDown::isFocused() const {
    Window* window = getWindow();
    return window && window->getKeyboardFocus().get() == this;
}

// Needs at least one item, which onKeyboardEvent checks before calling. The step is clamped to the
// ends: with 3 items, moving by 1 from index 2 gives 3, is cut back to 2, and returns without
// running onSelect. The sum is taken in 64 bits so that a large delta cannot overflow.
void DropDown::moveSelection(int32_t delta) {
    VX_FRAME();
    int64_t next = std::max<int64_t>(0, static_cast<int64_t>(selectedIndex) + delta);
    if (next >= items->getSize()) next = items->getSize() - 1;
    int32_t n = static_cast<int32_t>(next);
    if (n == selectedIndex) return;
    setSelectedIndex(n);
    // The menu keeps its own highlight, so an open list must be told about the move separately.
    if (Ref<PopupMenu> menu = openMenu) {
        menu->hoverIndex = n;
        menu->requestRepaint();
    }
    if (onSelect) {
        auto run = onSelect;
        run(n);
    }
}

// --- The list. ---

void DropDown::togglePopup() {
    VX_FRAME();
    if (openMenu) {
        closePopup();
        return;
    }
    if (items->isEmpty()) return;
    int32_t depth = layerDepth;
    // `depth` goes in as layerDepth and may come back raised; without a pane the list does not
    // open.
    LayeredPane* pane = listPane(depth);
    if (!pane) return;
    auto menu = make<PopupMenu>();
    menu->backgroundPen = listBackgroundPen;
    menu->textPen = listTextPen;
    menu->hoverBackgroundPen = listHoverBackgroundPen;
    menu->hoverTextPen = listHoverTextPen;
    menu->borderPen = listBorderPen;
    Ref<Rectangle> r = computeWindowRect();
    menu->menuX = r->x;
    menu->menuY = r->y + r->height;
    menu->minMenuWidth = r->width;
    // The hooks hold the control while the list is open; closing drops the list and them.
    Ref<DropDown> self(this);
    // Each entry captures its index by value, so a pick leads back to the same position in `items`
    // as when the list was opened.
    for (int32_t i = 0; i < items->getSize(); i++) {
        auto item = make<PopupMenuItem>(items->get(i));
        item->action = [self, i]() { self->handleMenuPick(i); };
        menu->addItem(item);
    }
    menu->onClose = [self]() { self->handleMenuClose(); };
    openMenu = menu;
    openPane = Ref<LayeredPane>(pane);
    menu->host = pane;
    menu->layerDepth = depth;
    pane->addLayer(menu, depth);
    double h = menu->menuHeight();
    // The list goes above the control only if it overflows below and fits above. With a pane 400
    // high, a control at 300 of height 20 and a list of 100, the bottom would be 420, so menuY
    // becomes 200. If neither side has room it stays below.
    if (r->y + r->height + h > pane->innerHeight() && r->y - h >= 0.0) menu->menuY = r->y - h;
    Ref<Rectangle> box = menu->getPaintedBounds();
    // The bounds are read after the final menuY is known. The qualified call uses View's own
    // requestRepaint on just the menu's box, although the layer is laid out over the whole pane on
    // the next line.
    menu->View::requestRepaint(box->x, box->y, box->width, box->height);
    menu->layout(0.0, 0.0, pane->innerWidth(), pane->innerHeight());
    menu->hoverIndex = selectedIndex;
    registerWindowListener();
    takeKeys();
}

void DropDown::takeKeys() {
    VX_FRAME();
    Window* window = viewContext ? getWindow() : nullptr;
    if (!window) return;
    keysBefore = window->getKeyboardFocus();
    // Opened by a click, whose press may have moved the keys already (a field loses them to
    // it): they go back to where they were before it.
    View* beforeClick = window->getFocusBeforeClick();
    if (beforeClick && beforeClick->getWindow() == window) keysBefore = Ref<View>(beforeClick);
    // Having held the focus already counts as having nothing to return to, so giveKeysBack then
    // leaves it on the control.
    if (keysBefore.get() == this) keysBefore = nullptr;
    window->setKeyboardFocus(this);
}

void DropDown::giveKeysBack() {
    VX_FRAME();
    Ref<View> before = keysBefore;
    keysBefore = nullptr;
    Window* window = viewContext ? getWindow() : nullptr;
    // With nothing to go back to, the control keeps the keys: they stay where it is.
    if (!window || !before || window->getKeyboardFocus().get() != this) return;
    // The remembered view may have left the window while the list was open, so it gets the focus
    // only if it is still in this one.
    if (before->getWindow() == window) window->setKeyboardFocus(before.get());
}

LayeredPane* DropDown::listPane(int32_t& depth) {
    if (layerHost) return layerHost;
    // No pane named: the nearest one above the control, the list just above the layer that
    // holds the control (a dialog's drop-down lists over the dialog, not under it).
    for (View* view = parentView; view; view = view->parentView) {
        auto* pane = dynamic_cast<LayeredPane*>(view);
        if (!pane) continue;
        View* layer = pane->findLayerOnPathFrom(this);
        // For a control in a layer at depth 5 and a layerDepth of 0 the list goes to 6; a larger
        // layerDepth wins. Outside any layer the least depth is 1.
        depth = std::max(layerDepth, (layer ? pane->findLayerZ(layer) : 0) + 1);
        return pane;
    }
    return nullptr;
}

void DropDown::closePopup() {
    VX_FRAME();
    if (!openMenu) return;
    // The menu's hooks hold references to the control, and this may be running from one of those
    // hooks. The two local references keep both objects alive until the method is done, even after
    // openMenu is cleared.
    Ref<DropDown> self(this);
    Ref<PopupMenu> menu = openMenu;
    if (Ref<LayeredPane> pane = openPane) {
        pane->removeLayer(menu);
        pane->requestRepaintTree();
    }
    openMenu = nullptr;
    openPane = nullptr;
    unregisterWindowListener();
    giveKeysBack();
}

void DropDown::handleMenuClose() {
    VX_FRAME();
    closePopup();
}

void DropDown::handleMenuPick(int32_t index) {
    VX_FRAME();
    Ref<DropDown> self(this);
    // The list is closed and the focus given back before onSelect runs, so the handler finds the
    // control at rest. Unlike moveSelection, this also reports a pick of the item already
    // selected.
    setSelectedIndex(index);
    closePopup();
    if (onSelect) {
        auto run = onSelect;
        run(index);
    }
}

void DropDown::registerWindowListener() {
    VX_FRAME();
    if (windowMouseListener || !viewContext) return;
    Window* window = getWindow();
    if (!window) return;
    // A plain back link: the listener leaves the window when the list closes or the control
    // detaches.
    DropDown* control = this;
    windowMouseListener = make<MouseEventListener>();
    windowMouseListener->handler = [control](const Ref<MouseEvent>& event) {
        control->onWindowPress(event);
        return false;
    };
    window->addMouseEventListener(windowMouseListener);
}

void DropDown::unregisterWindowListener() {
    VX_FRAME();
    if (!windowMouseListener) return;
    if (Window* window = getWindow()) window->removeMouseEventListener(windowMouseListener);
    windowMouseListener = nullptr;
}

void DropDown::onWindowPress(const Ref<MouseEvent>& event) {
    VX_FRAME();
    if (event->type != MouseEventType::ButtonDown || !openMenu || !viewContext) return;
    Window* window = getWindow();
    if (!window) return;
    double mx = window->getLastMouseX(), my = window->getLastMouseY();
    // A press on the control itself must not close the list: the release that follows calls
    // togglePopup, which would find it closed and open it again. Presses on the list are left to
    // the menu.
    if (insideRect(computeWindowRect(), mx, my)) return;
    if (insideRect(openMenu->getPaintedBounds(), mx, my)) return;
    closePopup();
}

void DropDown::onDetach() {
    VX_FRAME();
    // Both calls come before View::onDetach because removing the listener and returning the focus
    // go through the window. closePopup returns early when no list is open, so the listener is
    // removed by its own call first.
    unregisterWindowListener();
    closePopup();
    View::onDetach();
}

// --- Measuring and painting. ---

double DropDown::minWidth() { return View::minWidth() + 60.0; }

double DropDown::minHeight() {
    VX_FRAME();
    Window* window = getWindow();
    return View::minHeight() + (window ? window->getCurrentFontSize() + 4.0 : 16.0);
}

void DropDown::paint(Graphics& g) {
    VX_FRAME();
    if (width <= 0.0 || height <= 0.0) return;
    uint8_t fill = hovered ? hoverBackgroundPen : backgroundPen;
    g.setForegroundPen(fill);
    g.fillRect(0.0, 0.0, width - 1.0, height - 1.0);
    g.setForegroundPen(isFocused() ? focusBorderPen : borderPen);
    g.drawLine(0.0, 0.0, width - 1.0, 0.0);
    g.drawLine(0.0, height - 1.0, width - 1.0, height - 1.0);
    g.drawLine(0.0, 0.0, 0.0, height - 1.0);
    g.drawLine(width - 1.0, 0.0, width - 1.0, height - 1.0);
    g.setForegroundPen(textPen);
    g.setBackgroundPen(fill);
    Ref<String> text = getSelectedLabel();
    // The placeholder stands for a list without items; a selected item whose label is empty is
    // drawn blank.
    if (text->isEmpty() && items->isEmpty()) text = placeholder;
    double fs = g.getCurrentFontSize();
    // A control lower than its font keeps the text at its top edge instead of pushing it out
    // of sight below.
    double ty = height >= fs ? std::trunc(height - fs) / 2.0 : 0.0;
    // The arrow's width sets its left edge, 4 from the right side: a control 100 wide with an
    // arrow of 8 draws it at 88.
    double aw = arrowBitmap ? arrowBitmap->getWidth() : g.calculateStringWidth(VX_STR("v"));
    g.drawString(text, 4.0, ty);
    if (!arrowBitmap) {
        g.drawString(VX_STR("v"), width - 4.0 - aw, ty);
    } else {
        double bh = arrowBitmap->getHeight();
        // An arrow taller than the control starts at the top edge instead of above it.
        g.drawBitmap(arrowBitmap, width - 4.0 - aw, std::max(0.0, (height - bh) * 0.5), aw, bh);
    }
}

// --- Input. ---

bool DropDown::isFocusable() { return true; }

void DropDown::onMouseEnter() {
    VX_FRAME();
    if (hovered) return;
    hovered = true;
    requestRepaint();
}

void DropDown::onMouseExit() {
    VX_FRAME();
    if (!hovered) return;
    hovered = false;
    requestRepaint();
}

bool DropDown::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    if (type != KeyboardEventType::KeyDown || items->isEmpty()) return false;
    Ref<DropDown> self(this);
    // Escape is handled before the focus test, so it closes an open list wherever the focus is.
    // With no list open it falls through and is not taken.
    if (character == KeyboardEvent::EscapeChar && openMenu) {
        closePopup();
        return true;
    }
    // Return or Space that a focused field declined must not open some list elsewhere; an
    // open list takes every key, wherever the focus went meanwhile.
    if (!openMenu && focusIsElsewhere()) return false;
    if (code == KeyboardEvent::CursorDown) {
        moveSelection(1);
        return true;
    }
    if (code == KeyboardEvent::CursorUp) {
        moveSelection(-1);
        return true;
    }
    // Line feed, carriage return and Space open the list or close it. Closing needs no pick, since
    // the cursor keys have already moved the selection.
    if (character == 10 || character == 13 || character == 32) {
        togglePopup();
        return true;
    }
    // An open list also claims the key-downs it has no use for, so they do not act on something
    // else behind it.
    return static_cast<bool>(openMenu);
}

bool DropDown::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (!contains(px, py)) {
        if (hovered) {
            hovered = false;
            requestRepaint();
        }
        return false;
    }
    if (type == MouseEventType::Move) {
        if (!hovered) {
            hovered = true;
            requestRepaint();
        }
        return false;
    }
    if (type == MouseEventType::ButtonUp && button == MouseButton::Left) {
        togglePopup();
        return true;
    }
    return false;
}

}  // namespace Vx::Uix
