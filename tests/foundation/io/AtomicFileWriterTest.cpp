#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <filesystem>
#include <set>
#include <thread>

#include "IoTestSupport.h"
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/TextStream.h"
#include "foundation/lang/Exception.h"
#include "tests/support/UserWhoIsNotRoot.h"

extern char** environ;

using namespace Vx;
using namespace Vx::IO;
using IoTest::S;
using IoTest::ScratchDir;

namespace {

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(AtomicFileWriter, ReplacesKeepingTheModeAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    std::string path = dir / "config.json";
    IoTest::writeText(path, "old contents that are longer");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ino_t before;
    {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        before = st.st_ino;
    }

    AtomicFileWriter::replaceContents(S(path), S("{\"new\":true}"));
    EXPECT_EQ(IoTest::readText(path), "{\"new\":true}");
    EXPECT_EQ(modeOf(path), 0640u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before) << "a new file was renamed into place";
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"config.json"}));

    // A new file gets the mode of any newly created file.
    mode_t mask = umask(0);
    umask(mask);
    auto bytes = make<Lang::Array<uint8_t>>(3);
    AtomicFileWriter::replaceContents(S(dir / "fresh"), *bytes);
    EXPECT_EQ(IoTest::readText(dir / "fresh"), std::string(3, '\0'));
    EXPECT_EQ(modeOf(dir / "fresh"), 0666u & ~mask);
}

