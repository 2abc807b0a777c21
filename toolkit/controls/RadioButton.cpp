/*
 * Draws a round or bitmap indicator beside a label, and turns a left click or the space key into
 * setChecked(true). Neither input ever clears the button; that is left to callers of setChecked
 * and to the group. The label is a helper view that this class attaches, lays out, colours and
 * paints itself. Minimum size, layout and painting all take the indicator's size from
 * indicatorSize, so the label's place and the drawn mark depend on the same number.
 */
#include "toolkit/controls/RadioButton.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/lang/Exception.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/controls/LabelText.h"
#include "toolkit/controls/RadioGroup.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEventType.h"

namespace Vx::Uix {

using Lang::String;

RadioButton::RadioButton(const Ref<String>& text, bool checked) : text(text), checked(checked) {}

void RadioButton::setChecked(bool value) {
    VX_FRAME();
    // Keeps the button alive while a handler runs, and is also the argument the handler receives.
    Ref<RadioButton> self(this);
    // In a group the selection is left to select(), and onChange runs even if the button was
    // already checked. Outside a group, or when unchecking, an unchanged value ends the call
    // without a notification.
    if (value && group) {
        group->select(this);
        if (onChange) {
            ChangeHandler run = onChange;
            run(self);
        }
        return;
    }
    if (checked == value) return;
    checked = value;
    requestRepaint();
    if (onChange) {
        // A copy is run, so the handler may replace or clear onChange.
        ChangeHandler run = onChange;
        run(self);
    }
}

const Ref<Label>& RadioButton::ensureLabel() {
    VX_FRAME();
    return LabelText::sync(label, text);
}

double RadioButton::indicatorSize() {
    VX_FRAME();
    Ref<Font> f = ensureLabel()->getUsedFont();
    // A font of size 12 gives 16, the same as the fallback without a font.
    double s = f ? f->getSize() + 4.0 : 16.0;
    // Both bitmaps count, whichever is showing, so the label does not shift when the state
    // changes.
    if (usesBitmaps())
        s = std::max({s, selectedBitmap->getWidth(), selectedBitmap->getHeight(),
                      unselectedBitmap->getWidth(), unselectedBitmap->getHeight()});
    return s;
}

// Finds the half-width of a circle's row: the largest c with c² + dy² ≤ r². For r = 5 and dy = 3,
// c = 5 fails (34 > 25) and c = 4 fits exactly (25). The squares are taken in 64 bits so they
// cannot overflow.
int32_t RadioButton::spanFor(int32_t dy, int32_t r) {
    int64_t limit = static_cast<int64_t>(r) * r;
    int64_t row = static_cast<int64_t>(dy) * dy;
    for (int64_t c = r; c >= 1; c--)
        if (c * c + row <= limit) return static_cast<int32_t>(c);
    return 0;
}

void RadioButton::fillDisc(Graphics& g, int32_t r, double cx, double cy) {
    VX_FRAME();
    if (r < 0) return;
    // Covers 2r + 1 rows, each 2c + 1 pixels wide as both ends are inclusive; r = 0 leaves a
    // single pixel.
    for (int32_t dy = -r; dy <= r; dy++) {
        int32_t c = spanFor(dy, r);
        g.fillRect(cx - c, cy + dy, cx + c, cy + dy);
    }
}

void RadioButton::drawRing(Graphics& g, int32_t r, double cx, double cy) {
    VX_FRAME();
    if (r < 0) return;
    for (int32_t dy = -r; dy <= r; dy++) {
        int32_t o = spanFor(dy, r);
        if (std::abs(dy) < r) {
            // The ring is the disc of radius r less the one of radius r - 1. For r = 5 and dy = 3
            // the spans are 4 and 2, so only the pixels 3 and 4 away from the centre are drawn on
            // each side.
            int32_t i = spanFor(dy, r - 1);
            if (cx - i - 1 >= cx - o) g.fillRect(cx - o, cy + dy, cx - i - 1, cy + dy);
            if (cx + o >= cx + i + 1) g.fillRect(cx + i + 1, cy + dy, cx + o, cy + dy);
        } else {
            // The top and bottom rows have no inner disc; their span is 0, so one pixel closes the
            // ring.
            g.fillRect(cx - o, cy + dy, cx + o, cy + dy);
        }
    }
}

double RadioButton::minWidth() {
    VX_FRAME();
    // The 4 is the gap between indicator and label; layout uses the same figure and must change
    // with it.
    return indicatorSize() + 4.0 + ensureLabel()->minWidth() + View::minWidth();
}

double RadioButton::minHeight() {
    VX_FRAME();
    return std::max(indicatorSize(), ensureLabel()->minHeight()) + View::minHeight();
}

void RadioButton::setDefaultPadding() { setPadding(2.0); }

void RadioButton::setDefaultBorder() { setBorderWidths(0.0); }

void RadioButton::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    ensureLabel()->onAttach(context);
}

