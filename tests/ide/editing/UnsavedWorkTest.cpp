// Unsaved work is never lost without a question: a dirty tab's close box and the window's close
// box ask Save, Discard or Cancel through the real window; a tab follows its file through a
// rename, a move and a delete in the file tree, so that Save writes the new path and asks
// before it creates a deleted file again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/editing/UnsavedWork.h"
#include "tests/ide/editing/EditorTabsFixture.h"
#include "toolkit/controls/Button.h"

namespace EditingTest {
namespace {

// Works the tab bar and dialogs with synthetic clicks, keys and window events, then reads the
// outcome from the open tabs, the alerts and the bytes on disk. A test usually makes a marked tab,
// raises a question through a close box, quit or save, and answers it in the topmost dialog. The
// later fixture adds a folder tree wired to the same context, so that renames, pastes and deletes
// reach the open tabs. A tab's id is its file's path, so after a move the tests look it up under
// the new path.
class UnsavedWorkTest : public EditorTabsFixture {
protected:
    // Opens the file as the tree does and types text into it, so its tab is marked.
    std::string openDirty(const std::string& name, const std::string& bytes, const std::string& typed) {
        // The typed text lands before the file's own: "x" typed into "old\n" is saved as "xold\n",
        // which the expected bytes below rely on.
        std::string path = fileWith(name, bytes);
        ctx->openPathAction(str(path));
        type(editorOf(path), typed);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // helper returns the path.
        EXPECT_TRUE(dirty(path));
        return path;
    }
    // Clicks the close box of the tab, through the window.
    void clickCloseBox(const std::string& id) {
        // Positions are read from the layout, so it is brought up to date for tabs opened since
        // the last one.
        window->layout();
        Ref<Vx::Uix::TabView> tab = ctx->tabBar->findTab(str(id));
        // A failure here leaves only this helper; the calling test carries on without the click.
        ASSERT_TRUE(tab);
        Ref<Vx::Uix::Rectangle> r = tab->computeWindowRect();
        // The close box's left edge is counted from the tab's own left, so the window x of the tab
        // is added, and half the box's width aims at its middle.
        int x = int(r->x + tab->closeRectX1() + Vx::Uix::TabView::closeBoxWidth / 2);
        VxTest::Headless::click(*window, x, int(r->y + r->height / 2));
    }
    // Keeps the last dialog among the pane's children, so with several open the latest in that
    // order is taken; null when none is open. The pointer is not owning and must not be used once
    // the dialog may have closed.
    RiDir::ModalDialog* topDialog() const {
        RiDir::ModalDialog* top = nullptr;
        for (const auto& layer : *pane->getChildren())
            if (auto* d = dynamic_cast<RiDir::ModalDialog*>(layer.get())) top = d;
        return top;
    }
    // Presses the button of the top dialog through the window.
    void answer(const std::string& label) {
        // The dialog and button are looked up anew for each answer and not touched after the
        // click, since the click may close them.
        RiDir::ModalDialog* dialog = topDialog();
        ASSERT_NE(dialog, nullptr);
        window->layout();
        Vx::Uix::Button* found = nullptr;
        findButton(dialog, label, found);
        ASSERT_NE(found, nullptr) << label;
        Ref<Vx::Uix::Rectangle> r = found->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
    }
    // Searches depth first and stops at the first button with that label. The caller must pass
    // `out` as null, because a set pointer ends the search at once. Groups and panels are
    // descended separately, as a panel has a single child.
    static void findButton(Vx::Uix::View* view, const std::string& label, Vx::Uix::Button*& out) {
        if (!view || out) return;
        if (auto* b = dynamic_cast<Vx::Uix::Button*>(view))
            if (b->text && b->text->toStdString() == label) out = b;
        if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view))
            for (const auto& child : *group->getChildren()) findButton(child.get(), label, out);
        else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view))
            findButton(panel->getChild().get(), label, out);
    }
    // A missing tab gives a readable placeholder, so a comparison fails with a message instead of
    // dereferencing null.
    std::string title(const std::string& id) const {
        Ref<Vx::Uix::TabView> tab = ctx->tabBar->findTab(str(id));
        return tab ? tab->title->toStdString() : "<no tab>";
    }
    // Goes through the event queue rather than calling the quit action; the window id addresses
    // the event to this window.
    void pushCloseBox() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = VxTest::Headless::windowId(*window);
        VxTest::Headless::push(event);
        VxTest::Headless::drain(*window);
    }
};

