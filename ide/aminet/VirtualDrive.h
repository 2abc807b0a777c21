// RiDir::VirtualDrive: file-backed PFS3 drives, which only AmigaOS builds have.
//
// The drive list is the settings' `virtualDrives` text: items "NAME:PATH" joined with ",", the
// unit being the number after the last "Unit" in the path. Parsing the list, the proposed
// name, sizes and removing an entry are plain logic and work everywhere; creating, mounting
// and the component download need the AmigaOS drive handler, so they go through the drive
// service (`Service`), which a test replaces with a fake. The default service answers -100
// (not AmigaOS) off AmigaOS and -102 (the disk device cannot be made ready) where the build has
// no drive handler.
//
// A change of the list edits the given settings (the Settings window's own copy) and saves the
// drive values into the published settings at once. Main thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/aminet/VirtualDriveEntry.h"

namespace RiDir {

class Settings;

class VirtualDrive : public Vx::Lang::Object {
    VX_OBJECT(VirtualDrive, "RiDir.VirtualDrive", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using EntryList = Vx::Collections::List<Vx::Ref<VirtualDriveEntry>>;

    // The steps that need the drive handler.
    class Service : public Vx::Lang::Object {
        VX_OBJECT(Service, "RiDir.VirtualDrive.Service", Vx::Lang::Object)
    public:
        virtual bool componentsPresent();
        virtual void confirmAndInstallComponents();
        virtual int32_t create(const Vx::Ref<Settings>& settings, const StringRef& name, int32_t sizeMb);
        virtual int32_t mountFromFile(const Vx::Ref<Settings>& settings, const StringRef& hardfile,
                                      const StringRef& name);
        virtual bool isMountedNow(int32_t unit);
    };

    // True only when the platform is "amigaos".
    static bool available();
    static bool available(const StringRef& platform);

    static Vx::Ref<EntryList> entries(const Vx::Ref<Settings>& settings);
    static Vx::Ref<VirtualDriveEntry> findEntry(const Vx::Ref<Settings>& settings, const StringRef& name);
    // "OD" and the lowest unit from 0 that no entry uses.
    static StringRef defaultName(const Vx::Ref<Settings>& settings);
    // The file's size in whole MiB; 0 when it is missing.
    static int64_t sizeMbOfRel(const StringRef& path);
    // -107 checks: empty, longer than 20, ":", "/", "," or a space, or already configured.
    static bool validName(const Vx::Ref<Settings>& settings, const StringRef& name);

    static bool componentsPresent();
    static void confirmAndInstallComponents();
    static int32_t create(const Vx::Ref<Settings>& settings, const StringRef& name, int32_t sizeMb);
    static int32_t mountFromFile(const Vx::Ref<Settings>& settings, const StringRef& hardfile, const StringRef& name);
    static bool isMountedNow(int32_t unit);
    // Drops every entry of that name and saves; with deleteFile the backing file goes at once,
    // or at the next start when its unit was mounted in this run. False when there is none.
    static bool remove(const Vx::Ref<Settings>& settings, const StringRef& name, bool deleteFile);
    // Mounts the configured drives; raises where virtual drives are not available.
    static void mountAll(const Vx::Ref<Settings>& settings);

    // Writes the drive values of `settings` into the published settings and saves them.
    static void saveDrives(const Vx::Ref<Settings>& settings);

    // The platform the drive service answers for: null means this build's own. Tests force
    // "amigaos" here (with a fake service) to see the AmigaOS-only Settings page.
    static inline StringRef platform;
    // The service in use; tests replace it.
    static inline Vx::Ref<Service> service;
    static Vx::Ref<Service> currentService();
};

}  // namespace RiDir