void RadioButton::onDetach() {
    VX_FRAME();
    View::onDetach();
    ensureLabel()->onDetach();
}

bool RadioButton::isFocusable() { return true; }

void RadioButton::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    double s = indicatorSize();
    const Ref<Label>& l = ensureLabel();
    double lh = l->minHeight();
    // The label gets the width left beside the indicator and gap: with an inner width of 100 and
    // an indicator of 16, that is 80.
    l->layout(s + borderWidths->left + padding->left + 4.0,
              (s - lh) * 0.5 + borderWidths->top + padding->top, innerWidth() - s - 4.0, lh);
}

void RadioButton::paint(Graphics& g) {
    VX_FRAME();
    View::paint(g);
    if (fillBackground) {
        g.setForegroundPen(fillPen);
        g.fillRect(0.0, 0.0, width - 1.0, height - 1.0);
    }
    double s = indicatorSize();
    const Ref<Label>& l = ensureLabel();
    double left = borderWidths->left + padding->left;
    double top = borderWidths->top + padding->top;
    double lh = l->minHeight();
    double by = lh > s ? top + (lh - s) * 0.5 : top;
    if (usesBitmaps()) {
        const Ref<Bitmap>& bmp = checked ? selectedBitmap : unselectedBitmap;
        double w = bmp->getWidth(), h = bmp->getHeight();
        // Each bitmap keeps its own size and is centred in the square: 13 pixels in a square of 20
        // start at 3.
        g.drawBitmap(bmp, left + std::trunc((s - w) * 0.5), by + std::trunc((s - h) * 0.5), w, h);
    } else {
        // For s = 16 the radius is 7, the centre offset 8 and the dot's radius 4. For small sizes
        // the radius stays at 3 or more and the dot's at 1 or more.
        int32_t raw = static_cast<int32_t>(std::trunc(s * 0.5 - 1.0));
        int32_t r = std::max(raw, 3);
        double c = std::trunc(s * 0.5);
        double cx = left + c, cy = by + c;
        // The order matters: the ring is drawn over the edge of the disc, and the dot over its
        // middle.
        g.setForegroundPen(backgroundPen);
        fillDisc(g, r, cx, cy);
        g.setForegroundPen(ringPen);
        drawRing(g, r, cx, cy);
        if (checked) {
            g.setForegroundPen(dotPen);
            fillDisc(g, raw > 3 ? raw - 3 : 1, cx, cy);
        }
    }
    // The label's pens are overwritten at each paint, so pens set directly on the label do not
    // last.
    l->backgroundPen = fillBackground ? fillPen : backgroundPen;
    l->textPen = textPen;
    // The label's margin is added to the offset here, and the scope object has to live until the
    // label has painted.
    PaintScope scope(g, l->x + l->margin->left, l->y + l->margin->top);
    l->paint(g);
}

void RadioButton::onMouseEnter() { hovered = true; }

void RadioButton::onMouseExit() { hovered = false; }

bool RadioButton::onKeyboardEvent(int32_t type, int32_t, int32_t character) {
    VX_FRAME();
    // Character 32 is the space.
    if (type != KeyboardEventType::KeyDown || character != 32 || focusIsElsewhere()) return false;
    setChecked(true);
    return true;
}

bool RadioButton::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    bool inside = contains(px, py);
    if (inside && button == MouseButton::Left && type == MouseEventType::ButtonDown) {
        // A press only arms the button; the choice is made on release, so moving off before
        // releasing cancels it.
        pressed = true;
        return true;
    }
    if (inside && button == MouseButton::Left && type == MouseEventType::ButtonUp) {
        bool wasPressed = pressed;
        // Cleared before setChecked, whose handlers can run arbitrary code and should find the
        // press finished.
        pressed = false;
        // A release whose press began elsewhere is consumed but selects nothing.
        if (wasPressed) setChecked(true);
        return true;
    }
    // A release of whichever button outside the box disarms the button, and false leaves the event
    // for others.
    if (!inside && type == MouseEventType::ButtonUp) {
        pressed = false;
        return false;
    }
    return false;
}

}  // namespace Vx::Uix