TEST_F(UnsavedWorkTest, ADirtyTabsCloseBoxAsksAndEachAnswerDoesWhatItSays) {
    struct Case {
        const char* answer;
        bool tabStays;
        std::string onDisk;
    };
    const Case cases[] = {
        {"Cancel", true, "old\n"},
        {"Escape", true, "old\n"},  // the key, with the editor still focused
        {"Discard", false, "old\n"},
        {"Save", false, "xold\n"},
    };
    // Cancel and Escape leave their tabs open, so each case takes a fresh file, f0.txt to f3.txt.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string path = openDirty("f" + std::to_string(n++) + ".txt", "old\n", "x");
        clickCloseBox(path);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_NE(alerts()[0].find("has unsaved changes"), std::string::npos) << alerts()[0];
        EXPECT_EQ(ctx->tabBar->indexOf(str(path)) >= 0, true) << "nothing closes before the answer";
        if (std::string(c.answer) == "Escape")
            VxTest::Headless::key(*window, SDLK_ESCAPE);
        else
            answer(c.answer);
        EXPECT_TRUE(alerts().empty());
        EXPECT_EQ(ctx->tabBar->indexOf(str(path)) >= 0, c.tabStays);
        EXPECT_EQ(editorOf(path) != nullptr, c.tabStays);
        EXPECT_EQ(readBytes(path), c.onDisk);
    }
}

TEST_F(UnsavedWorkTest, ACleanTabClosesWithoutAQuestionAndAFailedSaveKeepsTheTab) {
    std::string clean = fileWith("clean.txt", "a");
    ctx->openPathAction(str(clean));
    clickCloseBox(clean);
    EXPECT_TRUE(alerts().empty());
    EXPECT_LT(ctx->tabBar->indexOf(str(clean)), 0);

    // The file became a folder meanwhile: the save fails, says so, and the tab stays open.
    std::string path = openDirty("gone.txt", "a", "b");
    // A folder at the path makes the write fail even for root, which removing write permission
    // would not.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    clickCloseBox(path);
    answer("Save");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_NE(alerts()[0].find("Could not save"), std::string::npos) << alerts()[0];
    EXPECT_GE(ctx->tabBar->indexOf(str(path)), 0);
    EXPECT_TRUE(dirty(path));
}

TEST_F(UnsavedWorkTest, TheWindowsCloseBoxAsksOnceForEveryUnsavedTab) {
    std::string a = openDirty("a.txt", "1", "x");
    std::string clean = fileWith("clean.txt", "c");
    ctx->openPathAction(str(clean));
    std::string b = openDirty("b.txt", "2", "y");

    pushCloseBox();
    ASSERT_TRUE(window->isOpen());
    ASSERT_EQ(alerts().size(), 1u);
    const std::string question = alerts()[0];
    EXPECT_NE(question.find(a), std::string::npos) << question;
    EXPECT_NE(question.find(b), std::string::npos) << question;
    EXPECT_EQ(question.find(clean), std::string::npos) << question;
    // A second click while the question is open asks nothing more.
    pushCloseBox();
    EXPECT_EQ(alerts().size(), 1u);

    answer("Cancel");
    EXPECT_TRUE(window->isOpen());
    // Asking again after Cancel shows that the guard against a second question is lifted once the
    // first is answered.
    pushCloseBox();
    answer("Save");
    EXPECT_EQ(readBytes(a), "x1");
    EXPECT_EQ(readBytes(b), "y2");
    EXPECT_FALSE(window->isOpen());
}

TEST_F(UnsavedWorkTest, AFailedSaveWhileQuittingKeepsTheWindowOpen) {
    std::string path = openDirty("q.txt", "1", "x");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    ctx->quitAction();
    answer("Save");
    EXPECT_TRUE(window->isOpen());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_NE(alerts()[0].find("Could not save"), std::string::npos);
    // The failure alert is dismissed first, so that the next answer goes to the new quit question.
    answer("OK");
    ctx->quitAction();
    answer("Discard");
    EXPECT_FALSE(window->isOpen());
}

class TreeMovesTest : public UnsavedWorkTest {
protected:
    void SetUp() override {
        UnsavedWorkTest::SetUp();
        tree = make<RiDir::FolderTreeView>();
        Program::folderTree = tree;
        Program::buildWorkspaceWiring(ctx);
        // Made before the root is set, so the folder already exists when the tree is given its
        // root.
        ASSERT_EQ(::mkdir(pathOf("dir").c_str(), 0755), 0);
        tree->setRoot(str(scratch));
    }
    Ref<RiDir::FolderTreeView> tree;
};

