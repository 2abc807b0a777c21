// RiDir::Modules::Extensions::ExtensionManager: where installed extensions live and the install
// marker that says one is installed.
//
// This build installs only a local extension (an extension folder on disk, such as the open
// workspace): its files are copied into "extensions/<localName>" and the marker is written last,
// so a half-copied folder never reads as installed. Registry installs, archives and uninstall
// arrive with the extension subsystem.
#pragma once

#include "foundation/lang/String.h"
#include "ide/extensions/Extension.h"

namespace RiDir::Modules::Extensions {

class ExtensionManager : public Vx::Lang::Object {
    VX_OBJECT(ExtensionManager, "RiDir.Modules.Extensions.ExtensionManager", Vx::Lang::Object)
public:
    // "extensions", relative to the start-up folder.
    static Vx::Ref<Vx::Lang::String> extensionsDir();
    // ".installed".
    static Vx::Ref<Vx::Lang::String> markerName();

    static Vx::Ref<Vx::Lang::String> installDir(const Vx::Ref<Extension>& ext);
    static bool isInstalled(const Vx::Ref<Extension>& ext);
    // Copies `sourceDir` into the extension's install folder and marks it installed. Raises
    // when the extension has no local name, the source is its own install folder or a copy
    // fails.
    static void installFromFolder(const Vx::Ref<Extension>& ext, const Vx::Ref<Vx::Lang::String>& sourceDir);
};

}  // namespace RiDir::Modules::Extensions
