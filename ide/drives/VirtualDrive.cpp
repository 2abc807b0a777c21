/*
 * Keeps virtual drives whose contents live in hardfiles of the program's drive folder, and carries
 * them from creation through mounting to removal. The settings string of name and path pairs is
 * the lasting record; it is parsed afresh on each lookup, while mountedUnits remembers what this
 * run has mounted. The unit number ties these together: it names the hardfile, marks the mount and
 * is read back from the stored path. Creating a drive reserves its file on the main thread, fills
 * it on a worker and mounts and records it back on the main thread. Removing a mounted drive only
 * lists its file for deletion, and mountAll works through that list before it mounts anything.
 */
#include "ide/drives/VirtualDrive.h"

#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/FileStream.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/apps/IdeTasks.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Settings.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

// Serves both as the size of one write in writeHardfile and as the divisor in sizeMbOfRel, so a
// file written for 20 MB is measured as 20 again.
constexpr uint32_t megabyte = 1048576;

// Empty text gives false, so a bare "Unit" without a number does not pass as a hardfile name in
// deleteHardfile.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A resolved path with its folder by real path and its last name as written: the entry a
// deletion removes (a link itself, never what it leads to). As written when the folder is gone.
Ref<String> entryOf(const Ref<String>& path) {
    std::string_view text = path->view();
    size_t slash = text.rfind('/');
    // Without a slash there is no folder part to resolve, so the path is compared as it was given.
    if (slash == std::string_view::npos) return path;
    Ref<String> folder = Vx::Lang::Process::canonicalPath(String::fromUtf8(text.substr(0, slash)));
    // Only the folder goes through canonicalPath; the last name, slash included, is appended
    // unchanged. Two spellings of one folder therefore compare equal, while a link and its target
    // stay different entries.
    return folder ? String::fromUtf8(folder->toStdString() + std::string(text.substr(slash))) : path;
}

// Whether deleting the entry at `pending` (resolved) would take the hardfile at `used`
// (resolved): the used entry itself, or the file it leads to.
bool wouldTake(const Ref<String>& pending, const Ref<String>& used) {
    // Both paths must already be resolved against the startup folder, since the comparison is on
    // whole path strings.
    Ref<String> deleted = entryOf(pending);
    if (deleted->equals(entryOf(used).get())) return true;
    // The second test covers a drive that reaches its hardfile through a link: the entries differ,
    // yet deleting the link's target would still empty the drive. A null result from canonicalPath
    // counts as no match.
    Ref<String> real = Vx::Lang::Process::canonicalPath(used);
    return real && deleted->equals(real.get());
}

Ref<String> sysDevice() { return VirtualDrive::currentPlatform()->systemDevicePath(); }

// The copy beside the program, from which ensureDevice fills the system location when the device
// is missing there.
Ref<String> localDevice() { return Program::fromStartupDir(VX_STR("devs/fmsdisk.device")); }

// A create between its checks on the main thread and its end there; it travels to the worker
// and back whole, so what it holds (the settings, the caller's callback) is released on the
// main thread.
class PendingCreate : public Vx::Lang::Object {
    VX_OBJECT(PendingCreate, "RiDir.PendingCreate", Vx::Lang::Object)
public:
    Ref<Settings> settings;
    Ref<String> name;
    int32_t unit = 0;
    int32_t sizeMb = 0;
    Ref<String> file;
    VirtualDrive::CreateDone done;
    // Null means the write went through. The worker sets it and completeCreate reads it, which is
    // how an error crosses from one thread to the other.
    Ref<String> failure;
};

// Writes the hardfile in full, one zero-filled megabyte at a time. Worker.
void writeHardfile(PendingCreate& create) {
    // An exception must not leave the worker task: it is turned into text here, so that
    // completeCreate still runs, deletes the partial file and tells the caller.
    try {
        auto zeros = make<Vx::Lang::Array<uint8_t>>(megabyte);
        auto stream = make<Vx::IO::FileStream>(make<Vx::IO::File>(create.file), Vx::IO::FileAccess::WRITE_UPDATE);
        // One buffer is reused for all writes; a sizeMb of 20 gives 20 writes of 1048576 bytes,
        // 20971520 in total.
        for (int32_t i = 0; i < create.sizeMb; i++) stream->write(*zeros, 0, megabyte);
        // Closing stays inside the try, so an exception raised at that point also counts as a
        // failed write.
        stream->close();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        create.failure = e.message() ? e.message() : VX_STR("the hardfile could not be written");
    }
}

