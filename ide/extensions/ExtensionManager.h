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
// and every path in a command line is quoted for the platform's shell. A name is also refused
// when a part of it is longer than a file name may be, when it is longer than maxNameBytes, and
// when a part begins with ".ostrel-", the start of the names the installer gives its own
// folders and downloads (which the start-up sweep removes). A release never brings a file of
// the marker's name, at any depth, and a link it brings is judged where it ends up, once a
// wrapper folder is lifted.
//
// Two names lead to one folder when a link joins them: the folders are compared, not the names.
// A local name whose folder is, through a link, another place of the extensions folder (the
// user's "extensions/alias -> trusted") is installed when that place is, but it is no folder of
// its own: nothing installs into it, and uninstalling it removes the link alone.
//
// An install ends, with the reason, when the user cancels it or its time limit passes
// (ExtensionInstallRun): every wait of it (the requests, arcfind, the archive tools) asks.
//
// No state of its own: static operations on the record given and the file system. Installs
// run on the extensions worker; uninstall and the queries on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "foundation/lang/Array.h"
#include "foundation/lang/String.h"
#include "foundation/web/WebClient.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/StagedRelease.h"

namespace RiDir::Modules::Extensions {

// How far an install may unpack (ExtensionManager::UnpackLimits).
struct ExtensionUnpackLimits {
    static constexpr int64_t defaultMaxBytes = 268435456;
    static constexpr int64_t defaultMaxEntries = 20000;
    int64_t maxBytes = defaultMaxBytes;
    int64_t maxEntries = defaultMaxEntries;
};

// One install as it runs, shared by the window that started it and the worker that does it:
// the user's Cancel, set on the main thread and read on the worker, and the time limit of the
// whole install, counted from when the object is made. The installer asks it before each step
// and hands it to every wait (the web client's requests, arcfind, the archive tools), so a
// server that never answers or a Cancel ends the install within a second or so.
class ExtensionInstallRun : public Vx::Lang::Object {
    VX_OBJECT(ExtensionInstallRun, "RiDir.Modules.Extensions.ExtensionInstallRun", Vx::Lang::Object)
public:
    explicit ExtensionInstallRun(int32_t limitSeconds);

    void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    bool isPastLimit() const noexcept { return std::chrono::steady_clock::now() >= deadline_; }
    // Whether a wait is to end now: the install was cancelled or its time is up.
    bool shouldStop() const noexcept { return isCancelled() || isPastLimit(); }
    // What is left of the time limit, in milliseconds; 0 once it has passed.
    int64_t millisLeft() const noexcept;
    // Why the install is to end ("extension install: the install was cancelled", or that it
    // did not finish within the limit), or null while it may go on.
    Vx::Ref<Vx::Lang::String> stopReason() const;
    // Raises that reason, if there is one.
    void check() const;
    // The reason a run past its limit gives.
    Vx::Ref<Vx::Lang::String> limitReason() const;

    const int32_t limitSeconds;

private:
    std::atomic<bool> cancelled_{false};
    std::chrono::steady_clock::time_point deadline_;
};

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

    // The most bytes a local or resource name may hold, and a part of one (a file name's).
    static constexpr int32_t maxNameBytes = 1024;
    static constexpr int32_t maxNamePartBytes = 255;
    // The start of the names the installer gives its own folders and downloads.
    static StringRef ownPrefix();
    // Whether the text is a relative path that stays below the folder it is joined to, within
    // the length bounds and with no part that begins with ownPrefix. `asName` also refuses a
    // trailing "/" and "." parts (local names and resource names).
    static bool isSafeRelativePath(const StringRef& value, bool asName);
    // Why it is not, in words that hold the value (cut short when it is long) and name the
    // folder it would leave; null when it is.
    static StringRef unsafePathReason(const StringRef& value, bool asName,
                                      const char* folderWords = "the extensions folder");
    // Raises unless the value is a non-empty safe relative path.
    static void requireSafeName(const StringRef& value, const StringRef& label);
    // Raises for an empty destination and for "/", "." and "..".
    static void requireSafeDir(const StringRef& folder, const StringRef& label);

