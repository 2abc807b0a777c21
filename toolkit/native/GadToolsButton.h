// Vx::Uix::GadToolsButton: a button gadget of the system, attached to the window while the view
// is. On this host there is no native button to attach, so it behaves as a plain View: it
// paints nothing of its own and handles input as View does.
#pragma once

#include "toolkit/native/GadToolsBase.h"

namespace Vx::Uix {

class Window;

class GadToolsButton : public GadToolsBase {
    VX_OBJECT(GadToolsButton, "Vx.Uix.GadToolsButton", GadToolsBase)
public:
    GadToolsButton();

    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;

private:
    static void attachButton(GadToolsButton* button, Window* window);
    static void detachButton(GadToolsButton* button, Window* window);
};

}  // namespace Vx::Uix
