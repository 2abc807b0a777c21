// Virtual drives with the platform forced to AmigaOS and a fake mount: the settings entries and
// their parsing, hardfiles made at their size in a scratch start-up folder (also when the disk
// fills up), mounting an existing hardfile, removal with its deferred deletion done by the next
// start, and the command lines of the component install.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/drives/VirtualDrive.h"
#include "ide/program/Program.h"
#include "ide/settings/Settings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace DrivesTest {
namespace {

using RiDir::Settings;
using RiDir::VirtualDrive;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

// Test literals are std::string while the drive code takes the project's own String, so inputs
// pass through here and results come back through text().
Ref<String> str(const std::string& text) { return String::fromUtf8(text); }
// A null reference reads as "<null>", which keeps it apart from an empty string and lets a failed
// comparison print instead of crash.
std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

// One recorded mountNative call. The defaulted comparison covers every field, so a single
// EXPECT_EQ checks the drive name, unit, folder, handler, size and new-file flag together.
struct Mount {
    std::string name;
    int32_t unit;
    std::string dir;
    std::string handler;
    int32_t sizeMb;
    bool newFile;
    bool operator==(const Mount&) const = default;
};

// Stands in for the system: it claims to be AmigaOS, notes each mount request and returns a preset
// result. A test changes its fields to play another platform, a failing mount or a different place
// for the driver.
class FakeAmiga : public RiDir::VirtualDrivePlatform {
public:
    StringRef name() override { return str(platformName); }
    StringRef systemDevicePath() override { return str(systemDevice); }
    int32_t mountNative(const StringRef& drive, int32_t unit, const StringRef& dir, const StringRef& handler, int32_t sizeMb,
                        bool newFile) override {
        // The request is noted before the answer is given, so a mount that is told to fail still
        // counts in the list.
        mounts.push_back({text(drive), unit, text(dir), text(handler), sizeMb, newFile});
        return answer;
    }
    std::string platformName = "amigaos";
    std::string systemDevice;
    // Zero lets a mount succeed. Another value comes back as the result code of the create that
    // asked for the mount.
    int32_t answer = 0;
    std::vector<Mount> mounts;
};

// The drive code keeps its platform and mounted units in static members, as do Program and
// Settings with their own state. The fixture therefore sets all of these before each test and
// clears them afterwards, so no test sees the drives of another.
class VirtualDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        root = scratch.path();
        RiDir::Program::startupDir = str(root);
        Settings::current = nullptr;
        settings = make<Settings>(String::empty());
        fake = make<FakeAmiga>();
        fake->systemDevice = root + "/DEVS/fmsdisk.device";
        VirtualDrive::platform = fake;
        // Null is the state of a fresh process, in which no unit has been mounted yet. Tests set
        // it again to play a restart.
        VirtualDrive::mountedUnits = nullptr;
        // The lower-case folders hold the installed components next to the program, and DEVS plays
        // the system's own folder. DEVS starts empty, so a driver found there later must have been
        // copied, which needs a file system that tells the two spellings apart.
        for (const char* folder : {"l", "devs", "DEVS"}) Vx::IO::File::createDirectory(str(root + "/" + folder));
        put("l/pfs3aio", "handler");
        put("devs/fmsdisk.device", "driver");
    }
    // The statics outlive the fixture, so they must let go of the fake and of the scratch folder's
    // path before both disappear.
    void TearDown() override {
        VirtualDrive::platform = nullptr;
        VirtualDrive::mountedUnits = nullptr;
        RiDir::Program::startupDir = nullptr;
        Settings::current = nullptr;
    }

    void put(const std::string& rel, const std::string& content) { Vx::IO::writeToFile(str(content), str(root + "/" + rel)); }
    bool there(const std::string& rel) { return Vx::IO::File(str(root + "/" + rel)).exists(); }
    int64_t size(const std::string& rel) { return Vx::IO::File(str(root + "/" + rel)).getSize(); }
    // Gives an empty string when no settings file exists, so comparing with "" checks that nothing
    // has been saved yet.
    std::string saved() {
        Vx::IO::File file(Settings::settingsPath());
        return file.exists() ? text(Vx::IO::readFromFile(Settings::settingsPath())) : "";
    }

    // The code starts at 1, which no test expects, so a create that never reports back cannot pass
    // for a success or for a particular refusal.
    struct Created {
        int32_t code = 1;
        std::string failure;
    };
    // Runs a create to its end, serving the main thread while the hardfile is written.
    Created create(const std::string& name, int32_t sizeMb) {
        Created result;
        bool done = false;
        // The callback writes to locals of this function by reference, so the function has to stay
        // here until the callback has run.
        VirtualDrive::create(settings, str(name), sizeMb, [&](int32_t code, const Ref<String>& failure) {
            result.code = code;
            result.failure = failure ? text(failure) : "";
            done = true;
        });
        // The result may arrive as a main-thread task, and nothing else serves those tasks in a
        // test. The condition therefore runs them on each check before it looks at the flag.
        EXPECT_TRUE(VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return done;
        }, 20000));
        return result;
    }

    // Declared first and so destroyed last, after the settings and the fake have been released.
    VxTest::ScratchFolder scratch;
    std::string root;
    Ref<Settings> settings;
    Ref<FakeAmiga> fake;
};

