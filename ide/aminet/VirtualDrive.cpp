/*
 * Keeps the configured drives as one comma-separated text in the settings and parses it afresh for
 * each lookup. The static functions for components, creating, mounting and the mounted state pass
 * through a replaceable service, whose default validates its input and then answers with an error
 * code. Removing an entry rewrites the text, saves it, and then deals with the backing file
 * according to the mounted state the service reports.
 */
#include "ide/aminet/VirtualDrive.h"

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Runtime.h"
#include "foundation/lang/StringBuilder.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

// The file system handler is required; the disk device may be in either of two places.
bool VirtualDrive::Service::componentsPresent() {
    VX_FRAME();
    if (!Vx::IO::File(VX_STR("l/pfs3aio")).exists()) return false;
    return Vx::IO::File(VX_STR("DEVS:fmsdisk.device")).exists() || Vx::IO::File(VX_STR("devs/fmsdisk.device")).exists();
}

void VirtualDrive::Service::confirmAndInstallComponents() {
    // The component download runs on AmigaOS only; elsewhere there is nothing to fetch.
}

int32_t VirtualDrive::Service::create(const Ref<Settings>& settings, const StringRef& name, int32_t sizeMb) {
    VX_FRAME();
    // The order of the checks decides the code when several apply: size 2 off AmigaOS gives -100,
    // not -101. Sizes 4 and 1024 themselves pass.
    if (!available()) return -100;
    if (sizeMb < 4 || sizeMb > 1024) return -101;
    if (!validName(settings, name)) return -107;
    if (!componentsPresent()) return -105;
    // This build has no file-backed disk device to make ready.
    return -102;
}

int32_t VirtualDrive::Service::mountFromFile(const Ref<Settings>& settings, const StringRef& hardfile,
                                             const StringRef& name) {
    VX_FRAME();
    if (!available()) return -100;
    if (!validName(settings, name)) return -107;
    if (!componentsPresent()) return -105;
    Vx::IO::File file(hardfile);
    // A folder is refused like a missing file, with -108. A usable file still ends in -102,
    // because this service mounts nothing.
    if (!hardfile || hardfile->isEmpty() || !file.exists() || file.isDirectory()) return -108;
    return -102;
}

// With this answer, remove deletes a backing file at once instead of queuing it.
bool VirtualDrive::Service::isMountedNow(int32_t) { return false; }

Ref<VirtualDrive::Service> VirtualDrive::currentService() {
    // Made on first use and then shared; a service assigned beforehand is kept.
    if (!service) service = Vx::make<Service>();
    return service;
}

bool VirtualDrive::available() { return available(platform ? platform : Vx::Lang::Runtime::getPlatform()); }

bool VirtualDrive::available(const StringRef& platform) { return platform && platform->equals(VX_STR("amigaos").get()); }

// Malformed items are skipped without an error. For example, "Work:disks/Unit3" has its colon at
// 4, so the name is "Work" and the path "disks/Unit3"; "Unit" is found at 6, the digits start at
// 10, and the unit is 3.
Ref<VirtualDrive::EntryList> VirtualDrive::entries(const Ref<Settings>& settings) {
    VX_FRAME();
    auto list = Vx::make<EntryList>();
    if (!settings || !settings->virtualDrives || settings->virtualDrives->isEmpty()) return list;
    auto items = settings->virtualDrives->split(',');
    for (uint32_t i = 0; i < items->length(); ++i) {
        Ref<String> item = items->get(i)->trim();
        int32_t colon = item->indexOf(VX_STR(":"));
        // Rejects both a missing colon (-1) and an empty name (0). Splitting at the first colon
        // lets the path hold colons of its own.
        if (colon < 1) continue;
        Ref<String> name = item->substring(0, static_cast<uint32_t>(colon));
        Ref<String> path = item->substringToEnd(static_cast<uint32_t>(colon + 1));
        int32_t at = path->lastIndexOf(VX_STR("Unit"));
        if (at < 0) continue;
        Ref<String> digits = path->substringToEnd(static_cast<uint32_t>(at + 4));
        if (digits->isEmpty() || digits->characterAt(0) < '0' || digits->characterAt(0) > '9') continue;
        list->add(Vx::make<VirtualDriveEntry>(name, path, Vx::Lang::Int::parse(digits)));
    }
    return list;
}

Ref<VirtualDriveEntry> VirtualDrive::findEntry(const Ref<Settings>& settings, const StringRef& name) {
    VX_FRAME();
    if (!name) return nullptr;
    Ref<EntryList> list = entries(settings);
    for (const auto& entry : *list)
        if (entry->name->equals(name.get())) return entry;
    return nullptr;
}