// A private file stays private whatever mode an older version or the umask would give it,
// also when it is written in place (a second hard link).
TEST(AtomicFileWriter, AFixedModeReplacesTheOldFilesAndTheUmasks) {
    ScratchDir dir;
    struct Case {
        const char* what;
        bool exists;
        mode_t before;
        bool linked;
    };
    for (const Case& c : {Case{"new", false, 0, false}, Case{"readable by all", true, 0644, false},
                          Case{"hard-linked", true, 0666, true}}) {
        std::string path = dir / (std::string(c.what) + ".json");
        if (c.exists) {
            IoTest::writeText(path, "old");
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        if (c.linked) { ASSERT_EQ(link(path.c_str(), (path + ".2").c_str()), 0); }
        auto writer = make<AtomicFileWriter>(S(path));
        writer->setMode(0600);
        writer->writeString(S("secret"));
        writer->commit();
        EXPECT_EQ(IoTest::readText(path), "secret") << c.what;
        EXPECT_EQ(modeOf(path), 0600u) << c.what;
        if (c.linked) { EXPECT_EQ(IoTest::readText(path + ".2"), "secret") << c.what; }
    }
}

TEST(AtomicFileWriter, WritesThroughSymbolicLinks) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    IoTest::writeText(dir / "real/target", "old");
    ASSERT_EQ(chmod((dir / "real/target").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real/target", (dir / "hop").c_str()), 0);
    ASSERT_EQ(symlink("hop", (dir / "link").c_str()), 0);

    auto writer = make<AtomicFileWriter>(S(dir / "link"));
    EXPECT_EQ(writer->getResolvedPath()->toStdString(), dir / "real/target");
    make<TextStream>(writer)->writeString(S("through the link"));
    writer->commit();

    EXPECT_EQ(IoTest::readText(dir / "real/target"), "through the link");
    struct stat st;
    ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(modeOf(dir / "real/target"), 0600u);
    EXPECT_EQ(entries(dir / "real"), (std::set<std::string>{"target"}));

    // A dangling link names the file to create.
    ASSERT_EQ(symlink("real/born", (dir / "dangling").c_str()), 0);
    AtomicFileWriter::replaceContents(S(dir / "dangling"), S("new"));
    EXPECT_EQ(IoTest::readText(dir / "real/born"), "new");

    ASSERT_EQ(symlink("loop2", (dir / "loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (dir / "loop2").c_str()), 0);
    EXPECT_THROW(AtomicFileWriter::replaceContents(S(dir / "loop1"), S("x")), Raised<Lang::Exception>);
}

// Where a writer puts the file, as a caller checks it before commit: the real path (links in the
// folder's path resolved too), whether a link was followed and whether the file is new; the same
// without a writer.
TEST(AtomicFileWriter, ItsTargetNamesWhereTheFileGoes) {
    ScratchDir dir;
    const std::string real = std::filesystem::canonical(dir.path()).string();
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    IoTest::writeText(dir / "real/target", "old");
    IoTest::writeText(dir / "plain", "old");
    ASSERT_EQ(symlink("real/target", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("real/nothing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("real", (dir / "folder").c_str()), 0);
    struct Case {
        std::string path;
        std::string realPath;
        bool followedLink, createsFile;
    };
    const Case cases[] = {
        {dir / "plain", real + "/plain", false, false},
        {dir / "fresh", real + "/fresh", false, true},
        {dir / "link", real + "/real/target", true, false},
        {dir / "dangling", real + "/real/nothing", true, true},
        {dir / "folder/target", real + "/real/target", false, false},
    };
    for (const Case& c : cases) {
        for (const AtomicFileWriter::Target& target :
             {make<AtomicFileWriter>(S(c.path))->getTarget(), AtomicFileWriter::targetOf(S(c.path))}) {
            EXPECT_EQ(target.realPath->toStdString(), c.realPath) << c.path;
            EXPECT_EQ(target.followedLink, c.followedLink) << c.path;
            EXPECT_EQ(target.createsFile, c.createsFile) << c.path;
        }
    }
    EXPECT_EQ(entries(dir / "real"), (std::set<std::string>{"target"})) << "looking made and left nothing";
    EXPECT_THROW(AtomicFileWriter::targetOf(S(dir / "missing/x")), Raised<Lang::Exception>);
}

// A file the user may not write is not replaced, though the folder would let a new file be
// renamed over it: the writer says so as a plain open would. Root may write any file, so this
// runs as a user who is not root.
TEST(AtomicFileWriter, AFileTheUserMayNotWriteIsNotReplaced) {
    VxTest::UserWhoIsNotRoot user;
    ASSERT_FALSE(user.folder().empty());
    ScratchDir dir(user.folder());
    ASSERT_EQ(mkdir((dir / "shut").c_str(), 0755), 0);
    for (const char* name : {"locked", "open", "shut/locked"}) IoTest::writeText(dir / name, "old");
    ASSERT_TRUE(user.handOver(dir.path()));
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir / "shut/locked").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir / "shut").c_str(), 0555), 0);
    const std::string said = user.run([&] {
        std::string out;
        for (const char* name : {"locked", "shut/locked", "open"}) {
            try {
                AtomicFileWriter::replaceContents(S(dir / name), S("new"));
                out += std::string(name) + ": written\n";
            } catch (Raised<Lang::Exception>& e) {
                out += std::string(name) + ": " + e.message()->toStdString() + "\n";
            }
        }
        return out;
    });
    chmod((dir / "shut").c_str(), 0755);
    EXPECT_EQ(said, "locked: Failed to replace file '" + dir / "locked" + "': Permission denied\n" +
                        "shut/locked: Failed to replace file '" + dir / "shut/locked" + "': Permission denied\n" +
                        "open: written\n");
    EXPECT_EQ(IoTest::readText(dir / "locked"), "old");
    EXPECT_EQ(modeOf(dir / "locked"), 0444u);
    EXPECT_EQ(IoTest::readText(dir / "open"), "new");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"locked", "open", "shut"}));
}

TEST(AtomicFileWriter, FailuresLeaveTheTargetAsItWas) {
    ScratchDir dir;
    std::string path = dir / "keep";
    IoTest::writeText(path, "precious");
    {
        auto writer = make<AtomicFileWriter>(S(path));
        writer->writeString(S("half written"));
        EXPECT_EQ(entries(dir.path()).size(), 2u) << "the temporary file sits next to the target";
    }
    EXPECT_EQ(IoTest::readText(path), "precious") << "dropped without commit";
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"keep"}));

    auto writer = make<AtomicFileWriter>(S(path));
    writer->writeString(S("x"));
    writer->abandon();
    EXPECT_THROW(writer->commit(), Raised<Lang::Exception>);
    EXPECT_THROW(writer->writeByte(1), Raised<Lang::Exception>);
    EXPECT_EQ(IoTest::readText(path), "precious");

    try {
        AtomicFileWriter::replaceContents(S(dir / "nofolder/f"), S("x"));
        FAIL();
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(),
                  "Failed to replace file '" + dir / "nofolder/f" + "': No such file or directory");
    }

    // A link put in the file's place after its links were followed is no file to replace: the
    // writer says what it is, and the link stays.
    try {
        make<AtomicFileWriter>(S(path), [&](const AtomicFileWriter::Target&) {
            std::remove(path.c_str());
            symlink("elsewhere", path.c_str());
        });
        FAIL();
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Failed to replace file '" + path + "': it is not a regular file");
    }
    std::remove(path.c_str());
    IoTest::writeText(path, "precious");

    // A folder cannot be replaced by a file; the temporary file goes.
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_THROW(AtomicFileWriter::replaceContents(S(dir / "folder"), S("x")), Raised<Lang::Exception>);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"keep", "folder"}));

    auto reader = make<AtomicFileWriter>(S(dir / "w"));
    auto buffer = make<Lang::Array<uint8_t>>(1);
    EXPECT_THROW(reader->read(*buffer, 0, 1), Raised<Lang::Exception>);
    EXPECT_THROW(reader->readByte(), Raised<Lang::Exception>);
    EXPECT_THROW(reader->write(*buffer, 1, 1), Raised<Lang::Exception>);
}

