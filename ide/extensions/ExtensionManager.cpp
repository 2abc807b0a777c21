#include "ide/extensions/ExtensionManager.h"

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Process.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::Lang::String;

Ref<String> ExtensionManager::extensionsDir() { return VX_STR("extensions"); }
Ref<String> ExtensionManager::markerName() { return VX_STR(".installed"); }

Ref<String> ExtensionManager::installDir(const Ref<Extension>& ext) {
    return Vx::IO::File::joinPath(extensionsDir(), ext->localName);
}

bool ExtensionManager::isInstalled(const Ref<Extension>& ext) {
    if (!ext || !ext->localName || ext->localName->isEmpty()) return false;
    Vx::IO::File marker(Vx::IO::File::joinPath(installDir(ext), markerName()));
    return marker.exists() && !marker.isDirectory();
}

void ExtensionManager::installFromFolder(const Ref<Extension>& ext, const Ref<String>& sourceDir) {
    VX_FRAME();
    if (!ext || !ext->localName || ext->localName->isEmpty())
        VX_FAIL("installLocal: ext.localName is empty");
    // The local name becomes a folder name below "extensions": it must stay one folder there.
    if (ext->localName->indexOf(VX_STR("/")) >= 0 || ext->localName->equals(VX_STR(".").get()) ||
        ext->localName->equals(VX_STR("..").get()))
        VX_FAIL("installLocal: invalid localName");
    Ref<String> target = installDir(ext);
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
