// Vx::Uix::RadioGroup: radio buttons of which at most one is selected.
//
// The group owns its member list; each member keeps a plain back link to the group, which
// the group clears when it goes. Selecting a member checks it and clears the others without
// running their own callbacks; the group's `onChange` reports the new index when that
// changed anything.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"

namespace Vx::Uix {

class RadioButton;

class RadioGroup : public Lang::Object {
    VX_OBJECT(RadioGroup, "Vx.Uix.RadioGroup", Lang::Object)
public:
    RadioGroup();
    ~RadioGroup() override;

    Ref<Collections::List<Ref<RadioButton>>> buttons;
    Lang::Function<void(int32_t)> onChange;

    // Makes the button a member; its state is not changed.
    void add(const Ref<RadioButton>& button);
    int32_t getSize() const noexcept { return buttons->getSize(); }
    const Ref<RadioButton>& get(int32_t index) const { return buttons->get(index); }
    // The first checked member, or -1.
    int32_t selectedIndex() const;
    void setSelectedIndex(int32_t index);
    // A button that is no member clears every member and reports nothing.
    void select(const RadioButton* button);
};

}  // namespace Vx::Uix