TEST(AtomicFileWriter, WritesInPlaceWhereARenameWouldChangeWhatTheUserHas) {
    using Method = AtomicFileWriter::Method;
    struct Case {
        const char* what;
        bool exists;
        uint64_t links;
        bool ownerKept, folderWritable;
        Method expected;
    };
    const Case cases[] = {
        {"a new file", false, 0, true, true, Method::Replace},
        {"a new file in a folder that takes none", false, 0, true, false, Method::Replace},
        {"an ordinary file", true, 1, true, true, Method::Replace},
        {"a file with a second hard link", true, 2, true, true, Method::InPlace},
        {"a file whose owner the new file cannot get", true, 1, false, true, Method::InPlace},
        {"a file in a folder that is not writable", true, 1, true, false, Method::InPlace},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtomicFileWriter::chooseMethod(c.exists, c.links, c.ownerKept, c.folderWritable), c.expected)
            << c.what;

    ScratchDir dir;
    // The temporary file says what it is.
    IoTest::writeText(dir / "notes.txt", "old");
    {
        auto writer = make<AtomicFileWriter>(S(dir / "notes.txt"));
        EXPECT_EQ(writer->getMethod(), Method::Replace);
        EXPECT_EQ(writer->getTempPath().rfind(dir / ".notes.txt.dovra-save-", 0), 0u) << writer->getTempPath();
    }

    // Hard links: every name sees the new contents, and the inode stays.
    std::string linked = dir / "linked";
    IoTest::writeText(linked, "old contents, longer than the new");
    ASSERT_EQ(link(linked.c_str(), (dir / "other-name").c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(linked.c_str(), &before), 0);
    AtomicFileWriter::replaceContents(S(linked), S("new"));
    EXPECT_EQ(IoTest::readText(dir / "other-name"), "new");
    struct stat after;
    ASSERT_EQ(stat(linked.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);

    // Another user's file keeps its owner, group and mode.
    std::string foreign = dir / "foreign";
    IoTest::writeText(foreign, "theirs");
    ASSERT_EQ(chmod(foreign.c_str(), 0604), 0);
    if (chown(foreign.c_str(), 4242, 4343) == 0) {
        AtomicFileWriter::replaceContents(S(foreign), S("edited"));
        ASSERT_EQ(stat(foreign.c_str(), &after), 0);
        EXPECT_EQ(IoTest::readText(foreign), "edited");
        EXPECT_EQ(after.st_uid, 4242u);
        EXPECT_EQ(after.st_gid, 4343u);
        EXPECT_EQ(after.st_mode & 07777, 0604u);
    }
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"notes.txt", "linked", "other-name", "foreign"}));
}

