// Open tabs and the files under them, as a user meets them in the IDE: the real menu strip with
// the in-window menu bar, keys and clicks through the window's own drain, and the file written
// behind the tab's back by another program or by the IDE's own diff tab.
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <string>

#include "ide/program/MainLoop.h"
#include "tests/ide/editing/DiffTabFixture.h"

namespace EditorWindowTest {
namespace {

using ChangedOnDisk = EditorWindowFixture;

// A tab without unsaved changes shows what another program wrote: the main loop's look about
// once a second finds it, and so does showing the tab again. The caret stays where it was and
// the tab stays unmarked.
TEST_F(ChangedOnDisk, ACleanTabReadsWhatAnotherProgramWrote) {
    std::string makefile = pathOf("Makefile");
    std::string notes = pathOf("notes.txt");
    spit(makefile, "all:\n\tcc -o demo main.c\n");
    spit(notes, "first\n");
    Ref<Vx::Uix::TextEditor> editor = openEditor(makefile);
    H::key(*window, SDLK_DOWN);
    H::key(*window, SDLK_RIGHT);
    ASSERT_EQ(editor->getCursorLine(), 1);
    ASSERT_EQ(editor->getCursorCol(), 1);
    openEditor(notes);
    clickTab(makefile);

    // echo >> Makefile
    spit(makefile, "all:\n\tcc -o demo main.c\n\nclean:\n\trm -f demo\n");
    RiDir::MainLoop::lastPeriodicLookMs = 0;
    RiDir::MainLoop::runPass(*window);
    EXPECT_EQ(text(makefile), "all:\n\tcc -o demo main.c\n\nclean:\n\trm -f demo\n");
    EXPECT_FALSE(dirty(makefile));
    EXPECT_EQ(editor->getCursorLine(), 1);
    EXPECT_EQ(editor->getCursorCol(), 1);

    spit(notes, "first\nsecond\n");
    clickTab(notes);
    EXPECT_EQ(text(notes), "first\nsecond\n");
    EXPECT_FALSE(dirty(notes));
}

// A tab with unsaved changes keeps them when another program writes its file; Ctrl+S then asks
// before it would drop the other text unseen.
TEST_F(ChangedOnDisk, SavingOverAnotherProgramsWriteAsksFirst) {
    struct Case {
        const char* answer;
        std::string onDisk;  // afterwards
        bool marked;
    };
    const Case cases[] = {
        {"Overwrite", "mine int x;\n", false},
        {"Cancel", "int theirs;\nint x;\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string path = pathOf(std::string("util-") + c.answer + ".c");
        spit(path, "int x;\n");
        openEditor(path);
        type("mine ");
        ASSERT_TRUE(dirty(path));
        spit(path, "int theirs;\nint x;\n");
        RiDir::MainLoop::lastPeriodicLookMs = 0;
        RiDir::MainLoop::runPass(*window);
        EXPECT_EQ(text(path), "mine int x;\n");

        ctrl(SDLK_s);
        EXPECT_NE(question().find("changed on disk"), std::string::npos) << question();
        EXPECT_EQ(slurp(path), "int theirs;\nint x;\n");
        // A second Ctrl+S while the question is open asks nothing more.
        ctrl(SDLK_s);
        answer(c.answer);
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(slurp(path), c.onDisk);
        EXPECT_EQ(dirty(path), c.marked);
        EXPECT_EQ(text(path), "mine int x;\n");
    }
}

// The same file in an editor tab and in its diff tab. The diff tab's save reaches a clean editor
// tab at once; an editor tab with unsaved changes asks at its Ctrl+S, and "Reload" shows the
// diff tab's text, which undo takes back out.
using ChangedByTheDiffTab = DiffTabFixture;

TEST_F(ChangedByTheDiffTab, TheEditorTabFollowsTheDiffTabsSaveOrAsksBeforeItOverwrites) {
    openEditor(util);
    editInTheDiffTab("B");
    ASSERT_EQ(slurp(util).substr(0, 1), "B");
    EXPECT_EQ(text(util), slurp(util));
    EXPECT_FALSE(dirty(util));

    clickTab(util);
    clickInto(ctx->editorsByTab->get(str(util)).get());
    type("A");
    std::string mine = text(util);
    editInTheDiffTab("C");
    std::string theirs = slurp(util);
    ASSERT_EQ(theirs.substr(0, 1), "C");

    clickTab(util);
    EXPECT_EQ(text(util), mine);
    ctrl(SDLK_s);
    EXPECT_NE(question().find("changed on disk"), std::string::npos) << question();
    answer("Reload");
    EXPECT_EQ(slurp(util), theirs);
    EXPECT_EQ(text(util), theirs);
    EXPECT_FALSE(dirty(util));
    clickInto(ctx->editorsByTab->get(str(util)).get());
    ctrl(SDLK_z);
    EXPECT_EQ(text(util), mine);
    EXPECT_TRUE(dirty(util));
}

// Another program writes the file while its diff tab has unsaved edits: the diff tab's Ctrl+S
// asks as a text tab's does before it would drop their text unseen.
TEST_F(ChangedByTheDiffTab, ItsSaveOverAnotherProgramsWriteAsksFirst) {
    struct Case {
        const char* answer;
        std::string onDisk;  // afterwards
        std::vector<std::string> shown;
        bool marked;
    };
    const Case cases[] = {
        {"Overwrite", "XYint e;\r\nint f;\r\n", {"XYint e;", "int f;", ""}, false},
        {"Reload", "THEIRS\r\n", {"THEIRS", ""}, false},
        {"Cancel", "THEIRS\r\n", {"XYint e;", "int f;", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string name = std::string("e-") + c.answer + ".c";
        const std::string path = commit(name, "int e;\r\n");
        spit(path, "int e;\r\nint f;\r\n");
        RiDir::DiffView* view = openDiffTab(name);
        ASSERT_TRUE(view);
        const std::string id = "gitdiff:::" + path;
        type("X");
        ctrl(SDLK_s);
        ASSERT_EQ(question(), "");
        ASSERT_EQ(slurp(path), "Xint e;\r\nint f;\r\n") << "the first save writes what is shown, CR LF kept";
        ASSERT_FALSE(dirty(id));

        // printf 'THEIRS\r\n' > e.c
        spit(path, "THEIRS\r\n");
        type("Y");
        ASSERT_TRUE(dirty(id));
        ctrl(SDLK_s);
        EXPECT_NE(question().find("changed on disk"), std::string::npos) << question();
        EXPECT_EQ(slurp(path), "THEIRS\r\n");
        answer(c.answer);
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(slurp(path), c.onDisk);
        EXPECT_EQ(workLines(*view), c.shown);
        EXPECT_EQ(dirty(id), c.marked);
    }
}

}  // namespace
}  // namespace EditorWindowTest