// Each case is a raw settings value with the entries it must yield. An entry needs a name before
// the colon and a path whose last part starts with Unit, and pieces that fail this are dropped
// without disturbing their neighbours.
TEST_F(VirtualDriveTest, TheDriveListReadsAsWrittenAndSkipsWhatIsNoDrive) {
    struct Case {
        const char* value;
        std::vector<std::string> entries;  // name|relPath|unit
        // The lowest number that no entry uses, not the highest plus one: units 0, 1 and 3 give 2,
        // and a list holding only unit 5 gives 0.
        int32_t firstFree;
    };
    // The unit is the number after Unit, with leading blanks skipped and trailing letters ignored,
    // so "Unit 7" gives 7 and "Unit12abc" gives 12. Without digits it is 0, which is why "Unitx"
    // makes 1 the first free unit. Blanks around a whole entry are trimmed, but the one in "C "
    // stays in the name.
    const std::vector<Case> cases = {
        {"", {}, 0},
        {"OD0:od-drive/Unit0,,Work:od-drive/Unit1,", {"OD0|od-drive/Unit0|0", "Work|od-drive/Unit1|1"}, 2},
        {"noColon,:od-drive/Unit2,X:somefile,A:od-drive/Unitx", {"A|od-drive/Unitx|0"}, 1},
        {"  B:od-drive/Unit5\t", {"B|od-drive/Unit5|5"}, 0},
        {"C :od-drive/Unit 7", {"C |od-drive/Unit 7|7"}, 0},
        {"a:Unit0,b:Unit1,c:Unit3", {"a|Unit0|0", "b|Unit1|1", "c|Unit3|3"}, 2},
        {"b:x/Unit1", {"b|x/Unit1|1"}, 0},
        {"d:od-drive/Unit12abc", {"d|od-drive/Unit12abc|12"}, 0},
    };
    for (const Case& c : cases) {
        settings->virtualDrives = str(c.value);
        auto list = VirtualDrive::entries(settings);
        std::vector<std::string> got;
        for (const auto& e : *list) got.push_back(text(e->name) + "|" + text(e->relPath) + "|" + std::to_string(e->unit));
        EXPECT_EQ(got, c.entries) << c.value;
        EXPECT_EQ(VirtualDrive::firstFreeUnit(settings), c.firstFree) << c.value;
        EXPECT_EQ(text(VirtualDrive::defaultName(settings)), "OD" + std::to_string(c.firstFree)) << c.value;
    }
}

