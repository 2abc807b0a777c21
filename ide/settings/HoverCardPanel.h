// RiDir::HoverCardPanel: a card that re-tints itself and some of its children while the
// mouse is over it.
//
// The creator sets the two pens, the panel's own fields and its child, and registers the
// labels and wrapped texts inside the card whose background must follow the card's; the card
// does not place them in its tree. The hover state follows the pointer's enter and exit and
// every mouse move (so a card that was laid out under a still pointer catches up).
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "toolkit/controls/Panel.h"

namespace Vx::Uix {
class Label;
class WrappedTextView;
}  // namespace Vx::Uix

namespace RiDir {

class HoverCardPanel : public Vx::Uix::Panel {
    VX_OBJECT(HoverCardPanel, "RiDir.HoverCardPanel", Vx::Uix::Panel)
public:
    HoverCardPanel();

    void addTintedLabel(const Vx::Ref<Vx::Uix::Label>& label);
    void addTintedText(const Vx::Ref<Vx::Uix::WrappedTextView>& text);
    // Paints the card and its tinted children in the pen of the state; nothing when the state
    // is already applied.
    void applyHover(bool hover);

    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

    uint8_t normalPen = 0;
    uint8_t hoverPen = 0;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Uix::Label>>> tintedLabels;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Uix::WrappedTextView>>> tintedTexts;
    bool hovered = false;
};

}  // namespace RiDir