    // "extensions/<localName>"; raises for an unsafe local name.
    static StringRef installFolder(const Vx::Ref<Extension>& ext);
    // Whether the platform's file system takes names that differ only in the case of their
    // letters for one name (the Amiga family's, AROS's and macOS's do).
    static bool namesIgnoreCase();
    // Why the local name's folder cannot be an extension's own: it lies inside the folder of
    // another installed extension, holds one, or is one under another spelling (names compared
    // as the platform's file system compares them); null when it is free. An installed
    // extension is a folder below the extensions folder that holds the marker.
    static StringRef sharedFolderReason(const StringRef& localName);
    // Raises with that reason. Every install asks it before anything is written, and a commit
    // once more before the release takes the folder.
    static void requireOwnFolder(const StringRef& localName);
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

    // How far an install may unpack: the files' total size and their number (the settings
    // extensionUnpackMaxBytes and extensionUnpackMaxEntries). A download without a published
    // size may be no larger than maxBytes either.
    using UnpackLimits = ExtensionUnpackLimits;
    static constexpr int64_t defaultUnpackMaxBytes = ExtensionUnpackLimits::defaultMaxBytes;
    static constexpr int64_t defaultUnpackMaxEntries = ExtensionUnpackLimits::defaultMaxEntries;
    // The longest an archive tool may take to list or unpack one archive.
    static inline int32_t unpackTimeLimitSeconds = 300;
    // The longest a whole install may take, from the release's details to the last unpacked
    // file (the default of the ExtensionInstallRun an install makes for itself).
    static inline int32_t installTimeLimitSeconds = 600;
    // The longest arcfind may take to fetch one Aminet file for an install.
    static inline int32_t aminetTimeLimitSeconds = 300;

    // Downloads, checks and unpacks every resource for this platform into a staging folder of
    // its own and merges the manifest the release brought into the record; nothing installed
    // changes. The caller asks the user when the release's permissions need it, then commits
    // or drops the release (dropping it removes the staging folder). A release whose manifest
    // cannot be read (past Extension::maxManifestBytes, no JSON object) fails with the reason.
    // The run (one of installTimeLimitSeconds when null) ends it early: cancelled, or past its
    // time limit, the staging fails with the run's reason and leaves nothing.
    static Vx::Ref<StagedRelease> stageFromResources(const Vx::Ref<Extension>& ext, const UnpackLimits& limits,
                                                     const Vx::Ref<ExtensionInstallRun>& run = nullptr);
    // Puts a staged release in place: every entry of the installed folder that the release does
    // not hold (the extension's own data) is copied into the staging folder, the marker and
    // "version.json" are written there, and the staging folder then takes the install folder's
    // place in one rename (an exchange over an installed version, which is removed after; a
    // rename that refuses to replace for a first install). A failure leaves the installed
    // version as it was. On the Amiga family the record's own install lines join the boot
    // script, and run, only when the extension is granted "system.execute" (ExtensionGrants).
    static void commitStaged(const Vx::Ref<StagedRelease>& staged);
    // Stages and commits without asking anything.
    static void installFromResources(const Vx::Ref<Extension>& ext, const UnpackLimits& limits = UnpackLimits());
    // Marks an extension whose files are already in its install folder.
    static void installLocal(const Vx::Ref<Extension>& ext);
    // One resource into the staging folder. A download goes to its file as it arrives, its
    // size and SHA-256 counted on the way, so no body is held in memory; the web client waits
    // at most RegistryClient::receiveTimeoutSeconds for each receive, and the run bounds the
    // whole.
    static void installResource(const Vx::Ref<Extension>& ext, const Vx::Ref<ExtensionResource>& res,
                                const StringRef& registryBase, const StringRef& installFolder,
                                const Vx::Ref<Vx::Web::Client::WebClient>& web, const UnpackLimits& limits,
                                const Vx::Ref<ExtensionInstallRun>& run = nullptr);
    // At start-up: removes what an install that was killed left, unless a running IDE holds it
    // (StagedRelease::removeIfUnheld): the "*.dl.*" downloads of the start-up folder, the
    // staging folders of the extensions folder and the ".ostrel-unpack-*" folders inside each
    // extension folder.
    static void sweepLeftovers();
    // Test-only: the name of a step of commitStaged at which the process ends at once
    // (_exit), as a kill there would end it: "copied", "marked", "swapped", "removed".
    static inline const char* exitAtStep = nullptr;
    // Raises unless the bytes have the resource's published size and SHA-256 (when given).
    static void checkIntegrity(const Vx::Ref<ExtensionResource>& res, const Vx::Ref<Bytes>& bytes);
    // The same for a download of `length` bytes whose digest (lower-case hex) was counted as
    // it arrived.
    static void checkIntegrity(const Vx::Ref<ExtensionResource>& res, int64_t length, const StringRef& digest);
    static StringRef sha256Hex(const Vx::Ref<Bytes>& bytes);
    static StringRef resourceDestDir(const StringRef& installFolder, const StringRef& folder);
    // Where an archive is downloaded to: "T:" + name on the AmigaOS family, otherwise
    // ".ostrel-dl-" + name in the staging folder; every character of the name but letters,
    // digits, ".", "-" and "_" becomes "_", so no archive tool reads the path as a pattern, and
    // a long name keeps its end (which tells its format), so the file name stays within the
    // bound of one.
    static StringRef tempResourcePath(const StringRef& stagingFolder, const Vx::Ref<ExtensionResource>& res);
    static void writeBytesTo(const StringRef& path, const Vx::Ref<Bytes>& bytes);

