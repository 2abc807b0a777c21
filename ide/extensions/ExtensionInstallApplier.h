// RiDir::Extensions::ExtensionInstallApplier: the main-thread end of an install: the record
// installed (or the one that was asked for, after a failed fetch), why it failed (null on
// success), whether the release asks for permissions beyond those the card showed, and
// whether the job already wrote the marker (a local install) or left that to the main thread,
// which stores the grant first.
#pragma once

#include "foundation/lang/Runnable.h"
#include "ide/extensions/ExtensionsView.h"

namespace RiDir::Extensions {

class ExtensionInstallApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ExtensionInstallApplier, "RiDir.Extensions.ExtensionInstallApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    ExtensionInstallApplier(const Vx::Ref<ExtensionsView>& view, const Vx::Ref<Modules::Extensions::Extension>& extension,
                            const Vx::Ref<Vx::Lang::String>& error, bool needsGrant, bool marked)
        : view(view), extension(extension), error(error), needsGrant(needsGrant), marked(marked) {}
    void run() override {
        if (view) view->applyInstallResult(extension, error, needsGrant, marked);
    }

    Vx::Ref<ExtensionsView> view;
    Vx::Ref<Modules::Extensions::Extension> extension;
    Vx::Ref<Vx::Lang::String> error;
    bool needsGrant;
    bool marked;
};

}  // namespace RiDir::Extensions