// The rest of a create, on the main thread once the hardfile is written.
void completeCreate(const Ref<PendingCreate>& create) {
    VX_FRAME();
    int32_t code = 0;
    Ref<String> failure = create->failure;
    // A failed write skips the device check and the mount altogether; only the clean-up and the
    // callback remain.
    if (!failure) {
        try {
            if (!VirtualDrive::ensureDevice()) {
                code = -102;
            } else {
                // The size comes from the request and the last argument marks the file as new;
                // drives with existing contents are mounted with false and a size measured from
                // the file.
                code = VirtualDrive::mountNative(create->name, create->unit, VirtualDrive::driveDir(),
                                                 VirtualDrive::handlerPath(), create->sizeMb, true);
                if (code == 0) {
                    // Recorded only after the mount returned 0, so a refused mount leaves no entry
                    // in the settings.
                    VirtualDrive::addEntry(create->settings, create->name, create->unit);
                    // The list exists by now because create() makes it before it schedules the
                    // worker.
                    VirtualDrive::mountedUnits->add(create->unit);
                }
            }
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            failure = e.message() ? e.message() : VX_STR("the drive could not be recorded");
        }
    }
    // A failure text always goes with -1, replacing whatever code was reached before the
    // exception.
    if (failure) code = -1;
    // A hardfile no drive is recorded for would block its unit for good.
    if (code != 0) Vx::IO::File::deleteFile(create->file);
    if (create->done) create->done(code, failure);
}

}  // namespace

// Made on first use and then shared; a platform that is already set is kept.
Ref<VirtualDrivePlatform> VirtualDrive::currentPlatform() {
    if (!platform) platform = make<VirtualDrivePlatform>();
    return platform;
}

bool VirtualDrive::available() { return available(currentPlatform()->name()); }

// A null platform name counts as not available.
bool VirtualDrive::available(const StringRef& platformName) {
    return platformName && platformName->equals(VX_STR("amigaos").get());
}

VirtualDrive::StringRef VirtualDrive::driveDir() { return Program::fromStartupDir(VX_STR("od-drive")); }

// This relative form is what the settings store, for example od-drive/Unit2 for unit 2. entries()
// reads the number back after "Unit" and deleteHardfile accepts only such names, so the three must
// change together.
VirtualDrive::StringRef VirtualDrive::backingRel(int32_t unit) {
    return String::concat({VX_STR("od-drive/Unit").get(), Vx::Lang::Int::toString(unit).get()});
}

VirtualDrive::StringRef VirtualDrive::backingFile(int32_t unit) { return Program::fromStartupDir(backingRel(unit)); }

VirtualDrive::StringRef VirtualDrive::handlerPath() { return Program::fromStartupDir(VX_STR("l/pfs3aio")); }

// The proposal follows the first free unit: with units 0 and 1 configured it is OD2.
VirtualDrive::StringRef VirtualDrive::defaultName(const Ref<Settings>& settings) {
    return String::concat({VX_STR("OD").get(), Vx::Lang::Int::toString(firstFreeUnit(settings)).get()});
}

// Finds the lowest unit no configured entry uses, without sorting. Each match raises the
// candidate, and passes repeat until one leaves it alone, because a raised candidate may equal an
// entry already passed. With units 1, 0 in that order the first pass ends at 1, the second at 2,
// the third changes nothing and 2 is returned. It looks at the settings only, not at the files on
// disk.
int32_t VirtualDrive::firstFreeUnit(const Ref<Settings>& settings) {
    VX_FRAME();
    Ref<EntryList> list = entries(settings);
    int32_t unit = 0;
    for (bool raised = true; raised;) {
        raised = false;
        for (const auto& entry : *list)
            if (entry->unit == unit) {
                unit++;
                raised = true;
            }
    }
    return unit;
}