    // AmigaOS family: the tool folders join the command path through the boot script.
    static void applyPathEntries(const Vx::Ref<Extension>& ext);
    static bool hasCommand(const Vx::Ref<Extension>& ext, const StringRef& line);
    static StringRef bootScriptPath(const Vx::Ref<Extension>& ext);
    static StringRef formatBootScript(const Vx::Ref<Extension>& ext);
    static void registerBoot(const Vx::Ref<Extension>& ext);

    // Removes the marker, the boot script and the install folder; reports nothing. What belongs
    // to another installed extension stays: a folder that lies inside another's keeps its files
    // (only the marker and the boot script go), one that holds others keeps theirs, and one
    // that is another's under another spelling is left whole. A name that leads, through a
    // link, to another place of the extensions folder loses its boot script and, where the
    // name is the link itself, the link; nothing of the place it leads to goes.
    static void uninstall(const Vx::Ref<Extension>& ext);
    // The path as AmigaDOS's pattern matching reads it literally: each pattern character
    // (# ? ( ) | ~ [ ] % ' *) after the escape character '. Delete and Protect match patterns
    // in their arguments even inside quotes.
    static StringRef literalPattern(const StringRef& path);

    // "zip", "tgz", "tar" or "lha": the format, lowered, or else the archive's name ending.
    static StringRef formatWordOf(const StringRef& archive, const StringRef& format);
    // The tool and its arguments (run without a shell), and the same as one line for the log.
    static Vx::Ref<Vx::Lang::Array<StringRef>> extractArgumentsFor(const StringRef& archive, const StringRef& destination,
                                                                   const StringRef& format);
    static StringRef extractCommandFor(const StringRef& archive, const StringRef& destination,
                                       const StringRef& format);
    // The names the archive holds, as stored; with `declaredBytes`, the sum of the unpacked
    // sizes its listing declares. Raises when they cannot be listed.
    static Vx::Ref<Extension::TextList> archiveMembers(const StringRef& archive, const StringRef& format,
                                                       int64_t* declaredBytes = nullptr,
                                                       const Vx::Ref<ExtensionInstallRun>& run = nullptr);
    // Refuses an archive whose listing declares more entries or bytes than the limits allow,
    // or members that name an absolute path or ".."; unpacks it into a fresh private folder
    // inside the destination with the tool run under a time limit and a file size limit while
    // `watched` (the staging folder) is measured, ending the tool once it passes the limits;
    // refuses links that lead out, and only then moves what was unpacked into the destination.
    // A refused archive installs nothing. A tool that fails is named with its exit status and,
    // where it is known, what the status means. The run, when given, ends the tools early.
    static void extractArchive(const StringRef& archive, const StringRef& destination, const StringRef& format,
                               const UnpackLimits& limits = UnpackLimits(), const StringRef& watched = nullptr,
                               const Vx::Ref<ExtensionInstallRun>& run = nullptr);
    // What an archive tool's exit status means, where it is known ("the disk is full" for
    // unzip's 50); empty otherwise.
    static StringRef toolStatusMeaning(const StringRef& tool, int32_t status);
    // Lifts the contents of a single wrapper folder named like the extension one level up.
    static void flattenWrapperDir(const StringRef& folder, const StringRef& name);
    static StringRef baseNameOf(const StringRef& path);
};

}  // namespace RiDir::Modules::Extensions
