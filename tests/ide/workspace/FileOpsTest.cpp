// The workspace file operations on real folders: copy, cut and paste under free copy names,
// never over an existing entry and never into the pasted folder itself; delete after the
// confirmation; "Create repository here" with a real git and with fakes; every problem as one
// alert.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/process/Environment.h"
#include "foundation/process/ProgramSearch.h"
#include "ide/agent/ProgramPlaces.h"
#include "tests/ide/workspace/WorkspaceOpsFixture.h"

namespace WorkspaceOpsTest {
namespace {

// The helpers take paths relative to the workspace and turn them into full ones with at(). The
// clipboard belongs to Program: copy and cut fill it, and paste is given just the target folder
// and takes its source from there. A test therefore has to copy or cut before it pastes.
class FileOpsTest : public WorkspaceOpsFixture {
protected:
    void copy(const std::string& rel) { Program::copyToClipboard(str(at(rel)), false); }
    void cut(const std::string& rel) { Program::copyToClipboard(str(at(rel)), true); }
    void paste(const std::string& rel) { Program::pasteInto(str(at(rel)), tree); }
    // A null path shows as "<null>", which keeps it apart from the "" that the tests expect once a
    // clipboard entry has been used up or dropped.
    std::string clipboard() const { return Program::clipboardPath ? rel(Program::clipboardPath) : "<null>"; }