// Whole megabytes, rounded down: a file of 11010048 bytes (10.5 MB) gives 10. A missing or empty
// file gives 0.
int32_t VirtualDrive::sizeMbOfRel(const StringRef& relPath) {
    VX_FRAME();
    Vx::IO::File file(Program::fromStartupDir(relPath));
    if (!file.exists()) return 0;
    int64_t size = file.getSize();
    return size > 0 ? static_cast<int32_t>(size / megabyte) : 0;
}

// The list is null until a create or a mount first needs it, which counts as nothing mounted.
bool VirtualDrive::isMountedNow(int32_t unit) { return mountedUnits && mountedUnits->contains(unit); }

// Parses pieces of the form name:path, separated by commas. From "OD0:od-drive/Unit0" the colon at
// 3 gives the name OD0, "Unit" is found at 9 in the path, and the text from 13 on gives unit 0.
// The result is a new list each time, so changing it does not touch the settings until serialize()
// writes it back.
Ref<VirtualDrive::EntryList> VirtualDrive::entries(const Ref<Settings>& settings) {
    VX_FRAME();
    auto list = make<EntryList>();
    if (!settings || String::isNullOrEmpty(settings->virtualDrives)) return list;
    auto pieces = settings->virtualDrives->split(',');
    for (uint32_t i = 0; i < pieces->length(); ++i) {
        // The try sits inside the loop so that one unreadable piece costs only itself and the
        // others are still read.
        try {
            Ref<String> piece = pieces->get(i)->trim();
            int32_t colon = piece->indexOf(VX_STR(":"));
            // Below 1 covers both a piece without a colon and one whose name is empty.
            if (colon < 1) continue;
            Ref<String> name = piece->substring(0, static_cast<uint32_t>(colon));
            Ref<String> path = piece->substringToEnd(static_cast<uint32_t>(colon + 1));
            // The last "Unit" is taken, so a folder earlier in the path may contain the same word.
            int32_t at = path->lastIndexOf(VX_STR("Unit"));
            if (at < 0) continue;
            int32_t unit = Vx::Lang::Int::parse(path->substringToEnd(static_cast<uint32_t>(at + 4)));
            list->add(make<VirtualDriveEntry>(name, path, unit));
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // A piece that cannot be read is no drive.
        }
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

// Guards the settings format as well as the drive name: a colon or comma inside a name would split
// its entry wrongly when entries() reads it back. A name that is already configured is refused
// too, because findEntry() and remove() identify a drive by name alone.
bool VirtualDrive::validName(const Ref<Settings>& settings, const StringRef& name) {
    VX_FRAME();
    if (!name || name->isEmpty() || name->length() > maxNameLength) return false;
    for (const char* bad : {":", "/", ",", " "})
        if (name->indexOf(String::fromUtf8(bad)) >= 0) return false;
    return !findEntry(settings, name);
}

// Writes the form that entries() reads and saves at once. A null or empty list clears the setting.
void VirtualDrive::serialize(const Ref<Settings>& settings, const Ref<EntryList>& list) {
    VX_FRAME();
    Vx::Lang::StringBuilder text;
    for (int32_t i = 0; list && i < list->getSize(); i++) {
        if (i > 0) text.add(VX_STR(","));
        text.add(list->get(i)->name);
        text.add(VX_STR(":"));
        text.add(list->get(i)->relPath);
    }
    settings->virtualDrives = text.toString();
    saveDrives(settings);
}

// Adds to what entries() can read from the settings, so pieces it skips are not written back.
void VirtualDrive::addEntry(const Ref<Settings>& settings, const StringRef& name, int32_t unit) {
    VX_FRAME();
    Ref<EntryList> list = entries(settings);
    list->add(make<VirtualDriveEntry>(name, backingRel(unit), unit));
    serialize(settings, list);
}

bool VirtualDrive::exists(int32_t unit) { return Vx::IO::File(backingFile(unit)).exists(); }

void VirtualDrive::saveDrives(const Ref<Settings>& settings) {
    VX_FRAME();
    // Both strings are taken from the caller's settings first and then set on the Settings object
    // the update hands over, so this changes just these two fields there.
    Ref<String> drives = settings->virtualDrives;
    Ref<String> pending = settings->virtualDrivesPendingDelete;
    Settings::updateAndSave([&](Settings& s) {
        s.virtualDrives = drives;
        s.virtualDrivesPendingDelete = pending;
    });
}

// Deletes a file only when its name is "Unit" plus digits and its folder is really the drive
// folder. The path comes from a settings string, so both are checked: od-drive/Unit3 passes, while
// od-drive/../l/Unit3 has a fitting name but resolves to another folder and is refused. Returns
// false for each refusal.
bool VirtualDrive::deleteHardfile(const StringRef& relPath) {
    VX_FRAME();
    if (String::isNullOrEmpty(relPath)) return false;
    Ref<String> resolved = Program::fromStartupDir(relPath);
    // The text and the leaf cut from it are views into this string, so resolved has to live until
    // the function ends.
    std::string_view text = resolved->view();
    size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) return false;
    std::string_view leaf = text.substr(slash + 1);
    if (leaf.substr(0, 4) != "Unit" || !allDigits(leaf.substr(4))) return false;
    Ref<String> folder = String::fromUtf8(text.substr(0, slash));
    // Real paths are compared on both sides, so a drive folder reached through a link still
    // matches; a folder that cannot be resolved is refused.
    Ref<String> realFolder = Vx::Lang::Process::canonicalPath(folder);
    Ref<String> realDrives = Vx::Lang::Process::canonicalPath(driveDir());
    if (!realFolder || !realDrives || !realFolder->equals(realDrives.get())) {
        Vx::Lang::LogLine::print(String::concat({VX_STR("VirtualDrive: not deleting ").get(), relPath.get(),
                                                 VX_STR(": not a hardfile of the drive folder").get()}));
        return false;
    }
    // The entry itself goes: a link is removed, never what it points to.
    Vx::IO::File file(String::concat({realDrives.get(), VX_STR("/").get(), String::fromUtf8(leaf).get()}));
    if (file.isDirectory()) return false;
    return file.deleteFile();
}

// Strikes a file that is about to serve a drive from the list of postponed deletions. The path
// must be resolved, as the pieces are resolved before the comparison. With
// "od-drive/Unit0,od-drive/Unit2" pending and Unit0 in use again, "od-drive/Unit2" stays.
void VirtualDrive::keepFromDeletion(const Ref<Settings>& settings, const StringRef& path) {
    VX_FRAME();
    if (String::isNullOrEmpty(settings->virtualDrivesPendingDelete)) return;
    auto pieces = settings->virtualDrivesPendingDelete->split(',');
    Vx::Lang::StringBuilder kept;
    bool dropped = false;
    for (uint32_t i = 0; i < pieces->length(); ++i) {
        Ref<String> piece = pieces->get(i)->trim();
        if (piece->isEmpty()) continue;
        if (wouldTake(Program::fromStartupDir(piece), path)) {
            dropped = true;
            continue;
        }
        if (kept.getLength() > 0) kept.add(std::string_view(","));
        kept.add(piece);
    }
    // Without a hit nothing is saved, even if blank pieces were skipped on the way.
    if (!dropped) return;
    settings->virtualDrivesPendingDelete = kept.toString();
    saveDrives(settings);
}

void VirtualDrive::mountAll(const Ref<Settings>& settings) {
    VX_FRAME();
    if (!available()) return;
    // Postponed deletions come before the mounts: remove() put them off because the drives were
    // mounted, and here none of this function's own mounts has happened yet.
    if (!String::isNullOrEmpty(settings->virtualDrivesPendingDelete)) {
        auto pieces = settings->virtualDrivesPendingDelete->split(',');
        Ref<EntryList> configured = entries(settings);
        for (uint32_t i = 0; i < pieces->length(); ++i) {
            try {
                Ref<String> piece = pieces->get(i)->trim();
                if (piece->isEmpty()) continue;
                // A hardfile that a configured drive uses is that drive's disk, whatever the
                // list says.
                Ref<String> resolved = Program::fromStartupDir(piece);
                // Each configured drive is compared by the file it leads to as well as by its
                // entry, so a drive that uses the file through a link protects it too.
                bool inUse = false;
                for (const auto& entry : *configured)
                    inUse = inUse || wouldTake(resolved, Program::fromStartupDir(entry->relPath));
                if (inUse) {
                    Vx::Lang::LogLine::print(String::concat({VX_STR("VirtualDrive: not deleting ").get(), piece.get(),
                                                             VX_STR(": a configured drive uses it").get()}));
                    continue;
                }
                deleteHardfile(piece);
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
                // A deletion that fails is not retried.
            }
        }
        // The list is emptied whatever became of its pieces, so a refused or failed deletion is
        // not tried at the next call.
        settings->virtualDrivesPendingDelete = String::empty();
        saveDrives(settings);
    }
    Ref<EntryList> list = entries(settings);
    if (list->isEmpty()) return;
    if (!componentsPresent()) {
        VX_STR("VirtualDrive: components missing, drives not mounted")->println();
        return;
    }
    // The device must be in the system location before the first mount; if it cannot be put there,
    // no drive is mounted and the settings stay as they are.
    if (!ensureDevice()) return;
    if (!mountedUnits) mountedUnits = make<Vx::Collections::List<int32_t>>();
    for (const auto& entry : *list) {
        // An entry whose hardfile is missing is passed over but stays configured. Likewise a mount
        // that fails does not keep the remaining drives from being mounted.
        if (!Vx::IO::File(Program::fromStartupDir(entry->relPath)).exists()) continue;
        if (mountNative(entry->name, entry->unit, driveDir(), handlerPath(), sizeMbOfRel(entry->relPath), false) != 0)
            continue;
        mountedUnits->add(entry->unit);
        Vx::IO::File(entry->name + ":").exists();
    }
}

// Refusals call done before this function returns; once the worker is scheduled, done is called
// later on the main thread. The codes are -100 for no drive support, -101 for a size out of range,
// -107 for a bad or used name, -105 for missing components, -103 for a unit file already there,
// -102 for a device that could not be put in place and -1 for a failure, usually with text. Other
// nonzero codes come from the mount.
void VirtualDrive::create(const Ref<Settings>& settings, const StringRef& name, int32_t sizeMb, CreateDone done) {
    VX_FRAME();
    auto refuse = [&](int32_t code) {
        if (done) done(code, nullptr);
    };
    if (!available()) return refuse(-100);
    if (sizeMb < minSizeMb || sizeMb > maxSizeMb) return refuse(-101);
    if (!validName(settings, name)) return refuse(-107);
    if (!componentsPresent()) return refuse(-105);
    int32_t unit = firstFreeUnit(settings);
    // A unit can be free in the settings while its file still exists, for instance after remove()
    // postponed the deletion. That file is left untouched.
    if (exists(unit)) return refuse(-103);
    Vx::IO::File::createDirectories(driveDir());
    auto pending = make<PendingCreate>();
    pending->settings = settings;
    pending->name = name;
    pending->unit = unit;
    pending->sizeMb = sizeMb;
    pending->file = backingFile(unit);
    // From here on the callback belongs to pending; refuse() refers to the moved-from parameter,
    // so later failures must go through pending->done.
    pending->done = std::move(done);
    if (!mountedUnits) mountedUnits = make<Vx::Collections::List<int32_t>>();
    // Taken now, so that a second create meanwhile finds the unit's file there (-103).
    Ref<String> reason;
    if (!Vx::IO::File(pending->file).createNewFile(&reason)) {
        // Tells a file that is already there (-103, no text) from any other failure to make it (-1
        // with a reason).
        bool taken = Vx::IO::File(pending->file).exists();
        if (pending->done)
            pending->done(taken ? -103 : -1, taken ? nullptr : reason ? reason : VX_STR("the hardfile could not be made"));
        return;
    }
    // A drive removed earlier may have left this same path on the deletion list; the path now
    // means the new file.
    keepFromDeletion(settings, pending->file);
    Vx::Threading::TaskScheduler::schedule(IdeTasks::DRIVE_FILES, [pending]() mutable {
        writeHardfile(*pending);
        // Moving the reference on, which needs the mutable lambda, leaves none behind in the
        // worker's task; a copy there could be the last one released, off the main thread.
        Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN,
                                               [pending = std::move(pending)]() { completeCreate(pending); });
    });
}

