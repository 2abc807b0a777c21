// Creating and renaming that never replace: whatever stands at the target (a file, an empty
// or full folder, a dangling link, another link of the same file) makes the act fail with the
// system's reason and stays as it was, and so does the source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "foundation/io/File.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::F;
using IoTest::linkOf;
using IoTest::onDisk;
using IoTest::readText;
using IoTest::S;
using IoTest::ScratchDir;
using IoTest::writeText;

namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What may already stand at a target, and how to tell that it was left alone.
struct Occupant {
    const char* kind;
    void (*make)(const std::string& path, const ScratchDir& dir);
    bool (*unchanged)(const std::string& path, const ScratchDir& dir);
};

const std::vector<Occupant>& occupants() {
    static const std::vector<Occupant> all = {
        {"file", [](const std::string& p, const ScratchDir&) { writeText(p, "keep"); },
         [](const std::string& p, const ScratchDir&) { return readText(p) == "keep"; }},
        // An empty folder is what a plain rename of a folder would silently replace.
        {"empty folder", [](const std::string& p, const ScratchDir&) { mkdir(p.c_str(), 0755); },
         [](const std::string& p, const ScratchDir&) { return isFolder(p) && F(p)->list()->length() == 0; }},
        {"full folder",
         [](const std::string& p, const ScratchDir&) {
             mkdir(p.c_str(), 0755);
             writeText(p + "/inner", "in");
         },
         [](const std::string& p, const ScratchDir&) { return readText(p + "/inner") == "in"; }},
        {"dangling link",
         [](const std::string& p, const ScratchDir& d) { symlink((d / "nowhere").c_str(), p.c_str()); },
         [](const std::string& p, const ScratchDir& d) { return linkOf(p) == d / "nowhere" && !onDisk(d / "nowhere"); }},
    };
    return all;
}

}  // namespace

TEST(FileCreateNewFile, MakesAnEmptyFileWhereNothingIs) {
    ScratchDir dir;
    Ref<Lang::String> reason;
    EXPECT_TRUE(F(dir / "new.txt")->createNewFile(&reason));
    EXPECT_TRUE(onDisk(dir / "new.txt"));
    EXPECT_EQ(readText(dir / "new.txt"), "");
    EXPECT_TRUE(reason.isNull());
}

TEST(FileCreateNewFile, RefusesEveryOccupantAndLeavesItAlone) {
    for (const Occupant& o : occupants()) {
        SCOPED_TRACE(o.kind);
        ScratchDir dir;
        o.make(dir / "t", dir);
        Ref<Lang::String> reason;
        EXPECT_FALSE(F(dir / "t")->createNewFile(&reason));
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->toStdString(), "File exists");
        EXPECT_TRUE(o.unchanged(dir / "t", dir));
    }
}

TEST(FileCreateNewFile, MissingFolderGivesTheSystemsReason) {
    ScratchDir dir;
    Ref<Lang::String> reason;
    EXPECT_FALSE(F(dir / "no/such.txt")->createNewFile(&reason));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->toStdString(), "No such file or directory");
    // The reason is optional.
    EXPECT_TRUE(F(dir / "x")->createNewFile());
    EXPECT_FALSE(F(dir / "x")->createNewFile());
}

TEST(FileMoveNoReplace, MovesFilesFoldersAndLinksToAFreeName) {
    ScratchDir dir;
    writeText(dir / "a.txt", "A");
    mkdir((dir / "src").c_str(), 0755);
    writeText(dir / "src/inner", "in");
    symlink("a.txt", (dir / "link").c_str());
    Ref<Lang::String> reason;
    EXPECT_TRUE(F(dir / "a.txt")->moveNoReplace(S(dir / "b.txt"), &reason));
    EXPECT_TRUE(F(dir / "src")->moveNoReplace(S(dir / "dst"), &reason));
    EXPECT_TRUE(F(dir / "link")->moveNoReplace(S(dir / "link2"), &reason));
    EXPECT_TRUE(reason.isNull());
    EXPECT_FALSE(onDisk(dir / "a.txt"));
    EXPECT_EQ(readText(dir / "b.txt"), "A");
    EXPECT_FALSE(onDisk(dir / "src"));
    EXPECT_EQ(readText(dir / "dst/inner"), "in");
    // The link itself moved, still pointing where it did.
    EXPECT_EQ(linkOf(dir / "link2"), "a.txt");
}

