// Open tabs and the files under them, as a user meets them in the IDE: the real menu strip with
// the in-window menu bar, keys and clicks through the window's own drain, and the file written
// behind the tab's back by another program or by the IDE's own diff tab.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <fstream>
#include <functional>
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

// A log that grows while it is open in a clean tab, small enough to be read where the look runs
// and large enough to be read on the look's worker: each look shows what was added (a line cut
// short is finished), the caret stays and the tab stays unmarked. What was read costs what was
// added, not a copy of the text, and however often it came it is one step of the history, which
// Ctrl+Z takes back whole, to the text the tab opened with; then the tab holds what is on disk
// nowhere, is marked, and what the log adds later does not take it away.
TEST_F(ChangedOnDisk, AGrowingLogInACleanTabShowsWhatWasAddedAndUndoTakesItBack) {
    for (size_t size : {size_t(20) << 10, size_t(3) << 20}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::string path = pathOf("build-" + std::to_string(size) + ".log");
        std::string log;
        for (int i = 0; log.size() < size; i++) log += "[" + std::to_string(i) + "] cc -c src/unit.c -o unit.o\n";
        log += "[link] ld -o demo";
        spit(path, log);
        Ref<Vx::Uix::TextEditor> editor = openEditor(path);
        H::key(*window, SDLK_DOWN);
        H::key(*window, SDLK_RIGHT);
        std::string grown = log;
        for (int round = 0; round < 6; round++) {
            const std::string more = round % 2 ? " unit.o\n[" + std::to_string(round) + "] ok\n"
                                               : "\n" + std::string(70000, 'w') + "\nwarning: ";
            std::ofstream(path, std::ios::app | std::ios::binary) << more;
            grown += more;
            look();
            ASSERT_EQ(text(path), grown);
            EXPECT_FALSE(dirty(path));
        }
        EXPECT_EQ(editor->getCursorLine(), 1);
        EXPECT_EQ(editor->getCursorCol(), 1);
        ASSERT_EQ(editor->undoStack->getSize(), 1);
        EXPECT_LT(editor->undoStack->get(0)->lines->bytesNotIn(*editor->lines), 64 << 10)
            << "the state before the reads and the text now share what the log held";

        // Written anew in place, it is read whole, into the same step.
        const std::string rewritten = "rewritten\n" + grown.substr(10);
        spit(path, rewritten);
        look();
        EXPECT_EQ(text(path), rewritten);
        EXPECT_EQ(editor->undoStack->getSize(), 1);

        clickInto(editor.get());
        ctrl(SDLK_z);
        EXPECT_EQ(text(path), log);
        EXPECT_TRUE(dirty(path));
        std::ofstream(path, std::ios::app | std::ios::binary) << "after\n";
        look();
        EXPECT_EQ(text(path), log);
        EXPECT_TRUE(dirty(path));
    }
}

// A tab with unsaved text whose log grows keeps its text, small log or large.
TEST_F(ChangedOnDisk, ATabWithUnsavedTextIsNotReadAgainWhenItsLogGrows) {
    for (size_t size : {size_t(20) << 10, size_t(3) << 20}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::string path = pathOf("run-" + std::to_string(size) + ".log");
        const std::string log(size, 'l');
        spit(path, log + "\n");
        openEditor(path);
        type("mine ");
        std::ofstream(path, std::ios::app | std::ios::binary) << "more\n";
        look();
        EXPECT_EQ(text(path), "mine " + log + "\n");
        EXPECT_TRUE(dirty(path));
    }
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

// A file the editor does not take for text put in the place of a clean tab's (one with a NUL
// byte at its start, a sparse disk image): the look at the disk reads none of it into the tab,
// which keeps its text and its undo, is marked (what it holds is on disk nowhere now) and says
// why; the diff tab shows the same reason in its header.
TEST_F(ChangedByTheDiffTab, AFileReplacedByABinaryOrAnOversizedOneIsNotReadIntoTheTab) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> replace;
        std::string reason;
    };
    const Case cases[] = {
        {"8 MB with a NUL byte at its start",
         [](const std::string& p) { spit(p, std::string(100, 'x') + std::string(8 << 20, '\0')); },
         "it holds NUL bytes, so it is taken for a binary file, which the editor does not open"},
        {"a sparse file larger than a tab holds",
         [](const std::string& p) {
             spit(p, "int b;\n");
             ASSERT_EQ(truncate(p.c_str(), int64_t(600) << 20), 0);
         },
         "it is 600 MB, more than the 512 MB that a tab holds"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "b" + std::to_string(n++) + ".c";
        const std::string path = commit(name, "int b;\n");
        openEditor(path);
        c.replace(path);
        look();
        EXPECT_EQ(question(), "Could not read " + path + " again: " + c.reason);
        answer("OK");
        EXPECT_EQ(text(path), "int b;\n");
        EXPECT_TRUE(dirty(path));

        openDiff(str(repo), str(name));
        settle();
        RiDir::DiffView* view = nullptr;
        find<RiDir::DiffView>(ctx->pagesByTab->get(str("gitdiff:::" + path)).get(), [&](auto* v) { return view = v; });
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->editable);
        RiDir::DiffHeaderView* header = nullptr;
        find<RiDir::DiffHeaderView>(ctx->pagesByTab->get(str("gitdiff:::" + path)).get(),
                                    [&](auto* h) { return header = h; });
        ASSERT_TRUE(header);
        EXPECT_EQ(header->rightTitle->toStdString(), "YOUR CHANGES (cannot be read: " + c.reason + ")");
    }
}

}  // namespace
}  // namespace EditorWindowTest