// A file that holds a secret is always replaced by a rename: a second name of it (a hard link
// another program made) neither keeps the old secret nor receives the new one, also at the next
// save; one that no rename can put in place is not written at all.
TEST(AtomicFileWriter, ASecretIsRenamedIntoPlaceAndItsOtherNamesKeepNothing) {
    ScratchDir dir;
    const std::string token = dir / "token", other = dir / "other-name";
    IoTest::writeText(token, "old-secret");
    ASSERT_EQ(link(token.c_str(), other.c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(token.c_str(), &before), 0);
    for (const char* secret : {"new-secret", "next-secret"}) {
        auto writer = make<AtomicFileWriter>(S(token), AtomicFileWriter::Holds::Secret);
        EXPECT_EQ(writer->getMethod(), AtomicFileWriter::Method::Replace);
        writer->setMode(0600);
        writer->writeString(S(secret));
        writer->commit();
        EXPECT_EQ(IoTest::readText(token), secret);
        EXPECT_EQ(IoTest::readText(other), "") << secret;
    }
    struct stat after;
    ASSERT_EQ(stat(token.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_mode & 07777, 0600u);

    // No rename can put these in place: a named pipe, and (for root) a file of another owner.
    const std::string pipe = dir / "pipe", foreign = dir / "foreign";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    IoTest::writeText(foreign, "theirs");
    // Each with the reason: a pipe is no file at all, another's file is no rename's to replace.
    std::vector<std::pair<std::string, std::string>> targets{{pipe, "not a regular file"}};
    if (geteuid() == 0 && chown(foreign.c_str(), 4242, 4343) == 0) targets.emplace_back(foreign, "only replaced by a rename");
    for (const auto& [target, reason] : targets) {
        bool refused = false;
        try {
            auto writer = make<AtomicFileWriter>(S(target), AtomicFileWriter::Holds::Secret);
            writer->writeString(S("secret"));
            writer->commit();
        } catch (Raised<Lang::Exception>& e) {
            refused = e->message->toStdString().find(reason) != std::string::npos;
        }
        EXPECT_TRUE(refused) << target;
    }
    EXPECT_EQ(IoTest::readText(foreign), "theirs");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"token", "other-name", "pipe", "foreign"}));
}

