// The tab model: the tab bar's pens, what activating a tab shows (page, cursor label, footer,
// focus), which tab is active after a close and what the close drops, the File items that
// follow the active tab, and the markdown test of paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/threading/TaskScheduler.h"
#include "ide/settings/AppPen.h"
#include "ide/settings/Pens.h"
#include "tests/ide/editing/EditorTabsFixture.h"
#include "toolkit/controls/TabView.h"

namespace EditingTest {
namespace {

using RiDir::AppPen;
using RiDir::Pens;

// The two lists are matched by position, so entry n of the second must be the pen wanted for field
// n of the first; a pen inserted in one list only shifts all that follow. Comparing whole vectors
// makes a mismatch print both lists at once.
TEST(TabBarPens, TheTabBarTakesTheIdesPensInFieldOrder) {
    Ref<Vx::Uix::TabBar> bar = Program::buildTabBar();
    const std::vector<uint8_t> actual = {
        bar->backgroundPen,  bar->activeBackgroundPen, bar->inactiveBackgroundPen, bar->hoverBackgroundPen,
        bar->activeIndicatorPen, bar->textPen,     bar->closePen,             bar->separatorPen,
        bar->arrowPen,       bar->arrowDisabledPen,    bar->arrowSeparatorPen,    bar->arrowHoverPen};
    const std::vector<uint8_t> expected = {
        Pens::resolvePen(AppPen::statusBg), Pens::resolvePen(AppPen::editorBg), Pens::resolvePen(AppPen::statusBg),
        Pens::resolvePen(AppPen::selection), Pens::resolvePen(AppPen::accent), Pens::resolvePen(AppPen::text),
        Pens::resolvePen(AppPen::textBright), Pens::resolvePen(AppPen::border), Pens::resolvePen(AppPen::textBright),
        Pens::resolvePen(AppPen::muted), Pens::resolvePen(AppPen::muted), Pens::resolvePen(AppPen::hoverBg)};
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(bar->growX, 1);
    EXPECT_EQ(bar->growY, 0);
    // A bar without tabs answers with an empty id, not with null, so the result can be
    // dereferenced before the first openTab.
    EXPECT_TRUE(bar->getActiveId()->isEmpty());
}

// The accepted endings are .md, .MD, .markdown and .MARKDOWN, compared as written: notes.Md mixes
// the case and fails. The dot belongs to the suffix, so ".md" alone passes while "md" does not,
// and only the end of the path counts, which rules out doc.md.txt.
TEST(MarkdownPaths, OnlyTheFourSuffixesInTheirCaseAreMarkdown) {
    const std::pair<const char*, bool> cases[] = {
        {"notes.md", true},  {"README.MARKDOWN", true}, {"a.MD", true},     {"x.markdown", true},
        {"notes.Md", false}, {"a.mdx", false},          {"md", false},      {".md", true},
        {"", false},         {"/w/doc.md.txt", false},  {"Work:t.md", true},
    };
    for (const auto& [path, markdown] : cases) EXPECT_EQ(Program::isMarkdownFile(str(path)), markdown) << path;
    // Checked apart from the table because here the String reference itself is null, where the
    // table's empty path is a String with no characters.
    EXPECT_FALSE(Program::isMarkdownFile(nullptr));
}

// Walks one window through file, Welcome, diff and pageless tabs in turn. Each step starts from
// the labels and page the step before left, so the order of the steps is part of the test.
TEST_F(EditorTabsFixture, ActivationShowsThePageAndSetsTheLabelsAndFocus) {
    std::string a = fileWith("a.c", "one\ntwo\n");
    ctx->tabBar->openTab(Program::welcomeTabId, VX_STR("Welcome"));
    EXPECT_EQ(shownPage().get(), ctx->welcomeView.get());
    // No editor has been opened yet, so this is the label's starting text; the later checks on
    // Welcome show that activating that page does not write it.
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 1, Col 1");

    ctx->openPathAction(str(a));
    Ref<Vx::Uix::TextEditor> editor = editorOf(a);
    EXPECT_EQ(shownPage().get(), ctx->pagesByTab->get(str(a)).get());
    EXPECT_EQ(window->getKeyboardFocus().get(), editor.get());
    EXPECT_EQ(ctx->fileLabel->text->toStdString(), "a.c");
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 1, Col 1");
    editor->moveCursorDown();
    editor->moveCursorRight();
    editor->moveCursorRight();
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 2, Col 3");

    // The Welcome page leaves the label as it was; a diff tab, which has no editor, clears it.
    ctx->tabBar->openTab(Program::welcomeTabId, VX_STR("Welcome"));
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 2, Col 3");
    // Unlike the cursor label, the file label is emptied when Welcome becomes active.
    EXPECT_EQ(ctx->fileLabel->text->toStdString(), "");
    Ref<String> diff = str("gitdiff:::" + a);
    auto diffPage = make<Vx::Uix::Label>(VX_STR("diff"));
    // The page has to be in pagesByTab before openTab, since activation looks it up there by the
    // tab's id.
    ctx->pagesByTab->set(diff, diffPage);
    ctx->tabBar->openTab(diff, VX_STR("a.c [diff]"));
    EXPECT_EQ(shownPage().get(), diffPage.get());
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "");