// Takes the file over: it is moved into the drive folder under the unit's name, not mounted where
// it lies. Everything happens before the return, and 0 means mounted and recorded. Besides the
// codes create() shares, -108 stands for a path that is empty, missing or a directory and -106 for
// a move that was refused.
int32_t VirtualDrive::mountFromFile(const Ref<Settings>& settings, const StringRef& path, const StringRef& name) {
    VX_FRAME();
    if (!available()) return -100;
    if (!validName(settings, name)) return -107;
    if (!componentsPresent()) return -105;
    if (String::isNullOrEmpty(path)) return -108;
    Vx::IO::File given(path);
    if (!given.exists() || given.isDirectory()) return -108;
    int32_t unit = firstFreeUnit(settings);
    Ref<String> target = backingFile(unit);
    Vx::IO::File::createDirectories(driveDir());
    // The file system refuses a target that is there already: nothing is ever replaced.
    if (!path->equals(target.get()) && !given.moveNoReplace(target)) return -106;
    // Done after the move, when the target is certain to be this drive's disk.
    keepFromDeletion(settings, target);
    if (!ensureDevice()) return -102;
    // The size is measured at the new place, since the file may no longer exist under the path
    // given.
    int32_t code = mountNative(name, unit, driveDir(), handlerPath(), sizeMbOfRel(backingRel(unit)), false);
    if (code != 0) return code;
    addEntry(settings, name, unit);
    if (!mountedUnits) mountedUnits = make<Vx::Collections::List<int32_t>>();
    mountedUnits->add(unit);
    Vx::IO::File(name + ":").exists();
    return 0;
}

