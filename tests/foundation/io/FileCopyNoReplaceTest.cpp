// Copies that never replace: whatever stands at the destination (a file, a folder, a dangling
// link) makes the copy fail and stays as it was; a failed file copy leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

// Goes through lstat, so a link would report its own bits and not those of its target. The mask
// 07777 keeps the set-id and sticky bits as well as rwx, so a stray one would show in a
// comparison. A missing path gives 0, which matches none of the modes expected here.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each kind of entry that may already stand at the destination.
struct Occupant {
    const char* kind;
    // Plain function pointers take only lambdas without captures, so the scratch folder has to
    // come in as a parameter; the dangling link needs it to name its missing target.
    void (*make)(const std::string& path, const ScratchDir& dir);
    bool (*unchanged)(const std::string& path, const ScratchDir& dir);
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid in the caller's loop.
const std::vector<Occupant>& occupants() {
    static const std::vector<Occupant> all = {
        {"file", [](const std::string& p, const ScratchDir&) { writeText(p, "keep"); },
         [](const std::string& p, const ScratchDir&) { return readText(p) == "keep"; }},
        {"folder", [](const std::string& p, const ScratchDir&) { mkdir(p.c_str(), 0755); },
         [](const std::string& p, const ScratchDir&) { return F(p)->isDirectory() && F(p)->list()->length() == 0; }},
        {"dangling link",
         [](const std::string& p, const ScratchDir& d) { symlink((d / "nowhere").c_str(), p.c_str()); },
         [](const std::string& p, const ScratchDir& d) { return linkOf(p) == d / "nowhere" && !onDisk(d / "nowhere"); }},
    };
    return all;
}

}  // namespace

TEST(FileCopyNoReplace, CopiesBytesAndPermissionBitsIntoANewFile) {
    ScratchDir dir;
    std::string big(100000, 'x');
    writeText(dir / "a.txt", big);
    // chmod is not subject to the umask, so the source has exactly 0640. With the common umask 022
    // a new file would get 0644, so a copy that ignored the source's bits would be noticed.
    chmod((dir / "a.txt").c_str(), 0640);
    EXPECT_TRUE(F(dir / "a.txt")->copyNoReplace(S(dir / "b.txt")));
    EXPECT_EQ(readText(dir / "b.txt"), big);
    EXPECT_EQ(modeOf(dir / "b.txt"), 0640u);
    // A link to a file is followed: the copy holds the bytes, not a second link.
    symlink((dir / "a.txt").c_str(), (dir / "link").c_str());
    EXPECT_TRUE(F(dir / "link")->copyNoReplace(S(dir / "c.txt")));
    EXPECT_FALSE(F(dir / "c.txt")->isSymbolicLink());
    EXPECT_EQ(readText(dir / "c.txt"), big);
}

TEST(FileCopyNoReplace, AnOccupiedDestinationIsLeftAsItWas) {
    for (const Occupant& occupant : occupants()) {
        SCOPED_TRACE(occupant.kind);
        // A new folder for each kind, so that "dest" is free before the occupant is made.
        ScratchDir dir;
        writeText(dir / "src.txt", "new");
        mkdir((dir / "tree").c_str(), 0755);
        writeText(dir / "tree/inner.txt", "new");
        occupant.make(dir / "dest", dir);
        EXPECT_FALSE(F(dir / "src.txt")->copyNoReplace(S(dir / "dest")));
        // For the dangling link this also checks that "nowhere" was not created, which is what
        // opening the destination through the link would do.
        EXPECT_TRUE(occupant.unchanged(dir / "dest", dir));
        // Runs against the same occupant as the file copy. For the folder occupant, merging the
        // tree into it would add inner.txt, and the empty-list check would then fail.
        EXPECT_FALSE(F(dir / "tree")->copyRecursiveNoReplace(S(dir / "dest")));
        EXPECT_TRUE(occupant.unchanged(dir / "dest", dir));
    }
}

