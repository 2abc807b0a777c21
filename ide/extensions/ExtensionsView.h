// RiDir::Extensions::ExtensionsView: the Manage extensions page: the catalog's extensions, each
// with its description and whether it is installed.
//
// Registry listings, versions, installs and removal arrive with the extension subsystem; the
// page says that they are not available rather than offering buttons that cannot work.
#pragma once

#include "foundation/lang/Function.h"
#include "ide/registry/ExtensionCatalog.h"
#include "toolkit/controls/VStack.h"

namespace RiDir::Extensions {

class ExtensionsView : public Vx::Uix::VStack {
    VX_OBJECT(ExtensionsView, "RiDir.Extensions.ExtensionsView", Vx::Uix::VStack)
public:
    using ChangeCallback = Vx::Lang::Function<void()>;

    explicit ExtensionsView(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog);

    // Rebuilds the rows from the catalog.
    void reload();
    int32_t rowCount() const;

    Vx::Ref<Modules::Extensions::ExtensionCatalog> catalog;
    // Run after an install result or a registry refresh has been applied.
    ChangeCallback onChange;

private:
    Vx::Ref<Vx::Uix::VStack> rowsBox;
};

}  // namespace RiDir::Extensions
