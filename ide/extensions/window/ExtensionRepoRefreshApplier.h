// RiDir::Extensions::ExtensionRepoRefreshApplier: the main-thread end of the registry refresh: the records read (null when there are none) or why it failed.
#pragma once

#include "foundation/lang/Runnable.h"
#include "ide/extensions/window/ExtensionsView.h"

namespace RiDir::Extensions {

class ExtensionRepoRefreshApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ExtensionRepoRefreshApplier, "RiDir.Extensions.ExtensionRepoRefreshApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    ExtensionRepoRefreshApplier(const Vx::Ref<ExtensionsView>& view, const Vx::Ref<Modules::Extensions::ExtensionCatalog::EntryList>& extensions, const Vx::Ref<Vx::Lang::String>& error)
        : view(view), extensions(extensions), error(error) {}
    void run() override {
        if (view) view->applyRepoRefresh(extensions, error);
    }

    Vx::Ref<ExtensionsView> view;
    Vx::Ref<Modules::Extensions::ExtensionCatalog::EntryList> extensions;
    Vx::Ref<Vx::Lang::String> error;
};

}  // namespace RiDir::Extensions