    // A script standing in for git: it writes `output` to standard output and exits with
    // `status`, creating ".git" in the folder given after "--" when `makeRepo` is set.
    std::string fakeGit(const std::string& output, int status, bool makeRepo) {
        std::string path = scratch.path() + "/fake-git";
        std::ofstream script(path);
        // Any call other than "init -- <folder>" exits with 99 before it makes or prints anything,
        // so the exact arguments are tested as well. printf with '%s' writes the output as it
        // stands and adds no newline.
        script << "#!/bin/sh\n"
               << "[ \"$1\" = init ] && [ \"$2\" = -- ] || exit 99\n"
               << (makeRepo ? "mkdir \"$3/.git\"\n" : "") << "printf '%s' '" << output << "'\n"
               << "exit " << status << "\n";
        // The script has to be complete on disk and closed before it runs: Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        chmod(path.c_str(), 0755);
        return path;
    }
    // Runs "Create repository here" and waits for the alert the main thread shows.
    Names createRepo(const std::string& folderPath) {
        Program::createGitRepoAt(str(folderPath), tree);
        // The result arrives later through the main thread, so the call waits for a dialog. Any
        // dialog left open from before would end the wait at once, so the callers read their
        // earlier alerts first.
        EXPECT_TRUE(waitForMain([this]() { return !main->dialogs().empty(); }));
        return alerts();
    }
};

TEST_F(FileOpsTest, CopyIntoItsOwnFolderMakesNumberedCopiesAndKeepsTheClipboard) {
    folder("F");
    file("F/a.txt", "alpha");
    // listed() answers from the tree and not from the disk, so F has to be shown before the pastes
    // for the test to see that they list the folder again.
    showTree({"F"});
    copy("F/a.txt");
    paste("F");
    paste("F");
    EXPECT_EQ(read("F/a.txt copy"), "alpha");
    EXPECT_EQ(read("F/a.txt copy 2"), "alpha");
    EXPECT_EQ(listed("F"), (Names{"a.txt", "a.txt copy", "a.txt copy 2"}));
    // A copy stays on the clipboard, which is what lets the second paste work. A cut that has
    // moved its entry empties it.
    EXPECT_EQ(clipboard(), "F/a.txt");
    EXPECT_FALSE(Program::clipboardIsCut);
    EXPECT_EQ(alerts(), Names{});
}

TEST_F(FileOpsTest, FreeCopyNames) {
    struct Case {
        const char* name;
        std::vector<const char*> taken;
        const char* expected;  // relative to ws; "<null>" when every name is taken
    };
    std::vector<const char*> all{"n copy"};
    std::vector<std::string> numbered;
    // "n copy" and "n copy 2" to "n copy 99" are the 99 names that can be tried; with all of them
    // taken there is no free name.
    for (int n = 2; n <= 99; n++) numbered.push_back("n copy " + std::to_string(n));
    // The pointers go into the strings of `numbered`, so they are taken only after that vector is
    // full. Growing it would move the strings and leave the pointers dangling.
    for (const std::string& name : numbered) all.push_back(name.c_str());
    const std::vector<Case> cases = {
        {"main.c", {}, "main.c copy"},
        {"main.c", {"main.c copy"}, "main.c copy 2"},
        {"main.c", {"main.c copy", "main.c copy 2"}, "main.c copy 3"},
        {"main.c", {"main.c copy 2"}, "main.c copy"},
        {"src", {"src copy"}, "src copy 2"},
        {"n", all, "<null>"},
    };
    // The search starts from the plain "copy" name each time and takes the first gap: with just
    // "main.c copy 2" taken, the answer is "main.c copy" and not number 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" with ") + std::to_string(c.taken.size()) + " taken");
        freshWorkspace();
        for (const char* name : c.taken) file(name, "x");
        EXPECT_EQ(rel(Program::freeCopyName(str(ws), str(c.name))), c.expected);
    }
    // A dangling link takes its name as much as a file does; a volume root gets no "/".
    freshWorkspace();
    // The link leads nowhere, so a test that follows links would report the name as free.
    ASSERT_EQ(symlink((ws + "/nowhere").c_str(), at("a copy").c_str()), 0);
    EXPECT_EQ(rel(Program::freeCopyName(str(ws), str("a"))), "a copy 2");
    EXPECT_EQ(text(Program::freeCopyName(str("NoSuchVolume:"), str("notes"))), "NoSuchVolume:notes copy");
}

TEST_F(FileOpsTest, CutAndPaste) {
    struct Case {
        const char* what;
        const char* source;
        const char* into;
        const char* arrives;      // where the entry ends up, "" when nothing moves
        // An empty text also tells the loop below that the entry really moved, so that its source
        // must be gone.
        const char* clipboard;    // afterwards
    };
    const std::vector<Case> cases = {
        {"into its own folder: nothing happens", "F/a.txt", "F", "F/a.txt", "F/a.txt"},
        {"into a folder with that name: the copy name", "F/a.txt", "G", "G/a.txt copy", ""},
        {"a folder with its contents", "F/sub", "G", "G/sub/inner.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row moves entries about, so each starts from a newly built workspace.
        freshWorkspace();
        folder("F");
        folder("F/sub");
        folder("G");
        file("F/a.txt", "moved");
        file("F/sub/inner.txt", "moved");
        // This file holds the name that the second row wants to move to. Its different text shows
        // whether the paste wrote over it.
        file("G/a.txt", "stays");
        showTree({"F", "G"});
        cut(c.source);
        paste(c.into);
        EXPECT_EQ(read(c.arrives), "moved");
        EXPECT_EQ(read("G/a.txt"), "stays");
        EXPECT_EQ(clipboard(), c.clipboard);
        EXPECT_EQ(alerts(), Names{});
        if (std::string(c.clipboard).empty()) {
            EXPECT_FALSE(onDisk(c.source));
            EXPECT_FALSE(Program::clipboardIsCut);
        }
    }
    // Both folders were listed again: F lost its entry, G shows the copy name.
    EXPECT_EQ(listed("F"), (Names{"a.txt"}));
    // What remains is the workspace of the last row, in which sub moved from F to G. The tree puts
    // folders before files, so sub comes ahead of a.txt.
    EXPECT_EQ(listed("G"), (Names{"sub", "a.txt"}));
}

TEST_F(FileOpsTest, AMoveAcrossFileSystemsCopiesAndReportsAnOriginalThatCannotGo) {
    folder("disk");
    // A mounted tmpfs is a file system of its own, and a rename cannot cross from one to another,
    // so the move has to copy the file and then remove the original. Mounting needs privileges
    // that a normal user lacks, hence the skip.
    if (mount("tmpfs", at("disk").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    file("disk/a.txt", "far");
    // Made read-only after the file is written: the copy can still read it, but removing the
    // original must fail.
    ASSERT_EQ(mount("tmpfs", at("disk").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    folder("G");
    showTree({"G"});
    cut("disk/a.txt");
    paste("G");
    EXPECT_EQ(read("G/a.txt"), "far");
    EXPECT_EQ(alerts(), Names{"Copied 'a.txt' here, but could not remove the original at " + at("disk/a.txt") +
                              "."});
    // The copy has arrived, so the cut counts as used up even though its original is still there.
    // Pasting again would otherwise make a second copy.
    EXPECT_EQ(clipboard(), "");
    EXPECT_EQ(listed("G"), (Names{"a.txt"}));
    // MNT_DETACH takes the mount out of the folder tree at once, even if something still uses it,
    // so that the workspace folder can be cleared away afterwards.
    umount2(at("disk").c_str(), MNT_DETACH);
}

TEST_F(FileOpsTest, AFolderIsNeverPastedIntoItself) {
    struct Case {
        const char* into;
        bool refused;
    };
    // "src2" begins with the text "src" but is a different folder, so it must be accepted.
    // "via-link" shows nothing of "src" in its path, so the link has to be resolved before the
    // paths are compared. The empty path is the workspace, the parent of src.
    const std::vector<Case> cases = {
        {"src", true},        {"src/lib", true}, {"via-link", true},  // via-link leads to src/lib
        {"src2", false},      {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.into);
        freshWorkspace();
        folder("src");
        folder("src/lib");
        folder("src2");
        file("src/a.txt", "a");
        ASSERT_EQ(symlink(at("src/lib").c_str(), at("via-link").c_str()), 0);
        copy("src");
        paste(c.into);
        if (c.refused) {
            EXPECT_EQ(alerts(), Names{"'src' cannot be pasted into itself or into a folder inside it."});
            EXPECT_FALSE(onDisk(std::string(c.into) + "/src"));
        } else {
            EXPECT_EQ(alerts(), Names{});
            // In the workspace the name src is taken by the source itself, so the copy becomes
            // "src copy". In src2 the name is free and is kept.
            std::string copyName = std::string(c.into).empty() ? "src copy" : std::string(c.into) + "/src";
            EXPECT_EQ(read(copyName + "/a.txt"), "a");
        }
        EXPECT_EQ(clipboard(), "src");
    }
}

TEST_F(FileOpsTest, PasteFailuresAreAlertsAndNeverReplaceAnything) {
    folder("F");
    file("F/a.txt", "new");
    file("plain.txt", "p");
    // A dangling link stands where the copy would go: it is taken, and its target never
    // comes into being.
    folder("G");
    ASSERT_EQ(symlink(at("G/target").c_str(), at("G/a.txt").c_str()), 0);
    copy("F/a.txt");
    paste("G");
    EXPECT_EQ(read("G/a.txt copy"), "new");
    EXPECT_FALSE(onDisk("G/target"));

    // Pasting "into" a file cannot copy: the clipboard keeps its entry.
    paste("plain.txt");
    EXPECT_EQ(alerts(), Names{"Could not copy 'a.txt' here."});
    EXPECT_EQ(clipboard(), "F/a.txt");

    // The entry went away meanwhile: the whole path is named and the clipboard empties.
    unlink(at("F/a.txt").c_str());
    paste("G");
    EXPECT_EQ(alerts(), Names{"'" + at("F/a.txt") + "' is not there any more."});
    EXPECT_FALSE(Program::clipboardHasEntry());
    // With no entry on the clipboard the label is the bare word and names nothing to paste.
    EXPECT_EQ(text(Program::pasteLabel()), "Paste");
}

TEST_F(FileOpsTest, InsideTestIsExactTextInBothNotations) {
    struct Case {
        const char* folder;
        const char* source;
        bool inside;
    };
    // A shared beginning is not enough: "/ab" starts with "/a", but no separator follows it. The
    // colon of "Work:" already is the separator, so "Work:x" lies inside. A folder counts as
    // inside itself, case matters, and an empty source contains nothing.
    for (const Case& c : std::vector<Case>{{"/a", "/a", true},
                                           {"/a/b", "/a", true},
                                           {"/ab", "/a", false},
                                           {"Work:Projects/ab", "Work:Projects/a", false},
                                           {"Work:x", "Work:", true},
                                           {"/A/b", "/a", false},
                                           {"/a", "", false}}) {
        EXPECT_EQ(Program::isInsideFolder(str(c.folder), str(c.source)), c.inside) << c.folder << " in " << c.source;
    }
}

TEST_F(FileOpsTest, DeleteAsksFirst) {
    struct Case {
        const char* path;
        const char* question;
    };
    for (const Case& c : std::vector<Case>{
             {"F", "Delete the folder 'F' and everything inside it?\n\nThis cannot be undone."},
             {"F/a.txt", "Delete the file 'a.txt'?\n\nThis cannot be undone."}}) {
        SCOPED_TRACE(c.path);
        freshWorkspace();
        folder("F");
        file("F/a.txt", "a");
        showTree({"F"});
        // This call just opens the question. The entry stays on disk until Delete is clicked,
        // which the Cancel round shows before the same question is asked again.
        Program::confirmDeleteEntry(str(at(c.path)), tree);
        ASSERT_EQ(main->dialogs().size(), 1u);
        RiDir::ModalDialog* dialog = main->top();
        EXPECT_EQ(DialogTest::MainWindow::message(dialog), c.question);
        EXPECT_EQ(DialogTest::MainWindow::buttonTexts(dialog), (Names{"Cancel", "Delete"}));
        main->clickView(DialogTest::MainWindow::button(dialog, "Cancel"));
        EXPECT_TRUE(onDisk(c.path));
        Program::confirmDeleteEntry(str(at(c.path)), tree);
        main->clickView(DialogTest::MainWindow::button(main->top(), "Delete"));
        EXPECT_FALSE(onDisk(c.path));
        EXPECT_TRUE(main->dialogs().empty());
    }
    // The last row deleted F/a.txt and left F itself, so the folder is still shown, now empty.
    EXPECT_EQ(listed("F"), (Names{}));
}

TEST_F(FileOpsTest, DeleteReportsWhatItCannotDoAndEmptiesOnlyTheExactClipboardEntry) {
    folder("F");
    file("F/a.txt", "a");
    showTree({"F"});

    copy("F");
    // The clipboard holds F, and deleting something inside F leaves that entry usable. Deleting F
    // itself, with the folder flag set, empties it.
    Program::deleteEntryNow(str(at("F/a.txt")), false, tree);
    EXPECT_EQ(clipboard(), "F");
    Program::deleteEntryNow(str(at("F")), true, tree);
    EXPECT_EQ(clipboard(), "");
    EXPECT_EQ(listed(""), (Names{}));

    // Asking first checks that the entry is there, so a missing one gives an alert in place of a
    // question.
    Program::confirmDeleteEntry(str(at("gone.txt")), tree);
    EXPECT_EQ(alerts(), Names{"'" + at("gone.txt") + "' is not there any more."});
    cut("gone.txt");
    // Here the question is left out, so the missing file gets as far as the deletion and fails
    // there. The clipboard is emptied although nothing was deleted.
    Program::deleteEntryNow(str(at("gone.txt")), false, tree);
    EXPECT_EQ(alerts(), Names{"Could not delete 'gone.txt'. It may be open, read-only, or in use."});
    EXPECT_EQ(clipboard(), "");

    // A dangling link is an entry the tree shows, so it can be deleted too.
    ASSERT_EQ(symlink(at("nowhere").c_str(), at("dangling").c_str()), 0);
    Program::confirmDeleteEntry(str(at("dangling")), tree);
    EXPECT_EQ(DialogTest::MainWindow::message(main->top()), "Delete the file 'dangling'?\n\nThis cannot be undone.");
    main->clickView(DialogTest::MainWindow::button(main->top(), "Delete"));
    EXPECT_FALSE(onDisk("dangling"));
}

TEST_F(FileOpsTest, DescribeFolder) {
    settings->workspaceFolder = str(ws);
    EXPECT_EQ(text(Program::describeFolder(str(ws))), "the workspace root");
    // An empty path stands for the workspace root, just as its full path does.
    EXPECT_EQ(text(Program::describeFolder(String::empty())), "the workspace root");
    EXPECT_EQ(text(Program::describeFolder(str(at("lib")))), at("lib"));
    // With no workspace set, a folder is named by its full path.
    settings->workspaceFolder = String::empty();
    EXPECT_EQ(text(Program::describeFolder(str("/x"))), "/x");
}

TEST_F(FileOpsTest, CreateRepositoryRefusesWithoutAFolderOrAGit) {
    Program::createGitRepoAt(nullptr, tree);
    EXPECT_EQ(alerts(), Names{"No folder to create a repository in -- open a workspace first."});
    settings->gitPath = String::empty();
    Program::createGitRepoAt(str(ws), tree);
    EXPECT_EQ(alerts(), Names{"No git executable is configured.\n\nSet one under Settings > Git, or install the "
                              "vx-git extension."});
    // Runs whatever waits for the main thread, so a repository step queued despite the refusals
    // would have its chance to show before the folder is checked.
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_FALSE(onDisk(".git"));
}

TEST_F(FileOpsTest, CreateRepositoryWithARealGitInAFolderWithShellCharacters) {
    if (system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    settings->gitPath = str("git");
    // The quote, the $(...) and the semicolon would each mean something to a shell. If the path
    // were pasted into a command line, "touch pwned" would run and leave a file behind.
    std::string odd = "a'b $(touch pwned); c";
    folder(odd);
    showTree();
    EXPECT_EQ(createRepo(at(odd)), Names{"Created a git repository in " + at(odd) + "."});
    EXPECT_TRUE(FolderTreeView::isRepoFolder(str(at(odd))));
    // Nothing of the name ran as a command, wherever a shell would have run it.
    for (const std::string& where : {at("pwned"), at(odd + "/pwned"), scratch.path() + "/pwned"})
        EXPECT_FALSE(Vx::IO::File(str(where)).exists()) << where;

    // On the workspace folder itself the message names it so.
    EXPECT_EQ(createRepo(ws), Names{"Created a git repository in the workspace root."});
    EXPECT_TRUE(onDisk(".git"));
}

// A git that the agent put into a workspace folder that comes first on PATH does not make the
// repository, the real git does; with none but the agent's on PATH nothing runs and the alert
// says why.
TEST_F(FileOpsTest, CreateRepositoryRunsNoGitFromTheWorkspace) {
    if (system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    // Installs for the whole process the rules on where a program may be run from, so the end of
    // the test takes them out again.
    RiDir::ProgramPlaces::install();
    settings->gitPath = str("git");
    settings->workspaceFolder = str(ws);
    const std::string mark = scratch.path() + "/ran";
    for (const char* name : {"bin", "F", "G"}) folder(name);
    // The planted git makes no repository and just leaves a mark outside the workspace. ":" is
    // built into the shell, so the mark would appear even when PATH holds nothing but this folder.
    file("bin/git", "#!/bin/sh\n: > '" + mark + "'\n");
    chmod(at("bin/git").c_str(), 0755);
    const Ref<String> path = Vx::Lang::Environment::get(str("PATH"));
    // The planted git now comes first, so a plain search along PATH would pick it. Success needs
    // the search to pass over it and go on to the real one.
    Vx::Lang::Environment::set(str("PATH"), str(at("bin") + ":" + path->toStdString()));
    EXPECT_EQ(createRepo(at("F")), Names{"Created a git repository in " + at("F") + "."});
    EXPECT_TRUE(FolderTreeView::isRepoFolder(str(at("F"))));
    Vx::Lang::Environment::set(str("PATH"), str(at("bin")));
    // The alert gives the resolved folder, which differs from at("bin") when the scratch folder is
    // reached through a link.
    const std::string bin = Vx::IO::File::realPathOf(at("bin"));
    EXPECT_EQ(createRepo(at("G")),
              Names{"Could not create a git repository in " + at("G") +
                    ".\n\nthe git program \"git\" was not run: PATH holds it only where it is passed over: " + bin +
                    "/git (\"" + bin + "\" is in the workspace, where the agent's tools and commands write)"});
    // PATH and the judge maker are shared by the whole process, so both are put back before later
    // tests look for programs.
    Vx::Lang::Environment::set(str("PATH"), path);
    Vx::Lang::ProgramSearch::setJudgeMaker({});
    // Checked after both attempts, so one mark would give away a run in either of them.
    EXPECT_FALSE(Vx::IO::File(str(mark)).exists());
}

TEST_F(FileOpsTest, CreateRepositoryTrustsTheGitFolderNotTheExitStatus) {
    struct Case {
        const char* what;
        const char* output;
        int status;
        bool makeRepo;
        // "F" stands for the full path, which differs from run to run and is put in below.
        const char* alert;
    };
    for (const Case& c : std::vector<Case>{
             {"fails and says why", "fatal: nope  ", 128, false, "Could not create a git repository in F.\n\nfatal: nope"},
             {"claims success, makes nothing", "", 0, false, "Could not create a git repository in F."},
             {"makes it, exits non-zero", "odd", 1, true, "Created a git repository in F."}}) {
        SCOPED_TRACE(c.what);
        freshWorkspace();
        folder("F");
        settings->gitPath = str(fakeGit(c.output, c.status, c.makeRepo));
        Names shown = createRepo(at("F"));
        ASSERT_EQ(shown.size(), 1u);
        std::string expected = c.alert;
        // Replaces the three characters " F." with the full path between the same space and full
        // stop, so each alert text in the table must contain " F.". The first row also shows that
        // the spaces after git's message are trimmed.
        expected.replace(expected.find(" F."), 3, " " + at("F") + ".");
        EXPECT_EQ(shown[0], expected);
    }
    // A git that cannot be started at all is a failure without detail.
    freshWorkspace();
    folder("F");
    settings->gitPath = str(scratch.path() + "/no-such-git");
    EXPECT_EQ(createRepo(at("F")), Names{"Could not create a git repository in " + at("F") + "."});
}

TEST_F(FileOpsTest, WorkspaceTreeRefreshListsTheRootAgain) {
    // Before the tree has a root there is nothing to list again, and the refresh must not create
    // one.
    Program::refreshWorkspaceTree();
    EXPECT_FALSE(tree->getRoot());
    showTree();
    file("new.txt", "n");
    // The file is already on disk, but the tree still shows its earlier listing. This proves that
    // the refresh below is what brings the file in.
    EXPECT_EQ(listed(""), (Names{}));
    Program::refreshWorkspaceTree();
    EXPECT_EQ(listed(""), (Names{"new.txt"}));
}

}  // namespace
}  // namespace WorkspaceOpsTest
