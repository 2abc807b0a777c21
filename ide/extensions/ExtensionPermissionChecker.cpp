#include "ide/extensions/ExtensionPermissionChecker.h"

#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionMenuItem.h"
#include "ide/extensions/ExtensionPermission.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

namespace {

const Ref<String>& workspacePrefix() { return VX_STR("workspace:"); }

}  // namespace

void ExtensionPermissionChecker::setCatalog(const Ref<ExtensionCatalog>& next) { catalog = next; }

const Ref<ExtensionCatalog>& ExtensionPermissionChecker::getCatalog() { return catalog; }

void ExtensionPermissionChecker::setWorkspaceExtension(const Ref<Extension>& extension, const Ref<String>& folder,
                                                       const Ref<String>& digest) {
    workspaceExtension = extension;
    workspaceFolder = extension ? folder : nullptr;
    manifestDigest = extension ? digest : nullptr;
}

const Ref<Extension>& ExtensionPermissionChecker::getWorkspaceExtension() { return workspaceExtension; }

Ref<String> ExtensionPermissionChecker::workspaceIdentity(const Ref<String>& localName) {
    return String::concat({workspacePrefix().get(), String::orEmpty(localName).get()});
}

Ref<String> ExtensionPermissionChecker::workspaceKey() {
    if (String::isNullOrEmpty(workspaceFolder)) return nullptr;
    return Vx::Lang::Process::canonicalPath(workspaceFolder);
}

Ref<ExtensionPermissionChecker::TextList> ExtensionPermissionChecker::workspaceAsks() {
    auto keys = Vx::make<TextList>();
    if (!workspaceExtension) return keys;
    for (int32_t i = 0; i < workspaceExtension->permissions->getSize(); i++) {
        Ref<String> key = workspaceExtension->permissions->get(i);
        if (ExtensionPermission::isKnown(key) && !keys->contains(key)) keys->add(key);
    }
    // A menu item's command line runs in the workspace terminal as the user: that is running a
    // command on the extension's behalf.
    Ref<String> execute = VX_STR("system.execute");
    for (int32_t i = 0; i < workspaceExtension->menuItems->getSize(); i++) {
        Ref<String> command = workspaceExtension->menuItems->get(i)->command;
        if (!String::isNullOrEmpty(command) && !command->equals(VX_STR("/cli").get()) && !keys->contains(execute))
            keys->add(execute);
    }
    return keys;
}

bool ExtensionPermissionChecker::workspaceGranted() {
    if (!workspaceExtension) return false;
    Ref<TextList> asks = workspaceAsks();
    if (asks->isEmpty()) return true;
    Ref<TextList> granted = ExtensionGrants::grantedInWorkspace(workspaceKey(), workspaceExtension->localName, manifestDigest);
    for (int32_t i = 0; i < asks->getSize(); i++)
        if (!granted || !granted->contains(asks->get(i))) return false;
    return true;
}

void ExtensionPermissionChecker::grantWorkspace() {
    VX_FRAME();
    if (!workspaceExtension) VX_FAIL("no workspace extension to grant");
    if (String::isNullOrEmpty(workspaceKey()) || String::isNullOrEmpty(manifestDigest))
        VX_FAIL("the workspace extension's folder or manifest is not known");
    ExtensionGrants::grantInWorkspace(workspaceKey(), workspaceExtension->localName, manifestDigest, workspaceAsks());
}

bool ExtensionPermissionChecker::holds(const Ref<Extension>& extension, const Ref<String>& permission) {
    if (!extension || !permission) return false;
    for (int32_t i = 0; i < extension->permissions->getSize(); i++)
        if (extension->permissions->get(i) && extension->permissions->get(i)->equals(permission.get())) return true;
    return false;
}

bool ExtensionPermissionChecker::check(const Ref<String>& name, const Ref<String>& permission) {
    if (String::isNullOrEmpty(name) || !ExtensionPermission::isKnown(permission)) return false;
    if (name->startsWith(workspacePrefix())) {
        // Only the workspace's own extension runs under such a name, and it holds what its
        // manifest asks for and the user granted for this workspace and manifest.
        if (!workspaceExtension || !workspaceIdentity(workspaceExtension->localName)->equals(name.get())) return false;
        Ref<TextList> granted =
            ExtensionGrants::grantedInWorkspace(workspaceKey(), workspaceExtension->localName, manifestDigest);
        return holds(workspaceExtension, permission) && granted && granted->contains(permission);
    }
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
