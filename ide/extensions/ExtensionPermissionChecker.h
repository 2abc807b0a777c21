// RiDir::Modules::Extensions::ExtensionPermissionChecker: whether an extension may do what a
// script host operation is about to do on its behalf. An installed extension holds a key when
// its record asks for it and the user granted it (ExtensionGrants); the extension the open
// workspace describes is the user's own work and holds what its manifest names. Unknown keys
// never grant anything. Class-wide state, set and read on the main thread.
#pragma once

#include "foundation/lang/String.h"
#include "ide/extensions/ExtensionCatalog.h"

namespace RiDir::Modules::Extensions {

class ExtensionPermissionChecker : public Vx::Lang::Object {
    VX_OBJECT(ExtensionPermissionChecker, "RiDir.Modules.Extensions.ExtensionPermissionChecker",
              Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    static void setCatalog(const Vx::Ref<ExtensionCatalog>& catalog);
    static const Vx::Ref<ExtensionCatalog>& getCatalog();
    static void setWorkspaceExtension(const Vx::Ref<Extension>& extension);
    static bool check(const StringRef& name, const StringRef& permission);
    // Whether the extension's own list names the key.
    static bool holds(const Vx::Ref<Extension>& extension, const StringRef& permission);
    // Raises "extension '<name>' lacks permission '<key>'. ..." unless `check` is true.
    static void require(const StringRef& name, const StringRef& permission);

private:
    static inline Vx::Ref<ExtensionCatalog> catalog;
    static inline Vx::Ref<Extension> workspaceExtension;
};

}  // namespace RiDir::Modules::Extensions