// Twenty characters is the longest name accepted. A colon or comma would break the settings list,
// where they separate name from path and entry from entry. The check for a taken name respects
// case, so "od0" is allowed beside "OD0".
TEST_F(VirtualDriveTest, NamesAreShortPlainAndNotTaken) {
    settings->virtualDrives = str("OD0:od-drive/Unit0");
    for (auto [name, valid] : std::vector<std::pair<std::string, bool>>{{std::string(20, 'n'), true},
                                                                        {std::string(21, 'n'), false},
                                                                        {"A B", false},
                                                                        {"A:B", false},
                                                                        {"A/B", false},
                                                                        {"A,B", false},
                                                                        {"", false},
                                                                        {"OD0", false},
                                                                        {"od0", true}})
        EXPECT_EQ(VirtualDrive::validName(settings, str(name)), valid) << name;
    EXPECT_FALSE(VirtualDrive::validName(settings, nullptr));
}

// Both ways of adding a drive must answer -100 on another platform, and the start-up pass must do
// nothing even with a drive and a pending deletion configured.
TEST_F(VirtualDriveTest, OffAmigaOsNothingIsMadeOrMounted) {
    fake->platformName = "linux-x64";
    EXPECT_EQ(create("OD0", 4).code, -100);
    put("old", "x");
    EXPECT_EQ(VirtualDrive::mountFromFile(settings, str(root + "/old"), str("OD0")), -100);
    settings->virtualDrives = str("OD0:od-drive/Unit0");
    settings->virtualDrivesPendingDelete = str("od-drive/Unit0");
    VirtualDrive::mountAll(settings);
    EXPECT_TRUE(fake->mounts.empty());
    // Working off the pending deletions would save the emptied list, so the absence of a settings
    // file shows that this step was skipped too.
    EXPECT_EQ(saved(), "");
    // This build's own platform mounts nothing.
    EXPECT_EQ(make<RiDir::VirtualDrivePlatform>()->mountNative(str("OD0"), 0, str("d"), str("h"), 4, true), -100);
    VirtualDrive::platform = nullptr;
    EXPECT_FALSE(VirtualDrive::available());
}

TEST_F(VirtualDriveTest, CreateWritesTheHardfileInFullMountsItAndRecordsTheDrive) {
    Created made = create("Work", 4);
    EXPECT_EQ(made.code, 0) << made.failure;
    // The file has its whole size from the start: 4 MB is 4 * 1048576 = 4194304 bytes.
    EXPECT_EQ(size("od-drive/Unit0"), 4 * 1048576);
    ASSERT_EQ(fake->mounts.size(), 1u);
    // The mount gets the folder and the handler as full paths, while the settings keep a path
    // relative to the start-up folder. The final true marks a hardfile that was just made.
    EXPECT_EQ(fake->mounts[0], (Mount{"Work", 0, root + "/od-drive", root + "/l/pfs3aio", 4, true}));
    EXPECT_EQ(text(settings->virtualDrives), "Work:od-drive/Unit0");
    // SetUp left the current settings null, so the create itself must have put them in place.
    EXPECT_EQ(text(Settings::current->virtualDrives), "Work:od-drive/Unit0");
    EXPECT_NE(saved().find("\"virtualDrives\":\"Work:od-drive/Unit0\""), std::string::npos) << saved();
    EXPECT_TRUE(VirtualDrive::isMountedNow(0));
    // The driver went into the system's folder for the mount.
    EXPECT_TRUE(there("DEVS/fmsdisk.device"));
    EXPECT_EQ(VirtualDrive::sizeMbOfRel(str("od-drive/Unit0")), 4);
    EXPECT_EQ(text(VirtualDrive::defaultName(settings)), "OD1");
}

