// The menu strip as the menu bar shows it: menus in order, items with their shortcuts and
// separators, and which items are enabled without a workspace, with one, and per active tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ide/forms/FileEditorTab.h"
#include "javascript/engine/JsRuntime.h"
#include "tests/ide/menus/MenusFixture.h"

namespace MenusTest {
namespace {

// One expected entry. Shortcuts are compared with their case, which is what tells Undo's "z" from
// Redo's "Z".
struct Row {
    const char* title;
    const char* shortcut;  // nullptr: none
};

using Layout = std::vector<std::pair<const char*, std::vector<Row>>>;

// "-" is a separator row.
const Layout expectedLayout = {
    {"Ostrel Dovra",
     {{"Open workspace folder...", "O"}, {"New workspace folder...", nullptr}, {"Apply workspace template...", nullptr},
      {"-", nullptr}, {"Settings", nullptr}, {"Account...", nullptr}, {"Report issue...", nullptr},
      {"About Ostrel Dovra...", nullptr}, {"Welcome", nullptr}, {"Help", nullptr}, {"Quit", "Q"}}},
    {"File",
     {{"Save", "S"}, {"Save As...", nullptr}, {"-", nullptr}, {"Markdown: Edit", "E"}, {"Markdown: Preview", "P"},
      {"Markdown: Split", "M"}}},
    {"Edit",
     {{"Undo", "z"}, {"Redo", "Z"}, {"-", nullptr}, {"Copy", "C"}, {"Cut", "X"}, {"Paste", "V"}, {"-", nullptr},
      {"Select All", "A"}, {"Toggle Select Mode", "B"}}},
    {"Workspace", {{"Edit menus...", nullptr}}},
    {"Extensions", {{"Manage extensions...", nullptr}, {"Reload extensions", nullptr}, {"Install current extension", nullptr}}},
    {"AI Agent", {{"Chat", nullptr}, {"-", nullptr}, {"Add AI Service...", nullptr}, {"Manage AI Services...", nullptr}}},
    {"Tools", {{"New CLI", nullptr}}},
};

// Walks the menus and their items in strip order, so callers compare against an ordered list, not
// a set. Separators are not filtered out: a disabled one would show up as "-", so a list without
// "-" also shows that the separators count as enabled.
std::vector<std::string> disabledItems(const Vx::Ref<Vx::Uix::MenuStrip>& strip) {
    std::vector<std::string> names;
    for (auto& m : strip->menus)
        for (auto& entry : m->items)
            if (!entry->enabled) names.push_back(entry->title->toStdString());
    return names;
}

using Names = std::vector<std::string>;

TEST_F(MenusFixture, StripShowsTheSevenMenusWithTheirItemsShortcutsAndSeparators) {
    // The size checks here and for each menu's items are ASSERTs because the loops index the strip
    // by the expected positions; a shorter strip has to end the test before get() runs past its
    // end.
    ASSERT_EQ(ctx->menuStrip->menus->getSize(), static_cast<int32_t>(expectedLayout.size()));
    for (size_t m = 0; m < expectedLayout.size(); m++) {
        const auto& [title, rows] = expectedLayout[m];
        const auto& actual = ctx->menuStrip->menus->get(static_cast<int32_t>(m));
        EXPECT_EQ(actual->title->toStdString(), title);
        ASSERT_EQ(actual->items->getSize(), static_cast<int32_t>(rows.size())) << title;
        for (size_t i = 0; i < rows.size(); i++) {
            const auto& entry = actual->items->get(static_cast<int32_t>(i));
            SCOPED_TRACE(std::string(title) + " / " + rows[i].title);
            EXPECT_EQ(entry->title->toStdString(), rows[i].title);
            // Holds both ways: a "-" row must carry the separator flag, and an ordinary item must
            // not.
            EXPECT_EQ(entry->separator, std::string(rows[i].title) == "-");
            // An item without a shortcut holds a null reference, so both sides turn null into
            // "(none)" before they are compared as strings.
            std::string shortcut = entry->shortcut ? entry->shortcut->toStdString() : "(none)";
            EXPECT_EQ(shortcut, rows[i].shortcut ? rows[i].shortcut : "(none)");
        }
    }
    // The window carries this very strip, and the program's statics point at it.
    EXPECT_EQ(window->getMenuStrip().get(), ctx->menuStrip.get());
    // Pointers are compared, so an equal copy of the strip or of the Chat item would fail.
    EXPECT_EQ(RiDir::Program::menuStrip.get(), ctx->menuStrip.get());
    EXPECT_EQ(RiDir::Program::aiChatMenuItem.get(), find("AI Agent", "Chat").get());
}

TEST_F(MenusFixture, WithoutWorkspaceOnlyTheFileItemsAndChatAreDisabled) {
    EXPECT_EQ(disabledItems(ctx->menuStrip),
              (Names{"Save", "Save As...", "Markdown: Edit", "Markdown: Preview", "Markdown: Split", "Chat"}));
    // A disabled item does nothing when picked.
    EXPECT_FALSE(pick("AI Agent", "Chat"));
    // The counter shows that the item's action never ran, which the false from pick alone would
    // not.
    EXPECT_EQ(chatFactoryCalls, 0);
}

TEST_F(MenusFixture, OpeningTheFirstWorkspaceEnablesChatAndQueuesOneReinstall) {
    // The folder is set on the settings directly, so it is the refresh below that has to enable
    // Chat.
    settings->workspaceFolder = str(scratch);
    RiDir::Program::refreshAiChatEnabled();
    EXPECT_TRUE(find("AI Agent", "Chat")->enabled);
    // Read after the refresh and before the queue is drained, so the step of one belongs to the
    // queued task. Chat itself is already enabled by then; only the strip's reinstall waits.
    int32_t generation = window->getMenuStripGeneration();
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 1);
    EXPECT_EQ(window->getMenuStripGeneration(), generation + 1);
    // A second workspace changes nothing, so nothing is queued.
    settings->workspaceFolder = str(scratch + "/other");
    RiDir::Program::refreshAiChatEnabled();
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 0);

