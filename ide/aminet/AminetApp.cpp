/*
 * Creates the Aminet view as the app's content and copies the app's pens into it. The constructor
 * passes no pens on, so applyTheme has to run after the pens are set.
 */
#include "ide/aminet/AminetApp.h"

#include "ide/apps/AppPlacement.h"
#include "ide/settings/WindowSizesConfig.h"

namespace RiDir {

AminetApp::AminetApp(const Vx::Ref<Settings>& settings) : settings(settings) {
    title = VX_STR("Aminet");
    placement = AppPlacement::RIGHT_SIDEBAR;
    overlay = true;
    singleton = true;
    preferredSize = static_cast<double>(WindowSizesConfig::current()->aminetWidth);
    aminetView = Vx::make<AminetView>(settings);
    content = aminetView;
}

void AminetApp::applyTheme() {
    AminetView& view = *aminetView;
    view.backgroundPen = backgroundPen;
    view.textPen = textPen;
    view.mutedPen = mutedPen;
    view.linkPen = linkPen;
    view.selectionPen = selectionPen;
    view.statusBgPen = statusBgPen;
    view.searchBorderPen = searchBorderPen;
    view.borderPen = borderPen;
    view.accentPen = accentPen;
    // The restyle calls copy the view's pen fields into its controls, so they come after every
    // assignment above.
    view.restyleSearch();
    view.restyleScrollbar();
}

}  // namespace RiDir
