/*
 * Shows one page of a tab strip at a time: a click on a label is turned into its index, and that
 * index picks the page and the label's pens. Labels and pages are two lists in step, filled
 * together by add.
 */
#include "ide/forms/FormTabs.h"

#include "toolkit/window/Window.h"

namespace RiDir::Forms {

using Vx::Ref;

FormTabs::FormTabs()
    : tabLabels(Vx::make<Vx::Collections::List<Vx::Uix::Label*>>()),
      pages(Vx::make<Vx::Collections::List<Ref<Vx::Uix::View>>>()) {}

void FormTabs::add(const Ref<Vx::Uix::Label>& label, const Ref<Vx::Uix::View>& page) {
    tabLabels->add(label.get());
    pages->add(page);
}

void FormTabs::select(int32_t index) {
    VX_FRAME();
    if (index < 0 || index >= pages->getSize()) return;
    selectedIndex = index;
    for (int32_t i = 0; i < tabLabels->getSize(); i++) {
        Vx::Uix::Label* label = tabLabels->get(i);
        label->textPen = i == index ? activeTextPen : inactiveTextPen;
        label->backgroundPen = i == index ? activeBgPen : inactiveBgPen;
    }
    // Without a panel the selected index and the pens still change, so select may run before
    // contentPanel is set; currentPage then stays as it was.
    if (!contentPanel) return;
    Ref<Vx::Uix::View> page = pages->get(index);
    // setChild detaches the page shown before, so it is never detached twice.
    contentPanel->setChild(page);
    currentPage = page;
    contentPanel->requestRepaintTree();
    if (Vx::Uix::Window* window = contentPanel->getWindow()) {
        window->layout();
        window->requestFullRepaint();
    }
}

bool FormTabs::clicked(const Ref<Vx::Uix::View>& label) {
    VX_FRAME();
    for (int32_t i = 0; i < tabLabels->getSize(); i++) {
        if (tabLabels->get(i) == label.get()) {
            select(i);
            break;
        }
    }
    return true;
}

}  // namespace RiDir::Forms
