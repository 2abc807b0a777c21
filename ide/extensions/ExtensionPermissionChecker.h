// RiDir::Modules::Extensions::ExtensionPermissionChecker: answers whether an extension declared
// a permission key, from the catalog that start-up hands it.
#pragma once

#include "foundation/lang/String.h"
#include "ide/registry/ExtensionCatalog.h"

namespace RiDir::Modules::Extensions {

class ExtensionPermissionChecker : public Vx::Lang::Object {
    VX_OBJECT(ExtensionPermissionChecker, "RiDir.Modules.Extensions.ExtensionPermissionChecker",
              Vx::Lang::Object)
public:
    static void setCatalog(const Vx::Ref<ExtensionCatalog>& catalog);
    static const Vx::Ref<ExtensionCatalog>& getCatalog();
    // Whether the extension of that local name declares the key; false for an unknown one.
    static bool hasPermission(const Vx::Ref<Vx::Lang::String>& localName,
                              const Vx::Ref<Vx::Lang::String>& key);
};

}  // namespace RiDir::Modules::Extensions
