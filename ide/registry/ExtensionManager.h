// RiDir::Modules::Extensions::ExtensionManager: puts an extension's files on disk, records that
// it is installed and takes it away again. "Installed" means the folder
// "extensions/<localName>" holds the marker ".installed" (a file whose text is the installed
// version); the marker is written after every file, the path lines and the manifest merge,
// so a half-installed folder never reads as installed.
//
// An install downloads each resource for the running platform (from the registry, a plain
// address or Aminet through arcfind), checks its published size and SHA-256, writes raw files
// in place and unpacks archives with unzip, tar or lha. On the AmigaOS family the tool folders
// join the command path through the extension's boot script. Every name that becomes a path
// is taken only as a safe relative path (no leading "/", no empty segment, no "..", no ":"),
// and every path in a command line is quoted for the platform's shell.
//
// No state of its own: static operations on the record given and the file system. Installs
// run on the extensions worker; uninstall and the queries on the main thread.
#pragma once

#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "foundation/web/WebClient.h"
#include "ide/registry/Extension.h"

namespace RiDir::Modules::Extensions {

class ExtensionManager : public Vx::Lang::Object {
    VX_OBJECT(ExtensionManager, "RiDir.Modules.Extensions.ExtensionManager", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Bytes = Vx::Lang::Array<uint8_t>;

    // "extensions", relative to the start-up folder.
    static StringRef extensionsDir();
    // "S:ostrelExtensions": the boot scripts on the AmigaOS family.
    static StringRef bootScriptsDir();
    // ".installed".
    static StringRef markerName();

    // The running platform's name; `forcedPlatform` stands in for it when set (tests of
    // another platform's behaviour).
    static StringRef platform();
    static inline StringRef forcedPlatform;
    // The platform name begins with "amigaos" or "morphos".
    static bool isAmigaFamily();
    // The text as one literal word of the platform's shell.
    static StringRef shellQuote(const StringRef& text);

    // Whether the text is a relative path that stays below the folder it is joined to.
    // `asName` also refuses a trailing "/" (local names and resource names).
    static bool isSafeRelativePath(const StringRef& value, bool asName);
    // Raises unless the value is a non-empty safe relative path.
    static void requireSafeName(const StringRef& value, const StringRef& label);
    // Raises for an empty destination and for "/", "." and "..".
    static void requireSafeDir(const StringRef& folder, const StringRef& label);

    // "extensions/<localName>"; raises for an unsafe local name.
    static StringRef installFolder(const Vx::Ref<Extension>& ext);
    static StringRef markerPath(const Vx::Ref<Extension>& ext);
    // False for an unsafe local name, which no install can have made.
    static bool isInstalled(const Vx::Ref<Extension>& ext);
    // The folder exists and holds something, marker or not.
    static bool isStagedOnDisk(const Vx::Ref<Extension>& ext);
    // The version the marker holds; empty when not installed or installed without a version.
    static StringRef installedVersion(const Vx::Ref<Extension>& ext);
    // Writes the marker (the version, or "installed"), then "version.json" when missing.
    static void markInstalled(const Vx::Ref<Extension>& ext);
    static void persistManifest(const Vx::Ref<Extension>& ext);

    // Downloads, checks and unpacks every resource for this platform, merges the manifest the
    // resources brought and marks the extension installed. With `approved` set it stops before
    // the marker, so the caller can store the user's grant first and then mark: the answer is
    // whether every permission the merged manifest asks for is among `approved`.
    static bool installFromResources(const Vx::Ref<Extension>& ext, const Vx::Ref<Extension::TextList>& approved);
    // Marks an extension whose files are already in its install folder.
    static void installLocal(const Vx::Ref<Extension>& ext);
    static void installResource(const Vx::Ref<Extension>& ext, const Vx::Ref<ExtensionResource>& res,
                                const StringRef& registryBase, const StringRef& installFolder,
                                const Vx::Ref<Vx::Web::Client::WebClient>& web);
    // Raises unless the bytes have the resource's published size and SHA-256 (when given).
    static void checkIntegrity(const Vx::Ref<ExtensionResource>& res, const Vx::Ref<Bytes>& bytes);
    static StringRef sha256Hex(const Vx::Ref<Bytes>& bytes);
    static StringRef resourceDestDir(const StringRef& installFolder, const StringRef& folder);
    static StringRef tempResourcePath(const Vx::Ref<Extension>& ext, const Vx::Ref<ExtensionResource>& res);
    static void writeBytesTo(const StringRef& path, const Vx::Ref<Bytes>& bytes);

    // AmigaOS family: the tool folders join the command path through the boot script.
    static void applyPathEntries(const Vx::Ref<Extension>& ext);
    static bool hasCommand(const Vx::Ref<Extension>& ext, const StringRef& line);
    static StringRef bootScriptPath(const Vx::Ref<Extension>& ext);
    static StringRef formatBootScript(const Vx::Ref<Extension>& ext);
    static void registerBoot(const Vx::Ref<Extension>& ext);

    // Removes the marker, the boot script and the install folder; reports nothing.
    static void uninstall(const Vx::Ref<Extension>& ext);

    // "zip", "tgz", "tar" or "lha": the format, lowered, or else the archive's name ending.
    static StringRef formatWordOf(const StringRef& archive, const StringRef& format);
    static StringRef extractCommandFor(const StringRef& archive, const StringRef& destination,
                                       const StringRef& format);
    // The names the archive holds, as stored; raises when they cannot be listed.
    static Vx::Ref<Extension::TextList> archiveMembers(const StringRef& archive, const StringRef& format);
    // Unpacks into a fresh private folder inside the destination, refuses members that name
    // an absolute path or "..", and links that lead out of it, and only then moves what was
    // unpacked into the destination. A refused archive installs nothing.
    static void extractArchive(const StringRef& archive, const StringRef& destination, const StringRef& format);
    // Lifts the contents of a single wrapper folder named like the extension one level up.
    static void flattenWrapperDir(const StringRef& folder, const StringRef& name);
    static StringRef baseNameOf(const StringRef& path);
};

}  // namespace RiDir::Modules::Extensions