TEST(FileMoveNoReplace, RefusesEveryOccupantForFileAndFolderSources) {
    struct Source {
        const char* kind;
        void (*make)(const std::string& path);
        bool (*unchanged)(const std::string& path);
    };
    const std::vector<Source> sources = {
        {"file", [](const std::string& p) { writeText(p, "src"); },
         [](const std::string& p) { return readText(p) == "src"; }},
        {"empty folder", [](const std::string& p) { mkdir(p.c_str(), 0755); },
         [](const std::string& p) { return isFolder(p); }},
    };
    for (const Source& s : sources) {
        for (const Occupant& o : occupants()) {
            SCOPED_TRACE(std::string(s.kind) + " onto " + o.kind);
            ScratchDir dir;
            s.make(dir / "s");
            o.make(dir / "t", dir);
            Ref<Lang::String> reason;
            EXPECT_FALSE(F(dir / "s")->moveNoReplace(S(dir / "t"), &reason));
            ASSERT_TRUE(reason);
            EXPECT_EQ(reason->toStdString(), "File exists");
            EXPECT_TRUE(s.unchanged(dir / "s"));
            EXPECT_TRUE(o.unchanged(dir / "t", dir));
        }
    }
}

TEST(FileMoveNoReplace, FailuresLeaveBothSidesAsTheyWere) {
    ScratchDir dir;
    writeText(dir / "a", "A");
    // Two links of one file are two entries, not one entry spelt two ways.
    ASSERT_EQ(link((dir / "a").c_str(), (dir / "b").c_str()), 0);
    mkdir((dir / "f").c_str(), 0755);
    struct Case {
        std::string from;
        std::string to;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {dir / "a", dir / "b", "File exists"},
        {dir / "gone", dir / "c", "No such file or directory"},
        {dir / "a", dir / "no/such", "No such file or directory"},
        {dir / "f", dir / "f/inside", "Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        Ref<Lang::String> reason;
        EXPECT_FALSE(F(c.from)->moveNoReplace(S(c.to), &reason));
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->toStdString(), c.reason);
    }
    EXPECT_EQ(readText(dir / "a"), "A");
    EXPECT_EQ(readText(dir / "b"), "A");
    EXPECT_TRUE(isFolder(dir / "f"));
    EXPECT_EQ(F(dir / "f")->list()->length(), 0u);
}

// Another program creates the target while the rename runs: for every round exactly one side
// wins, and whichever loses keeps what it had. A look-then-rename would let the rename
// overwrite the newcomer.
TEST(FileMoveNoReplace, TargetAppearingDuringTheRenameIsNeverOverwritten) {
    ScratchDir dir;
    const std::string target = dir / "t";
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        writeText(dir / "s", "moved");
        std::atomic<bool> go{false};
        bool created = false;
        std::thread other([&] {
            while (!go.load()) {
            }
            created = F(target)->createNewFile();
        });
        go.store(true);
        bool moved = F(dir / "s")->moveNoReplace(S(target));
        other.join();
        ASSERT_NE(moved, created);
        if (moved) {
            EXPECT_EQ(readText(target), "moved");
            EXPECT_FALSE(onDisk(dir / "s"));
        } else {
            EXPECT_EQ(readText(target), "");
            EXPECT_EQ(readText(dir / "s"), "moved");
        }
        unlink(target.c_str());
        unlink((dir / "s").c_str());
    }
}
