#include "toolkit/controls/Button.h"

#include <algorithm>

#include "foundation/lang/Exception.h"
#include "toolkit/view/PaintScope.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"

namespace Vx::Uix {

using Lang::String;

int32_t Button::defaultHoverPen = -1;
int32_t Button::defaultPressedPen = -1;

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
    l->layout(borderWidths->left + padding->left + (innerWidth() - lw) / 2.0,
              borderWidths->top + padding->top + (innerHeight() - lh) / 2.0, lw, lh);
}

void Button::paint(Graphics& g) {
    VX_FRAME();
    double w = paintedWidth() - 1.0, h = paintedHeight() - 1.0;
    bool pressedLook = enabled && pressed && hovered;
    bool hoverLook = enabled && hovered && !pressedLook;

    std::optional<uint32_t> fillColor;
    uint8_t fillPen = backgroundPen;
    uint8_t captionPen = backgroundPen;
    Ref<BorderPens> bevel = borderPens;
    if (pressedLook) {
        fillColor = pressedBackgroundColor;
        fillPen = pressedBackgroundPen;
        captionPen = pressedBackgroundPen;
        bevel = pressedBorderPens;
    } else if (hoverLook && hoverBackgroundColor) {
        fillColor = hoverBackgroundColor;
    } else if (hoverLook && hoverFill) {
        fillPen = hoverBackgroundPen;
        captionPen = hoverBackgroundPen;
    } else {
        fillColor = backgroundColor;
    }
    if (fillColor)
        g.setForegroundColor(*fillColor);
    else
        g.setForegroundPen(fillPen);
    g.fillRect(0.0, 0.0, w, h);

    if (borderColor) {
        g.setForegroundColor(*borderColor);
        g.drawLine(0.0, 0.0, w, 0.0);
        g.drawLine(0.0, h, w, h);
        g.drawLine(0.0, 0.0, 0.0, h);
        g.drawLine(w, 0.0, w, h);
    } else if (drawBorder) {
        paintNativeBorder(g, bevel);
    }

    double offset = pressed && hovered ? pressedOffset : 0.0;
    if (hovered && (hoverFrame || hoverFrameColor)) {
        if (hoverFrameColor)
            g.setForegroundColor(*hoverFrameColor);
        else
            g.setForegroundPen(hoverFramePen);
        double top = std::min(offset, h), bottom = std::min(h + offset, h);
        g.drawLine(0.0, top, w, top);
        g.drawLine(0.0, bottom, w, bottom);
        g.drawLine(0.0, top, 0.0, bottom);
        g.drawLine(w, top, w, bottom);
    }

    const Ref<Label>& l = ensureLabel();
    l->backgroundPen = captionPen;
    // A look that fills with a pen clears a colour an earlier look left on the label, which
    // would otherwise keep filling the caption's box with it.
    l->backgroundColor = fillColor;
    l->textPen = enabled ? textPen : disabledTextPen;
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
    bool wasHovered = hovered;
    if (contains(px, py)) {
        hovered = true;
        if (type == MouseEventType::ButtonUp) {
            bool wasPressed = pressed;
            pressed = false;
            requestRepaint();
            if (wasPressed && action) {
                ClickHandler run = action;
                return run(self);
            }
            return false;
        }
        if (type == MouseEventType::ButtonDown) {
            pressed = true;
            requestRepaint();
            return false;
        }
        if (type == MouseEventType::Move && !wasHovered && hoverRepaintNeeded()) requestRepaint();
        return false;
    }
    hovered = false;
    if (type == MouseEventType::ButtonUp) {
        if (pressed) {
            pressed = false;
            requestRepaint();
        }
        return false;
    }
    if (wasHovered && hoverRepaintNeeded()) requestRepaint();
    return false;
}

}  // namespace Vx::Uix