TEST_F(TreeMovesTest, ARenamedFileOrFolderTakesItsTabsAlongAndSaveWritesTheNewPath) {
    std::string file = openDirty("a.txt", "a\n", "1");
    std::string inner = openDirty("dir/in.c", "int i;\n", "2");
    std::string active = activeId();
    // Both files were created after the root was set, so the tree is refreshed before it renames
    // them.
    tree->refreshAtPath(str(scratch));

    tree->beginRename(str(file));
    tree->commitRename(str("b.txt"));
    // Renaming the folder must also change the ids of tabs below it: dir/in.c becomes lib/in.c.
    tree->beginRename(str(pathOf("dir")));
    tree->commitRename(str("lib"));

    std::string renamed = pathOf("b.txt"), moved = pathOf("lib/in.c");
    EXPECT_EQ(tabIds(), std::vector<std::string>({renamed, moved}));
    EXPECT_LT(ctx->tabBar->indexOf(str(file)), 0);
    EXPECT_EQ(title(renamed), "b.txt");
    EXPECT_TRUE(dirty(renamed));
    EXPECT_TRUE(dirty(moved));
    EXPECT_EQ(activeId(), pathOf("lib/in.c")) << "the active tab stays active under its new id, was " << active;
    ASSERT_TRUE(editorOf(renamed));
    EXPECT_FALSE(editorOf(file));

    // Save acts on the active tab, so each moved tab is activated before its own save.
    ctx->tabBar->setActive(str(renamed));
    EXPECT_TRUE(ctx->saveAction());
    EXPECT_EQ(readBytes(renamed), "1a\n");
    EXPECT_FALSE(Vx::IO::File(str(file)).exists()) << "the old name is never made again";
    EXPECT_FALSE(dirty(renamed));
    // Typing marks the tab under its new id.
    type(editorOf(renamed), "z");
    EXPECT_TRUE(dirty(renamed));

    ctx->tabBar->setActive(str(moved));
    EXPECT_TRUE(ctx->saveAction());
    EXPECT_EQ(readBytes(moved), "2int i;\n");
    EXPECT_FALSE(Vx::IO::File(str(pathOf("dir"))).exists());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(TreeMovesTest, AFileMovedByCutAndPasteTakesItsTabAlong) {
    std::string file = openDirty("m.txt", "m", "1");
    Program::copyToClipboard(str(file), true);
    Program::pasteInto(str(pathOf("dir")), tree);
    std::string moved = pathOf("dir/m.txt");
    ASSERT_TRUE(Vx::IO::File(str(moved)).exists());
    EXPECT_LT(ctx->tabBar->indexOf(str(file)), 0);
    EXPECT_EQ(activeId(), moved);
    EXPECT_TRUE(ctx->saveAction());
    // The move carried only "m" on disk; the unsaved "1" stayed in the editor and is written at
    // the new path.
    EXPECT_EQ(readBytes(moved), "1m");
    EXPECT_FALSE(Vx::IO::File(str(file)).exists());
}

TEST_F(TreeMovesTest, ADeletedOpenFileIsMarkedAndSaveAsksBeforeMakingItAgain) {
    std::string path = fileWith("d.txt", "d");
    // Nothing is typed here, so the mark checked below comes from the delete alone.
    ctx->openPathAction(str(path));
    Program::deleteEntryNow(str(path), false, tree);
    ASSERT_FALSE(Vx::IO::File(str(path)).exists());
    EXPECT_EQ(title(path), "d.txt (deleted)");
    EXPECT_TRUE(dirty(path));

    // True does not mean written: the call returns it while the question is still open and the
    // file absent.
    EXPECT_TRUE(ctx->saveAction());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_NE(alerts()[0].find("was deleted"), std::string::npos) << alerts()[0];
    answer("Cancel");
    EXPECT_FALSE(Vx::IO::File(str(path)).exists());
    EXPECT_TRUE(dirty(path));

    EXPECT_TRUE(ctx->saveAction());
    answer("Save");
    EXPECT_EQ(readBytes(path), "d");
    EXPECT_FALSE(dirty(path));
    EXPECT_EQ(title(path), "d.txt");
}

}  // namespace
}  // namespace EditingTest
