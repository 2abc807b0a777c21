// The file tree's context menus: the entries of each kind of row with and without an entry on
// the file clipboard, what the entries start, and the menu as a layer at the mouse position
// that a pick or a click elsewhere removes again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/settings/AppPen.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "ide/workspace/FileTreeMenus.h"
#include "tests/ide/workspace/WorkspaceOpsFixture.h"
#include "toolkit/controls/PopupMenu.h"
#include "toolkit/controls/PopupMenuItem.h"
#include "toolkit/menu/MenuBar.h"

namespace WorkspaceOpsTest {
namespace {

using RiDir::FileTreeMenus;
using Vx::Uix::PopupMenu;

// Tests start with a.txt and F/b.txt on disk, F listed in the tree and the menus installed. The
// two builders can be called without a window event; the tree's onFileMenu and onFolderMenu, used
// in the mouse test, also put the menu on the pane.
class TreeMenusTest : public WorkspaceOpsFixture {
protected:
    void SetUp() override {
        // Has to come first: it makes the workspace folder and the tree that the helpers below
        // write to.
        WorkspaceOpsFixture::SetUp();
        folder("F");
        file("F/b.txt", "b");
        file("a.txt", "a");
        // The files are on disk before the tree lists them. F is loaded as well, because
        // listed("F") gives "<not listed>" for a folder without loaded children.
        showTree({"F"});
        FileTreeMenus::install(tree);
    }