// The unit's file exists during all four cases, yet the first three report a bad size or name, so
// those checks come before the look at the file. With the handler gone the answer is -105 although
// the file is still there, so the components are checked before it as well.
TEST_F(VirtualDriveTest, CreateRefusesBeforeWritingAnything) {
    struct Case {
        const char* why;
        std::string name;
        int32_t size;
        int32_t code;
    };
    Vx::IO::File::createDirectory(str(root + "/od-drive"));
    // Unit 0 is free in the settings list, but a file already has its name. The create must refuse
    // with -103 and leave the content alone.
    put("od-drive/Unit0", "mine");
    for (const Case& c : std::vector<Case>{{"too small", "A", 3, -101},
                                           {"too large", "A", 1025, -101},
                                           {"bad name", "A B", 4, -107},
                                           {"unit's file there", "A", 4, -103}})
        EXPECT_EQ(create(c.name, c.size).code, c.code) << c.why;
    EXPECT_EQ(Vx::IO::readFromFile(str(root + "/od-drive/Unit0"))->toStdString(), "mine");
    Vx::IO::File::deleteFile(str(root + "/l/pfs3aio"));
    EXPECT_EQ(create("A", 4).code, -105);
    EXPECT_TRUE(fake->mounts.empty());
    EXPECT_EQ(text(settings->virtualDrives), "");
}

TEST_F(VirtualDriveTest, AFailedCreateRemovesItsHardfileSoTheUnitStaysFree) {
    // A mount that fails after the hardfile was written hands its code through unchanged, and the
    // file has to go, since a leftover would block the unit with -103 on the next try.
    fake->answer = -42;
    EXPECT_EQ(create("A", 4).code, -42);
    EXPECT_FALSE(there("od-drive/Unit0"));

    // The driver can be neither found in the system's folder nor copied there.
    fake->answer = 0;
    // The parent folder does not exist, so copying the driver there fails and the create ends with
    // -102 before it reaches the mount.
    fake->systemDevice = root + "/missing/fmsdisk.device";
    EXPECT_EQ(create("A", 4).code, -102);
    EXPECT_FALSE(there("od-drive/Unit0"));
    EXPECT_EQ(text(settings->virtualDrives), "");

    // A disk that fills up: the write fails part way, nothing is recorded, the part goes.
    fake->systemDevice = root + "/DEVS/fmsdisk.device";
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // The soft limit of 2 * 1048576 + 100 = 2097252 bytes lies inside the 4 MB file, so writing
    // starts well and breaks off part way. The hard limit stays as it was, which allows the old
    // value to be restored.
    small.rlim_cur = 2 * 1048576 + 100;
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error instead, so this must come before the limit is
    // set.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Created full = create("A", 4);
    // The limit is lifted before the old signal handling returns, and before the checks, so that
    // no later write runs into it.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full.code, -1);
    EXPECT_FALSE(full.failure.empty());
    EXPECT_FALSE(there("od-drive/Unit0"));
    EXPECT_EQ(text(settings->virtualDrives), "");
    EXPECT_EQ(fake->mounts.size(), 1u);  // only the first try got as far as the mount

    // The same name and unit work at once after three failures, which shows that none of them left
    // anything behind.
    EXPECT_EQ(create("A", 4).code, 0);
    EXPECT_EQ(size("od-drive/Unit0"), 4 * 1048576);
}

TEST_F(VirtualDriveTest, RemovingAMountedDriveDefersItsDeletionToTheNextStart) {
    ASSERT_EQ(create("OD0", 4).code, 0);
    put("od-drive/Unit1", "not mounted");
    // The second drive is only written into the list and never mounted, so the two removals below
    // take different paths.
    settings->virtualDrives = str(text(settings->virtualDrives) + ",Work:od-drive/Unit1");
    settings->virtualDrivesPendingDelete = str("a,b");

    // Unit 0 is in use in this run, so its file stays. The drive leaves the list and its path is
    // added behind the entries already pending.
    VirtualDrive::remove(settings, str("OD0"), true);
    EXPECT_EQ(text(Settings::current->virtualDrives), "Work:od-drive/Unit1");
    EXPECT_EQ(text(Settings::current->virtualDrivesPendingDelete), "a,b,od-drive/Unit0");
    EXPECT_TRUE(there("od-drive/Unit0"));
    // Not mounted in this run: the file goes at once.
    VirtualDrive::remove(settings, str("Work"), true);
    EXPECT_FALSE(there("od-drive/Unit1"));
    EXPECT_EQ(text(Settings::current->virtualDrives), "");
    std::string before = saved();
    // An unknown name must leave the saved settings exactly as they were.
    VirtualDrive::remove(settings, str("Nobody"), true);
    EXPECT_EQ(saved(), before);

    // The next start: the pending hardfile goes, the list is emptied and saved.
    VirtualDrive::mountedUnits = nullptr;
    // A new object filled from the saved file shows that the pending list survives a restart on
    // disk and not just in memory.
    auto next = make<Settings>(String::empty());
    next->load();
    EXPECT_EQ(text(next->virtualDrivesPendingDelete), "a,b,od-drive/Unit0");
    // The entries "a" and "b" name no hardfile, yet they leave the list too: the whole list is
    // emptied, not only the part that led to a deletion.
    VirtualDrive::mountAll(next);
    EXPECT_FALSE(there("od-drive/Unit0"));
    EXPECT_EQ(text(next->virtualDrivesPendingDelete), "");
    EXPECT_NE(saved().find("\"virtualDrivesPendingDelete\":\"\""), std::string::npos);
}

