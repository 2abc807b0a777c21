/*
 * Keeps the checked flags of a set of radio buttons exclusive by walking the member list on a
 * selection, flipping the flags that differ, and reporting the chosen index once after the walk.
 */
#include "toolkit/controls/RadioGroup.h"

#include "foundation/lang/Exception.h"
#include "toolkit/controls/RadioButton.h"

namespace Vx::Uix {

RadioGroup::RadioGroup() : buttons(make<Collections::List<Ref<RadioButton>>>()) {}

RadioGroup::~RadioGroup() {
    for (const Ref<RadioButton>& b : *buttons)
        if (b->group == this) b->group = nullptr;
}

void RadioGroup::add(const Ref<RadioButton>& button) {
    VX_FRAME();
    button->group = this;
    buttons->add(button);
}

int32_t RadioGroup::selectedIndex() const {
    for (int32_t i = 0; i < buttons->getSize(); i++)
        if (buttons->get(i)->checked) return i;
    return -1;
}

void RadioGroup::setSelectedIndex(int32_t index) {
    VX_FRAME();
    if (index < 0 || index >= getSize()) return;
    select(buttons->get(index).get());
}

void RadioGroup::select(const RadioButton* button) {
    VX_FRAME();
    // Holds the group until the end, since the handler run below may release the last outside
    // reference to it.
    Ref<RadioGroup> self(this);
    int32_t selected = -1;
    bool changed = false;
    for (int32_t i = 0; i < buttons->getSize(); i++) {
        Ref<RadioButton> m = buttons->get(i);
        bool match = m.get() == button;
        if (match) selected = i;
        if (m->checked != match) {
            m->checked = match;
            m->requestRepaint();
            changed = true;
        }
    }
    if (selected >= 0 && changed && onChange) {
        // Runs a copy, so a handler that replaces onChange does not destroy the function it is
        // running in.
        auto run = onChange;
        run(selected);
    }
}

}  // namespace Vx::Uix