// Forgets the drive at once but does not unmount it. An unknown name changes nothing, and without
// deleteFile the hardfile stays on disk.
void VirtualDrive::remove(const Ref<Settings>& settings, const StringRef& name, bool deleteFile) {
    VX_FRAME();
    Ref<VirtualDriveEntry> found = findEntry(settings, name);
    if (!found) return;
    auto kept = make<EntryList>();
    Ref<EntryList> list = entries(settings);
    for (const auto& entry : *list)
        if (!entry->name->equals(name.get())) kept->add(entry);
    serialize(settings, kept);
    if (!deleteFile) return;
    // A mounted drive may still be using its file, so the path only joins the pending list, for
    // example "od-drive/Unit0,od-drive/Unit2", and the next mountAll() deals with it.
    if (isMountedNow(found->unit)) {
        Ref<String> pending = settings->virtualDrivesPendingDelete;
        settings->virtualDrivesPendingDelete =
            String::isNullOrEmpty(pending) ? found->relPath
                                           : String::concat({pending.get(), VX_STR(",").get(), found->relPath.get()});
        saveDrives(settings);
        return;
    }
    try {
        deleteHardfile(found->relPath);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // The entry is gone; a hardfile that cannot be deleted stays.
    }
}

// The handler must be beside the program; the device may be in either place, because
// ensureDevice() can copy the local one.
bool VirtualDrive::componentsPresent() {
    VX_FRAME();
    if (!Vx::IO::File(handlerPath()).exists()) return false;
    return Vx::IO::File(sysDevice()).exists() || Vx::IO::File(localDevice()).exists();
}

