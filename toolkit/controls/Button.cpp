/*
 * Draws a push button and turns pointer events into its look and its action. The caption is a
 * Label outside the view tree, so attaching, measuring, layout and painting go through
 * ensureLabel, which brings it up to date with the button's fields before it is used. The pointer
 * handlers change `hovered` and `pressed` and ask for a repaint; paint derives the look from those
 * two and `enabled`, lets ButtonFace draw the face, and hands the fill that was used to the label.
 */
#include "toolkit/controls/Button.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/controls/ButtonFace.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

using Lang::String;

int32_t Button::defaultHoverPen = -1;
int32_t Button::defaultPressedPen = -1;

// The static defaults are read once here, so changing them later leaves existing buttons as they
// are. Pens are 8 bits wide, so defaults belong in 0 to 255: 256 would be cut down to 0.
Button::Button(const Ref<String>& text, ClickHandler action)
    : text(text),
      action(std::move(action)),
      borderPens(make<BorderPens>(2, 2, 1, 1)),
      pressedBorderPens(make<BorderPens>(1, 1, 2, 2)) {
    if (defaultHoverPen >= 0) {
        hoverBackgroundPen = static_cast<uint8_t>(defaultHoverPen);
        hoverFill = true;
    }
    if (defaultPressedPen >= 0) pressedBackgroundPen = static_cast<uint8_t>(defaultPressedPen);
}

const Ref<Label>& Button::ensureLabel() {
    VX_FRAME();
    if (!label) label = make<Label>(text);
    bool sameText = label->text ? label->text->equals(text.get()) : !text;
    if (!sameText) label->text = text;
    if (label->leadingBitmap != leadingBitmap) label->leadingBitmap = leadingBitmap;
    return label;
}

// Entering or leaving matters while pressed because the pressed look also needs the pointer
// inside. hoverBackgroundPen is not tested, as paintFace uses it only together with hoverFill.
bool Button::hoverRepaintNeeded() const {
    return pressed || hoverFrame || hoverFrameColor || hoverFill || hoverBackgroundColor;
}

double Button::minWidth() {
    VX_FRAME();
    return ensureLabel()->minWidth() + View::minWidth();
}

double Button::minHeight() {
    VX_FRAME();
    return ensureLabel()->minHeight() + View::minHeight();
}

void Button::setDefaultPadding() { setPadding(5.0); }

void Button::setDefaultBorder() { setBorderWidths(2.0, 1.0); }

void Button::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    View::onAttach(context);
    ensureLabel()->onAttach(context);
}

void Button::onDetach() {
    VX_FRAME();
    View::onDetach();
    ensureLabel()->onDetach();
}

void Button::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    View::layout(newX, newY, newWidth, newHeight);
    const Ref<Label>& l = ensureLabel();
    double lw = l->minWidth(), lh = l->minHeight();
    // Half of the spare room goes on each side: an inner width of 100 and a label of 40 put the
    // label 30 in. A label larger than the room gets a negative share and sticks out evenly.
    l->layout(borderWidths->left + padding->left + (innerWidth() - lw) / 2.0,
              borderWidths->top + padding->top + (innerHeight() - lh) / 2.0, lw, lh);
}

void Button::paint(Graphics& g) {
    VX_FRAME();
    double w = paintedWidth() - 1.0, h = paintedHeight() - 1.0;
    bool pressedLook = enabled && pressed && hovered;
    bool hoverLook = enabled && hovered && !pressedLook;

    ButtonFace::Fill fill = ButtonFace::paintFace(*this, g, pressedLook, hoverLook, w, h);

    double offset = pressed && hovered ? pressedOffset : 0.0;
    Window* window = outlinedWhileFocused ? getWindow() : nullptr;
    bool keyLook = window && window->getKeyboardFocus().get() == outlinedWhileFocused;
    // The key mark shows whatever the hover look: a button that fills on hover still tells
    // which button Return presses.
    if (keyLook || (hovered && (hoverFrame || hoverFrameColor)))
        ButtonFace::paintHoverFrame(*this, g, w, std::min(offset, h), std::min(h + offset, h));

    const Ref<Label>& l = ensureLabel();
    l->backgroundPen = fill.pen;
    // A look that fills with a pen clears a colour an earlier look left on the label, which
    // would otherwise keep filling the caption's box with it.
    l->backgroundColor = fill.color;
    // The colour must be cleared while disabled, because a set textColor takes the place of the
    // pen and would hide disabledTextPen.
    l->textPen = enabled ? textPen : disabledTextPen;
    l->textColor = enabled ? textColor : std::nullopt;
    PaintScope scope(g, l->x + l->margin->left, offset + l->y + l->margin->top);
    l->paint(g);
}

void Button::onMouseEnter() {
    VX_FRAME();
    if (!enabled || hovered) return;
    hovered = true;
    if (hoverRepaintNeeded()) requestRepaint();
}

void Button::onMouseExit() {
    VX_FRAME();
    // `enabled` is not tested here, unlike on entering, so a button disabled under the pointer
    // still loses its hover state.
    if (!hovered) return;
    hovered = false;
    if (hoverRepaintNeeded()) requestRepaint();
}

bool Button::onMouseEvent(int32_t type, int32_t, double px, double py) {
    VX_FRAME();
    // The action may take the button out of its tree; keep it alive to the end of the event.
    Ref<Button> self(this);
    if (!enabled) {
        if (hovered || pressed) {
            hovered = false;
            pressed = false;
            requestRepaint();
        }
        return contains(px, py);
    }
    return ButtonFace::trackPress(*this, self, &Button::hoverRepaintNeeded, type, px, py);
}

}  // namespace Vx::Uix
