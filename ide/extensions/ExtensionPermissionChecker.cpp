#include "ide/extensions/ExtensionPermissionChecker.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"
#include "foundation/util/Sha256.h"
#include "foundation/xml/XmlParser.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionMenuItem.h"
#include "ide/extensions/ExtensionPermission.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

namespace {

const Ref<String>& workspacePrefix() { return VX_STR("workspace:"); }

// The file of the extension's folder an item names.
Ref<String> itemFile(const Ref<Extension>& extension, const Ref<String>& name) {
    return String::concat({String::orEmpty(extension->rootDir).get(), name.get()});
}

// The file's bytes; a file that is missing or cannot be read counts as empty, and one past the
// bound (which no host runs either) as its size alone, never read.
std::string bytesOf(const Ref<String>& path) {
    std::string bytes;
    int error = Vx::IO::ConfinedFolder::readFileAnywhere(path->toStdString(), bytes, Extension::maxFileBytes);
    if (error == EFBIG) {
        struct stat st {};
        return ::stat(path->cString(), &st) == 0 ? "past the bound: " + std::to_string(st.st_size) : std::string();
    }
    return error == 0 ? bytes : std::string();
}

bool hasRowCommand(const Ref<Vx::Xml::XmlElement>& element, int32_t depth) {
    if (!element || depth > Vx::Xml::XmlParser::maxDepth) return false;
    if (element->tagName && element->tagName->view() == "Row" &&
        !String::isNullOrEmpty(element->getAttribute(VX_STR("command"))))
        return true;
    Ref<Vx::Collections::List<Ref<Vx::Xml::XmlElement>>> children = element->getElementChildren();
    for (int32_t i = 0; children && i < children->getSize(); i++)
        if (hasRowCommand(children->get(i), depth + 1)) return true;
    return false;
}

// Whether the form file has a list row that runs a command line when it is clicked. A form
// that cannot be read or parsed cannot be opened either.
bool formRunsCommands(const Ref<String>& path) {
    try {
        Vx::Xml::XmlParser parser(Vx::IO::readBoundedText(path, Extension::maxFileBytes));
        return hasRowCommand(parser.parse(), 0);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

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
    // A manifest whose items run command lines lists "system.execute" already (the catalog's
    // reader adds it).
    for (int32_t i = 0; i < workspaceExtension->permissions->getSize(); i++) {
        Ref<String> key = workspaceExtension->permissions->get(i);
        if (ExtensionPermission::isKnown(key) && !keys->contains(key)) keys->add(key);
    }
    // So does a list row of one of its forms, which runs its command line as the user.
    Ref<String> execute = VX_STR("system.execute");
    for (int32_t i = 0; i < workspaceExtension->menuItems->getSize() && !keys->contains(execute); i++) {
        Ref<String> form = workspaceExtension->menuItems->get(i)->viewTemplate;
        if (!String::isNullOrEmpty(form) && formRunsCommands(itemFile(workspaceExtension, form))) keys->add(execute);
    }
    return keys;
}

Ref<String> ExtensionPermissionChecker::sha256Hex(std::string_view bytes) {
    uint8_t digest[Vx::Util::Sha256::digestSize];
    Vx::Util::Sha256::of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (uint8_t b : digest) {
        shown += hex[b >> 4];
        shown += hex[b & 15];
    }
    return String::fromUtf8(shown);
}

Ref<String> ExtensionPermissionChecker::workspaceDigest() {
    if (!workspaceExtension || String::isNullOrEmpty(manifestDigest)) return nullptr;
    // Each file with its name and length before its bytes, so no two sets of files read alike.
    std::string all = manifestDigest->toStdString();
    for (int32_t i = 0; i < workspaceExtension->menuItems->getSize(); i++) {
        const Ref<ExtensionMenuItem>& item = workspaceExtension->menuItems->get(i);
        for (const Ref<String>& name : {item->script, item->viewTemplate}) {
            if (String::isNullOrEmpty(name)) continue;
            std::string bytes = bytesOf(itemFile(workspaceExtension, name));
            all += "\n" + name->toStdString() + "\n" + std::to_string(bytes.size()) + "\n";
            all += bytes;
        }
    }
    return sha256Hex(all);
}

bool ExtensionPermissionChecker::workspaceGranted() {
    if (!workspaceExtension) return false;
    Ref<TextList> asks = workspaceAsks();
    if (asks->isEmpty()) return true;
    Ref<TextList> granted = ExtensionGrants::grantedInWorkspace(workspaceKey(), workspaceExtension->localName, workspaceDigest());
    for (int32_t i = 0; i < asks->getSize(); i++)
        if (!granted || !granted->contains(asks->get(i))) return false;
    return true;
}

void ExtensionPermissionChecker::grantWorkspace() {
    VX_FRAME();
    if (!workspaceExtension) VX_FAIL("no workspace extension to grant");
    Ref<String> digest = workspaceDigest();
    if (String::isNullOrEmpty(workspaceKey()) || String::isNullOrEmpty(digest))
        VX_FAIL("the workspace extension's folder or manifest is not known");
    ExtensionGrants::grantInWorkspace(workspaceKey(), workspaceExtension->localName, digest, workspaceAsks());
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
        // Only the workspace's own extension runs under such a name, and it holds what it asks
        // for and the user granted for this workspace and the text of its manifest and files.
        if (!workspaceExtension || !workspaceIdentity(workspaceExtension->localName)->equals(name.get())) return false;
        Ref<TextList> granted =
            ExtensionGrants::grantedInWorkspace(workspaceKey(), workspaceExtension->localName, workspaceDigest());
        return granted && granted->contains(permission) &&
               (holds(workspaceExtension, permission) || workspaceAsks()->contains(permission));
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
