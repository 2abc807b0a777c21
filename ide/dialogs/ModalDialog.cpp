#include "ide/dialogs/ModalDialog.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/editor/TextEditor.h"
#include "toolkit/text/TextField.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Uix::KeyboardEvent;
using Vx::Uix::KeyboardEventType;
using Vx::Uix::MouseEvent;
using Vx::Uix::MouseEventListener;
using Vx::Uix::MouseEventType;
using Vx::Uix::Rectangle;
using Vx::Uix::View;
using Vx::Uix::ViewContext;
using Vx::Uix::ViewGroup;
using Vx::Uix::Window;

ModalDialog::ModalDialog() = default;

void ModalDialog::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    ViewGroup::onAttach(context);
    Window* window = context ? context->getWindow() : nullptr;
    if (!window) return;
    auto listener = make<MouseEventListener>();
    // onDetach takes the listener off the window, so the plain link never outlives the dialog.
    ModalDialog* self = this;
    listener->handler = [self](const Ref<MouseEvent>& event) {
        self->onWindowMouse(event);
        return false;
    };
    windowMouseListener = listener;
    window->addMouseEventListener(listener);
}

void ModalDialog::onDetach() {
    VX_FRAME();
    if (windowMouseListener) {
        const Ref<ViewContext>& context = getViewContext();
        if (Window* window = context ? context->getWindow() : nullptr)
            window->removeMouseEventListener(windowMouseListener);
    }
    windowMouseListener = nullptr;
    ViewGroup::onDetach();
}

Ref<Rectangle> ModalDialog::getPaintedBounds() {
    VX_FRAME();
    if (!panel) return make<Rectangle>(0.0, 0.0, 0.0, 0.0);
    return make<Rectangle>(panel->x, panel->y, panel->width, panel->height);
}

bool ModalDialog::hitTest(double px, double py) {
    VX_FRAME();
    if (!visible || !panel) return false;
    double lx = px - panel->x;
    double ly = py - panel->y;
    return lx >= 0.0 && lx < panel->width && ly >= 0.0 && ly < panel->height;
}

bool ModalDialog::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (!panel) return false;
    Ref<Vx::Uix::Panel> target = panel;
    double lx = px - target->x;
    double ly = py - target->y;
    if (type == MouseEventType::Move) return target->onMouseEvent(type, button, lx, ly);
    if (!target->contains(lx, ly)) return false;
    // The strip height is taken before the panel sees the press: a click on the close icon
    // may take the panel away.
    bool inStrip = ly < effectiveDragHandleHeight();
    target->onMouseEvent(type, button, lx, ly);
    if (type == MouseEventType::ButtonDown && button == Vx::Uix::MouseButton::Left && inStrip) {
        dragging = true;
        dragGrabX = lx;
        dragGrabY = ly;
    }
    return true;
}

bool ModalDialog::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    Window* window = getWindow();
    const bool focused = window && window->getKeyboardFocus().get() == this;
    const bool focusInside = window && holding(window->getKeyboardFocus().get()) == this;
    const bool isReturn =
        type == KeyboardEventType::KeyDown && (character == KeyboardEvent::ReturnChar || character == 10);
    // Held by the dialog itself, Return is the key button's before any child sees it. A view
    // inside that holds the focus (a field, the message clicked into) leaves it unanswered.
    if (focused && keyButton && isReturn) {
        // Copies: the button's action takes the dialog, and with it these fields, away.
        Ref<Vx::Uix::Button> button = keyButton;
        Vx::Uix::View::ClickHandler action = button->action;
        if (button->enabled && action) action(button);
        return true;
    }
    if (ViewGroup::onKeyboardEvent(type, code, character)) return true;
    // Holding the focus, the dialog is where the keys go: none passes on to the views behind.
    if (type != KeyboardEventType::KeyDown || code != KeyboardEvent::Escape || !escapeAction || !visible)
        return focusInside;
    // Escape closes the dialog the user is typing in. Otherwise the layers are offered keys
    // bottom first: only the topmost dialog that Escape closes answers it, so one press closes
    // one dialog.
    auto* pane = focusInside ? nullptr : dynamic_cast<ViewGroup*>(parentView);
    if (pane) {
        const Ref<View::ViewList>& layers = pane->getChildren();
        for (int32_t i = layers->getSize() - 1; i >= 0; --i) {
            View* layer = layers->get(i).get();
            if (layer == this) break;
            auto* above = dynamic_cast<ModalDialog*>(layer);
            if (above && above->visible && above->escapeAction) return false;
        }
    }
    // A copy: the action takes the dialog, and with it this field, away.
    Vx::Uix::View::ClickHandler action = escapeAction;
    return action(Ref<View>(this));
}

bool ModalDialog::isFocusable() { return (holdsFocusItself || keyButton) && visible; }

bool ModalDialog::keepsKeysInside() { return visible; }

void ModalDialog::takeKeyboardFocus(View* target) {
    VX_FRAME();
    Window* window = getWindow();
    if (!window || !target) return;
    focusBefore = window->getKeyboardFocus();
    // Opened by a click, whose press may have moved the keys already (a field loses them to a
    // press elsewhere): they go back to where they were before it. Not to a view the click
    // took away (a dialog's button that closes it and opens the next one).
    View* beforeClick = window->getFocusBeforeClick();
    if (beforeClick && beforeClick->getWindow() == window) focusBefore = Ref<View>(beforeClick);
    if (target == this) holdsFocusItself = true;
    if (target == this && keyButton) keyButton->outlinedWhileFocused = this;
    window->setKeyboardFocus(target);
}