// May write to the system location, so it is called just before mounting and not as a mere check.
// False means the device is in neither place or the copy failed.
bool VirtualDrive::ensureDevice() {
    VX_FRAME();
    if (Vx::IO::File(sysDevice()).exists()) return true;
    Vx::IO::File local(localDevice());
    return local.exists() && local.copy(sysDevice());
}

Ref<StepRunner::StepList> VirtualDrive::installSteps() {
    VX_FRAME();
    // The tool path is a value like any other in a command line: quoted for the shell that runs
    // the steps (AmigaDOS's where drives exist).
    Ref<String> path = Program::fromStartupDir(VX_STR("arcfind"));
    Ref<String> tool = available() ? Vx::Lang::Process::amigaShellQuote(path) : Vx::Lang::Process::shellQuote(path);
    Ref<String> folder = Program::fromStartupDir(String::empty());
    auto steps = make<StepRunner::StepList>();
    auto add = [&](const char* label, const Ref<String>& command) {
        steps->add(make<StepTask>(String::fromUtf8(label), command, folder));
    };
    // The order is binding: each archive is downloaded to T:, unpacked there and copied from the
    // unpacked folder before the last step deletes it all. Names of archives and folders are
    // repeated between the steps and must agree.
    add("Download pfs3aio from Aminet", tool + " download disk/misc/pfs3aio.lha T:pfs3aio.lha");
    add("Download fmsdisk from Aminet", tool + " download disk/misc/fmsdisk.lha T:fmsdisk.lha");
    add("Unpack pfs3aio", VX_STR("lha x T:pfs3aio.lha T:od-pfs3/"));
    add("Unpack fmsdisk", VX_STR("lha x T:fmsdisk.lha T:od-fms/"));
    add("Install PFS3 handler (l/pfs3aio)", VX_STR("copy T:od-pfs3/pfs3aio l/pfs3aio"));
    add("Install fmsdisk.device (devs/)", VX_STR("copy T:od-fms/fmsdisk/devs/fmsdisk.device devs/fmsdisk.device"));
    // ALL makes the AmigaDOS command delete the unpacked folders with their contents, and >NIL:
    // discards its output.
    add("Clean up", VX_STR("delete >NIL: T:pfs3aio.lha T:fmsdisk.lha T:od-pfs3 T:od-fms ALL"));
    return steps;
}