    // No tab is open yet, so the five File items stay disabled; of the earlier list only Chat has
    // gone.
    EXPECT_EQ(disabledItems(ctx->menuStrip),
              (Names{"Save", "Save As...", "Markdown: Edit", "Markdown: Preview", "Markdown: Split"}));
    EXPECT_TRUE(pick("AI Agent", "Chat"));
    EXPECT_EQ(chatFactoryCalls, 1);
}

TEST_F(MenusFixture, FileItemsFollowTheActiveTab) {
    openFile("notes.md", "# title\n");
    openFile("main.c", "int main;\n");
    // The form tab is entered in both maps under its id before the loop opens that id, since the
    // enabled items depend on what is registered for the active tab.
    auto fileTab = make<RiDir::Forms::FileEditorTab>();
    ctx->fileEditorTabsByTab->set(str(pathOf("form.x")), fileTab);
    ctx->pagesByTab->set(str(pathOf("form.x")), make<Vx::Uix::Label>(VX_STR("form")));

    struct Case {
        std::string id;
        Names disabled;
    };
    const Names markdownItems = {"Markdown: Edit", "Markdown: Preview", "Markdown: Split"};
    // A text editor tab offers Save but not Save As, the form tab offers both, and the Markdown
    // items need the .md file. The files opened above leave main.c active, so starting with the
    // welcome tab makes each case a real switch.
    std::vector<Case> cases = {
        {"__welcome__", {"Save", "Save As...", "Markdown: Edit", "Markdown: Preview", "Markdown: Split"}},
        {pathOf("notes.md"), {"Save As..."}},
        {pathOf("main.c"), {"Save As...", "Markdown: Edit", "Markdown: Preview", "Markdown: Split"}},
        {pathOf("form.x"), markdownItems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ctx->tabBar->openTab(str(c.id), str(c.id));
        Names disabled = disabledItems(ctx->menuStrip);
        // Chat depends on the workspace, not the tab. None is set here, so it is dropped from the
        // list before comparing.
        disabled.erase(std::remove(disabled.begin(), disabled.end(), "Chat"), disabled.end());
        EXPECT_EQ(disabled, c.disabled);
    }
}

TEST_F(MenusFixture, SwitchingBetweenTabsOfOneKindQueuesNoReinstall) {
    openFile("a.c", "a");
    // The first file tab enables Save, which queues the reinstall. Draining it here lets the next
    // counts start from zero.
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 1);
    openFile("b.c", "b");
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 0);
    ctx->tabBar->openTab(str(pathOf("a.c")), VX_STR("a.c"));
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 0);
    // A markdown tab's first paint also queues its preview's and editor's scroll sync, so the
    // strip's generation tells the one reinstall.
    int32_t generation = window->getMenuStripGeneration();
    openFile("c.md", "c");
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(window->getMenuStripGeneration(), generation + 1);
}

TEST_F(MenusFixture, WorkspaceMenuListsCommandsOnlyWhenTheFileHasSome) {
    ctx->workspaceMenus->workspaceRoot = str(scratch);
    ctx->workspaceMenus->load();
    RiDir::Program::rebuildWorkspaceMenu(ctx);
    // With no menus.json to load, the fixed item stands alone, without a trailing separator.
    ASSERT_EQ(menu("Workspace")->items->getSize(), 1);
    EXPECT_EQ(menu("Workspace")->items->get(0).get(), ctx->editMenusItem.get());

    // The folder has to exist first: fopen with "w" creates the file but not its parent, and would
    // return null.
    Vx::IO::File::createDirectory(str(scratch + "/.dovra"));
    FILE* f = std::fopen((scratch + "/.dovra/menus.json").c_str(), "w");
    std::fputs(R"([{"name":"Build","command":"true"},{"name":"Run","command":"true","workingDir":"bin"}])", f);
    std::fclose(f);
    ctx->workspaceMenus->load();
    // Taken after load(), so the step of one is the rebuild's own. No main-thread tasks are run in
    // between: this rebuild reinstalls the strip at once.
    int32_t generation = window->getMenuStripGeneration();
    RiDir::Program::rebuildWorkspaceMenu(ctx);
    Names titles;
    for (auto& entry : menu("Workspace")->items) titles.push_back(entry->title->toStdString());
    EXPECT_EQ(titles, (Names{"Edit menus...", "-", "Build", "Run"}));
    EXPECT_EQ(window->getMenuStripGeneration(), generation + 1);
}

TEST_F(MenusFixture, ExtensionsMenuKeepsItsFixedItemsThroughRebuilds) {
    // The second round catches a rebuild that appends without clearing, which would list six
    // titles instead of three.
    for (int round = 0; round < 2; round++) {
        RiDir::Program::rebuildExtensionsMenu(ctx);
        Names titles;
        for (auto& entry : menu("Extensions")->items) titles.push_back(entry->title->toStdString());
        EXPECT_EQ(titles, (Names{"Manage extensions...", "Reload extensions", "Install current extension"}));
    }
    // The hook that opening a workspace runs queues one more rebuild.
    EXPECT_TRUE(RiDir::ExtensionsMenuRebuildHook::run());
    // The hook only queues, so the rebuild happens in this call. A count of 1 also shows that the
    // two direct rebuilds left nothing waiting.
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 1);
    EXPECT_EQ(menu("Extensions")->items->getSize(), 3);
}

}  // namespace
}  // namespace MenusTest