void ModalDialog::takeKeyboardFocusAtFirstField() {
    VX_FRAME();
    auto focusable = make<View::ViewList>();
    collectFocusable(focusable);
    for (const Ref<View>& view : *focusable) {
        auto* field = dynamic_cast<Vx::Uix::TextField*>(view.get());
        auto* editor = dynamic_cast<Vx::Uix::TextEditor*>(view.get());
        if ((field && !field->readOnly) || (editor && !editor->readOnly)) {
            takeKeyboardFocus(view.get());
            return;
        }
    }
    takeKeyboardFocus(this);
}

void ModalDialog::setKeyButton(const Ref<Vx::Uix::Button>& button) {
    VX_FRAME();
    if (keyButton) keyButton->outlinedWhileFocused = nullptr;
    keyButton = button;
    if (!button) return;
    if (holdsFocusItself) button->outlinedWhileFocused = this;
    button->requestRepaint();
}

ModalDialog* ModalDialog::holding(View* view) {
    for (View* v = view; v; v = v->parentView)
        if (auto* dialog = dynamic_cast<ModalDialog*>(v)) return dialog;
    return nullptr;
}

void ModalDialog::returnKeyboardFocus(Window* window) {
    VX_FRAME();
    Ref<View> before = focusBefore;
    focusBefore = nullptr;
    if (!window) return;
    bool inside = false;
    for (View* v = window->getKeyboardFocus().get(); v && !inside; v = v->parentView) inside = v == this;
    if (!inside) return;
    // A view that left the window meanwhile (a tab closed behind the dialog) gets nothing.
    window->setKeyboardFocus(before && before->getWindow() == window ? before.get() : nullptr);
}

void ModalDialog::layoutChildren() {
    VX_FRAME();
    if (!panel) return;
    double w = width;
    double h = height;
    double minW = panel->minWidth();
    double minH = panel->minHeight();
    double rw = preferredWidth > 0.0 ? preferredWidth : minW;
    double rh = preferredHeight > 0.0 ? preferredHeight : minH;
    if (dockLeft || dockRight) {
        double pw = std::min(rw, w);
        panel->layout(dockLeft ? 0.0 : w - pw, 0.0, pw, h);
        return;
    }
    double capW = w - 40.0 < 60.0 ? w : w - 40.0;
    double capH = h - 40.0 < 40.0 ? h : h - 40.0;
    double pw = std::min(rw, capW);
    double ph = std::min(rh, capH);
    double px = (w - pw) * 0.5 + offsetX;
    if (px < 0.0) px = 0.0;
    if (px + pw > w) px = w - pw;
    double py = (h - ph) * 0.5 + offsetY;
    if (py < 0.0) py = 0.0;
    if (py + ph > h) py = h - ph;
    panel->layout(px, py, pw, ph);
}

bool ModalDialog::paintsSelf() { return false; }

void ModalDialog::setPanel(const Ref<Vx::Uix::Panel>& newPanel) {
    VX_FRAME();
    if (panel) removeChild(panel);
    panel = newPanel;
    if (newPanel) addChild(newPanel);
}

double ModalDialog::effectiveDragHandleHeight() {
    VX_FRAME();
    if (dragHandle && dragHandle->height > 0.0) return dragHandle->height;
    double derived = derivedHeaderHeight();
    if (derived > 0.0) return derived;
    return dragHandleHeight;
}

double ModalDialog::derivedHeaderHeight() {
    VX_FRAME();
    if (!panel) return 0.0;
    const Ref<View>& child = panel->getChild();
    if (!child || !child->isInstanceOf(ViewGroup::vxStaticClass())) return 0.0;
    auto* group = static_cast<ViewGroup*>(child.get());
    if (group->getChildren()->isEmpty()) return 0.0;
    return group->getChildren()->get(0)->height;
}

void ModalDialog::onWindowMouse(const Ref<MouseEvent>& event) {
    VX_FRAME();
    if (!dragging || !event) return;
    if (event->type == MouseEventType::ButtonUp) {
        dragging = false;
        return;
    }
    if (event->type != MouseEventType::Move || !panel) return;
    const Ref<ViewContext>& context = getViewContext();
    Window* window = context ? context->getWindow() : nullptr;
    // Listener events count from the window's corner, views from the content's corner, which
    // lies lower by the in-window menu bar's row: the pointer is brought into content
    // coordinates first, or a drag would jump by that row.
    double eventX = event->x - (window ? window->contentLeft() : 0.0);
    double eventY = event->y - (window ? window->contentTop() : 0.0);
    Ref<Rectangle> rect = computeWindowRect();
    double px = eventX - rect->x;
    double py = eventY - rect->y;
    offsetX = px - dragGrabX - (width - panel->width) * 0.5;
    offsetY = py - dragGrabY - (height - panel->height) * 0.5;
    layoutChildren();
    if (window) window->requestFullRepaint();
}

}  // namespace RiDir