void VirtualDrive::installComponents() {
    VX_FRAME();
    // Both target folders are made first, because the copy steps write files into them.
    Vx::IO::File::createDirectories(Program::fromStartupDir(VX_STR("l")));
    Vx::IO::File::createDirectories(Program::fromStartupDir(VX_STR("devs")));
    StepRunner::run(VX_STR("Install PFS3 drive components"), installSteps(), Program::fromStartupDir(String::empty()),
                    installTimeLimitMillis);
}

void VirtualDrive::confirmAndInstallComponents() {
    VX_FRAME();
    AppStyler styler;
    auto body = make<Vx::Uix::VStack>(8.0);
    body->setPadding(12.0, 10.0);
    body->growX = 1;
    body->growY = 1;
    auto text = make<Vx::Uix::WrappedTextView>();
    // This label is never shown; it only carries the styler's pens over to the text view.
    Ref<Vx::Uix::Label> pens = styler.styleLabel(make<Vx::Uix::Label>(String::empty()));
    text->textPen = pens->textPen;
    text->backgroundPen = pens->backgroundPen;
    text->growX = 1;
    text->growY = 1;
    text->setText(VX_STR("The Virtual PFS3 drive needs two components that are not shipped with Ostrel Dovra:\n\n"
                         "  - pfs3aio (the PFS3 filesystem) - disk/misc/pfs3aio.lha\n"
                         "  - fmsdisk.device (file-backed disk) - disk/misc/fmsdisk.lha\n\n"
                         "Download them from Aminet now? They are placed in l/ and devs/ next to the program."));
    body->addChild(text);
    auto row = make<Vx::Uix::HStack>(8.0);
    row->growX = 1;
    // The buttons are made before the dialog that holds them, so their actions share a cell that
    // is filled once the window is open. It holds a plain pointer: a counted one would tie the
    // dialog to its own buttons in a cycle. It stays null when no window could be opened.
    auto holder = std::make_shared<ModalDialog*>(nullptr);
    row->addChild(styler.stylePrimaryButton(make<Vx::Uix::Button>(VX_STR("Download"), [holder](const Ref<Vx::Uix::View>&) {
        // The question is closed before the installation starts, so the step runner does not open
        // behind it.
        if (*holder) Program::closeModalWindow(Ref<ModalDialog>(*holder));
        installComponents();
        return true;
    })));
    auto cancel = styler.styleButton(make<Vx::Uix::Button>(VX_STR("Cancel"), [holder](const Ref<Vx::Uix::View>&) {
        if (*holder) Program::closeModalWindow(Ref<ModalDialog>(*holder));
        return true;
    }));
    row->addChild(cancel);
    body->addChild(row);
    *holder = Program::openModalWindow(VX_STR("Download from Aminet?"), body, 480.0, 260.0).get();
    // Return declines: only the Download button fetches anything.
    if (*holder) (*holder)->setKeyButton(cancel);
}

// All mounts pass through here to the shared platform object; the callers read 0 as success.
int32_t VirtualDrive::mountNative(const StringRef& driveName, int32_t unit, const StringRef& dir,
                                  const StringRef& handler, int32_t sizeMb, bool newFile) {
    return currentPlatform()->mountNative(driveName, unit, dir, handler, sizeMb, newFile);
}

}  // namespace RiDir