TEST_F(VirtualDriveTest, WithoutDeletionTheHardfileStaysAndKeepsItsUnit) {
    ASSERT_EQ(create("OD0", 4).code, 0);
    VirtualDrive::remove(settings, str("OD0"), false);
    EXPECT_TRUE(there("od-drive/Unit0"));
    EXPECT_EQ(text(settings->virtualDrives), "");
    // Unit 0 is free in the list again, but the file that was kept still occupies it, so the
    // create is refused and does not overwrite the old disk.
    EXPECT_EQ(create("OD0", 4).code, -103);
}

// Existence decides, not content: unit 1 has no file and is passed over, while the empty file of
// unit 2 is still mounted.
TEST_F(VirtualDriveTest, StartUpMountsTheConfiguredDrivesWhoseHardfilesExist) {
    Vx::IO::File::createDirectory(str(root + "/od-drive"));
    // Sizes are rounded down to whole megabytes, so 1048576 + 5 bytes are mounted as 1. The flag
    // is false because the disk may already hold data.
    put("od-drive/Unit0", std::string(1048576 + 5, 'x'));
    put("od-drive/Unit2", "");
    settings->virtualDrives = str("A:od-drive/Unit0,B:od-drive/Unit1,C:od-drive/Unit2");
    fake->systemDevice = root + "/DEVS/fmsdisk.device";
    VirtualDrive::mountAll(settings);
    ASSERT_EQ(fake->mounts.size(), 2u);
    EXPECT_EQ(fake->mounts[0], (Mount{"A", 0, root + "/od-drive", root + "/l/pfs3aio", 1, false}));
    EXPECT_EQ(fake->mounts[1].name, "C");
    EXPECT_TRUE(VirtualDrive::isMountedNow(2));
    EXPECT_FALSE(VirtualDrive::isMountedNow(1));

    // Without the handler nothing is mounted.
    fake->mounts.clear();
    Vx::IO::File::deleteFile(str(root + "/l/pfs3aio"));
    // The printed line is checked as well, since mountAll gives the test no result code to look
    // at.
    testing::internal::CaptureStdout();
    VirtualDrive::mountAll(settings);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VirtualDrive: components missing, drives not mounted\n");
    EXPECT_TRUE(fake->mounts.empty());
}

