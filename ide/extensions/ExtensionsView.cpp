/*
 * Shows the extension catalog as a column: a title, a box of rows and a notice below it. The
 * constructor lays these out once and calls reload(), which replaces the contents of the box
 * alone. Nothing here watches the catalog, so whoever changes it has to call reload().
 */
#include "ide/extensions/ExtensionsView.h"

#include "foundation/lang/Exception.h"
#include "ide/registry/ExtensionManager.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir::Extensions {

using Vx::Ref;
using Vx::Lang::String;

ExtensionsView::ExtensionsView(const Ref<Modules::Extensions::ExtensionCatalog>& catalog)
    : VStack(6.0), catalog(catalog) {
    setPadding(10.0, 10.0);
    addChild(Vx::make<Vx::Uix::Label>(VX_STR("Extensions")));
    // Has to exist before the reload() that ends the constructor, which empties it without a null
    // check.
    rowsBox = Vx::make<Vx::Uix::VStack>(4.0);
    addChild(rowsBox);
    // Wrapped: a docked panel can be narrower than the sentence.
    auto notice = Vx::make<Vx::Uix::WrappedTextView>();
    notice->selectable = false;
    notice->opaque = false;
    notice->setText(VX_STR("Registry listings and installs are not available in this build."));
    addChild(notice);
    reload();
}

void ExtensionsView::reload() {
    VX_FRAME();
    rowsBox->removeChildren();
    if (!catalog || catalog->entries->isEmpty()) {
        rowsBox->addChild(Vx::make<Vx::Uix::Label>(VX_STR("No extensions installed.")));
        return;
    }
    for (int32_t i = 0; i < catalog->entries->getSize(); i++) {
        const Ref<Modules::Extensions::Extension>& ext = catalog->entries->get(i);
        bool installed = Modules::Extensions::ExtensionManager::isInstalled(ext);
        auto row = Vx::make<Vx::Uix::Label>(String::concat(
            {ext->name.get(), (installed ? VX_STR(" (installed)") : VX_STR("")).get()}));
        if (!ext->description->isEmpty()) row->tooltip = ext->description;
        rowsBox->addChild(row);
    }
}

// Counts the labels in the box, so the "No extensions installed." line counts too: an empty
// catalog gives 1.
int32_t ExtensionsView::rowCount() const { return rowsBox->getChildren()->getSize(); }

}  // namespace RiDir::Extensions
