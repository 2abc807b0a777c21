/*
 * Keeps one hover flag in step with the pointer and pushes the matching pen into the panel and the
 * widgets registered with it. Enter, exit and move events all end in applyHover, which acts only
 * when the flag flips, so a run of moves inside the card costs no repaint.
 */
#include "ide/settings/HoverCardPanel.h"

#include "foundation/lang/Exception.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/MouseEventType.h"

namespace RiDir {

using Vx::Ref;

HoverCardPanel::HoverCardPanel()
    : tintedLabels(Vx::make<Vx::Collections::List<Ref<Vx::Uix::Label>>>()),
      tintedTexts(Vx::make<Vx::Collections::List<Ref<Vx::Uix::WrappedTextView>>>()) {}

void HoverCardPanel::addTintedLabel(const Ref<Vx::Uix::Label>& label) { tintedLabels->add(label); }

void HoverCardPanel::addTintedText(const Ref<Vx::Uix::WrappedTextView>& text) { tintedTexts->add(text); }

void HoverCardPanel::applyHover(bool hover) {
    VX_FRAME();
    // The flag starts false without a pen having been applied, so the creator must give the card
    // and its widgets the normal pen itself.
    if (hover == hovered) return;
    hovered = hover;
    uint8_t pen = hover ? hoverPen : normalPen;
    backgroundPen = pen;
    for (int32_t i = 0; i < tintedLabels->getSize(); i++) tintedLabels->get(i)->backgroundPen = pen;
    for (int32_t i = 0; i < tintedTexts->getSize(); i++) tintedTexts->get(i)->backgroundPen = pen;
    requestRepaintTree();
}

void HoverCardPanel::onMouseEnter() {
    Panel::onMouseEnter();
    applyHover(true);
}

void HoverCardPanel::onMouseExit() {
    Panel::onMouseExit();
    applyHover(false);
}

bool HoverCardPanel::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (type == Vx::Uix::MouseEventType::Move) applyHover(contains(px, py));
    return Panel::onMouseEvent(type, button, px, py);
}

}  // namespace RiDir
