#include "ide/registry/ExtensionManager.h"

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

namespace {
bool hasLocalName(const Ref<Extension>& ext) { return ext && !String::isNullOrEmpty(ext->localName); }
}  // namespace

Ref<String> ExtensionManager::extensionsDir() { return VX_STR("extensions"); }
Ref<String> ExtensionManager::markerName() { return VX_STR(".installed"); }

bool ExtensionManager::isSafeRelativePath(const Ref<String>& value, bool asName) {
    if (String::isNullOrEmpty(value)) return false;
    std::string_view text = value->view();
    if (text.front() == '/') return false;
    // AmigaDOS reads an empty segment as the parent folder, and ":" names a volume.
    if (text.find("//") != std::string_view::npos || text.find("..") != std::string_view::npos ||
        text.find(':') != std::string_view::npos)
        return false;
    if (asName && text.back() == '/') return false;
    // A NUL or line break inside a name would cut or split the command lines it is put into.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

void ExtensionManager::requireSafeName(const Ref<String>& value, const Ref<String>& label) {
    VX_FRAME();
    if (String::isNullOrEmpty(value))
        VX_FAIL(VX_STR("extension install: ") + label +
                " is empty \xE2\x80\x94 refusing, an empty path segment resolves to the filesystem root");
    if (!isSafeRelativePath(value, true))
        VX_FAIL(VX_STR("extension install: ") + label + " escapes the extensions folder: " + value);
}

Ref<String> ExtensionManager::installFolder(const Ref<Extension>& ext) {
    VX_FRAME();
    Ref<String> name = ext ? ext->localName : nullptr;
    requireSafeName(name, VX_STR("localName"));
    return extensionsDir() + "/" + name;
}

Ref<String> ExtensionManager::markerPath(const Ref<Extension>& ext) { return installFolder(ext) + "/" + markerName(); }

bool ExtensionManager::isInstalled(const Ref<Extension>& ext) {
    if (!hasLocalName(ext)) return false;
    Vx::IO::File marker(markerPath(ext));
    return marker.exists() && !marker.isDirectory();
}

bool ExtensionManager::isStagedOnDisk(const Ref<Extension>& ext) {
    if (!hasLocalName(ext)) return false;
    Vx::IO::File folder(installFolder(ext));
    if (!folder.exists() || !folder.isDirectory()) return false;
    try {
        Ref<Vx::Lang::Array<Ref<String>>> names = folder.list();
        return names && names->length() > 0;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return false;
    }
}

Ref<String> ExtensionManager::installedVersion(const Ref<Extension>& ext) {
    try {
        if (!isInstalled(ext)) return String::empty();
        Ref<String> text = Vx::IO::readFromFile(markerPath(ext));
        if (!text) return String::empty();
        text = text->trim();
        return text->view() == "installed" ? String::empty() : text;
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return String::empty();
    }
}

void ExtensionManager::installFromFolder(const Ref<Extension>& ext, const Ref<String>& sourceDir) {
    VX_FRAME();
    if (!ext || !ext->localName || ext->localName->isEmpty())
        VX_FAIL("installLocal: ext.localName is empty");
    // The local name becomes a folder name below "extensions": it must stay one folder there.
    if (ext->localName->indexOf(VX_STR("/")) >= 0 || ext->localName->equals(VX_STR(".").get()) ||
        ext->localName->equals(VX_STR("..").get()))
        VX_FAIL("installLocal: invalid localName");
    Ref<String> target = installFolder(ext);
    Ref<String> from = Vx::Lang::Process::canonicalPath(sourceDir);
    Ref<String> to = Vx::Lang::Process::canonicalPath(target);
    if (from->equals(to.get())) VX_FAIL("installLocal: the folder is already the installed copy");
    if (!Vx::IO::File(extensionsDir()).exists()) Vx::IO::File::createDirectory(extensionsDir());
    if (!Vx::IO::File(sourceDir).copyRecursive(target))
        VX_FAIL("installLocal: could not copy the extension folder");
    // The marker goes last: a folder is installed only once all its files are in place.
    Vx::IO::File::deleteFile(Vx::IO::File::joinPath(target, markerName()));
    Vx::IO::writeToFile(VX_STR("installed"), Vx::IO::File::joinPath(target, markerName()));
}

}  // namespace RiDir::Modules::Extensions
