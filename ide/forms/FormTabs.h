// RiDir::Forms::FormTabs: the controller of a form's "Tabs" element: a strip of tab labels and
// the panel that shows the selected tab's page.
#pragma once

#include "foundation/collections/List.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/text/Label.h"

namespace RiDir::Forms {

class FormTabs : public Vx::Lang::Object {
    VX_OBJECT(FormTabs, "RiDir.Forms.FormTabs", Vx::Lang::Object)
public:
    FormTabs();

    // Plain links: each label owns the strip through its click action, and the tab bar owns the
    // labels for as long as the strip is reachable.
    Vx::Ref<Vx::Collections::List<Vx::Uix::Label*>> tabLabels;
    Vx::Ref<Vx::Collections::List<Vx::Ref<Vx::Uix::View>>> pages;
    Vx::Ref<Vx::Uix::Panel> contentPanel;
    uint8_t activeTextPen = 1;
    uint8_t inactiveTextPen = 1;
    uint8_t activeBgPen = 0;
    uint8_t inactiveBgPen = 0;
    int32_t selectedIndex = -1;
    Vx::Ref<Vx::Uix::View> currentPage;

    void add(const Vx::Ref<Vx::Uix::Label>& label, const Vx::Ref<Vx::Uix::View>& page);
    // An index outside the pages changes nothing.
    void select(int32_t index);
    // Selects the tab of that label; true in every case.
    bool clicked(const Vx::Ref<Vx::Uix::View>& label);
};

}  // namespace RiDir::Forms
