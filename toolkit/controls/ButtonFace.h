// Vx::Uix::ButtonFace: the face and the press tracking that the push button and the icon
// button share.
//
// Both buttons carry the same look fields under the same names (fill pens and colours, the
// two bevels, the border colour, the hover frame) and the same `pressed`, `hovered` and
// `action`; these templates read them by name, so each button keeps its own public fields
// while the look and the press rules are written once. What differs stays with the button:
// the push button's disabled state and caption, the icon button's image.
#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/graphics/BorderPens.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class ButtonFace {
public:
    // The fill of a look: a colour when one is set for it, the pen otherwise.
    struct Fill {
        std::optional<uint32_t> color;
        uint8_t pen;
    };

    // Fills the box from (0, 0) to (w, h) in the look's fill and draws the border: a one-pixel
    // outline in `borderColor` when set, else the look's bevel when `drawBorder` is on.
    template <class B>
    static Fill paintFace(B& button, Graphics& g, bool pressedLook, bool hoverLook, double w,
                          double h) {
        Fill fill{std::nullopt, button.backgroundPen};
        Ref<BorderPens> bevel = button.borderPens;
        if (pressedLook) {
            fill.color = button.pressedBackgroundColor;
            fill.pen = button.pressedBackgroundPen;
            bevel = button.pressedBorderPens;
        } else if (hoverLook && button.hoverBackgroundColor) {
            fill.color = button.hoverBackgroundColor;
        } else if (hoverLook && button.hoverFill) {
            fill.pen = button.hoverBackgroundPen;
        } else {
            fill.color = button.backgroundColor;
        }
        if (fill.color)
            g.setForegroundColor(*fill.color);
        else
            g.setForegroundPen(fill.pen);
        g.fillRect(0.0, 0.0, w, h);

        if (button.borderColor) {
            g.setForegroundColor(*button.borderColor);
            outline(g, 0.0, 0.0, w, h);
        } else if (button.drawBorder) {
            button.paintNativeBorder(g, bevel);
        }
        return fill;
    }

    // The hover frame from (0, top) to (w, bottom), in `hoverFrameColor` or `hoverFramePen`.
    template <class B>
    static void paintHoverFrame(B& button, Graphics& g, double w, double top, double bottom) {
        if (button.hoverFrameColor)
            g.setForegroundColor(*button.hoverFrameColor);
        else
            g.setForegroundPen(button.hoverFramePen);
        outline(g, 0.0, top, w, bottom);
    }

    // A one-pixel outline through the four corners in the current colour.
    static void outline(Graphics& g, double left, double top, double right, double bottom) {
        g.drawLine(left, top, right, top);
        g.drawLine(left, bottom, right, bottom);
        g.drawLine(left, top, left, bottom);
        g.drawLine(right, top, right, bottom);
    }

    // The press rules of an enabled button: a press inside arms it, a release inside an armed
    // button runs the action (its answer is the event's), a release outside disarms it.
    // Entering or leaving repaints only when `hoverMatters` says the look depends on hovering.
    // `self` keeps the button alive while the action may take it out of its tree.
    template <class B>
    static bool trackPress(B& button, const Ref<B>& self, bool (B::*hoverMatters)() const,
                           int32_t type, double px, double py) {
        bool wasHovered = button.hovered;
        if (button.contains(px, py)) {
            button.hovered = true;
            if (type == MouseEventType::ButtonUp) {
                bool wasPressed = button.pressed;
                button.pressed = false;
                button.requestRepaint();
                if (wasPressed && button.action) {
                    View::ClickHandler run = button.action;
                    return run(self);
                }
                return false;
            }
            if (type == MouseEventType::ButtonDown) {
                button.pressed = true;
                button.requestRepaint();
                return false;
            }
            if (type == MouseEventType::Move && !wasHovered && (button.*hoverMatters)())
                button.requestRepaint();
            return false;
        }
        button.hovered = false;
        if (type == MouseEventType::ButtonUp) {
            if (button.pressed) {
                button.pressed = false;
                button.requestRepaint();
            }
        } else if (wasHovered && (button.*hoverMatters)()) {
            button.requestRepaint();
        }
        return false;
    }
};

}  // namespace Vx::Uix