// A secret is never written through a symbolic link at its name (one into a workspace, where
// others read): the link is replaced by a file of its own, and what it led to, a file or
// nothing, is left as it was. The plain writer still writes through the link.
TEST(AtomicFileWriter, ASecretReplacesALinkAtItsNameAndLeavesWhereItLed) {
    ScratchDir dir;
    const std::string elsewhere = dir / "workspace";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    struct Case {
        const char* what;
        bool targetExists;
    } cases[] = {{"a link to a file", true}, {"a link to nothing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string token = dir / "token", target = elsewhere + "/leak.json";
        unlink(token.c_str());
        unlink(target.c_str());
        if (c.targetExists) IoTest::writeText(target, "theirs");
        ASSERT_EQ(symlink("workspace/leak.json", token.c_str()), 0);
        auto writer = make<AtomicFileWriter>(S(token), AtomicFileWriter::Holds::Secret);
        writer->setMode(0600);
        writer->writeString(S("the-secret"));
        writer->commit();
        struct stat own {};
        ASSERT_EQ(lstat(token.c_str(), &own), 0);
        EXPECT_TRUE(S_ISREG(own.st_mode));
        EXPECT_EQ(own.st_mode & 07777, 0600u);
        EXPECT_EQ(IoTest::readText(token), "the-secret");
        EXPECT_EQ(entries(elsewhere), c.targetExists ? std::set<std::string>{"leak.json"} : std::set<std::string>{});
        if (c.targetExists) {
            EXPECT_EQ(IoTest::readText(target), "theirs");
        }
    }
    const std::string plain = dir / "plain", target = elsewhere + "/plain.json";
    IoTest::writeText(target, "old");
    ASSERT_EQ(symlink("workspace/plain.json", plain.c_str()), 0);
    AtomicFileWriter::replaceContents(S(plain), S("new"));
    EXPECT_EQ(IoTest::readText(target), "new");
}

// A secret save that would leave the old secret under the file's other names fails and says
// why: the other names cannot be opened to be emptied (the file is a program that runs), or
// they cannot be emptied once the new file is in place.
TEST(AtomicFileWriter, ASecretWhoseOtherNamesCannotBeEmptiedIsNotSavedInSilence) {
    ScratchDir dir;
    const std::string token = dir / "token", other = dir / "other-name";
    auto saveSecret = [&] {
        auto writer = make<AtomicFileWriter>(S(token), AtomicFileWriter::Holds::Secret);
        writer->setMode(0700);
        writer->writeString(S("new-secret"));
        writer->commit();
    };
    // A running program cannot be opened for writing.
    std::filesystem::copy_file("/bin/sleep", token);
    ASSERT_EQ(chmod(token.c_str(), 0700), 0);
    ASSERT_EQ(link(token.c_str(), other.c_str()), 0);
    const std::string program = IoTest::readText(token);
    pid_t running = 0;
    char* args[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(posix_spawn(&running, token.c_str(), nullptr, nullptr, args, environ), 0);
    std::string said;
    try {
        saveSecret();
    } catch (Raised<Lang::Exception>& e) {
        said = e.message()->toStdString();
    }
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    EXPECT_EQ(said, "Failed to replace file '" + token +
                        "': the file's other names, which would keep the old secret, cannot be emptied: Text file busy");
    EXPECT_EQ(IoTest::readText(token), program) << "nothing was written";
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"token", "other-name"}));

    // The other names cannot be emptied: the save's own thread may not truncate.
    said.clear();
    std::thread([&] {
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ftruncate, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter{static_cast<unsigned short>(std::size(code)), code};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
            said = "no filter";
            return;
        }
        try {
            saveSecret();
        } catch (Raised<Lang::Exception>& e) {
            said = e.message()->toStdString();
        }
    }).join();
    EXPECT_EQ(said, "Failed to replace file '" + token +
                        "': the new secret is in place, but the file's other names still hold the old one: Input/output error");
    EXPECT_EQ(IoTest::readText(token), "new-secret");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"token", "other-name"}));
}

// A secret whose group the new file cannot be given (its folder gives new files a group of its
// own) is still saved, where the file's permissions give that group nothing; one whose
// permissions would let the new group read it is not.
TEST(AtomicFileWriter, ASecretWhoseGroupCannotBeKeptIsSavedWhenTheGroupGetsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file a group its user is not in";
    VxTest::UserWhoIsNotRoot user;
    ASSERT_FALSE(user.folder().empty());
    const std::string folder = user.folder() + "/shared", token = folder + "/token";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    IoTest::writeText(token, "old-secret");
    ASSERT_TRUE(user.handOver(folder));
    ASSERT_EQ(chown(folder.c_str(), user.uid(), 4343), 0);
    ASSERT_EQ(chmod(folder.c_str(), 02770), 0);
    ASSERT_EQ(chown(token.c_str(), user.uid(), 4444), 0);
    for (uint32_t mode : {0600u, 0640u}) {
        SCOPED_TRACE(mode);
        const std::string said = user.run([&] {
            try {
                auto writer = make<AtomicFileWriter>(S(token), AtomicFileWriter::Holds::Secret);
                writer->setMode(mode);
                writer->writeString(S("new-secret"));
                writer->commit();
                return std::string("saved");
            } catch (Raised<Lang::Exception>& e) {
                return e.message()->toStdString();
            }
        });
        struct stat st {};
        ASSERT_EQ(stat(token.c_str(), &st), 0);
        if (mode == 0600) {
            EXPECT_EQ(said, "saved");
            EXPECT_EQ(IoTest::readText(token), "new-secret");
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, user.uid());
            EXPECT_EQ(st.st_gid, 4343u);
            IoTest::writeText(token, "old-secret");
            ASSERT_EQ(chown(token.c_str(), user.uid(), 4444), 0);
        } else {
            EXPECT_EQ(said, "Failed to replace file '" + token +
                                "': a file that holds a secret would go to another group than its own, which its "
                                "permissions let read it");
            EXPECT_EQ(IoTest::readText(token), "old-secret");
            EXPECT_EQ(st.st_gid, 4444u);
        }
        EXPECT_EQ(entries(folder), (std::set<std::string>{"token"}));
    }
}

