// RiDir::Extensions::ExtensionsApp: the Manage extensions window as a tool app: an overlay in
// the left side bar that exists once.
#pragma once

#include "foundation/lang/Function.h"
#include "ide/apps/App.h"
#include "ide/extensions/window/ExtensionsView.h"

namespace RiDir::Extensions {

class ExtensionsApp : public App {
    VX_OBJECT(ExtensionsApp, "RiDir.Extensions.ExtensionsApp", App)
public:
    using InstalledCallback = Vx::Lang::Function<void()>;

    ExtensionsApp(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                  InstalledCallback onInstalled);

    Vx::Ref<Modules::Extensions::ExtensionCatalog> catalog;
    Vx::Ref<ExtensionsView> view;
    InstalledCallback onInstalled;
};

}  // namespace RiDir::Extensions