    // Back on the file: its cursor is where it was.
    ctx->tabBar->openTab(str(a), VX_STR("a.c"));
    EXPECT_EQ(ctx->lnColLabel->text->toStdString(), "Ln 2, Col 3");
    // A tab without a page shows nothing new.
    ctx->tabBar->openTab(VX_STR("orphan"), VX_STR("orphan"));
    // With no entry in pagesByTab for the new id, the host keeps the page of the tab active
    // before, here the one of a.c.
    EXPECT_EQ(shownPage().get(), ctx->pagesByTab->get(str(a)).get());
}

// Each row opens a, b and c, activates one and closes one. With b active and closed, c slides from
// index 1's right into index 1 and becomes active; with c closed, index 2 is gone and the choice
// falls back to b.
TEST_F(EditorTabsFixture, ClosingActivatesTheTabThatTakesItsPlace) {
    struct Case {
        std::string active;
        std::string closed;
        std::string activeAfter;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"b", "b", "c", {"a", "c"}},  // the next tab moves into the closed one's place
        {"c", "c", "b", {"a", "b"}},  // the last tab: the new last one
        {"a", "a", "b", {"b", "c"}},
        {"a", "c", "a", {"a", "b"}},  // closing another tab keeps the active one
        {"c", "a", "c", {"b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active + " active, " + c.closed + " closed");
        // Empties the strip of the tabs the previous row left, so that the opens below give the
        // order a, b, c again.
        for (const std::string& id : tabIds()) ctx->tabBar->closeTab(str(id));
        for (const char* name : {"a", "b", "c"}) ctx->openPathAction(str(fileWith(name, name)));
        // Opening the three files leaves the last one active, so the row's tab must be activated
        // explicitly before the close.
        ctx->tabBar->openTab(str(pathOf(c.active)), str(c.active));
        ctx->tabBar->closeTab(str(pathOf(c.closed)));
        EXPECT_EQ(activeId(), pathOf(c.activeAfter));
        EXPECT_EQ(shownPage().get(), ctx->pagesByTab->get(str(pathOf(c.activeAfter))).get());
        std::vector<std::string> left;
        for (const std::string& name : c.left) left.push_back(pathOf(name));
        EXPECT_EQ(tabIds(), left);
        // The editor, page and text format are kept in separate maps under the tab's id, and a
        // close has to clear each of them.
        EXPECT_FALSE(editorOf(pathOf(c.closed)));
        EXPECT_FALSE(ctx->pagesByTab->containsKey(str(pathOf(c.closed))));
        EXPECT_FALSE(ctx->textFormatsByTab->containsKey(str(pathOf(c.closed))));
    }
}

// A closed tab's editor leaves the window's focus, so it takes no more keys and nothing keeps
// its document alive, also when the tab that takes its place (Welcome) focuses nothing.
TEST_F(EditorTabsFixture, ClosingTheFocusedEditorsTabReleasesTheEditor) {
    std::string a = fileWith("a.c", "one\ntwo\n");
    ctx->tabBar->openTab(Program::welcomeTabId, VX_STR("Welcome"));
    ctx->openPathAction(str(a));
    Ref<Vx::Uix::TextEditor> editor = editorOf(a);
    // Without this precondition the later check that the focus is elsewhere would pass even if the
    // editor had never held it.
    ASSERT_EQ(window->getKeyboardFocus().get(), editor.get());
    ctx->tabBar->closeTab(str(a));
    EXPECT_EQ(activeId(), Program::welcomeTabId->toStdString());
    EXPECT_NE(window->getKeyboardFocus().get(), editor.get());
    // Queued tasks may still hold references to the editor, so they are run before counting. The
    // one reference left is then the local variable above.
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(editor->vxRefCount(), 1);
}

TEST_F(EditorTabsFixture, ClosingADirtyTabDropsItsChangesAndTheLastTabEmptiesTheHost) {
    std::string a = fileWith("a.md", "# disk\n");
    ctx->openPathAction(str(a));
    // Set by hand so that the close has a markdown mode to remove; otherwise the empty check below
    // would prove nothing.
    ctx->markdownModesByTab->set(str(a), 2);
    type(editorOf(a), "lost ");
    ASSERT_TRUE(dirty(a));
    ASSERT_TRUE(ctx->saveItem->enabled);

    ctx->tabBar->closeTab(str(a));
    // Closing writes nothing: the file still has its first text, without the typed "lost ".
    EXPECT_EQ(readBytes(a), "# disk\n");
    EXPECT_TRUE(ctx->editorsByTab->keys()->isEmpty());
    EXPECT_TRUE(ctx->pagesByTab->keys()->isEmpty());
    EXPECT_TRUE(ctx->markdownModesByTab->keys()->isEmpty());
    EXPECT_FALSE(shownPage());
    EXPECT_EQ(ctx->fileLabel->text->toStdString(), "");
    EXPECT_FALSE(ctx->saveItem->enabled);
    EXPECT_FALSE(ctx->markdownEditItem->enabled);

    // Opening the path again must build a new editor from the disk; one that had survived the
    // close would still show the typed text and be dirty.
    ctx->openPathAction(str(a));
    EXPECT_EQ(editorOf(a)->getText()->toStdString(), "# disk\n");
    EXPECT_FALSE(dirty(a));
}

TEST_F(EditorTabsFixture, FileItemsFollowTheActiveTabAndTheStripIsReinstalledOnlyOnAChange) {
    for (const char* name : {"notes.md", "README.MARKDOWN", "two.md", "main.c", "notes.Md"})
        ctx->openPathAction(str(fileWith(name, "text\n")));
    Ref<String> form = str(pathOf("model.xyz"));
    // The entry in fileEditorTabsByTab is what sets this tab apart from a text tab: it is the one
    // row below with Save As enabled.
    ctx->fileEditorTabsByTab->set(form, make<RiDir::Forms::FileEditorTab>());
    ctx->pagesByTab->set(form, make<Vx::Uix::Label>(VX_STR("form")));
    Ref<String> diff = str("gitdiff:::" + pathOf("main.c"));
    ctx->pagesByTab->set(diff, make<Vx::Uix::Label>(VX_STR("diff")));
    // Runs what the opens above queued, so that the first row counts only the reset of its own
    // switch.
    Vx::Threading::TaskScheduler::handleMainTasks();

    struct Case {
        std::string id;
        bool save, saveAs, markdown;
        // Depends on the row before, so rows cannot be reordered freely. From Welcome to notes.md
        // Save and the three markdown items all change, yet only one reset is queued; from there
        // to README.MARKDOWN nothing changes and the count is 0.
        int reinstalls;  // menu-strip resets queued by the switch
    };
    const Case cases[] = {
        {"__welcome__", false, false, false, 1},
        {pathOf("notes.md"), true, false, true, 1},
        {pathOf("README.MARKDOWN"), true, false, true, 0},  // markdown to markdown: nothing changes
        {pathOf("main.c"), true, false, false, 1},
        {pathOf("two.md"), true, false, true, 1},
        {pathOf("notes.Md"), true, false, false, 1},
        {pathOf("model.xyz"), true, true, false, 1},
        {"gitdiff:::" + pathOf("main.c"), false, false, false, 1},
        {pathOf("main.c"), true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int32_t generation = window->getMenuStripGeneration();
        ctx->tabBar->openTab(str(c.id), str(c.id));
        EXPECT_EQ(ctx->saveItem->enabled, c.save);
        EXPECT_EQ(ctx->saveAsItem->enabled, c.saveAs);
        EXPECT_EQ(ctx->markdownEditItem->enabled, c.markdown);
        EXPECT_EQ(ctx->markdownPreviewItem->enabled, c.markdown);
        EXPECT_EQ(ctx->markdownSplitItem->enabled, c.markdown);
        // The strip goes in again on a later pass of the main loop, not at once.
        EXPECT_EQ(window->getMenuStripGeneration(), generation);
        // The return value is the number of tasks run, which here equals the number of strip
        // resets the switch queued.
        EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), c.reinstalls);
        EXPECT_EQ(window->getMenuStripGeneration(), generation + c.reinstalls);
    }
}

}  // namespace
}  // namespace EditingTest
