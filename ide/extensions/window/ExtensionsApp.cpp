/*
 * Fills in the App fields and gives the view both the catalog and the callback.
 */
#include "ide/extensions/window/ExtensionsApp.h"

#include "ide/apps/AppPlacement.h"

namespace RiDir::Extensions {

ExtensionsApp::ExtensionsApp(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                             InstalledCallback onInstalled)
    : catalog(catalog), onInstalled(std::move(onInstalled)) {
    title = VX_STR("Manage extensions");
    placement = AppPlacement::LEFT_SIDEBAR;
    overlay = true;
    singleton = true;
    preferredSize = 400.0;
    view = Vx::make<ExtensionsView>(catalog);
    // The parameter was moved from in the initializer list, so the member is the one to copy.
    view->onInstalled = this->onInstalled;
    content = view;
}

}  // namespace RiDir::Extensions
