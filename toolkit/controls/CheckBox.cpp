/*
 * Draws a two-state box with a caption and flips it by mouse or Space. Both inputs end in
 * setChecked, the one place that changes the state after construction and tells `onChange`. The
 * label is no child in the view tree, so attaching, measuring, layout and painting are passed on
 * to it by hand. Measuring, layout and painting all take the box's side from getCheckBoxSize,
 * which follows the label's font, so they have to use the same side and the same gap of 4.
 */
#include "toolkit/controls/CheckBox.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/controls/LabelText.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace Vx::Uix {

using Lang::String;

CheckBox::CheckBox(const Ref<String>& text, bool checked, ChangeHandler onChange)
    : text(text),
      checked(checked),
      onChange(std::move(onChange)),
      uncheckedBorderPens(make<BorderPens>(1, 1, 2, 2)),
      checkedBorderPens(make<BorderPens>(2, 2, 1, 1)) {}

void CheckBox::setChecked(bool value) {
    VX_FRAME();
    // Setting the current value again stops here, so `onChange` hears real changes only, and a
    // handler that sets the same value does not call itself forever.
    if (checked == value) return;
    checked = value;
    requestRepaint();
    if (onChange) {
        // The handler is copied first so that it may replace or clear `onChange` while it runs;
        // the Ref passed to it keeps the check box alive for the call.
        ChangeHandler run = onChange;
        run(Ref<CheckBox>(this));
    }
}

void CheckBox::toggle() {
    VX_FRAME();
    setChecked(!checked);
}

Ref<String> CheckBox::getDisplayedText() {
    VX_FRAME();
    return ensureLabel()->text;
}

const Ref<Label>& CheckBox::ensureLabel() {
    VX_FRAME();
    return LabelText::sync(label, text);
}

double CheckBox::getCheckBoxSize() {
    VX_FRAME();
    Ref<Font> f = ensureLabel()->getUsedFont();
    return f ? f->getSize() + 4.0 : 16.0;
}

double CheckBox::minWidth() {
    VX_FRAME();
    // With a font size of 12 the box is 16, so 20 goes to box and gap before the label's own
    // width. Layout starts the label after the same 20.
    return getCheckBoxSize() + 4.0 + ensureLabel()->minWidth() + View::minWidth();
}

double CheckBox::minHeight() {
    VX_FRAME();
    return std::max(getCheckBoxSize(), ensureLabel()->minHeight()) + View::minHeight();
}

void CheckBox::setDefaultPadding() { setPadding(2.0); }

void CheckBox::setDefaultBorder() { setBorderWidths(0.0); }

void CheckBox::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    ensureLabel()->onAttach(context);
}

void CheckBox::onDetach() {
    VX_FRAME();
    View::onDetach();
    ensureLabel()->onDetach();
}

void CheckBox::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    double box = getCheckBoxSize();
    const Ref<Label>& l = ensureLabel();
    double lh = l->minHeight();
    l->layout(box + borderWidths->left + padding->left + 4.0,
              (box - lh) * 0.5 + borderWidths->top + padding->top, innerWidth() - box - 4.0, lh);
}

void CheckBox::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    if (fillBackground) {
        g.setForegroundPen(fillPen);
        g.fillRect(0.0, 0.0, width - 1.0, height - 1.0);
    }
    double box = getCheckBoxSize();
    const Ref<Label>& l = ensureLabel();
    double left = borderWidths->left + padding->left;
    double top = borderWidths->top + padding->top;
    double lh = l->minHeight();
    double by = lh > box ? top + (lh - box) * 0.5 : top;
    // The far edges are the last pixels drawn, hence the minus 1: a box of 16 starting at 2 ends
    // at 17.
    double right = left + box - 1.0, bottom = by + box - 1.0;
    g.setForegroundPen(checked ? checkedFillPen : backgroundPen);
    g.fillRect(left, by, right, bottom);
    const Ref<BorderPens>& pens = checked ? checkedBorderPens : uncheckedBorderPens;
    g.setForegroundPen(pens->top);
    g.drawLine(left, by, right, by);
    g.setForegroundPen(pens->left);
    g.drawLine(left, by, left, bottom);
    g.setForegroundPen(pens->right);
    g.drawLine(right, by, right, bottom);
    g.setForegroundPen(pens->bottom);
    g.drawLine(left, bottom, right, bottom);
    if (checked) {
        g.setForegroundPen(checkPen);
        // The check mark is two strokes that meet at the bottom: for a box of 16 at (0, 0), from
        // (2, 8) to (8, 13) and on to (13, 2).
        g.drawLine(left + 2.0, by + box * 0.5, left + box * 0.5, by + box - 3.0);
        g.drawLine(left + box * 0.5, by + box - 3.0, left + box - 3.0, by + 2.0);
    }
    // The label gets the pen that matches what lies behind it, so its caption does not stand on a
    // patch of another colour when the whole view is filled.
    l->backgroundPen = fillBackground ? fillPen : backgroundPen;
    l->textPen = textPen;
    PaintScope scope(g, l->x + l->margin->left, l->y + l->margin->top);
    l->paint(g);
}

void CheckBox::onMouseEnter() {
    VX_FRAME();
    if (hovered) return;
    hovered = true;
    if (pressed) requestRepaint();
}

void CheckBox::onMouseExit() {
    VX_FRAME();
    if (!hovered) return;
    hovered = false;
    if (pressed) requestRepaint();
}

bool CheckBox::onKeyboardEvent(int32_t type, int32_t, int32_t character) {
    VX_FRAME();
    if (type != KeyboardEventType::KeyDown || character != 32 || focusIsElsewhere()) return false;
    Ref<CheckBox> self(this);
    toggle();
    return true;
}

bool CheckBox::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    // Toggling runs `onChange`, which may drop the last outside reference, and requestRepaint is
    // still called on this object afterwards.
    Ref<CheckBox> self(this);
    bool wasHovered = hovered;
    if (contains(px, py)) {
        hovered = true;
        if (type == MouseEventType::ButtonUp && button == MouseButton::Left) {
            bool wasPressed = pressed;
            // `pressed` is cleared before toggling, so the handler already sees the check box
            // released. A release without an earlier press inside is answered with true but flips
            // nothing.
            pressed = false;
            if (wasPressed) toggle();
            requestRepaint();
            return true;
        }
        if (type == MouseEventType::ButtonDown && button == MouseButton::Left) {
            pressed = true;
            requestRepaint();
            return true;
        }
        if (type == MouseEventType::Move && !wasHovered && pressed) requestRepaint();
        return false;
    }
    hovered = false;
    // Outside the box a release of any mouse button disarms, while inside only the left one
    // counts.
    if (type == MouseEventType::ButtonUp && pressed) {
        pressed = false;
        requestRepaint();
        return false;
    }
    if (wasHovered && pressed) requestRepaint();
    return false;
}

}  // namespace Vx::Uix