    static Names labels(const Ref<PopupMenu>& menu) {
        Names out;
        for (const auto& item : *menu->getItems()) out.push_back(text(item->label));
        return out;
    }
    // Runs the action of the first entry with this label, with no menu on the pane. A failed
    // ASSERT_TRUE or FAIL leaves only this helper, so the calling test goes on after it.
    static void pick(const Ref<PopupMenu>& menu, const std::string& label) {
        for (const auto& item : *menu->getItems())
            if (text(item->label) == label) {
                ASSERT_TRUE(item->action) << label;
                item->action();
                return;
            }
        FAIL() << "no entry " << label;
    }
    // The popup menus on the root pane.
    std::vector<PopupMenu*> popups() const {
        std::vector<PopupMenu*> out;
        // Dialogs are layers on the same pane, so the cast sorts them out. The pointers don't own
        // the menus and are stale once a menu has left the pane.
        for (const auto& layer : *main->pane->getChildren())
            if (auto* menu = dynamic_cast<PopupMenu*>(layer.get())) out.push_back(menu);
        return out;
    }
};

TEST_F(TreeMenusTest, EntriesPerKindOfRowAndClipboard) {
    struct Case {
        const char* clipboard;  // "" empty, else "copy " or "cut " and a path
        bool folderMenu;
        Names entries;
    };
    // The clipboard adds one entry directly after "Cut": "Paste" for a copied path, "Move" for a
    // cut one. It carries the last part of the path, as in 'a.txt'.
    const std::vector<Case> cases = {
        {"", true, {"New file", "New folder", "Rename", "Delete", "Copy", "Cut", "Refresh", "Git"}},
        {"", false, {"Rename", "Delete", "Copy", "Cut"}},
        {"copy a.txt", true,
         {"New file", "New folder", "Rename", "Delete", "Copy", "Cut", "Paste 'a.txt' here", "Refresh", "Git"}},
        {"cut a.txt", true,
         {"New file", "New folder", "Rename", "Delete", "Copy", "Cut", "Move 'a.txt' here", "Refresh", "Git"}},
        {"copy F", false, {"Rename", "Delete", "Copy", "Cut", "Paste 'F' here"}},
    };
    for (const Case& c : cases) {
        std::string clip = c.clipboard;
        SCOPED_TRACE(clip + (c.folderMenu ? " / folder menu" : " / file menu"));
        // The clipboard is static and outlives a case, so a row with "" would otherwise see the
        // entry of the row before it.
        Program::clipboardPath = String::empty();
        // The second letter tells the two words apart: "cut a.txt" has 'u' and sets the cut flag,
        // "copy a.txt" has 'o'. The path is what follows the first space.
        if (!clip.empty()) Program::copyToClipboard(str(at(clip.substr(clip.find(' ') + 1))), clip[1] == 'u');
        Ref<PopupMenu> menu = c.folderMenu ? FileTreeMenus::buildFolderMenu(tree, str(at("F")))
                                           : FileTreeMenus::buildFileMenu(tree, str(at("F/b.txt")));
        EXPECT_EQ(labels(menu), c.entries);
    }
}

TEST_F(TreeMenusTest, FolderEntriesStartTheTreeEditsAndTheFileOperations) {
    Ref<PopupMenu> menu = FileTreeMenus::buildFolderMenu(tree, str(at("F")));
    pick(menu, "New file");
    // The entry creates nothing yet; it only notes in the tree where the new entry is to go and of
    // which kind.
    EXPECT_EQ(rel(tree->pendingNewEntryFolder), "F");
    EXPECT_FALSE(tree->pendingNewEntryIsFolder);
    pick(menu, "New folder");
    EXPECT_TRUE(tree->pendingNewEntryIsFolder);
    pick(menu, "Rename");
    EXPECT_EQ(rel(tree->renamingPath), "F");
    tree->cancelRename();

    pick(menu, "Cut");
    EXPECT_EQ(rel(Program::clipboardPath), "F");
    EXPECT_TRUE(Program::clipboardIsCut);
    pick(menu, "Copy");
    EXPECT_FALSE(Program::clipboardIsCut);

    // Written behind the tree's back, so the loaded nodes of F lack it until "Refresh" lists the
    // folder again.
    file("F/late.txt", "l");
    pick(menu, "Refresh");
    EXPECT_EQ(listed("F"), (Names{"b.txt", "late.txt"}));

    pick(menu, "Delete");
    EXPECT_EQ(DialogTest::MainWindow::message(main->top()),
              "Delete the folder 'F' and everything inside it?\n\nThis cannot be undone.");
    // Called to close the question, not for its result; otherwise it would still be in the list
    // that the git check compares at the end.
    alerts();

    // "Git" only opens its submenu; its one entry creates the repository in this folder.
    const auto& items = *menu->getItems();
    // "Git" is the last entry of a folder menu, with or without a paste entry before it.
    const auto& git = items.get(items.getSize() - 1);
    EXPECT_FALSE(git->action);
    ASSERT_TRUE(git->submenu);
    EXPECT_EQ(labels(git->submenu), Names{"Create repository here"});
    settings->gitPath = String::empty();
    pick(git->submenu, "Create repository here");
    EXPECT_EQ(alerts(), Names{"No git executable is configured.\n\nSet one under Settings > Git, or install the "
                              "vx-git extension."});
}

TEST_F(TreeMenusTest, FileEntriesActOnTheFileAndPasteIntoItsFolder) {
    Ref<PopupMenu> fileMenu = FileTreeMenus::buildFileMenu(tree, str(at("a.txt")));
    pick(fileMenu, "Copy");
    // Built after the copy, since the paste entry is decided when the menu is built.
    Ref<PopupMenu> menu = FileTreeMenus::buildFileMenu(tree, str(at("F/b.txt")));
    pick(menu, "Paste 'a.txt' here");
    EXPECT_EQ(read("F/a.txt"), "a");
    // The target is the folder that holds the clicked file: a paste on F/b.txt writes F/a.txt.
    EXPECT_FALSE(onDisk("F/b.txt/a.txt"));
    pick(menu, "Rename");
    EXPECT_EQ(rel(tree->renamingPath), "F/b.txt");
    // Clears renamingPath; a leftover F/b.txt would fail the last check, which expects none.
    tree->cancelRename();

    // The workspace folder itself is not renamed from the tree.
    pick(FileTreeMenus::buildFolderMenu(tree, str(ws)), "Rename");
    EXPECT_FALSE(tree->renamingPath);
}

TEST_F(TreeMenusTest, AMenuOpensAtTheMouseAndGoesAwayAfterAPickOrAClickElsewhere) {
    VxTest::Headless::pushMove(*main->window, 120, 80);
    // The move is only queued until the drain handles it, and the menu takes its position from the
    // window's last mouse position.
    VxTest::Headless::drain(*main->window);
    ASSERT_TRUE(tree->onFileMenu);
    EXPECT_TRUE(tree->onFileMenu(str(at("a.txt"))));
    ASSERT_EQ(popups().size(), 1u);
    PopupMenu* menu = popups()[0];
    EXPECT_EQ(menu->menuX, main->window->getLastMouseX());
    EXPECT_EQ(menu->menuY, main->window->getLastMouseY());
    EXPECT_EQ(main->pane->findLayerZ(menu), Program::popupLayerDepth);

    // A click far from the menu closes it and runs nothing.
    VxTest::Headless::click(*main->window, 900, 650);
    EXPECT_TRUE(popups().empty());
    EXPECT_FALSE(Program::clipboardHasEntry());

    // A click on an entry runs it, then the menu removes itself.
    EXPECT_TRUE(tree->onFolderMenu(str(at("F"))));
    // Fetched anew, as the menu from the first half is gone.
    menu = popups()[0];
    // Entries count from 0, so "Copy" is number 4 after "New file", "New folder", "Rename" and
    // "Delete"; 4.5 row heights reach its middle.
    double rowY = menu->menuY + 1.0 + PopupMenu::verticalPadding + menu->rowHeight() * 4.5;  // "Copy"
    VxTest::Headless::click(*main->window, int(menu->menuX + 20), int(rowY));
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(rel(Program::clipboardPath), "F");
}

TEST_F(TreeMenusTest, ContextMenuLooksLikeTheMenuBarsMenus) {
    Ref<PopupMenu> menu = Program::buildContextMenu();
    EXPECT_TRUE(menu->getItems()->isEmpty());
    // Dark like the menus of the bar, not light grey on the dark theme.
    Ref<Vx::Uix::MenuBar> bar = RiDir::AppStyler().styleMenuBar(Vx::make<Vx::Uix::MenuBar>());
    EXPECT_EQ(menu->backgroundPen, bar->barPen);
    EXPECT_EQ(menu->textPen, bar->textPen);
    EXPECT_EQ(menu->hoverBackgroundPen, bar->highlightPen);
    EXPECT_EQ(menu->hoverTextPen, bar->highlightTextPen);
    EXPECT_EQ(menu->borderPen, bar->framePen);
    // Comparing with the bar alone would also pass if both menus had the same wrong pen, so one
    // pen is tied to the theme.
    EXPECT_EQ(menu->backgroundPen, RiDir::Pens::resolvePen(RiDir::AppPen::sidebarBg));
}
}  // namespace
}  // namespace WorkspaceOpsTest
