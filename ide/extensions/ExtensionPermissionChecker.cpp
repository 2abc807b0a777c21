#include "ide/extensions/ExtensionPermissionChecker.h"

#include "foundation/lang/Exception.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermission.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

void ExtensionPermissionChecker::setCatalog(const Ref<ExtensionCatalog>& next) { catalog = next; }

const Ref<ExtensionCatalog>& ExtensionPermissionChecker::getCatalog() { return catalog; }

void ExtensionPermissionChecker::setWorkspaceExtension(const Ref<Extension>& extension) { workspaceExtension = extension; }

bool ExtensionPermissionChecker::holds(const Ref<Extension>& extension, const Ref<String>& permission) {
    if (!extension || !permission) return false;
    for (int32_t i = 0; i < extension->permissions->getSize(); i++)
        if (extension->permissions->get(i) && extension->permissions->get(i)->equals(permission.get())) return true;
    return false;
}

bool ExtensionPermissionChecker::check(const Ref<String>& name, const Ref<String>& permission) {
    if (String::isNullOrEmpty(name) || !ExtensionPermission::isKnown(permission)) return false;
    if (workspaceExtension && workspaceExtension->localName && workspaceExtension->localName->equals(name.get()))
        return holds(workspaceExtension, permission);
    if (!catalog) return false;
    Ref<Extension> ext = catalog->findByLocalName(name);
    // What the package asks for is only half: the user must have granted it too.
    return ext && holds(ext, permission) && ExtensionGrants::isGranted(name, permission);
}

void ExtensionPermissionChecker::require(const Ref<String>& name, const Ref<String>& permission) {
    VX_FRAME();
    if (check(name, permission)) return;
    VX_FAIL(String::concat({VX_STR("extension '").get(), ExtensionCatalog::safeString(name).get(),
                            VX_STR("' lacks permission '").get(), ExtensionCatalog::safeString(permission).get(),
                            VX_STR("'. Add it to the catalog entry's `permissions` array.").get()}));
}

}  // namespace RiDir::Modules::Extensions
