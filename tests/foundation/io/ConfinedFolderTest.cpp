/*
 * Runs ConfinedFolder, and AtomicFileWriter working through one, against a real directory tree,
 * checking both the answers given and what is left on disk. Each test builds its own Tree, whose
 * links lead inside the root, out of it, to missing names and round in a circle, then hands paths
 * to a folder opened on the root. The folder answers with 0, an errno value or its own constant
 * for a way out, while the writer raises an exception. The choice of resolver is shared by the
 * whole process, so tests that switch it hold a ResolverGuard.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>

#include "IoTestSupport.h"
#include "foundation/io/AtomicFileWriter.h"
#include "foundation/io/ConfinedFolder.h"
#include "foundation/lang/Exception.h"

using namespace Vx;
using namespace Vx::IO;
using IoTest::S;
using IoTest::ScratchDir;

namespace {

// root/ holds files, folders and links of every kind; outside/ sits beside it.
struct Tree {
    // Has to stay the first member: members are initialised in declaration order and root is built
    // from it.
    ScratchDir dir;
    std::string root = dir / "root";
    // The root's path with links resolved, which can differ from root if the scratch folder is
    // itself reached through a link. It is filled in the constructor body because realpath needs
    // the folder to exist.
    std::string real;

    Tree() {
        mkdir(root.c_str(), 0755);
        mkdir((dir / "outside").c_str(), 0755);
        IoTest::writeText(dir / "outside/secret", "secret");
        char resolved[PATH_MAX];
        real = realpath(root.c_str(), resolved);
        IoTest::writeText(root + "/f", "in");
        mkdir((root + "/sub").c_str(), 0755);
        IoTest::writeText(root + "/sub/g", "g");
        // A relative target is read from the folder that holds the link, here the root, so
        // "../outside" names the folder beside the root.
        link("sub", "inLink");
        link(real + "/sub", "absIn");
        link("../outside", "outRel");
        link(dir / "outside", "outAbs");
        link("sub/../f", "backIn");
        // Neither sub/new nor outside/created is made here, so these links dangle until something
        // writes through them.
        link("sub/new", "dangIn");
        link("../outside/created", "dangOut");
        link(dir / "outside/created", "dangOutAbs");
        // symlink does not look at its target, so loop1 can be made before loop2 exists.
        link("loop2", "loop1");
        link("loop1", "loop2");
    }
    // The target is stored in the link as given; only the name is placed beneath the root. A
    // failure aborts, since cases run on a tree that lacks a link would prove nothing.
    void link(const std::string& target, const std::string& name) const {
        if (symlink(target.c_str(), (root + "/" + name).c_str()) != 0) std::abort();
    }
};

// Selects a resolver for a scope. The destructor sets Kernel rather than the earlier choice, so
// guards do not nest: when an inner one ends, the outer scope is left on Kernel.
struct ResolverGuard {
    explicit ResolverGuard(ConfinedFolder::Resolver r) { ConfinedFolder::useResolver(r); }
    ~ResolverGuard() { ConfinedFolder::useResolver(ConfinedFolder::Resolver::Kernel); }
};

}  // namespace

TEST(ConfinedFolder, ReadsFollowLinksInsideAndRefuseEveryWayOut) {
    Tree tree;
    auto folder = make<ConfinedFolder>(S(tree.root));
    struct Case {
        std::string path;
        int error;
        const char* contents;
    };
    // What counts is where a path ends up, not whether it holds "..". In
    // "sub/../../outside/secret" the first ".." returns from sub to the root and the second climbs
    // above it, so it is refused, while "sub/../f" stays within. The names of 256 letters are one
    // over the usual Linux limit of 255, tried as a last and as a middle component.
    const std::vector<Case> cases = {
        {"f", 0, "in"},
        {"sub/g", 0, "g"},
        {"inLink/g", 0, "g"},
        {"absIn/g", 0, "g"},  // an absolute link that begins with the root's real path
        {"sub/../f", 0, "in"},
        {"backIn", 0, "in"},
        {tree.real + "/sub/g", 0, "g"},
        {tree.root + "/f", 0, "in"},
        {"../outside/secret", ConfinedFolder::outside, nullptr},
        {"sub/../../outside/secret", ConfinedFolder::outside, nullptr},
        {"outRel/secret", ConfinedFolder::outside, nullptr},
        {"outAbs/secret", ConfinedFolder::outside, nullptr},
        {tree.dir / "outside/secret", ConfinedFolder::outside, nullptr},
        {"/etc/passwd", ConfinedFolder::outside, nullptr},
        {"loop1", ELOOP, nullptr},
        {"f/x", ENOTDIR, nullptr},
        {"missing", ENOENT, nullptr},
        {"sub", EISDIR, nullptr},
        {std::string(256, 'n'), ENAMETOOLONG, nullptr},
        {"sub/" + std::string(256, 'n') + "/x", ENAMETOOLONG, nullptr},
    };
    for (auto resolver : {ConfinedFolder::Resolver::Kernel, ConfinedFolder::Resolver::Walk}) {
        ResolverGuard guard(resolver);
        for (const Case& c : cases) {
            std::string bytes;
            int error = folder->readBytes(c.path, bytes);
            EXPECT_EQ(error, c.error) << c.path << " (walk: " << (resolver == ConfinedFolder::Resolver::Walk) << ")";
            // Contents are compared only after a successful read, so a wrong error is reported
            // once and not again as wrong bytes.
            if (c.contents && error == 0) {
                EXPECT_EQ(bytes, c.contents) << c.path;
            }
        }
    }
    EXPECT_EQ(ConfinedFolder::describe(ConfinedFolder::outside)->toStdString(), "outside the folder");
    EXPECT_EQ(ConfinedFolder::describe(ENAMETOOLONG)->toStdString(), "name too long");
}

TEST(ConfinedFolder, ReplaceFileMakesADanglingLinksTargetOnlyInside) {
    for (auto resolver : {ConfinedFolder::Resolver::Kernel, ConfinedFolder::Resolver::Walk}) {
        ResolverGuard guard(resolver);
        // Each resolver gets a fresh tree, because a pass creates sub/new and rewrites sub/g; on a
        // reused tree dangIn would no longer dangle.
        Tree tree;
        auto folder = make<ConfinedFolder>(S(tree.root));
        AtomicFileWriter::replaceContents(folder, S("dangIn"), S("made"));
        EXPECT_EQ(IoTest::readText(tree.root + "/sub/new"), "made");
        EXPECT_EQ(IoTest::linkOf(tree.root + "/dangIn"), "sub/new") << "the link stays";
        AtomicFileWriter::replaceContents(folder, S("absIn/g"), S("through an absolute link"));
        EXPECT_EQ(IoTest::readText(tree.root + "/sub/g"), "through an absolute link");

        for (const char* out : {"dangOut", "dangOutAbs", "outRel/x", "outAbs/secret", "../outside/secret"}) {
            try {
                AtomicFileWriter::replaceContents(folder, S(out), S("escaped"));
                ADD_FAILURE() << out << " was written";
            } catch (Raised<Lang::Exception>& e) {
                EXPECT_NE(e.exception()->getMessage()->toStdString().find("outside the folder"), std::string::npos)
                    << e.exception()->getMessage()->toStdString();
            }
        }
        // The exception alone does not show that nothing was written, so the disk is checked too.
        EXPECT_FALSE(IoTest::onDisk(tree.dir / "outside/created"));
        EXPECT_FALSE(IoTest::onDisk(tree.dir / "outside/x"));
        EXPECT_EQ(IoTest::readText(tree.dir / "outside/secret"), "secret");
    }
}

TEST(ConfinedFolder, ReplaceFileKeepsTheInPlaceCasesThroughTheDescriptor) {
    Tree tree;
    auto folder = make<ConfinedFolder>(S(tree.root));
    // Gives f a second name, so its link count is 2, which is what makes the writer choose InPlace
    // below.
    ASSERT_EQ(::link((tree.root + "/f").c_str(), (tree.root + "/sub/second").c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat((tree.root + "/f").c_str(), &before), 0);
    auto writer = make<AtomicFileWriter>(folder, S("f"));
    EXPECT_EQ(writer->getMethod(), AtomicFileWriter::Method::InPlace) << "a rename would split the hard links";
    writer->writeString(S("both names"));
    writer->commit();
    struct stat after;
    ASSERT_EQ(stat((tree.root + "/f").c_str(), &after), 0);
    // The same inode, and the new text read through the other name, show that the file was
    // rewritten and not swapped for another.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(IoTest::readText(tree.root + "/sub/second"), "both names");

    // sub/g has a single name, so the writer may replace it. The resolved path has the link worked
    // out and starts from the real root: inLink/g becomes sub/g.
    auto replaced = make<AtomicFileWriter>(folder, S("inLink/g"));
    EXPECT_EQ(replaced->getMethod(), AtomicFileWriter::Method::Replace);
    EXPECT_EQ(replaced->getResolvedPath()->toStdString(), tree.real + "/sub/g");
    replaced->abandon();
}

// A removal takes a link itself, never what it names, and nothing through a way out.
TEST(ConfinedFolder, RemovesFilesLinksAndEmptyFoldersBeneathTheRootOnly) {
    Tree tree;
    auto folder = make<ConfinedFolder>(S(tree.root));
    mkdir((tree.root + "/empty").c_str(), 0755);
    struct Case {
        const char* path;
        int error;
    };
    // The order matters. The paths through outRel come before outRel itself is removed, and sub is
    // tried while it still holds g, which gives ENOTEMPTY. The empty path names the root, which
    // answers EBUSY.
    for (const Case& c : {Case{"outRel/secret", ConfinedFolder::outside}, {"outAbs/secret", ConfinedFolder::outside},
                          {"..", ConfinedFolder::outside}, {"", EBUSY}, {"sub", ENOTEMPTY}, {"missing", ENOENT},
                          {"outRel", 0}, {"dangOut", 0}, {"inLink", 0}, {"empty", 0}, {"sub/g", 0}})
        EXPECT_EQ(folder->remove(c.path), c.error) << c.path;
    EXPECT_EQ(IoTest::readText(tree.dir / "outside/secret"), "secret");
    // Removing inLink must have left the folder it pointed to.
    EXPECT_TRUE(IoTest::onDisk(tree.root + "/sub"));
    for (const char* gone : {"/outRel", "/dangOut", "/inLink", "/empty", "/sub/g"})
        EXPECT_FALSE(IoTest::onDisk(tree.root + gone)) << gone;
}

TEST(ConfinedFolder, ListsAndMakesFoldersBeneathTheRoot) {
    Tree tree;
    auto folder = make<ConfinedFolder>(S(tree.root));
    std::vector<std::string> names;
    EXPECT_EQ(folder->list("inLink", names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"g"});
    EXPECT_EQ(folder->list("outRel", names), ConfinedFolder::outside);
    EXPECT_EQ(folder->makeFolder("sub/made"), 0);
    EXPECT_TRUE(IoTest::onDisk(tree.root + "/sub/made"));
    EXPECT_EQ(folder->makeFolder("outRel/made"), ConfinedFolder::outside);
    EXPECT_EQ(folder->makeFolder("dangOut"), EEXIST) << "a link in the way is no folder to make";
    EXPECT_FALSE(IoTest::onDisk(tree.dir / "outside/made"));
    struct stat st;
    EXPECT_EQ(folder->status("", st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(folder->status("..", st), ConfinedFolder::outside);
}

// A path as a plain open takes it, relative to the working folder, placed beneath the folder.
TEST(ConfinedFolder, PlacesPathsNamedFromTheWorkingFolder) {
    Tree tree;
    char here[PATH_MAX];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(tree.dir.path().c_str()), 0);
    // Made after the chdir, since "root/" is relative to the working folder.
    auto folder = make<ConfinedFolder>(S("root/"));
    struct Case {
        std::string path;
        bool inside;
        const char* relative;
    };
    // Placement goes by whole components and keeps "..": "root/../outside/secret" counts as
    // beneath root and yields "../outside/secret", while "rootless/f" merely shares its first
    // letters. Doubled slashes collapse, and both the given and the real absolute spelling of the
    // root are accepted.
    const Case cases[] = {
        {"root/sub/g", true, "sub/g"},     {"root", true, ""},
        {"root//f", true, "f"},
        {"root/../outside/secret", true, "../outside/secret"},
        {"rootless/f", false, nullptr},    {"outside/secret", false, nullptr},
        {tree.real + "/f", true, "f"},     {tree.root + "/sub", true, "sub"},
        {"/etc/passwd", false, nullptr},
    };
    for (const Case& c : cases) {
        std::string relative;
        EXPECT_EQ(folder->relativeOfNamed(c.path, relative), c.inside) << c.path;
        if (c.inside) { EXPECT_EQ(relative, c.relative) << c.path; }
    }
    // What a named path leads to is still decided beneath the folder.
    std::string relative;
    // Placing a path and opening it are separate steps: the first succeeds here, and the refusal
    // comes from readBytes.
    ASSERT_TRUE(folder->relativeOfNamed("root/../outside/secret", relative));
    std::string bytes;
    EXPECT_EQ(folder->readBytes(relative, bytes), ConfinedFolder::outside);
    ASSERT_TRUE(folder->relativeOfNamed("root//f", relative));
    EXPECT_EQ(folder->readBytes(relative, bytes), 0);
    EXPECT_EQ(bytes, "in");
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(here), 0);
}

// The kernel answers EAGAIN when any rename on the system races its walk of a "..": the
// resolution is tried again, so the caller never sees it.
TEST(ConfinedFolder, AResolutionThatARenameElsewhereRacesIsTriedAgain) {
    Tree tree;
    auto folder = make<ConfinedFolder>(S(tree.root));
    IoTest::writeText(tree.dir / "outside/a", "a");
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        const std::string a = tree.dir / "outside/a", b = tree.dir / "outside/b";
        while (!stop) {
            ::rename(a.c_str(), b.c_str());
            ::rename(b.c_str(), a.c_str());
        }
    });
    // Failures are counted instead of asserted inside the loop: a fatal assertion would return
    // while the thread is still joinable, and destroying it then ends the process.
    int failed = 0, lastError = 0;
    // The path needs its "..", the step that a rename elsewhere can disturb; many rounds make a
    // collision likely.
    for (int i = 0; i < 20000; i++) {
        std::string bytes;
        if (int error = folder->readBytes("sub/../f", bytes)) {
            failed++;
            lastError = error;
        }
    }
    stop = true;
    renamer.join();
    EXPECT_EQ(failed, 0) << "last error " << lastError;
}

// Where a seccomp filter answers openat2 with ENOSYS (no such call), EPERM (refused) or EAGAIN
// every time (as renames elsewhere on a busy system may make it answer at every retry), the walk
// resolves instead, with the same answers.
TEST(ConfinedFolder, AFilterThatRefusesTheKernelsResolverLeavesTheWalk) {
    Tree tree;
    for (int answer : {ENOSYS, EPERM, EAGAIN}) {
        // A seccomp filter cannot be taken off again, so each answer is tried in a child of its
        // own.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Loads the system call number and compares it with openat2. On a match it falls
            // through to the errno answer; otherwise it skips one instruction and allows the call.
            sock_filter code[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(answer)),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
            // Without no_new_privs an unprivileged process may not install a filter.
            if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
                _exit(2);
            // Made after the filter is in place, so its construction runs under it as well.
            auto folder = make<ConfinedFolder>(S(tree.root));
            std::string bytes;
            bool right = folder->readBytes("inLink/g", bytes) == 0 && bytes == "g" &&
                         folder->readBytes("absIn/g", bytes) == 0 &&
                         folder->readBytes("outRel/secret", bytes) == ConfinedFolder::outside &&
                         folder->readBytes("sub/../../outside/secret", bytes) == ConfinedFolder::outside;
            // _exit runs no destructors or exit handlers, so the child leaves the parent's tree
            // alone. Status 1 means a wrong answer, 2 that no filter was installed.
            _exit(right ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The exit status means something only after a normal exit, so a child killed by a signal
        // fails here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 2) << "the filter could not be installed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "under a filter answering " << answer;
    }
}
