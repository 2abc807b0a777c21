// RiDir::VirtualDrive: file-backed PFS3 drives, which exist only on AmigaOS.
//
// Each drive is a hardfile "od-drive/Unit" + unit in the start-up folder, served by the disk
// driver fmsdisk.device with the PFS3 handler pfs3aio. The configured drives are the settings'
// "virtualDrives" text: entries "NAME:PATH" joined with ",", the unit being the number after
// the last "Unit" in the path. "virtualDrivesPendingDelete" lists the hardfiles of drives
// removed while mounted, deleted at the next start before anything is mounted.
//
// The operating system's side (platform name, driver folder, the mount itself) is a
// `VirtualDrivePlatform`; create, mount from file and mount-all refuse (-100, or nothing)
// unless its name is "amigaos". Parsing, names, sizes and removal are plain logic.
//
// Everything here runs on the main thread except the writing of a new hardfile (up to 1 GiB),
// which runs on a worker of its own; `create` reports through a callback. Changes edit the
// given settings (the Settings window's own copy) and save the two drive values into the
// published settings at once, through the settings store. Hardfiles are deleted only when the
// configured path names a "Unit" file whose folder is, by real path, the drive folder.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/drives/VirtualDriveEntry.h"
#include "ide/drives/VirtualDrivePlatform.h"
#include "ide/steps/StepRunner.h"

namespace RiDir {

class Settings;

class VirtualDrive : public Vx::Lang::Object {
    VX_OBJECT(VirtualDrive, "RiDir.VirtualDrive", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using EntryList = Vx::Collections::List<Vx::Ref<VirtualDriveEntry>>;
    // How a create ended: the result code, and the message of the file or settings error that
    // ended it (the code is then -1), null otherwise.
    using CreateDone = Vx::Lang::Function<void(int32_t code, const StringRef& failure)>;

    static constexpr int32_t minSizeMb = 4;
    static constexpr int32_t maxSizeMb = 1024;
    static constexpr int32_t maxNameLength = 20;
    // The component download and install may take this long before the run is ended.
    static constexpr int64_t installTimeLimitMillis = 15 * 60 * 1000;

    // True only when the platform's name is "amigaos".
    static bool available();
    static bool available(const StringRef& platformName);

    static StringRef driveDir();
    static StringRef backingRel(int32_t unit);
    static StringRef backingFile(int32_t unit);
    static StringRef handlerPath();
    static StringRef defaultName(const Vx::Ref<Settings>& settings);
    static int32_t firstFreeUnit(const Vx::Ref<Settings>& settings);
    // The resolved file's size in whole MB; 0 when it does not exist.
    static int32_t sizeMbOfRel(const StringRef& relPath);
    static bool isMountedNow(int32_t unit);
    static Vx::Ref<EntryList> entries(const Vx::Ref<Settings>& settings);
    static Vx::Ref<VirtualDriveEntry> findEntry(const Vx::Ref<Settings>& settings, const StringRef& name);
    // Not empty, at most 20 characters, none of ":", "/", "," and " ", and not configured.
    static bool validName(const Vx::Ref<Settings>& settings, const StringRef& name);
    static void serialize(const Vx::Ref<Settings>& settings, const Vx::Ref<EntryList>& list);
    static void addEntry(const Vx::Ref<Settings>& settings, const StringRef& name, int32_t unit);
    static bool exists(int32_t unit);

    // Start-up: deletes the pending hardfiles, then mounts every configured drive.
    static void mountAll(const Vx::Ref<Settings>& settings);
    // Checks the request and, when it passes, writes the hardfile off the main thread, then
    // mounts and records the drive on the main thread and calls `done` there. A refusal calls
    // `done` before this returns. A hardfile made by a create that then fails is removed.
    static void create(const Vx::Ref<Settings>& settings, const StringRef& name, int32_t sizeMb, CreateDone done);
    static int32_t mountFromFile(const Vx::Ref<Settings>& settings, const StringRef& path, const StringRef& name);
    static void remove(const Vx::Ref<Settings>& settings, const StringRef& name, bool deleteFile);
    static bool componentsPresent();
    static bool ensureDevice();
    // The steps that fetch and install the two components; what installComponents runs.
    static Vx::Ref<StepRunner::StepList> installSteps();
    static void installComponents();
    static void confirmAndInstallComponents();
    static int32_t mountNative(const StringRef& driveName, int32_t unit, const StringRef& dir,
                               const StringRef& handler, int32_t sizeMb, bool newFile);

    // Writes the drive values of `settings` into the published settings and saves them.
    static void saveDrives(const Vx::Ref<Settings>& settings);
    // Deletes a configured hardfile when it is a unit's file in the drive folder (by real
    // path); whether it went.
    static bool deleteHardfile(const StringRef& relPath);
    // Takes every pending deletion of the file at `path` (resolved) off the list and saves: a
    // create or mount that uses a hardfile keeps it from the next start's deletions.
    static void keepFromDeletion(const Vx::Ref<Settings>& settings, const StringRef& path);

    // The platform in use: null means this build's own. Tests put a fake here.
    static inline Vx::Ref<VirtualDrivePlatform> platform;
    static Vx::Ref<VirtualDrivePlatform> currentPlatform();
    // The units this run mounted, in mount order.
    static inline Vx::Ref<Vx::Collections::List<int32_t>> mountedUnits;
};

}  // namespace RiDir