VirtualDrive::StringRef VirtualDrive::defaultName(const Ref<Settings>& settings) {
    VX_FRAME();
    Ref<EntryList> list = entries(settings);
    // Compares units, not names: with units 0 and 2 taken, the answer is "OD1". The list is
    // finite, so a free unit is always reached.
    for (int32_t unit = 0;; ++unit) {
        bool used = false;
        for (const auto& entry : *list) used = used || entry->unit == unit;
        if (!used) return String::concat({VX_STR("OD").get(), Vx::Lang::Int::toString(unit).get()});
    }
}

int64_t VirtualDrive::sizeMbOfRel(const StringRef& path) {
    VX_FRAME();
    Vx::IO::File file(path);
    if (!file.exists()) return 0;
    int64_t size = file.getSize();
    // Division rounds down: 1572864 bytes, one and a half MiB, gives 1.
    return size > 0 ? size / 1048576 : 0;
}

bool VirtualDrive::validName(const Ref<Settings>& settings, const StringRef& name) {
    VX_FRAME();
    if (!name || name->isEmpty() || name->length() > 20) return false;
    // A colon or comma inside a name would be read as a separator when entries parses the list
    // again.
    for (const char* bad : {":", "/", ",", " "})
        if (name->indexOf(String::fromUtf8(bad)) >= 0) return false;
    return !findEntry(settings, name);
}

bool VirtualDrive::componentsPresent() { return currentService()->componentsPresent(); }

void VirtualDrive::confirmAndInstallComponents() { currentService()->confirmAndInstallComponents(); }

int32_t VirtualDrive::create(const Ref<Settings>& settings, const StringRef& name, int32_t sizeMb) {
    VX_FRAME();
    return currentService()->create(settings, name, sizeMb);
}

int32_t VirtualDrive::mountFromFile(const Ref<Settings>& settings, const StringRef& hardfile, const StringRef& name) {
    VX_FRAME();
    return currentService()->mountFromFile(settings, hardfile, name);
}

bool VirtualDrive::isMountedNow(int32_t unit) { return currentService()->isMountedNow(unit); }

bool VirtualDrive::remove(const Ref<Settings>& settings, const StringRef& name, bool deleteFile) {
    VX_FRAME();
    // Holds the first match, whose path and unit are still needed after the list text has been
    // replaced.
    Ref<VirtualDriveEntry> found = findEntry(settings, name);
    if (!found) return false;
    Vx::Lang::StringBuilder kept;
    Ref<EntryList> list = entries(settings);
    for (const auto& entry : *list) {
        // The text is rebuilt from parsed entries, so items that entries skips are not carried
        // over.
        if (entry->name->equals(name.get())) continue;
        if (kept.getLength() > 0) kept.add(VX_STR(","));
        kept.add(entry->name);
        kept.add(VX_STR(":"));
        kept.add(entry->path);
    }
    settings->virtualDrives = kept.toString();
    // The shortened list is saved before the backing file is touched.
    saveDrives(settings);
    if (deleteFile) {
        // A mounted drive's file stays in place; its path joins the comma-separated pending list,
        // which needs a second save.
        if (isMountedNow(found->unit)) {
            Ref<String> pending = settings->virtualDrivesPendingDelete;
            settings->virtualDrivesPendingDelete =
                pending && !pending->isEmpty() ? String::concat({pending.get(), VX_STR(",").get(), found->path.get()})
                                               : found->path;
            saveDrives(settings);
        } else {
            Vx::IO::File::deleteFile(found->path);
        }
    }
    return true;
}

void VirtualDrive::saveDrives(const Ref<Settings>& settings) {
    VX_FRAME();
    Ref<String> drives = settings->virtualDrives;
    Ref<String> pending = settings->virtualDrivesPendingDelete;
    // Only these two values are copied across, so other unsaved edits in the given settings stay
    // unpublished.
    Settings::updateAndSave([&](Settings& s) {
        s.virtualDrives = drives;
        s.virtualDrivesPendingDelete = pending;
    });
}

// Raises on every platform; only the message differs.
void VirtualDrive::mountAll(const Ref<Settings>&) {
    VX_FRAME();
    if (!available()) VX_FAIL("virtual drives are only available on AmigaOS");
    // The drive handler exists only on AmigaOS builds, which this source does not target yet.
    VX_FAIL("virtual drives are not available in this build");
}

}  // namespace RiDir