// A path from the settings may be deleted only if it names a unit's file directly inside the drive
// folder. The list mixes one such file with paths that break the rule in different ways.
TEST_F(VirtualDriveTest, OnlyHardfilesOfTheDriveFolderAreEverDeleted) {
    Vx::IO::File::createDirectory(str(root + "/od-drive"));
    Vx::IO::File::createDirectory(str(root + "/outside"));
    for (const char* rel : {"outside/Unit1", "outside/Unit2", "od-drive/notes", "od-drive/Unit3"}) put(rel, "keep");
    // The link has a valid unit name but leads out of the folder. The test means nothing without
    // it, hence the ASSERT.
    ASSERT_TRUE(Vx::IO::File::createSymbolicLink(str(root + "/od-drive/Unit4"), str(root + "/outside/Unit2")));
    // Two entries climb out with "..", one names a file that is no unit, and one is an absolute
    // path. Only the last two, the link and the plain Unit3, qualify.
    settings->virtualDrivesPendingDelete = str("od-drive/../outside/Unit1,../" + Vx::IO::File(str(root)).getName()->toStdString() +
                                               "/outside/Unit1,od-drive/notes,/etc/Unit0,od-drive/Unit4,od-drive/Unit3");
    settings->virtualDrives = str("X:outside/Unit2");
    VirtualDrive::mountAll(settings);
    EXPECT_TRUE(there("outside/Unit1"));
    EXPECT_TRUE(there("od-drive/notes"));
    // The link itself went, not the file it led to; a unit's own file goes.
    EXPECT_FALSE(Vx::IO::File(str(root + "/od-drive/Unit4")).isSymbolicLink());
    EXPECT_TRUE(there("outside/Unit2"));
    EXPECT_FALSE(there("od-drive/Unit3"));
    // With no unit counted as mounted, the removal would delete at once instead of deferring. The
    // file outside therefore survives because of its path, not because it is in use.
    VirtualDrive::mountedUnits = nullptr;
    VirtualDrive::remove(settings, str("X"), true);
    EXPECT_TRUE(there("outside/Unit2"));
}

// Taking over a hardfile moves it to the first free unit's path, so the source is gone afterwards.
// It is mounted with the new-file flag false and its size taken from the file, here 3 MB.
TEST_F(VirtualDriveTest, AnExistingHardfileMovesIntoTheDriveFolderWithoutReplacingAnything) {
    put("image.hdf", std::string(3 * 1048576, '\0'));
    EXPECT_EQ(VirtualDrive::mountFromFile(settings, str(root + "/image.hdf"), str("Old")), 0);
    EXPECT_FALSE(there("image.hdf"));
    EXPECT_EQ(size("od-drive/Unit0"), 3 * 1048576);
    EXPECT_EQ(fake->mounts.back(), (Mount{"Old", 0, root + "/od-drive", root + "/l/pfs3aio", 3, false}));
    EXPECT_EQ(text(settings->virtualDrives), "Old:od-drive/Unit0");

    // Unit 1 is free in the list, but a file is there: nothing moves.
    put("od-drive/Unit1", "someone's");
    put("second.hdf", "second");
    EXPECT_EQ(VirtualDrive::mountFromFile(settings, str(root + "/second.hdf"), str("Two")), -106);
    EXPECT_TRUE(there("second.hdf"));
    EXPECT_EQ(Vx::IO::readFromFile(str(root + "/od-drive/Unit1"))->toStdString(), "someone's");
    // The target itself mounts where it is.
    EXPECT_EQ(VirtualDrive::mountFromFile(settings, VirtualDrive::backingFile(1), str("Two")), 0);
    EXPECT_EQ(text(settings->virtualDrives), "Old:od-drive/Unit0,Two:od-drive/Unit1");
    // A folder and a missing file both give -108, as neither can serve as a hardfile.
    EXPECT_EQ(VirtualDrive::mountFromFile(settings, str(root + "/l"), str("Three")), -108);
    EXPECT_EQ(VirtualDrive::mountFromFile(settings, str(root + "/none"), str("Three")), -108);
}

