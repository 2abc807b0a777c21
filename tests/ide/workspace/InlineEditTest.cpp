// Typing a new entry's name or an entry's new name into the file tree: the keys of the inline
// field, what a commit does on disk and to the rows, the names that are refused, and the
// rule that an existing entry is never replaced, not even one that appears while the field is
// open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/ide/workspace/FolderTreeFixture.h"

namespace FolderTreeTest {
namespace {

// Drives the file tree's inline field and compares the outcome in three places: the rows shown,
// the calls recorded and the disk. An edit starts with beginNewEntry or beginRename, which puts a
// field row into the tree, and ends through a direct commit or cancel or through keys sent to a
// headless window. The tests that type first call showInWindow, because keys reach the field only
// while it has focus. Recorded calls are matched as exact strings, so this alert text has to agree
// with the one shown to the user word for word.
std::string renameAlert(const std::string& name) {
    return "error Could not rename to '" + name +
           "'. A file of that name may already exist, or the folder may be read-only.";
}

class InlineEdit : public FolderTreeFixture {
protected:
    // Reads the log from the working folder in one go; if there is no log file yet, the result is
    // an empty string.
    std::string log() {
        std::ifstream in("aminet-bridge.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Uses lstat, so a link to a folder does not count as one, and a missing path simply answers
    // false.
    bool isFolder(const std::string& relative) {
        struct stat st;
        return lstat(p(relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // The tree owns the field and replaces it on a rebuild, so ask again after each step instead
    // of keeping the pointer.
    Vx::Uix::TextField* inlineField() { return tree->inlineField.get(); }
};

TEST_F(InlineEdit, NewEntryRowSitsAfterTheFoldersLastRowWithItsPlaceholder) {
    folder("F");
    folder("F/sub");
    file("F/x");
    file("F/sub/deep");
    openRoot();
    tree->loadChildren(node("F"));
    tree->loadChildren(node("F/sub"));
    // Only sub is marked open by hand. F is left for beginNewEntry to open, which the loop checks.
    node("F/sub")->expanded = true;
    struct Case {
        bool isFolder;
        const char* row;
    };
    // The second pass starts while the first entry is still pending, so it also shows that the
    // folder field takes the file field's place and does not add a row.
    for (const Case& c : {Case{false, "[?new file name...]"}, Case{true, "[?new folder name...]"}}) {
        tree->beginNewEntry(str(p("F")), c.isFolder);
        EXPECT_EQ(rows(), (Names{"ws", " F", "  sub", "    deep", "   x", c.row}));
        EXPECT_TRUE(node("F")->expanded);
        // Rows count from 0 at the root: ws 0, F 1, sub 2, deep 3, x 4, so the field is row 5,
        // below the rows of the open subfolder too.
        EXPECT_EQ(tree->inlineField.get(), field(5));
    }
    // Nothing for the unknown, the unlisted and files.
    tree->cancelNewEntry();
    for (const std::string& target : {p("nope"), p("F/x"), std::string()}) {
        tree->beginNewEntry(str(target), false);
        EXPECT_TRUE(tree->pendingNewEntryFolder.isNull()) << target;
    }
}

TEST_F(InlineEdit, KeysOfTheNewEntryFieldCommitOrCancel) {
    struct Case {
        const char* name;
        bool isFolder;
        const char* typed;
        SDL_Keycode key;
        Names rowsAfter;
        Names callsAfter;
        bool madeFile, madeFolder;
    };
    // A new file is also opened, which is the one recorded call here; a new folder is made without
    // any. An empty name counts as a cancel even on Return.
    const std::vector<Case> cases = {
        {"return makes a file", false, "a.txt", SDLK_RETURN, {"ws", " F", "   a.txt"}, {"open F/a.txt"}, true, false},
        {"tab makes a folder", true, "lib", SDLK_TAB, {"ws", " F", "  lib"}, {}, false, true},
        {"escape cancels", false, "a.txt", SDLK_ESCAPE, {"ws", " F"}, {}, false, false},
        {"empty commit cancels", false, "", SDLK_RETURN, {"ws", " F"}, {}, false, false},
    };
    folder("F");
    openRoot();
    showInWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        tree->beginNewEntry(str(p("F")), c.isFolder);
        // Stops here if the field did not take focus by itself, since the keys below would then go
        // nowhere.
        ASSERT_TRUE(focused(inlineField()));
        if (*c.typed) VxTest::Headless::type(*window, c.typed);
        VxTest::Headless::key(*window, c.key);
        EXPECT_EQ(rows(), c.rowsAfter);
        EXPECT_EQ(calls, c.callsAfter);
        EXPECT_TRUE(tree->pendingNewEntryFolder.isNull());
        EXPECT_TRUE(tree->inlineField.isNull());
        // The field that held focus is gone, so the window must not go on pointing at it.
        EXPECT_TRUE(window->getKeyboardFocus().isNull());
        EXPECT_EQ(onDisk("F/a.txt"), c.madeFile);
        if (c.madeFile) {
            EXPECT_EQ(read("F/a.txt"), "");
        }
        EXPECT_EQ(isFolder("F/lib"), c.madeFolder);
        ::unlink(p("F/a.txt").c_str());
        ::rmdir(p("F/lib").c_str());
        // The entry was removed behind the tree's back, so the folder is listed again; otherwise
        // the next case would start with a stale row. Whichever of the two removals has nothing to
        // remove just fails.
        tree->refreshAtPath(str(p("F")));
    }
}

TEST_F(InlineEdit, ANewFileNeverReplacesAnEntryAndFailuresAreLoggedNotRaised) {
    folder("F");
    file("F/taken.txt", "keep me");
    folder("F/sub");
    openRoot();

    tree->beginNewEntry(str(p("F")), false);
    tree->commitNewEntry(str("taken.txt"));
    EXPECT_EQ(read("F/taken.txt"), "keep me");
    // The name that was taken is opened like a new one, with its content untouched.
    EXPECT_EQ(calls, Names{"open F/taken.txt"});

    // Typed with a separator, the name reaches into the subfolder.
    calls.clear();
    tree->beginNewEntry(str(p("F")), false);
    tree->commitNewEntry(str("sub/notes.txt"));
    EXPECT_TRUE(onDisk("F/sub/notes.txt"));
    EXPECT_EQ(calls, Names{"open F/sub/notes.txt"});

    // The folder went away while the field was open: logged, refreshed, still handed on.
    calls.clear();
    folder("G");
    // Opens the root again so that G, made after the first listing, has a node to start the edit
    // in.
    openRoot();
    tree->beginNewEntry(str(p("G")), false);
    ASSERT_EQ(::rmdir(p("G").c_str()), 0);
    tree->commitNewEntry(str("a.txt"));
    EXPECT_EQ(calls, Names{"open G/a.txt"});
    // The refresh after the failure finds G gone and leaves its node with no children, although
    // the open call was still made.
    EXPECT_EQ(node("G")->children->getSize(), 0);

    tree->beginNewEntry(str(p("F")), true);
    tree->commitNewEntry(str("sub"));  // a folder that is there already: not reported
    EXPECT_TRUE(onDisk("F/sub/notes.txt"));

    // Compares the whole log, so order and number of lines count: four commits give nine lines,
    // the failed one having an extra line. The "created" line follows every one of these commits,
    // even for an existing entry or a failure, so it is no proof that something was made.
    EXPECT_EQ(log(), "newentry: commit name='taken.txt' parent=false\n"
                     "newentry: created " + p("F/taken.txt") + "\n"
                     "newentry: commit name='sub/notes.txt' parent=false\n"
                     "newentry: created " + p("F/sub/notes.txt") + "\n"
                     "newentry: commit name='a.txt' parent=false\n"
                     "newentry: create FAILED " + p("G/a.txt") + " : No such file or directory\n"
                     "newentry: created " + p("G/a.txt") + "\n"
                     "newentry: commit name='sub' parent=false\n"
                     "newentry: created " + p("F/sub") + "\n");
    // A commit with no edit pending only rebuilds.
    tree->commitNewEntry(str("x"));
    EXPECT_FALSE(onDisk("F/x"));
}

TEST_F(InlineEdit, RenameCommitsRefusalsAndTargetsThatExist) {
    struct Case {
        const char* name;
        const char* typed;
        const char* expectOnDisk;  // the entry's name afterwards
        Names callsAfter;
    };
    // Three outcomes: a usable name is trimmed and renamed, an unusable or unchanged one ends the
    // edit silently, and a name already taken raises the alert.
    const std::vector<Case> cases = {
        {"trimmed", "  util.c\t ", "util.c", {"renamed main.c -> util.c"}},
        {"case only", "Main.c", "Main.c", {"renamed main.c -> Main.c"}},
        {"slash", "a/b", "main.c", {}},
        {"volume", "Work:x", "main.c", {}},
        {"blank", "   ", "main.c", {}},
        {"same name", "main.c", "main.c", {}},
        {"sibling", "sibling.c", "main.c", {renameAlert("sibling.c")}},
        {"sibling folder", "lib", "main.c", {renameAlert("lib")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs main.c back under its old name, since the cases that succeed rename it.
        emptyWorkspace();
        file("main.c", "M");
        file("sibling.c", "S");
        folder("lib");
        openRoot();
        calls.clear();
        tree->beginRename(str(p("main.c")));
        EXPECT_EQ(rows(), (Names{"ws", " lib", "[main.c]", "  sibling.c"}));
        tree->commitRename(str(c.typed));
        EXPECT_EQ(calls, c.callsAfter);
        // The content "M" shows that the entry itself was moved or kept, not that some file of
        // that name exists.
        EXPECT_EQ(read(c.expectOnDisk), "M");
        EXPECT_EQ(read("sibling.c"), "S");
        EXPECT_TRUE(isFolder("lib"));
        EXPECT_EQ(rowOf(c.expectOnDisk) >= 0, true) << "the parent is listed again";
        EXPECT_TRUE(tree->renamingPath.isNull());
        EXPECT_TRUE(tree->inlineField.isNull());
    }
}

TEST_F(InlineEdit, ATargetThatAppearsWhileTheFieldIsOpenIsNotReplaced) {
    file("main.c", "M");
    openRoot();
    tree->beginRename(str(p("main.c")));
    // The tree is not told about this file, so the refusal has to come from looking at the disk at
    // commit time and not from the listed rows.
    file("late.c", "another program's");
    tree->commitRename(str("late.c"));
    EXPECT_EQ(calls, Names{renameAlert("late.c")});
    EXPECT_EQ(read("late.c"), "another program's");
    EXPECT_EQ(read("main.c"), "M");
}

TEST_F(InlineEdit, TheRootAndUnknownPathsAreNotRenamed) {
    file("a");
    openRoot();
    for (const std::string& path : {ws, p("gone"), std::string()}) {
        tree->beginRename(str(path));
        EXPECT_TRUE(tree->renamingPath.isNull()) << path;
        EXPECT_TRUE(tree->inlineField.isNull());
    }
    // Null is tried apart from the loop, because a std::string cannot hold it.
    tree->beginRename(nullptr);
    EXPECT_TRUE(tree->renamingPath.isNull());
    tree->commitRename(str("b"));  // nothing pending: only a rebuild
    EXPECT_TRUE(onDisk("a"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(InlineEdit, RenamingAnOpenFolderKeepsItsRowsUntilTheCommitClosesIt) {
    folder("src");
    file("src/a.c");
    openRoot();
    click(rowOf("src"));
    tree->beginRename(str(p("src")));
    EXPECT_EQ(rows(), (Names{"ws", "[src]", "   a.c"}));
    tree->commitRename(str("lib"));
    EXPECT_EQ(rows(), (Names{"ws", " lib"}));
    // The entry under its new path starts closed, which is why a.c has no row although it moved
    // along with its folder.
    EXPECT_FALSE(node("lib")->expanded);
    EXPECT_TRUE(onDisk("lib/a.c"));
    EXPECT_EQ(calls, Names{"renamed src -> lib"});
}

TEST_F(InlineEdit, OneEditAtATimeAndEachRebuildMakesAFreshUnfocusedField) {
    folder("F");
    folder("G");
    file("F/main.c");
    openRoot();
    showInWindow();
    click(rowOf("F"));
    tree->beginNewEntry(str(p("F")), false);
    // Starting either kind of edit drops the other, checked here in both directions.
    tree->beginRename(str(p("F/main.c")));
    EXPECT_TRUE(tree->pendingNewEntryFolder.isNull());
    tree->beginNewEntry(str(p("F")), true);
    EXPECT_TRUE(tree->renamingPath.isNull());
    EXPECT_TRUE(tree->pendingNewEntryIsFolder);

    // Typed text is lost when a click elsewhere rebuilds the rows; the field stays.
    VxTest::Headless::type(*window, "abc");
    ASSERT_EQ(text(inlineField()->getText()), "abc");
    clickRow(rowOf("G"));
    EXPECT_EQ(rows(), (Names{"ws", " F", "   main.c", "[?new folder name...]", " G"}));
    EXPECT_FALSE(focused(inlineField()));
    // Closing F hides the row; opening it again brings it back, and a new root keeps it.
    click(rowOf("F"));
    EXPECT_EQ(rows(), (Names{"ws", " F", " G"}));
    click(rowOf("F"));
    EXPECT_EQ(rows(), (Names{"ws", " F", "   main.c", "[?new folder name...]", " G"}));
    openRoot();
    // The pending folder is kept as a path, so it outlives the nodes that the new root replaces.
    EXPECT_EQ(text(tree->pendingNewEntryFolder), p("F"));
    tree->cancelNewEntry();
    click(rowOf("F"));

    // A rename field rebuilt by a click holds the name again, without focus; clicked into,
    // it still commits on Return.
    tree->beginRename(str(p("F/main.c")));
    ASSERT_TRUE(focused(inlineField()));
    VxTest::Headless::type(*window, "zz");
    clickRow(rowOf("G"));
    ASSERT_NE(inlineField(), nullptr);
    EXPECT_EQ(text(inlineField()->getText()), "main.c");
    EXPECT_FALSE(focused(inlineField()));
    VxTest::Headless::type(*window, "ignored");
    EXPECT_EQ(text(inlineField()->getText()), "main.c");
    // The rebuilt field needs a layout before its rectangle can be used for the click.
    window->layout();
    Ref<Vx::Uix::Rectangle> r = inlineField()->computeWindowRect();
    VxTest::Headless::click(*window, int(r->x + 5), int(r->y + r->height / 2));
    ASSERT_TRUE(focused(inlineField()));
    // Down is expected to put the caret at the end of the text, so that "2" gives main.c2 and does
    // not land where the click near the left edge fell.
    VxTest::Headless::key(*window, SDLK_DOWN);
    VxTest::Headless::type(*window, "2");
    VxTest::Headless::key(*window, SDLK_RETURN);
    EXPECT_TRUE(onDisk("F/main.c2"));
    EXPECT_FALSE(onDisk("F/main.c"));
    // The calls were not cleared during this test, so this also shows that none of the abandoned
    // edits reported anything.
    EXPECT_EQ(calls, Names{"renamed F/main.c -> F/main.c2"});
}

}  // namespace
}  // namespace FolderTreeTest
