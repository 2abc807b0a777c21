// RiDir::Extensions::ExtensionsApp: the "Manage extensions" overlay in the left side bar.
#pragma once

#include "foundation/lang/Function.h"
#include "ide/apps/App.h"
#include "ide/extensions/ExtensionsView.h"

namespace RiDir::Extensions {

class ExtensionsApp : public App {
    VX_OBJECT(ExtensionsApp, "RiDir.Extensions.ExtensionsApp", App)
public:
    using InstalledCallback = Vx::Lang::Function<void()>;

    ExtensionsApp(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog,
                  InstalledCallback onInstalled);

    Vx::Ref<ExtensionsView> view;
    InstalledCallback onInstalled;
};

}  // namespace RiDir::Extensions
