// RiDir::Extensions::ExtensionVersionsApplier: the main-thread end of the versions fetch: the published versions of the extension with that local name.
#pragma once

#include "foundation/lang/Runnable.h"
#include "ide/extensions/window/ExtensionsView.h"

namespace RiDir::Extensions {

class ExtensionVersionsApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ExtensionVersionsApplier, "RiDir.Extensions.ExtensionVersionsApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    ExtensionVersionsApplier(const Vx::Ref<ExtensionsView>& view, const Vx::Ref<Vx::Lang::String>& localName, const Vx::Ref<Modules::Extensions::Extension::TextList>& versions)
        : view(view), localName(localName), versions(versions) {}
    void run() override {
        if (view) view->applyVersions(localName, versions);
    }

    Vx::Ref<ExtensionsView> view;
    Vx::Ref<Vx::Lang::String> localName;
    Vx::Ref<Modules::Extensions::Extension::TextList> versions;
};

}  // namespace RiDir::Extensions
