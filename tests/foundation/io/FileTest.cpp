/*
 * Exercises File from pure path text up to whole trees on disk. The path tests run tables of cases
 * and touch no files; the others build entries in a scratch folder of their own, act through File
 * and then look at the result, partly with File's own queries and partly with direct system calls.
 * Failures show up in two ways, as false, null or a marker value, or as a raised Exception whose
 * message and trace are checked. Some tests change the umask, the working directory or TMPDIR,
 * which belong to the whole process, so they put the old value back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "IoTestSupport.h"
#include "foundation/io/File.h"
#include "foundation/io/FolderEntry.h"
#include "foundation/lang/Exception.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::F;
using IoTest::S;
using IoTest::ScratchDir;

namespace {

// Folder listings come in no fixed order, so they are compared as sets. A set hides duplicates;
// where that matters the length is checked separately.
std::set<std::string> asSet(const Ref<Lang::Array<Ref<Lang::String>>>& items) {
    std::set<std::string> out;
    for (const auto& s : *items) out.insert(s->toStdString());
    return out;
}

}  // namespace

TEST(FilePath, JoinPathInPosixAndAmigaForm) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    // Only the end of the left side decides the separator: "Work:" and "a/" already end in one, so
    // nothing is added, while "a" gets a "/". The right side is taken as it is, which is why "a"
    // with "/x" gives "a//x".
    const std::vector<Case> cases = {
        {"", "x", "x"},
        {"RAM:", "x", "RAM:x"},
        {"Work:", "a/b", "Work:a/b"},
        {"Work:a", "b", "Work:a/b"},
        {"a/", "x", "a/x"},
        {"a", "x", "a/x"},
        {"a", "/x", "a//x"},
        {"/", "etc", "/etc"},
        // A ":" after a "/" is part of a Linux name, not a volume.
        {"/home/u/a:", "b", "/home/u/a:/b"},
        {"/home/u/a:b", "c", "/home/u/a:b/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(File::joinPath(S(c.a), S(c.b))->toStdString(), c.joined) << c.a << " + " << c.b;
}

// A folder holds a path by whole components: never the sibling that shares its text.
TEST(FilePath, IsWithinComparesByComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool within;
        // Compared only in rows where within is true; in the others the empty text is just a
        // filler.
        const char* rest;
    };
    // For "/w//proj//a" in "/w/proj/" the components w and proj match on both sides and "a" is
    // left over. "/w/proj/../other" matches just as far, but its rest would begin with "..", so it
    // is refused.
    const std::vector<Case> cases = {
        {"/w/proj", "/w/proj", true, ""},
        {"/w/proj/src/a.c", "/w/proj", true, "src/a.c"},
        {"/w/proj-copy", "/w/proj", false, ""},
        {"/w/proj2", "/w/proj", false, ""},
        {"/w/proj.bak/x", "/w/proj", false, ""},
        {"/w/pro", "/w/proj", false, ""},
        {"/w", "/w/proj", false, ""},
        // A doubled or trailing "/" counts for nothing.
        {"/w/proj/", "/w/proj", true, ""},
        {"/w//proj//a", "/w/proj/", true, "a"},
        {"/w/proj/a", "/w/proj//", true, "a"},
        // The root holds every absolute path, and only those.
        {"/etc/passwd", "/", true, "etc/passwd"},
        {"/", "/", true, ""},
        {"etc", "/", false, ""},
        {"/w/a", "w", false, ""},
        {"w/a", "w", true, "a"},
        // A ".." in the rest may lead out; "." is a name.
        {"/w/proj/../other", "/w/proj", false, ""},
        {"/w/proj/./a", "/w/proj", true, "./a"},
        // Amiga volumes: the volume is the first component, compared whole.
        {"Work:src/a", "Work:", true, "src/a"},
        {"Work:src/a", "Work:src", true, "a"},
        {"Work:srcx", "Work:src", false, ""},
        {"Work2:src", "Work:", false, ""},
        {"Work:src", "/Work", false, ""},
        // A ":" after a "/" is part of a Linux name.
        {"/home/u/a:/b", "/home/u/a:", true, "b"},
        {"/home/u/a:b", "/home/u/a:", false, ""},
        {"", "/w", false, ""},
        {"/w", "", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with a text that no row expects, so a true answer that forgot to set the rest is
        // caught even where the rest should be empty.
        std::string_view rest = "unset";
        EXPECT_EQ(File::isWithin(c.path, c.folder, &rest), c.within) << c.path << " in " << c.folder;
        if (c.within) {
            EXPECT_EQ(rest, c.rest) << c.path << " in " << c.folder;
        }
    }
}

TEST(FilePath, GetNameInPosixAndAmigaForm) {
    struct Case {
        const char* path;
        const char* name;
    };
    // The name is what follows the last separator, so a path ending in "/" or in a volume's ":"
    // has an empty name. In "/home/u/a:b" the colon comes after a "/" and does not separate, which
    // leaves "a:b".
    const std::vector<Case> cases = {
        {"a/b/c.txt", "c.txt"}, {"RAM:notes", "notes"},   {"RAM:dir/f", "f"},      {"plain", "plain"},
        {"a/b/", ""},           {"RAM:", ""},             {"/home/u/a:b", "a:b"},  {"Work:a/b", "b"},
        {"/", ""},              {"dir/é.txt", "é.txt"},   {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(F(c.path)->getName()->toStdString(), c.name) << c.path;
    EXPECT_EQ(F("x/y")->toString()->toStdString(), "x/y");
    // A File made from a null path behaves as one with an empty path.
    EXPECT_EQ(make<File>(nullptr)->toString()->toStdString(), "");
}

TEST(FileQueries, MissingPath) {
    ScratchDir dir;
    auto missing = F(dir / "nothing");
    EXPECT_FALSE(missing->exists());
    // -1 sets a missing file apart from an empty one, whose size is 0.
    EXPECT_EQ(missing->getSize(), -1);
    EXPECT_EQ(missing->getLastModified(), 0);
    EXPECT_FALSE(missing->deleteFile());
    // Succeeds where deleteFile fails: with nothing at the path, the wanted end state is already
    // reached.
    EXPECT_TRUE(missing->deleteRecursive());
    EXPECT_FALSE(missing->isSymbolicLink());
    EXPECT_TRUE(missing->readLink().isNull());
    EXPECT_FALSE(missing->canRead());
    EXPECT_FALSE(missing->canWrite());
    try {
        // Unlike the queries above, this one raises on a missing path, so callers that are unsure
        // must ask exists first.
        missing->isDirectory();
        FAIL() << "isDirectory of a missing path must raise";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Failed to check if file is directory");
        auto trace = e->getStackTrace();
        // Asserted because the two reads that follow would otherwise go past the end of the trace.
        ASSERT_GE(trace->length(), 2u);
        EXPECT_EQ(trace->get(0)->toStdString(), "in Vx_IO_File_isDirectory_0");
        // rfind with position 0 is a prefix test; the line number that follows is left open, so
        // edits to File do not break this.
        EXPECT_EQ(trace->get(1)->toStdString().rfind("... in class Vx.IO.File on line ", 0), 0u);
    }
}

TEST(FileQueries, SizeTimeAndAccessOfAFile) {
    ScratchDir dir;
    IoTest::writeText(dir / "f", "hello");
    auto f = F(dir / "f");
    EXPECT_TRUE(f->exists());
    EXPECT_FALSE(f->isDirectory());
    EXPECT_EQ(f->getSize(), 5);
    struct stat st;
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    // The time is in milliseconds but built from whole seconds: an st_mtime of 5 gives 5000, and
    // any fraction of a second is dropped.
    EXPECT_EQ(f->getLastModified(), static_cast<int64_t>(st.st_mtime) * 1000);
    EXPECT_TRUE(f->canRead());
    EXPECT_TRUE(f->canWrite());
    EXPECT_TRUE(F(dir.path())->isDirectory());
}

TEST(FileLinks, LinkToFolderAndDanglingLink) {
    ScratchDir dir;
    ASSERT_TRUE(File::createDirectory(S(dir / "real")));
    IoTest::writeText(dir / "real/inside", "x");
    // The relative target is resolved from the folder that holds the link, so "real" means
    // dir/real whatever the working directory is.
    ASSERT_TRUE(File::createSymbolicLink(S(dir / "link"), S("real")));
    EXPECT_FALSE(File::createSymbolicLink(S(dir / "link"), S("other"))) << "the link path exists";

    auto link = F(dir / "link");
    EXPECT_TRUE(link->exists());
    // exists and isDirectory follow the link to "real", while isSymbolicLink and readLink look at
    // the link itself.
    EXPECT_TRUE(link->isDirectory());
    EXPECT_TRUE(link->isSymbolicLink());
    EXPECT_EQ(link->readLink()->toStdString(), "real");

    // Copied as a link, relative target kept.
    EXPECT_TRUE(link->copyRecursive(S(dir / "copy")));
    EXPECT_TRUE(F(dir / "copy")->isSymbolicLink());
    EXPECT_EQ(F(dir / "copy")->readLink()->toStdString(), "real");
    // A link's text as long as a path is read and copied whole.
    std::string longTarget;
    while (longTarget.size() < 3000) longTarget += "a-long-folder-name/";
    // Each piece has 19 characters, so the loop stops at 158 pieces, or 3002 characters. That
    // stays under Linux's 4096-byte path limit but is far longer than a small fixed buffer would
    // hold.
    ASSERT_TRUE(File::createSymbolicLink(S(dir / "long"), S(longTarget)));
    EXPECT_EQ(F(dir / "long")->readLink()->toStdString(), longTarget);
    EXPECT_TRUE(F(dir / "long")->copyRecursive(S(dir / "long-copy")));
    EXPECT_EQ(F(dir / "long-copy")->readLink()->toStdString(), longTarget);
    EXPECT_FALSE(F(dir / "real/inside")->copyLinkTo(S(dir / "nolink"))) << "not a link";
    EXPECT_FALSE(IoTest::onDisk(dir / "nolink"));

    // deleteRecursive takes the link only.
    EXPECT_TRUE(link->deleteRecursive());
    EXPECT_FALSE(IoTest::onDisk(dir / "link"));
    EXPECT_TRUE(IoTest::onDisk(dir / "real/inside"));

    ASSERT_TRUE(File::createSymbolicLink(S(dir / "dangling"), S("gone")));
    auto dangling = F(dir / "dangling");
    // Following the link finds nothing, so exists is false although the link is there. Code that
    // needs to know whether a name is taken has to ask isSymbolicLink too.
    EXPECT_FALSE(dangling->exists());
    EXPECT_TRUE(dangling->isSymbolicLink());
    // Deletes the link itself, so it works without a target.
    EXPECT_TRUE(dangling->deleteFile());
    EXPECT_FALSE(IoTest::onDisk(dir / "dangling"));
}

TEST(FileListing, ListListFilesAndDirectoryNames) {
    ScratchDir dir;
    ASSERT_TRUE(File::createDirectory(S(dir / "sub")));
    ASSERT_TRUE(File::createDirectory(S(dir / "sub2")));
    IoTest::writeText(dir / "a.txt", "a");
    IoTest::writeText(dir / ".hidden", "h");
    ASSERT_TRUE(File::createSymbolicLink(S(dir / "linkdir"), S("sub")));

    // list gives full paths, with hidden names included and "." and ".." left out.
    std::set<std::string> all = {dir / "sub", dir / "sub2", dir / "a.txt", dir / ".hidden", dir / "linkdir"};
    EXPECT_EQ(asSet(F(dir.path())->list()), all);
    EXPECT_EQ(asSet(F(dir.path() + "/")->list()), all) << "no doubled slash after a trailing one";

    auto paths = F(dir.path())->list();
    auto files = F(dir.path())->listFiles();
    ASSERT_EQ(files->length(), paths->length());
    // Compared position by position, which relies on two readings of an unchanged folder giving
    // the same order.
    for (uint32_t i = 0; i < paths->length(); i++)
        EXPECT_EQ(files->get(i)->toString()->toStdString(), paths->get(i)->toStdString());

    // Names, folders only; a link to a folder is left out when the entry type is known.
    EXPECT_EQ(asSet(F(dir.path())->listDirectoryNames()), (std::set<std::string>{"sub", "sub2"}));

    EXPECT_EQ(F(dir / "sub")->list()->length(), 0u);

    // Entries with the listing's own types: the same paths as list, a link as a link.
    std::set<std::string> typed;
    auto entries = F(dir.path())->listEntries();
    // Catches a doubled entry, which the set of typed names below would hide, and makes sure that
    // entry 0 exists.
    ASSERT_EQ(entries->length(), all.size());
    for (uint32_t i = 0; i < entries->length(); i++) {
        const auto& e = entries->get(i);
        EXPECT_EQ(e->path->toStdString(), dir / e->name->toStdString());
        const char* type = e->type == FolderEntry::Type::Directory     ? "dir"
                           : e->type == FolderEntry::Type::RegularFile ? "file"
                           : e->type == FolderEntry::Type::Link        ? "link"
                                                                       : "other";
        typed.insert(e->name->toStdString() + " " + type);
    }
    // Some file systems report no entry type while listing. The type check is then skipped, but
    // the names and paths have already been compared in the loop.
    if (entries->get(0)->type != FolderEntry::Type::Unknown) {
        EXPECT_EQ(typed, (std::set<std::string>{"sub dir", "sub2 dir", "a.txt file", ".hidden file", "linkdir link"}));
    }
    EXPECT_EQ(F(dir.path() + "/")->listEntries()->get(0)->path->view().find("//"), std::string::npos);
}

TEST(FileListing, MissingFolderRaisesWithPathAndReason) {
    ScratchDir dir;
    std::string missing = dir / "none";
    // Both listings must give the same message and differ only in the first trace frame, which
    // names the native function that failed.
    for (int which = 0; which < 2; which++) {
        try {
            if (which == 0)
                F(missing)->list();
            else
                F(missing)->listDirectoryNames();
            FAIL() << "listing a missing folder must raise";
        } catch (Raised<Lang::Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(),
                      "Failed to open directory '" + missing + "': No such file or directory");
            EXPECT_EQ(e->frameAt(0)->toStdString(),
                      which == 0 ? "in Vx_IO_File_listNative_0" : "in Vx_IO_File_listDirsNative_0");
        }
    }
    EXPECT_THROW(F(missing)->listFiles(), Raised<Lang::Exception>);
}

TEST(FileTree, CreateDirectories) {
    ScratchDir dir;
    std::string deep = dir / "a/b/c";
    EXPECT_TRUE(File::createDirectories(S(deep)));
    EXPECT_TRUE(F(dir / "a")->isDirectory());
    EXPECT_TRUE(F(deep)->isDirectory());
    // A folder that already exists counts as success here, whereas createDirectory below refuses
    // one.
    EXPECT_TRUE(File::createDirectories(S(deep))) << "again: already there";
    IoTest::writeText(dir / "file", "x");
    EXPECT_FALSE(File::createDirectories(S(dir / "file")));
    EXPECT_FALSE(File::createDirectory(S(dir / "a"))) << "one level, existing";
    EXPECT_FALSE(File::createDirectory(S(dir / "x/y"))) << "one level, missing parent";
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back at once, before
    // anything else is created.
    mode_t mask = umask(0);
    umask(mask);
    // The requested mode is 0755 less the umask: 022 leaves 0755, and 077 leaves 0700.
    EXPECT_EQ(st.st_mode & 0777, 0755u & ~mask);

    // A folder name ending in ":" after a "/" is a Linux name and is created like any other.
    EXPECT_TRUE(File::createDirectories(S(dir / "vol:/inner")));
    EXPECT_TRUE(F(dir / "vol:")->isDirectory());
    EXPECT_TRUE(F(dir / "vol:/inner")->isDirectory());

    // An Amiga volume at the front is never created: "RAM:/sub" fails without making "RAM:".
    char cwd[4096];
    // To the system "RAM:/sub" is a relative path, so the test moves into the scratch folder,
    // where a wrongly created "RAM:" would be found. The old folder is saved first for the way
    // back.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_FALSE(File::createDirectories(S("RAM:/sub")));
    EXPECT_FALSE(IoTest::onDisk(dir / "RAM:"));
    // Only the bare volume is refused. "RAM:dir" is the first part here and is made as an ordinary
    // folder of that name.
    EXPECT_TRUE(File::createDirectories(S("RAM:dir/f")));
    EXPECT_TRUE(IoTest::onDisk(dir / "RAM:dir/f"));
    // Later tests share the working directory, and the scratch folder should not go while the
    // process still stands in it.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(FileTree, CopyMoveAndDelete) {
    ScratchDir dir;
    std::string big(20000, '\0');
    // 7 and 256 have no common factor, so the bytes run through all 256 values, starting 0, 7, 14.
    // Zero bytes and line ends are among them, so a copy that treated the data as text would
    // differ.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
    IoTest::writeText(dir / "src", big);
    auto src = F(dir / "src");

    EXPECT_TRUE(src->copy(S(dir / "dst")));
    EXPECT_EQ(IoTest::readText(dir / "dst"), big);
    // The source has to be opened before the destination is created, or a missing source would
    // leave an empty dst2 behind.
    EXPECT_FALSE(F(dir / "missing")->copy(S(dir / "dst2")));
    EXPECT_FALSE(IoTest::onDisk(dir / "dst2"));
    // Copying does not make missing parent folders.
    EXPECT_FALSE(src->copy(S(dir / "nofolder/dst")));

    // A read error is no end of file: a folder opens for reading but cannot be read.
    ASSERT_TRUE(File::createDirectory(S(dir / "folder")));
    EXPECT_FALSE(F(dir / "folder")->copy(S(dir / "fromfolder")));

    // Copying a file onto itself, directly or through a link, must not empty it.
    EXPECT_FALSE(src->copy(S(dir / "src")));
    ASSERT_TRUE(File::createSymbolicLink(S(dir / "srclink"), S("src")));
    // Comparing path texts would not find this one: the names differ but lead to the same file,
    // and opening the destination for writing would truncate the source before it was read.
    EXPECT_FALSE(src->copy(S(dir / "srclink")));
    EXPECT_EQ(IoTest::readText(dir / "src"), big);

    EXPECT_TRUE(src->move(S(dir / "moved")));
    EXPECT_EQ(src->toString()->toStdString(), dir / "src") << "the File keeps its old path";
    EXPECT_FALSE(src->exists());
    EXPECT_EQ(IoTest::readText(dir / "moved"), big);
    // The object still points at the old name, where nothing is left, so a second move fails.
    EXPECT_FALSE(src->move(S(dir / "again")));

    EXPECT_TRUE(File::deleteFile(S(dir / "moved")));
    EXPECT_FALSE(IoTest::onDisk(dir / "moved"));
    IoTest::writeText(dir / "folder/x", "x");
    EXPECT_FALSE(F(dir / "folder")->deleteFile()) << "only an empty folder goes";
    EXPECT_TRUE(F(dir / "folder/x")->deleteFile());
    EXPECT_TRUE(F(dir / "folder")->deleteFile());
}

TEST(FileTree, CopyRecursiveAndDeleteRecursive) {
    ScratchDir dir;
    ASSERT_TRUE(File::createDirectories(S(dir / "tree/a/b")));
    IoTest::writeText(dir / "tree/top.txt", "top");
    IoTest::writeText(dir / "tree/a/b/deep.txt", "deep");
    ASSERT_TRUE(File::createDirectory(S(dir / "tree/empty")));
    // The target is relative to tree/a. As the copy keeps the text, copy/a/ln leads to the copied
    // deep.txt and not back into the source tree.
    ASSERT_TRUE(File::createSymbolicLink(S(dir / "tree/a/ln"), S("b/deep.txt")));

    EXPECT_TRUE(F(dir / "tree")->copyRecursive(S(dir / "copy")));
    EXPECT_EQ(IoTest::readText(dir / "copy/top.txt"), "top");
    EXPECT_EQ(IoTest::readText(dir / "copy/a/b/deep.txt"), "deep");
    EXPECT_TRUE(F(dir / "copy/empty")->isDirectory());
    EXPECT_TRUE(F(dir / "copy/a/ln")->isSymbolicLink());
    EXPECT_EQ(F(dir / "copy/a/ln")->readLink()->toStdString(), "b/deep.txt");

    EXPECT_FALSE(F(dir / "none")->copyRecursive(S(dir / "c2"))) << "missing source";
    IoTest::writeText(dir / "plainfile", "p");
    EXPECT_FALSE(F(dir / "tree")->copyRecursive(S(dir / "plainfile"))) << "destination is a file";

    EXPECT_TRUE(F(dir / "copy")->deleteRecursive());
    EXPECT_FALSE(IoTest::onDisk(dir / "copy"));
    // Deleting the copy, link included, must not reach the tree it came from.
    EXPECT_TRUE(IoTest::onDisk(dir / "tree/a/b/deep.txt"));
}

TEST(FileTree, CopyRecursiveIfNewerSkipsCurrentCopies) {
    ScratchDir dir;
    ASSERT_TRUE(File::createDirectory(S(dir / "src")));
    IoTest::writeText(dir / "src/f", "abc");
    auto src = F(dir / "src");
    // With no destination yet, this works as a full copy and creates the folder.
    ASSERT_TRUE(src->copyRecursiveIfNewer(S(dir / "dst")));
    EXPECT_EQ(IoTest::readText(dir / "dst/f"), "abc");

    // Same size and a time not older: current, so a marker of the same size survives.
    IoTest::writeText(dir / "dst/f", "XYZ");
    // Skipping a current file counts as success, so true does not mean that anything was written.
    EXPECT_TRUE(src->copyRecursiveIfNewer(S(dir / "dst")));
    EXPECT_EQ(IoTest::readText(dir / "dst/f"), "XYZ");

    // Growing from 3 to 4 bytes forces the copy by size alone, so the test does not depend on the
    // clock having moved on between two quick writes.
    IoTest::writeText(dir / "src/f", "abcd");
    EXPECT_TRUE(src->copyRecursiveIfNewer(S(dir / "dst")));
    EXPECT_EQ(IoTest::readText(dir / "dst/f"), "abcd");
}

TEST(FileTemp, CreateTempFileIsReleasedWithItsObject) {
    ScratchDir dir;
    std::string savedTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    std::string made;
    {
        // A folder of "." stands for the system's temporary folder, which TMPDIR has just pointed
        // at the scratch folder; the head checked below proves it.
        Ref<File> temp = File::createTempFile(F("."), S("x"), S(".tmp"));
        made = temp->toString()->toStdString();
        EXPECT_TRUE(temp->isTemporary());
        std::string head = dir.path() + "/x_";
        // The name is the prefix, "_", six random characters and the suffix: "x_", six characters
        // and ".tmp" make 12 in all.
        ASSERT_EQ(made.size(), head.size() + 6 + 4) << made;
        EXPECT_EQ(made.substr(0, head.size()), head);
        EXPECT_EQ(made.substr(head.size() + 6), ".tmp");
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (char c : made.substr(head.size(), 6)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << made;
        EXPECT_TRUE(temp->exists());
        EXPECT_EQ(temp->getSize(), 0);
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        // Only the owner may read or write the file.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(IoTest::onDisk(made)) << "dropping the last reference removes the file";

    {
        Ref<File> temp = File::createTempFile(F(dir.path()), S("keep"), S(""));
        // The move also ends the object's claim on the file, so leaving the scope deletes nothing.
        EXPECT_TRUE(temp->move(S(dir / "final")));
    }
    EXPECT_TRUE(IoTest::onDisk(dir / "final")) << "a moved temporary file stays";

    {
        // A folder put at the temporary path meanwhile goes too.
        Ref<File> temp = File::createTempFile(F(""), S("d"), S(""));
        std::string p = temp->toString()->toStdString();
        // The file is swapped for a folder behind the object's back. unlink does not remove a
        // folder on Linux, so the release needs a way to delete that as well.
        ASSERT_EQ(unlink(p.c_str()), 0);
        ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
        made = p;
    }
    EXPECT_FALSE(IoTest::onDisk(made));
    EXPECT_FALSE(F(dir / "final")->isTemporary());

    try {
        File::createTempFile(F(dir / "missing"), S("x"), S(".tmp"));
        FAIL() << "no folder, no temporary file";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Failed to create temporary file");
    }
    // 600 characters are more than the 255 bytes that common Linux file systems allow for one
    // name. This inner call reports failure as null, while createTempFile raised for the missing
    // folder above.
    EXPECT_TRUE(File::createTempFileInternal(S(std::string(600, 'a')), S("")).isNull()) << "too long";

    if (savedTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", savedTmp.c_str(), 1);
}

TEST(FileTemp, SystemTempFolderAndCurrentDirectory) {
    // Copied into a string before any change, since the pointer from getenv may not survive a
    // later setenv or unsetenv.
    std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    // Tells an unset TMPDIR from an empty one, so the restore at the end can bring back either.
    bool had = getenv("TMPDIR") != nullptr;
    unsetenv("TMPDIR");
    EXPECT_EQ(File::getSystemTempFolder()->toStdString(), "/tmp");
    // An empty TMPDIR counts as unset, so the fallback is used again.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(File::getSystemTempFolder()->toStdString(), "/tmp");
    setenv("TMPDIR", "/var/tmp/", 1);
    // The value is passed on as it stands, trailing "/" included, so callers have to join names to
    // it with that in mind.
    EXPECT_EQ(File::getSystemTempFolderFile()->toString()->toStdString(), "/var/tmp/");
    if (had)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(File::getCurrentDirectory()->toStdString(), cwd);
    EXPECT_EQ(File::getCurrentDirectoryFile()->toString()->toStdString(), cwd);
}

// Quotes in a folder name reach the system calls as they are.
TEST(FileTree, FolderWithAQuoteInItsName) {
    ScratchDir scratch;
    // The name has a space as well as a quote; either would split or end an argument if a command
    // line were built from it.
    std::string base = scratch / "it's dir";
    ASSERT_TRUE(File::createDirectories(S(base + "/sub")));
    IoTest::writeText(base + "/sub/f.txt", "q");
    EXPECT_EQ(F(base)->getName()->toStdString(), "it's dir");
    EXPECT_EQ(asSet(F(base)->listDirectoryNames()), (std::set<std::string>{"sub"}));
    EXPECT_EQ(asSet(F(base + "/sub")->list()), (std::set<std::string>{base + "/sub/f.txt"}));
    EXPECT_TRUE(F(base)->copyRecursive(S(scratch / "it's copy")));
    EXPECT_EQ(IoTest::readText(scratch / "it's copy/sub/f.txt"), "q");
    {
        // The inner scope releases the temporary file before the folder is deleted below.
        Ref<File> temp = File::createTempFile(F(base), S("t'x"), S(".tmp"));
        // A prefix test, as the characters after "_" are random. It also shows that a named folder
        // is used as given and not swapped for the system's temporary one.
        EXPECT_EQ(temp->toString()->toStdString().rfind(base + "/t'x_", 0), 0u);
    }
    EXPECT_TRUE(F(base)->deleteRecursive());
    EXPECT_FALSE(IoTest::onDisk(base));
}