// A path must not be both a configured drive and a pending deletion, or the next start would
// destroy a disk in use. Mounting, starting and creating each have to keep this rule.
TEST_F(VirtualDriveTest, AHardfileMountedAgainIsNeverDeletedAtTheNextStart) {
    ASSERT_EQ(create("Work", 4).code, 0);
    VirtualDrive::remove(settings, str("Work"), true);
    EXPECT_EQ(text(Settings::current->virtualDrivesPendingDelete), "od-drive/Unit0");
    // The same hardfile as a new drive, where it is: it leaves the pending deletions.
    EXPECT_EQ(VirtualDrive::mountFromFile(settings, VirtualDrive::backingFile(0), str("Work")), 0);
    EXPECT_EQ(text(Settings::current->virtualDrivesPendingDelete), "");

    // A list that names a configured drive's hardfile anyway (written by an older run): the
    // start deletes the others and keeps the drive's disk.
    put("od-drive/Unit7", "old");
    auto next = make<Settings>(String::empty());
    next->load();
    // Unit7 belongs to no drive and goes, while Unit0 is the disk of the loaded drive Work and
    // must keep its 4 MB.
    next->virtualDrivesPendingDelete = str("od-drive/Unit7, od-drive/Unit0");
    VirtualDrive::mountedUnits = nullptr;
    fake->mounts.clear();
    VirtualDrive::mountAll(next);
    EXPECT_FALSE(there("od-drive/Unit7"));
    EXPECT_EQ(size("od-drive/Unit0"), 4 * 1048576);
    ASSERT_EQ(fake->mounts.size(), 1u);
    EXPECT_EQ(fake->mounts.back().name, "Work");
    EXPECT_EQ(text(next->virtualDrivesPendingDelete), "");

    // A create whose new hardfile sits where a pending one was (gone meanwhile) takes that
    // path off the list as well.
    VirtualDrive::remove(next, str("Work"), false);
    ASSERT_TRUE(Vx::IO::File(str(root + "/od-drive/Unit0")).deleteFile());
    next->virtualDrivesPendingDelete = str("od-drive/Unit0");
    // The create helper works on the fixture's settings, so they are switched to the object that
    // holds the pending entry.
    settings = next;
    ASSERT_EQ(create("Fresh", 4).code, 0);
    EXPECT_EQ(text(Settings::current->virtualDrivesPendingDelete), "");
}

// The start-up path holds a space and quotes, so the tool's path must be quoted within the
// command. The steps also depend on their order: download, unpack, copy, then clean up the
// temporary files.
TEST_F(VirtualDriveTest, TheInstallStepsQuoteTheToolPath) {
    RiDir::Program::startupDir = str("Work:My \"Dovra\"");
    auto steps = VirtualDrive::installSteps();
    std::vector<std::string> lines;
    for (const auto& step : *steps) {
        // The working folder is passed as a plain path and not as command text, so it stays
        // unquoted. The copy targets l/ and devs/ are relative to it.
        EXPECT_EQ(text(step->workingDir), "Work:My \"Dovra\"");
        lines.push_back(text(step->label) + " = " + text(step->command));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Download pfs3aio from Aminet = \"Work:My *\"Dovra*\"/arcfind\" download disk/misc/pfs3aio.lha T:pfs3aio.lha",
                         "Download fmsdisk from Aminet = \"Work:My *\"Dovra*\"/arcfind\" download disk/misc/fmsdisk.lha T:fmsdisk.lha",
                         "Unpack pfs3aio = lha x T:pfs3aio.lha T:od-pfs3/",
                         "Unpack fmsdisk = lha x T:fmsdisk.lha T:od-fms/",
                         "Install PFS3 handler (l/pfs3aio) = copy T:od-pfs3/pfs3aio l/pfs3aio",
                         "Install fmsdisk.device (devs/) = copy T:od-fms/fmsdisk/devs/fmsdisk.device devs/fmsdisk.device",
                         "Clean up = delete >NIL: T:pfs3aio.lha T:fmsdisk.lha T:od-pfs3 T:od-fms ALL",
                     }));
    // Off AmigaOS the same path gets the POSIX shell's quotes.
    fake->platformName = "linux-x64";
    // Single quotes cannot be escaped inside a POSIX single-quoted string, so the string is
    // closed, an escaped quote added and a new one opened: it's becomes it'\''s.
    RiDir::Program::startupDir = str("/opt/it's here");
    EXPECT_EQ(text(VirtualDrive::installSteps()->get(0)->command),
              "'/opt/it'\\''s here/arcfind' download disk/misc/pfs3aio.lha T:pfs3aio.lha");
}

}  // namespace
}  // namespace DrivesTest
