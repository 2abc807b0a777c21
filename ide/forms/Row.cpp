/*
 * Wraps one content view in a padded row that can be hovered, selected and clicked. isInteractive
 * gates this: without a command and an activation the row paints no background and passes only
 * moves to its children. pressed carries a button press over to the release that runs onActivate,
 * while selected and hovered choose the background in paint.
 */
#include "ide/forms/Row.h"

#include <algorithm>

#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/Label.h"
#include "toolkit/view/MouseEventType.h"

namespace RiDir::Forms {

using Vx::Ref;
using Vx::Uix::MouseEventType;

// The pens are resolved once, here, and kept as numbers. A null content is allowed: the row then
// measures as its padding alone.
Row::Row(const Ref<Vx::Uix::View>& content)
    : content(content), command(Vx::Lang::String::empty()), bgPen(Pens::resolvePen(AppPen::statusBg)),
      hoverBgPen(Pens::resolvePen(AppPen::muted)), selectedBgPen(Pens::resolvePen(AppPen::accent)),
      textPen(Pens::resolvePen(AppPen::text)), selectedTextPen(Pens::resolvePen(AppPen::textBright)) {
    if (content) addChild(content);
    setPadding(6.0, 4.0);
}

bool Row::isInteractive() const { return onActivate && command && !command->isEmpty(); }

double Row::minWidth() { return (content ? content->minWidth() : 0.0) + padding->left + padding->right; }

double Row::minHeight() { return (content ? content->minHeight() : 0.0) + padding->top + padding->bottom; }

// The base call comes first because the content's size is worked out from the width and height it
// sets. The lower bound matters in narrow rows: with 6 of padding on each side, a width of 10
// gives 0 rather than -2.
void Row::layout(double newX, double newY, double newWidth, double newHeight) {
    VX_FRAME();
    ViewGroup::layout(newX, newY, newWidth, newHeight);
    if (!content) return;
    content->layout(padding->left, padding->top, std::max(0.0, width - padding->left - padding->right),
                    std::max(0.0, height - padding->top - padding->bottom));
}

void Row::paint(Vx::Uix::Graphics& g) {
    VX_FRAME();
    if (!isInteractive()) return;
    // Selection wins over hover, so a selected row looks the same under the pointer.
    g.setForegroundPen(selected ? selectedBgPen : hovered ? hoverBgPen : bgPen);
    g.fillRect(0, 0, width - 1, height - 1);
}

void Row::onMouseEnter() {
    if (!isInteractive() || hovered) return;
    hovered = true;
    requestRepaintTree();
}

void Row::onMouseExit() {
    // Does not ask isInteractive, so a row that lost its command while hovered still drops the
    // hover.
    if (!hovered) return;
    hovered = false;
    requestRepaintTree();
}

bool Row::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (!isInteractive()) return type == MouseEventType::Move ? ViewGroup::onMouseEvent(type, button, px, py) : false;
    if (px < 0 || py < 0 || !contains(px, py)) {
        if (hovered) {
            hovered = false;
            requestRepaintTree();
        }
        // The children get moves outside the row as well, but the row answers false whatever they
        // return.
        if (type == MouseEventType::Move) ViewGroup::onMouseEvent(type, button, px, py);
        return false;
    }
    if (!hovered) {
        hovered = true;
        requestRepaintTree();
    }
    if (type == MouseEventType::ButtonDown) {
        pressed = true;
        requestRepaintTree();
        return true;
    }
    if (type == MouseEventType::ButtonUp) {
        // Cleared before the activation runs, so one press gives at most one click. A release
        // without a press is still taken, but activates nothing.
        bool wasPressed = pressed;
        pressed = false;
        requestRepaintTree();
        if (!wasPressed || !onActivate) return true;
        // The activation may re-render the list or close the form: the row and the action stay
        // alive to the end of the event.
        Ref<Row> self(this);
        Activate activate = onActivate;
        Ref<Vx::Lang::String> line = command;
        // The activation's answer becomes the event's answer, and no member of the row is read
        // after it.
        return activate(line, interactive);
    }
    if (type == MouseEventType::Move) ViewGroup::onMouseEvent(type, button, px, py);
    return false;
}

// Only a real change walks the content to set its pens. No repaint is requested here.
void Row::setSelected(bool flag) {
    if (flag == selected) return;
    selected = flag;
    applyContentPens();
}

void Row::applyContentPens() {
    if (selected)
        paintTextPen(content, selectedTextPen, selectedBgPen);
    else
        paintTextPen(content, textPen, bgPen);
}

// Goes down the tree depth first: a label takes both pens and ends its branch, a group is entered
// child by child, and other views keep their pens. The null check covers a row without content.
// The parameters hide the row's members of the same names, which a static method could not read
// anyway.
void Row::paintTextPen(const Ref<Vx::Uix::View>& view, uint8_t textPen, uint8_t bgPen) {
    if (!view) return;
    if (auto* label = dynamic_cast<Vx::Uix::Label*>(view.get())) {
        label->textPen = textPen;
        label->backgroundPen = bgPen;
        return;
    }
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view.get())) {
        const auto& children = group->getChildren();
        for (int32_t i = 0; i < children->getSize(); i++) paintTextPen(children->get(i), textPen, bgPen);
    }
}

}  // namespace RiDir::Forms