// A read-only folder that root cannot write either: a read-only tmpfs holding a file onto which a
// writable file is bound, so the file takes writes while its folder takes no new entry.
TEST(AtomicFileWriter, AFileInAFolderThatTakesNoNewEntryIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for the mounts";
    ScratchDir dir;
    std::string folder = dir / "ro", real = dir / "real.txt", shown = folder + "/shown.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    IoTest::writeText(real, "before");
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    IoTest::writeText(shown, "");
    bool bound = mount(real.c_str(), shown.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                 mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    if (bound) {
        auto writer = make<AtomicFileWriter>(S(shown));
        EXPECT_EQ(writer->getMethod(), AtomicFileWriter::Method::InPlace);
        writer->writeString(S("after, and longer"));
        writer->commit();
        EXPECT_EQ(IoTest::readText(real), "after, and longer");
        EXPECT_EQ(entries(folder), (std::set<std::string>{"shown.txt"}));
        // Shorter contents cut the file to their length.
        AtomicFileWriter::replaceContents(S(shown), S("cut"));
        EXPECT_EQ(IoTest::readText(real), "cut");
    }
    umount2(shown.c_str(), MNT_DETACH);
    umount2(folder.c_str(), MNT_DETACH);
    ASSERT_TRUE(bound) << "the bind mount could not be made";
}

// A save whose process is killed half way leaves its temporary file; the next save of the
// same file removes it, while the temporary file of a writer still at work stays.
TEST(AtomicFileWriter, TheNextSaveRemovesWhatAKilledSaveLeftButNotALiveWritersFile) {
    ScratchDir dir;
    std::string path = dir / "big.bin";
    IoTest::writeText(path, "old");
    int written[2];
    int hold[2];
    ASSERT_EQ(pipe(written), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(written[0]);
        close(hold[1]);
        auto writer = make<AtomicFileWriter>(S(path));
        auto chunk = make<Lang::Array<uint8_t>>(1 << 20);
        for (int i = 0; i < 8; i++) writer->write(*chunk, 0, chunk->length());
        char ready = 'w';
        if (::write(written[1], &ready, 1) != 1) _exit(2);
        char never;
        while (::read(hold[0], &never, 1) > 0) {}
        _exit(0);
    }
    close(written[1]);
    close(hold[0]);
    char ready = 0;
    ASSERT_EQ(::read(written[0], &ready, 1), 1);
    // Another writer of the same file, in this process, is still at work.
    auto live = make<AtomicFileWriter>(S(path));
    live->writeString(S("in progress"));
    std::string liveTemp = live->getTempPath();
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(written[0]);
    close(hold[1]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(entries(dir.path()).size(), 3u) << "the killed save left its temporary file";

    AtomicFileWriter::replaceContents(S(path), S("new"));
    EXPECT_EQ(IoTest::readText(path), "new");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"big.bin", liveTemp.substr(dir.path().size() + 1)}));
    live->commit();
    EXPECT_EQ(IoTest::readText(path), "in progress");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"big.bin"}));

    for (auto [name, temporary] : std::initializer_list<std::pair<const char*, bool>>{
             {".big.bin.dovra-save-a1B2c3", true},
             {".x.dovra-save-000000", true},
             {"big.bin.dovra-save-a1B2c3", false},
             {".big.bin.dovra-save-", false},
             {".dovra-save-abcdef", false},
             {"notes.txt", false}})
        EXPECT_EQ(AtomicFileWriter::isTemporaryName(S(name)), temporary) << name;
}
