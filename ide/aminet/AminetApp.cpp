#include "ide/aminet/AminetApp.h"

#include "ide/apps/AppPlacement.h"
#include "toolkit/text/Label.h"

namespace RiDir {

AminetApp::AminetApp(const Vx::Ref<Settings>& settings) : settings(settings) {
    title = VX_STR("Aminet");
    placement = AppPlacement::RIGHT_SIDEBAR;
    overlay = true;
    singleton = true;
    page = Vx::make<Vx::Uix::Label>(VX_STR("Aminet browsing is not available in this build."));
    page->setPadding(10.0, 10.0);
    content = page;
}

void AminetApp::applyTheme() {
    page->backgroundPen = backgroundPen;
    page->textPen = textPen;
    page->requestRepaint();
}

}  // namespace RiDir