TEST(FileCopyNoReplace, OnlyRegularFilesAreCopiedAsFiles) {
    ScratchDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    // Asserted because without the pipe its round would only repeat the "missing" case.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    for (const char* source : {"folder", "pipe", "missing"}) {
        SCOPED_TRACE(source);
        // A FIFO must be refused, not waited on for a writer.
        EXPECT_FALSE(F(dir / source)->copyNoReplace(S(dir / "out")));
        EXPECT_FALSE(onDisk(dir / "out"));
    }
}

TEST(FileCopyNoReplace, CopiesATreeWithItsLinksAndFolderBits) {
    ScratchDir dir;
    mkdir((dir / "src").c_str(), 0755);
    mkdir((dir / "src/ro").c_str(), 0755);
    writeText(dir / "src/a.txt", "a");
    writeText(dir / "src/ro/b.txt", "b");
    symlink("a.txt", (dir / "src/link").c_str());
    // Set only after b.txt is written, since an ordinary user cannot add entries to a 0555 folder.
    chmod((dir / "src/ro").c_str(), 0555);

    EXPECT_TRUE(F(dir / "src")->copyRecursiveNoReplace(S(dir / "copy")));
    EXPECT_EQ(readText(dir / "copy/a.txt"), "a");
    EXPECT_EQ(readText(dir / "copy/ro/b.txt"), "b");
    EXPECT_EQ(linkOf(dir / "copy/link"), "a.txt");
    // For an ordinary user the copied folder must be writable while b.txt goes in, so the final
    // 0555 can only be applied after its contents.
    EXPECT_EQ(modeOf(dir / "copy/ro"), 0555u);
    // Both folders get their write bit back, as an ordinary user could not remove b.txt from them
    // otherwise.
    chmod((dir / "src/ro").c_str(), 0755);
    chmod((dir / "copy/ro").c_str(), 0755);
}

TEST(FileCopyNoReplace, ADestinationInsideTheSourceIsNotCopiedIntoItself) {
    ScratchDir dir;
    mkdir((dir / "src").c_str(), 0755);
    writeText(dir / "src/a.txt", "a");
    // The destination becomes an entry of the very folder being read, so a copy that walked into
    // it would produce src/copy/copy, and so on downwards.
    EXPECT_TRUE(F(dir / "src")->copyRecursiveNoReplace(S(dir / "src/copy")));
    EXPECT_EQ(readText(dir / "src/copy/a.txt"), "a");
    EXPECT_FALSE(onDisk(dir / "src/copy/copy"));
}

TEST(FileCopyNoReplace, AFailedEntryDoesNotStopTheRestOfTheTree) {
    ScratchDir dir;
    mkdir((dir / "src").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0644), 0);
    writeText(dir / "src/open.txt", "o");
    // The pipe cannot be copied, so the overall result is false even though the other entry
    // arrives.
    EXPECT_FALSE(F(dir / "src")->copyRecursiveNoReplace(S(dir / "copy")));
    EXPECT_EQ(readText(dir / "copy/open.txt"), "o");
    EXPECT_FALSE(onDisk(dir / "copy/pipe"));
}

TEST(FileCopyNoReplace, ACopyThatMeetsAFullDiskLeavesNoTruncatedFile) {
    ScratchDir source;
    ScratchDir disk;
    // The tmpfs holds 64 KiB and the source has 200 KiB, so the copy runs out of space after the
    // destination has been opened. The source sits in its own scratch folder, outside the mount.
    if (mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    writeText(source / "big.bin", std::string(200 * 1024, 'z'));
    EXPECT_FALSE(F(source / "big.bin")->copyNoReplace(S(disk / "big.bin")));
    EXPECT_FALSE(onDisk(disk / "big.bin"));
    // The folder cannot be removed while it is a mount point, so the mount goes before the scratch
    // object does. The checks above are EXPECTs, so a failure there still reaches this line;
    // MNT_DETACH works even if something holds the mount busy.
    umount2(disk.path().c_str(), MNT_DETACH);
}
