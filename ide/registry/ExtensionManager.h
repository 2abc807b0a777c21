// RiDir::Modules::Extensions::ExtensionManager: where installed extensions live and what
// "installed" means: the folder "extensions/<localName>" holding the marker ".installed"
// (a file whose text is the installed version). The marker is written after every file of
// the extension, so a half-installed folder never reads as installed.
//
// A local name becomes a path, so it is taken only as a safe relative path: no leading "/",
// no empty segment, no "..", no ":" and no trailing "/".
#pragma once

#include "foundation/lang/String.h"
#include "ide/registry/Extension.h"

namespace RiDir::Modules::Extensions {

class ExtensionManager : public Vx::Lang::Object {
    VX_OBJECT(ExtensionManager, "RiDir.Modules.Extensions.ExtensionManager", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // "extensions", relative to the start-up folder.
    static StringRef extensionsDir();
    // ".installed".
    static StringRef markerName();

    // Whether the text is a relative path that stays below the folder it is joined to.
    // `asName` also refuses a trailing "/" (local names and resource names).
    static bool isSafeRelativePath(const StringRef& value, bool asName);
    // Raises unless the value is a non-empty safe relative path.
    static void requireSafeName(const StringRef& value, const StringRef& label);

    // "extensions/<localName>"; raises for an unsafe local name.
    static StringRef installFolder(const Vx::Ref<Extension>& ext);
    static StringRef markerPath(const Vx::Ref<Extension>& ext);
    static bool isInstalled(const Vx::Ref<Extension>& ext);
    // The folder exists and holds something, marker or not.
    static bool isStagedOnDisk(const Vx::Ref<Extension>& ext);
    // The version the marker holds; empty when not installed or installed without a version.
    static StringRef installedVersion(const Vx::Ref<Extension>& ext);
    // FIXME: replaced by the workspace install of the authoring code.
    static void installFromFolder(const Vx::Ref<Extension>& ext, const StringRef& sourceDir);
};

}  // namespace RiDir::Modules::Extensions
