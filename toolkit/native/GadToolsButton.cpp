/*
 * Pairs attachButton with detachButton around the time the view is attached; both are empty on
 * this host.
 */
#include "toolkit/native/GadToolsButton.h"

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

GadToolsButton::GadToolsButton() = default;

void GadToolsButton::onAttach(const Ref<ViewContext>& context) {
    VX_FRAME();
    GadToolsBase::onAttach(context);
    attachButton(this, context ? context->getWindow() : nullptr);
}

void GadToolsButton::onDetach() {
    VX_FRAME();
    // Comes before the base's own detaching, so the window is asked for first.
    detachButton(this, getWindow());
    GadToolsBase::onDetach();
}

// No native gadgets on this host.
void GadToolsButton::attachButton(GadToolsButton*, Window*) {}

void GadToolsButton::detachButton(GadToolsButton*, Window*) {}

}  // namespace Vx::Uix
