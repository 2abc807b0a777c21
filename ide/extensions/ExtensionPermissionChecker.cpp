#include "ide/extensions/ExtensionPermissionChecker.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

namespace {
Ref<ExtensionCatalog>& catalogRef() {
    static Ref<ExtensionCatalog> catalog;
    return catalog;
}
}  // namespace

void ExtensionPermissionChecker::setCatalog(const Ref<ExtensionCatalog>& catalog) { catalogRef() = catalog; }

const Ref<ExtensionCatalog>& ExtensionPermissionChecker::getCatalog() { return catalogRef(); }

bool ExtensionPermissionChecker::hasPermission(const Ref<String>& localName, const Ref<String>& key) {
    const Ref<ExtensionCatalog>& catalog = catalogRef();
    if (!catalog || !key) return false;
    Ref<Extension> ext = catalog->findByLocalName(localName);
    return ext && ext->permissions->contains(key);
}

}  // namespace RiDir::Modules::Extensions
