// RiDir::Extensions::ExtensionInstallApplier: the main-thread end of an install job: the record
// installed (or the one that was asked for, after a failed fetch), why it failed (null on
// success), and for a job that staged a release, the release waiting to be committed and
// whether its permissions go beyond what the user granted (or, for a first install, saw on
// the card). A failed commit of an update carries the grant to put back.
#pragma once

#include "foundation/lang/Runnable.h"
#include "foundation/lang/Exception.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/StagedRelease.h"

namespace RiDir::Extensions {

class ExtensionInstallApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ExtensionInstallApplier, "RiDir.Extensions.ExtensionInstallApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    ExtensionInstallApplier(const Vx::Ref<ExtensionsView>& view, const Vx::Ref<Modules::Extensions::Extension>& extension,
                            const Vx::Ref<Vx::Lang::String>& error,
                            const Vx::Ref<Modules::Extensions::StagedRelease>& staged, bool needsGrant)
        : view(view), extension(extension), error(error), staged(staged), needsGrant(needsGrant) {}
    void run() override {
        if (restoreGrant && extension) {
            try {
                Modules::Extensions::ExtensionGrants::grant(extension->localName, restoreGrant);
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
            }
        }
        if (view) view->applyInstallResult(extension, error, staged, needsGrant);
        // A release nobody committed goes, whatever became of the view.
        else if (staged) staged->discard();
    }

    Vx::Ref<ExtensionsView> view;
    Vx::Ref<Modules::Extensions::Extension> extension;
    Vx::Ref<Vx::Lang::String> error;
    Vx::Ref<Modules::Extensions::StagedRelease> staged;
    bool needsGrant;
    Vx::Ref<ExtensionsView::TextList> restoreGrant;
};

}  // namespace RiDir::Extensions
