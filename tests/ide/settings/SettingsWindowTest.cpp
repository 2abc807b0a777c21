// The Settings window as a user meets it in the IDE: opened from the product menu of the real
// menu strip through the in-window bar, its pages chosen and edited with clicks and keys, and
// Save, after which the files on disk and the running IDE show the change (a rebound editor
// key works in an editor tab at once, the file-tree options reach the tree). A Save that cannot
// write a file changes nothing and leaves the dialog open. The AmigaOS-only drive page is seen
// by forcing the drive platform to "amigaos" with a fake mount.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "ide/ai/OpenAiProvider.h"
#include "ide/drives/VirtualDrive.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/settings/SettingsWindowView.h"
#include "ide/settings/ShortcutsConfig.h"
#include "ide/settings/WindowSizesConfig.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/ide/menus/MenusFixture.h"
#include "tests/support/ai/FakeAiServer.h"
#include "tests/support/net/AwaitOutcome.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/CheckBox.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/RadioGroup.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/menu/MenuBar.h"
#include "toolkit/menu/MenuPopup.h"
#include "toolkit/text/TextField.h"

namespace MenusTest {
namespace {

namespace H = VxTest::Headless;
using RiDir::SettingsWindowView;

// Held as the modifier in the simulated key presses for select all and for the rebound copy key.
constexpr uint16_t Ctrl = KMOD_LCTRL;

// Gives empty text both for a missing and for an empty file, so tests compare with "" to show that
// nothing was written.
std::string fileText(const char* path) {
    if (!Vx::IO::File(str(path)).exists()) return "";
    Ref<String> text = Vx::IO::readFromFile(str(path));
    return text ? text->toStdString() : "";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The view and everything below it, panels' and scroll views' children included.
void collect(const Ref<Vx::Uix::View>& view, std::vector<Ref<Vx::Uix::View>>& into) {
    // An empty panel or scroll view has a null child, which ends the recursion here.
    if (!view) return;
    // A view is added before its children and the children in their order, so the result follows
    // the tree from top to bottom. The drive test relies on this when it tells two text fields
    // apart by position.
    into.push_back(view);
    // The three checks do not exclude each other, so a view that matches several of them has each
    // kind of content followed.
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view.get()))
        for (const auto& child : *group->getChildren()) collect(child, into);
    if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view.get())) collect(panel->child, into);
    if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(view.get())) collect(scroll->child, into);
}

std::vector<Ref<Vx::Uix::View>> below(const Ref<Vx::Uix::View>& view) {
    std::vector<Ref<Vx::Uix::View>> all;
    collect(view, all);
    return all;
}

// Drives the real window with simulated clicks and keys: openFromMenu() opens the dialog, choose()
// changes the page, retype() fills a field, and shownView() tells whether the dialog is still
// open. The IDE state these tests touch is largely static, so it is reset around each test.
class SettingsWindowTest : public MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        // Shortcuts and window sizes are cached in static state; dropping them makes each test
        // start from its own folder's files.
        RiDir::ShortcutsConfig::current = nullptr;
        RiDir::WindowSizesConfig::invalidate();
        // The bar needs the window that the base SetUp creates. Layout follows, since clicks are
        // aimed at positions computed from it.
        bar = Vx::Uix::MenuBar::install(window);
        window->layout();
        settle();
    }
    void TearDown() override {
        RiDir::ShortcutsConfig::current = nullptr;
        RiDir::WindowSizesConfig::invalidate();
        // The drive test installs a fake platform here. Left in place, it would add the drive page
        // to the dialogs of later tests.
        RiDir::VirtualDrive::platform = nullptr;
        RiDir::VirtualDrive::mountedUnits = nullptr;
        MenusFixture::TearDown();
    }

    // Runs the waiting main-thread tasks, then handles the events left in the window. Tests call
    // it after a click whose effect may be queued.
    void settle() {
        Vx::Threading::TaskScheduler::handleMainTasks();
        H::drain(*window);
    }

    void clickInto(const Ref<Vx::Uix::View>& view, int dx = 4, int dy = 4) {
        // The click position comes from the laid-out rectangle, which is stale if a page was just
        // changed or a field filled. The rectangle is relative to the content area, so the area's
        // own offset is added below.
        window->layout();
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        H::click(*window, int(window->contentLeft() + r->x) + dx, int(window->contentTop() + r->y) + dy);
    }

    // The product menu's "Settings" row, clicked through the bar as a user picks it.
    Ref<SettingsWindowView> openFromMenu() {
        // The product menu is the first one in the strip.
        Ref<Vx::Uix::Menu> product = ctx->menuStrip->menus->get(0);
        int32_t row = -1;
        // The row is looked up by its title, so the tests do not depend on its place in the menu.
        // Items without a title are skipped before the text is compared.
        for (int32_t i = 0; i < product->items->getSize(); i++)
            if (product->items->get(i)->title && product->items->get(i)->title->view() == "Settings") row = i;
        EXPECT_GE(row, 0);
        // Opens the menu with a click in the middle of its title on the bar, and the next check
        // confirms that menu 0 is the open one.
        H::click(*window, int(bar->titleX(0) + bar->titleWidth(0) / 2), int(bar->getReservedHeight() / 2));
        EXPECT_EQ(bar->getOpenMenu(), 0);
        const Ref<Vx::Uix::MenuPopup>& popup = bar->getOpenPopups().at(0);
        // Aims at the middle of the row: the popup's place is relative to the content area, and
        // rowTop is relative to the popup.
        H::click(*window, int(popup->x + popup->width / 2),
                 int(window->contentTop() + popup->y + popup->rowTop(row) + popup->rowHeight(row) / 2));
        settle();
        return shownView();
    }

    // Returns null when the top layer is no modal dialog or holds no settings view. The tests read
    // null as "the dialog has closed".
    Ref<SettingsWindowView> shownView() {
        Ref<Vx::Uix::View> top = pane->topLayer();
        auto* dialog = dynamic_cast<RiDir::ModalDialog*>(top.get());
        if (!dialog) return nullptr;
        return find(dialog->panel);
    }
    static Ref<SettingsWindowView> find(const Ref<Vx::Uix::View>& view) {
        for (const auto& v : below(view))
            if (auto* found = dynamic_cast<SettingsWindowView*>(v.get())) return Ref<SettingsWindowView>(found);
        return nullptr;
    }

    // Finds the section by its visible name and clicks its label, as a user would. An unknown name
    // is recorded as a failure, but the test goes on.
    void choose(const Ref<SettingsWindowView>& view, const char* name) {
        for (const auto& label : *view->navLabels)
            if (label->text->view() == name) {
                clickInto(label);
                return;
            }
        ADD_FAILURE() << "no section " << name;
    }

    // Clicks into the field, clears it with Backspace and types the text.
    void retype(const Ref<Vx::Uix::TextField>& field, const char* text) {
        clickInto(field);
        // A fatal check in a helper leaves only the helper: the test is marked as failed, yet its
        // next lines still run.
        ASSERT_TRUE(field->isFocused());
        // Backspace deletes to the left, so the cursor first goes to the end. The length is read
        // once before the loop, giving one key press for each old character.
        H::key(*window, SDLK_END);
        for (int32_t i = field->getText()->length(); i > 0; --i) H::key(*window, SDLK_BACKSPACE);
        H::type(*window, text);
        EXPECT_EQ(field->getText()->toStdString(), text);
    }

    Ref<Vx::Uix::MenuBar> bar;
};

TEST_F(SettingsWindowTest, TheMenuOpensElevenSectionsAndANameShowsItsPage) {
    Ref<SettingsWindowView> view = openFromMenu();
    ASSERT_TRUE(view);
    std::vector<std::string> names;
    for (const auto& label : *view->navLabels) names.push_back(label->text->toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"File tree", "Git", "Shortcuts", "Editor", "Input", "CLI", "Downloads",
                                               "Paths", "AI Agent", "File search", "Window sizes"}));
    // The first section is shown on opening without a click.
    EXPECT_EQ(view->currentSection.get(), view->sections->get(0).get());
    // The drive list exists only on the platform that has the drive page, so here it stays null.
    EXPECT_FALSE(view->driveList);

    choose(view, "Shortcuts");
    EXPECT_EQ(view->currentSection.get(), view->sections->get(2).get());
    EXPECT_EQ(view->navLabels->get(2)->backgroundPen, view->accentPen);
    EXPECT_EQ(view->navLabels->get(0)->backgroundPen, view->navPen);
    // There are eleven sections, so the last valid index is 10. An index of 11 is ignored and the
    // shown page stays.
    view->selectSection(11);
    EXPECT_EQ(view->currentSection.get(), view->sections->get(2).get());

    // The seven shortcut rows in their order; "selectAll" has no title of its own.
    std::vector<std::string> titles;
    auto actions = RiDir::ShortcutsConfig::actionOrder();
    for (const Ref<String>& action : *actions)
        titles.push_back(SettingsWindowView::actionTitle(action)->toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "Cut", "Paste", "selectAll", "Undo", "Redo", "Save"}));
    // The remaining checks show the fields filled from the defaults, since this test's folder has
    // no config files.
    EXPECT_EQ(view->shortcutFields->get(str("copy"))->getText()->toStdString(), "Ctrl+C");
    EXPECT_EQ(view->selectionModeGroup->selectedIndex(), 1);  // the desktop default is "shift"
    EXPECT_EQ(view->cliStackField->getText()->toStdString(), "100000");
    EXPECT_EQ(view->wheelSpeedField->getText()->toStdString(), "1");
}

TEST_F(SettingsWindowTest, SaveWritesTheFilesAndTheChangesAreLiveAtOnce) {
    Ref<SettingsWindowView> view = openFromMenu();
    ASSERT_TRUE(view);

    // File tree: the check box acts at once on the published settings.
    clickInto(view->hideGitCheck);
    EXPECT_TRUE(view->hideGitCheck->checked);
    EXPECT_TRUE(RiDir::Settings::current->hideGitFolders);

    choose(view, "Git");
    retype(view->gitPathField, "/usr/bin/git");
    // The three numbers and texts below are chosen to be changed by Save: the depth 99 becomes 16,
    // the address loses its spaces, and the width 50 is raised to 80.
    retype(view->gitScanDepthField, "99");
    choose(view, "Shortcuts");
    retype(view->shortcutFields->get(str("copy")), "Ctrl+K");
    choose(view, "Downloads");
    retype(view->registryUrlField, "  https://registry.test  ");
    choose(view, "Window sizes");
    retype(view->settingsWidthField, "50");
    // Neither the check box, which already changed the live settings, nor the typing has written
    // the file. Only Save does that.
    ASSERT_EQ(fileText("config/settings.json"), "");

    testing::internal::CaptureStdout();
    clickInto(view->saveButton);
    settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a Save prints nothing";
    EXPECT_FALSE(shownView()) << "a successful Save closes the dialog";

    std::string settingsJson = fileText("config/settings.json");
    EXPECT_TRUE(contains(settingsJson, "\"gitPath\":\"/usr/bin/git\"")) << settingsJson;
    EXPECT_TRUE(contains(settingsJson, "\"hideGitFolders\":true")) << settingsJson;
    EXPECT_TRUE(contains(settingsJson, "\"gitRepoScanDepth\":16")) << settingsJson;
    EXPECT_TRUE(contains(settingsJson, "\"registryBaseUrl\":\"https://registry.test\"")) << settingsJson;
    EXPECT_TRUE(contains(fileText("config/shortcuts.json"), "\"copy\":\"Ctrl+K\""));
    EXPECT_TRUE(contains(fileText("config/window-sizes.json"), "\"settingsWidth\":80"));
    EXPECT_EQ(RiDir::Settings::current->gitPath->toStdString(), "/usr/bin/git");
    EXPECT_EQ(RiDir::Settings::current->registryBaseUrl->toStdString(), "https://registry.test");
    EXPECT_EQ(RiDir::WindowSizesConfig::current()->settingsWidth, 80);
    // The tree holds its own copy of these options, so it is checked separately from the published
    // settings.
    EXPECT_TRUE(RiDir::Program::folderTree->hideGitFolders);
    EXPECT_EQ(RiDir::Program::folderTree->gitRepoScanDepth, 16);

    // The rebound copy key works in an editor tab straight away.
    openFile("keys.c", "");
    settle();
    Ref<Vx::Uix::TextEditor> editor = ctx->editorsByTab->get(str(pathOf("keys.c")));
    // Clicking gives the editor the keyboard focus, so the keys below reach it.
    clickInto(editor);
    H::type(*window, "abc");
    // A known text is put on the clipboard first, so that a copy key that does nothing shows up as
    // "before".
    window->copyToClipboard(VX_STR("before"));
    H::key(*window, SDLK_a, Ctrl);
    // Ctrl+A has selected the whole text, and Ctrl+K, bound to copy by the Save above, has to put
    // it on the clipboard.
    H::key(*window, SDLK_k, Ctrl);
    Ref<String> clip = window->pasteFromClipboard();
    EXPECT_EQ(clip ? clip->toStdString() : "", "abc");
}

// The AI Agent page sets where the built-in providers send their requests; the next request
// goes there.
TEST_F(SettingsWindowTest, TheAiAgentPageSendsTheProvidersToANewAddress) {
    VxTest::FakeAiServer server;
    // The reply is queued before any request is made, so the server has an answer ready when the
    // provider asks.
    server.queue(VxTest::FakeAiServer::Wire::ChatCompletions, VxTest::FakeAiServer::chatText("from the local server"));
    Ref<SettingsWindowView> view = openFromMenu();
    ASSERT_TRUE(view);
    choose(view, "AI Agent");
    ASSERT_TRUE(view->openaiBaseUrlField);
    EXPECT_EQ(view->openaiBaseUrlField->getText()->toStdString(), "https://api.openai.com");
    // The address is typed with a trailing slash and stored with it. The request line checked at
    // the end still has a single slash before v1, so the slash is not doubled when the path is
    // added.
    retype(view->openaiBaseUrlField, (server.baseUrl() + "/").c_str());
    // An emptied address falls back to the provider's usual one when it is saved.
    retype(view->anthropicBaseUrlField, "");
    clickInto(view->saveButton);
    settle();
    ASSERT_FALSE(shownView());
    std::string settingsJson = fileText("config/settings.json");
    EXPECT_TRUE(contains(settingsJson, "\"openaiBaseUrl\":\"" + server.baseUrl() + "/\"")) << settingsJson;
    EXPECT_TRUE(contains(settingsJson, "\"anthropicBaseUrl\":\"https://api.anthropic.com\"")) << settingsJson;

    // The provider is made after Save and is given only a key, so the address it uses has to come
    // from the saved settings.
    auto provider = RiDir::Modules::ChatGpt::OpenAiProvider::withApiKey(str("sk-local"));
    auto conversation = make<RiDir::Modules::ChatGpt::AiProvider::MessageList>();
    conversation->add(make<RiDir::Modules::ChatGpt::ChatMessage>(str("user"), str("hello")));
    auto outcome = VxTest::finish(provider->completeAsync(conversation));
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ((*outcome->value)->text->toStdString(), "from the local server");
    // Exactly one request may arrive, and the check is fatal because the next line reads the first
    // one.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(VxTest::requestLine(server.requests()[0]), "POST /v1/chat/completions HTTP/1.1");
}

// Save writes several files as one set. One of them is made impossible to write, and the test
// checks that the others, the running settings and the dialog are all left as they were.
TEST_F(SettingsWindowTest, ASaveThatCannotWriteAFileChangesNothingAndStaysOpen) {
    ASSERT_EQ(mkdir("config", 0755), 0);
    Vx::IO::writeToFile(str(R"({"gitPath":"git","cliStackSize":65536})"), str("config/settings.json"));
    Vx::IO::writeToFile(str(R"({"settingsWidth":700})"), str("config/window-sizes.json"));
    ASSERT_EQ(mkfifo("config/shortcuts.json", 0644), 0);  // a named pipe where the file should be
    // Publishes the settings read from the prepared file before the dialog opens. The object is
    // kept in a variable, so the test can later check that the very same instance is still in use.
    RiDir::Settings::current = nullptr;
    auto loaded = make<RiDir::Settings>(String::empty());
    loaded->load();
    RiDir::Settings::current = loaded;
    // Kept to compare the file byte for byte after the failed Save.
    std::string settingsBefore = fileText("config/settings.json");

    Ref<SettingsWindowView> view = openFromMenu();
    ASSERT_TRUE(view);
    choose(view, "Git");
    retype(view->gitPathField, "/opt/git");
    choose(view, "CLI");
    retype(view->cliStackField, "20000");
    retype(view->scriptTimeLimitField, "25");
    choose(view, "Downloads");
    retype(view->unpackMaxBytesField, "5000000");
    retype(view->unpackMaxEntriesField, "300");
    choose(view, "Window sizes");
    retype(view->settingsWidthField, "900");
    clickInto(view->saveButton);
    settle();

    // It has to be the same view and not a reopened one, because only that one still holds what
    // the user typed.
    EXPECT_EQ(shownView().get(), view.get()) << "the dialog stays open";
    EXPECT_TRUE(contains(view->saveStatus->text->toStdString(), "Not saved")) << view->saveStatus->text->toStdString();
    EXPECT_EQ(view->gitPathField->getText()->toStdString(), "/opt/git");
    EXPECT_EQ(fileText("config/settings.json"), settingsBefore);
    EXPECT_EQ(fileText("config/window-sizes.json"), R"({"settingsWidth":700})");
    // The pipe is examined with lstat and not read: opening a pipe for reading would wait for a
    // writer that does not come.
    struct stat pipe {};
    EXPECT_TRUE(lstat("config/shortcuts.json", &pipe) == 0 && S_ISFIFO(pipe.st_mode));
    // Comparing the instance shows that no new settings were published, and the two values below
    // show that the old ones were not edited in place either.
    EXPECT_EQ(RiDir::Settings::current.get().get(), loaded.get());
    EXPECT_EQ(loaded->gitPath->toStdString(), "git");
    EXPECT_EQ(loaded->cliStackSize, 65536);
    // Nothing staged for the set stays behind, and no record that a start would complete.
    for (const char* staged :
         {"config/.save-set.json", "config/.settings.json.dovra-set", "config/.shortcuts.json.dovra-set"})
        EXPECT_FALSE(Vx::IO::File(str(staged)).exists()) << staged;

    // With the obstacle gone the same dialog saves.
    ASSERT_EQ(unlink("config/shortcuts.json"), 0);
    // Nothing is typed again, so the values checked below also prove that the failed Save lost
    // none of the input.
    clickInto(view->saveButton);
    settle();
    EXPECT_FALSE(shownView());
    EXPECT_EQ(RiDir::Settings::current->gitPath->toStdString(), "/opt/git");
    EXPECT_EQ(RiDir::Settings::current->cliStackSize, 20000);
    EXPECT_EQ(RiDir::Settings::current->scriptTimeLimitSeconds, 25);
    EXPECT_EQ(RiDir::Settings::current->extensionUnpackMaxBytes, 5000000);
    EXPECT_EQ(RiDir::Settings::current->extensionUnpackMaxEntries, 300);
}

// The AI agents file still holds a service key an older file kept (no Secret Service took it):
// Save writes it as a secret. A hard link of it in the workspace keeps nothing and gets nothing;
// a symbolic link at its name is replaced by a file of the user's alone, and what it led to is
// left as it was.
TEST_F(SettingsWindowTest, ASaveWritesTheAiKeyFileAsASecret) {
    const std::string body = R"({"services":[{"provider":"openai","name":"OpenAI","apiKey":"sk-old-file-key"}]})";
    // Both kinds of link run through the same steps, and each round rebuilds the two folders so
    // that the first leaves nothing for the second.
    for (bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
        Vx::IO::File(str("config")).deleteRecursive();
        Vx::IO::File(str("workspace")).deleteRecursive();
        ASSERT_EQ(mkdir("config", 0755), 0);
        ASSERT_EQ(mkdir("workspace", 0755), 0);
        // The text goes where the real file is to be: into the workspace for the symbolic link,
        // into config for the hard link. The other name is then linked to it.
        Vx::IO::writeToFile(str(body), str(symbolic ? "workspace/leak.json" : "config/ai-agents.json"));
        // The target of a symbolic link is resolved from the folder that holds the link, hence the
        // step up out of config.
        if (symbolic)
            ASSERT_EQ(symlink("../workspace/leak.json", "config/ai-agents.json"), 0);
        else
            ASSERT_EQ(link("config/ai-agents.json", "workspace/leak.json"), 0);

        Ref<SettingsWindowView> view = openFromMenu();
        ASSERT_TRUE(view);
        clickInto(view->saveButton);
        settle();
        EXPECT_FALSE(shownView()) << view->saveStatus->text->toStdString();

        // With the hard link the workspace name has to end up empty or gone, since fileText gives
        // "" for both. With the symbolic link the file it led to must keep its text.
        EXPECT_EQ(fileText("workspace/leak.json"), symbolic ? body : "");
        struct stat own {};
        // lstat does not follow links, so a regular file here proves that the symbolic link itself
        // was replaced.
        ASSERT_EQ(lstat("config/ai-agents.json", &own), 0);
        EXPECT_TRUE(S_ISREG(own.st_mode));
        // A link count of one means that no other name leads to the file with the key.
        EXPECT_EQ(own.st_nlink, 1u);
        // The mask leaves out the file type bits; what remains has to be read and write for the
        // owner and nothing for others.
        EXPECT_EQ(own.st_mode & 07777, 0600u);
        EXPECT_TRUE(contains(fileText("config/ai-agents.json"), "sk-old-file-key")) << "the key is not lost";
    }
}

TEST_F(SettingsWindowTest, ARefusedNumberNamesItsFieldAndShowsItAndNothingIsWritten) {
    Ref<SettingsWindowView> view = openFromMenu();
    ASSERT_TRUE(view);
    // One refused entry: the page to open, the field on it, the text typed and the exact message
    // Save has to show.
    struct Case {
        const char* section;
        Ref<Vx::Uix::TextField> field;
        const char* typed;
        std::string message;
    };
    const Case cases[] = {
        {"CLI", view->cliStackField, "abc",
         "Not saved: Stack size must be 8192 to 4000000, not \"abc\""},
        {"CLI", view->cliStackField, "4294975488",
         "Not saved: Stack size must be 8192 to 4000000, not \"4294975488\""},
        {"CLI", view->scriptTimeLimitField, "0",
         "Not saved: Script time limit must be 1 to 3600, not \"0\""},
        {"Downloads", view->unpackMaxBytesField, "1000",
         "Not saved: Unpack limit (bytes) must be 1048576 to 2147483647, not \"1000\""},
        {"Input", view->wheelSpeedField, "99",
         "Not saved: Scroll speed must be 1 to 10, not \"99\""},
        {"Git", view->gitScanDepthField, "deep",
         "Not saved: Repo scan depth must be 0 to 16, not \"deep\""},
        {"Window sizes", view->settingsWidthField, "wide",
         "Not saved: Settings width must be 80 to 4000, not \"wide\""},
    };
    for (const Case& c : cases) {
        choose(view, c.section);
        // The accepted text is kept so that it can be typed back. Otherwise the next round's Save
        // could stop at this field and not at its own.
        std::string before = c.field->getText()->toStdString();
        retype(c.field, c.typed);
        choose(view, "File tree");  // Save is pressed while another page shows
        clickInto(view->saveButton);
        settle();
        EXPECT_EQ(shownView().get(), view.get()) << c.typed << ": the dialog stays open";
        EXPECT_EQ(view->saveStatus->text->toStdString(), c.message);
        EXPECT_TRUE(c.field->isFocused()) << c.typed << ": the refused field has the cursor";
        Ref<Vx::Uix::View> shown = view->currentSection;
        bool onItsPage = false;
        // Walks from the field up through its parents. Meeting the current section on the way
        // proves that Save switched to the page holding the field.
        for (const Vx::Uix::View* v = c.field.get(); v; v = v->parentView) onItsPage = onItsPage || v == shown.get();
        EXPECT_TRUE(onItsPage) << c.typed << ": the refused field's page is shown";
        for (const char* file : {"config/settings.json", "config/shortcuts.json", "config/ai-agents.json"})
            EXPECT_EQ(fileText(file), "") << c.typed << ": nothing is written to " << file;
        // Works without choosing the page again, because the refused Save has already brought it
        // to the front.
        retype(c.field, before.c_str());
    }
    // None of the refused numbers reached the running settings, which still have the default.
    EXPECT_EQ(RiDir::Settings::current->cliStackSize, 100000);

    // Good values then save at once.
    choose(view, "CLI");
    retype(view->cliStackField, "20000");
    choose(view, "Input");
    retype(view->wheelSpeedField, "3");
    clickInto(view->saveButton);
    settle();
    EXPECT_FALSE(shownView());
    std::string settingsJson = fileText("config/settings.json");
    EXPECT_TRUE(contains(settingsJson, "\"cliStackSize\":20000")) << settingsJson;
    EXPECT_TRUE(contains(settingsJson, "\"mouseWheelSpeed\":3")) << settingsJson;
}

TEST_F(SettingsWindowTest, ClosingWithoutSaveKeepsOnlyTheImmediateChanges) {
    Ref<SettingsWindowView> view = openFromMenu();
    ASSERT_TRUE(view);
    // This check box changes the published settings at once, while the git path typed next stays
    // in its field until Save.
    clickInto(view->hideInfoCheck);
    choose(view, "Git");
    retype(view->gitPathField, "/not/kept");
    H::key(*window, SDLK_ESCAPE);  // the focused field does not take it: the dialog's close does
    settle();
    // If Escape alone did not close the dialog, it is closed the way the program closes its
    // alerts, so the checks below run on a closed dialog either way.
    if (shownView()) RiDir::Program::closeAlert(pane->topLayer());
    EXPECT_FALSE(shownView());
    EXPECT_TRUE(RiDir::Settings::current->hideInfoFiles);
    EXPECT_TRUE(RiDir::Settings::current->gitPath->isEmpty());
    // Even the immediate change lives only in memory, because no file is written without Save.
    EXPECT_FALSE(Vx::IO::File(str("config/settings.json")).exists());
}

// AmigaOS as the drive code sees it: the platform name, a driver folder in the scratch
// folder, and a mount that always succeeds.
class FakeMount : public RiDir::VirtualDrivePlatform {
public:
    StringRef name() override { return VX_STR("amigaos"); }
    StringRef systemDevicePath() override { return VX_STR("sysdevs/fmsdisk.device"); }
    // Records the unit number so that the test can check which drives were mounted. The drive code
    // takes the 0 as success.
    int32_t mountNative(const StringRef&, int32_t unit, const StringRef&, const StringRef&, int32_t, bool) override {
        mounted.push_back(unit);
        return 0;
    }
    std::vector<int32_t> mounted;
};

TEST_F(SettingsWindowTest, OnAmigaOsTheDrivePageListsCreatesAndRemovesDrives) {
    auto fake = make<FakeMount>();
    // Installed before the dialog opens, because the view decides while it is built whether to add
    // the drive page as its twelfth section.
    RiDir::VirtualDrive::platform = fake;
    // The files written below stand for the installed drive components. With them present, create
    // goes ahead; the end of the test deletes the handler to see the other case.
    Vx::IO::File::createDirectories(str("l"));
    Vx::IO::File::createDirectories(str("devs"));
    Vx::IO::File::createDirectories(str("sysdevs"));
    Vx::IO::writeToFile(str("handler"), str("l/pfs3aio"));
    Vx::IO::writeToFile(str("driver"), str("devs/fmsdisk.device"));
    Ref<SettingsWindowView> view = openFromMenu();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->sectionCount(), 12);
    EXPECT_EQ(view->navLabels->get(11)->text->toStdString(), "PFS3 drive");
    choose(view, "PFS3 drive");
    // The text of a row in the drive list. The "(none)" row may be a plain label, while a drive's
    // row can be a group whose first child is the label.
    auto rowText = [&](int32_t i) {
        Ref<Vx::Uix::View> row = view->driveList->getChildren()->get(i);
        if (auto* label = dynamic_cast<Vx::Uix::Label*>(row.get())) return label->text->toStdString();
        auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(row.get());
        return dynamic_cast<Vx::Uix::Label*>(group->getChildren()->get(0).get())->text->toStdString();
    };
    EXPECT_EQ(rowText(0), "(none)");
    // The suggested name uses the first free number, so it moves on to OD1 once OD0 exists.
    EXPECT_EQ(RiDir::VirtualDrive::defaultName(view->settings)->toStdString(), "OD0");

    // Create through the dialog: the first try with a size out of range keeps it open.
    view->openCreateDriveWindow();
    settle();
    // Holding the layer keeps its address from being used again, so the wait below can tell by
    // pointer that this dialog has gone.
    Ref<Vx::Uix::View> dialog = pane->topLayer();
    auto* createDialog = dynamic_cast<RiDir::ModalDialog*>(dialog.get());
    ASSERT_TRUE(createDialog);
    std::vector<Ref<Vx::Uix::View>> all = below(createDialog->panel);
    std::vector<Vx::Uix::TextField*> fields;
    Vx::Uix::Button* createButton = nullptr;
    Vx::Uix::Label* message = nullptr;
    // The dialog's parts are found by kind: text fields in their order, the button by its title,
    // and the message as the first label that is still empty. The search therefore has to run
    // before any message is shown.
    for (const auto& v : all) {
        if (auto* f = dynamic_cast<Vx::Uix::TextField*>(v.get())) fields.push_back(f);
        if (auto* b = dynamic_cast<Vx::Uix::Button*>(v.get()); b && b->text->view() == "Create") createButton = b;
        if (auto* l = dynamic_cast<Vx::Uix::Label*>(v.get()); l && !message && l->text && l->text->isEmpty()) message = l;
    }
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_TRUE(createButton && message);
    EXPECT_EQ(fields[0]->getText()->toStdString(), "OD0");
    // 2000 is above the limit of 1024 MB, so the dialog reports the range and stays open. The
    // second try, "4MB", is the smallest size allowed and shows that the unit may be typed.
    fields[1]->setText(VX_STR("2000"));
    createButton->action(Ref<Vx::Uix::View>(createButton));
    EXPECT_EQ(message->text->toStdString(), "Enter a size between 4 and 1024 MB");
    fields[1]->setText(VX_STR("4MB"));
    createButton->action(Ref<Vx::Uix::View>(createButton));
    EXPECT_EQ(message->text->toStdString(), "Creating...");
    // The hardfile is written off the main thread; the dialog hears back on it.
    ASSERT_TRUE(VxTest::waitUntil([&] {
        // Each poll runs the main-thread tasks, since the result that closes the dialog arrives as
        // one of them.
        settle();
        return pane->topLayer().get() != dialog.get();
    }));
    EXPECT_EQ(view->driveStatus->text->toStdString(), "OD0: created and mounted (4 MB)");
    EXPECT_EQ(rowText(0), "OD0:  PROGDIR:od-drive/Unit0  (4 MB, mounted)");
    EXPECT_EQ(fake->mounted, std::vector<int32_t>{0});
    // Stored as the name, a colon and the path of the hardfile. The list row shows the same path
    // with PROGDIR: in front.
    EXPECT_EQ(RiDir::Settings::current->virtualDrives->toStdString(), "OD0:od-drive/Unit0");
    EXPECT_TRUE(contains(fileText("config/settings.json"), "OD0:od-drive/Unit0"));
    EXPECT_EQ(RiDir::VirtualDrive::defaultName(view->settings)->toStdString(), "OD1");

    // Removing a drive mounted in this run with its file defers the deletion to the next start.
    view->confirmRemoveDrive(VX_STR("OD0"));
    settle();
    // Collected afresh, since the question about removing is a new dialog and the old list still
    // holds the views of the closed one.
    all = below(dynamic_cast<RiDir::ModalDialog*>(pane->topLayer().get())->panel);
    for (const auto& v : all)
        if (auto* b = dynamic_cast<Vx::Uix::Button*>(v.get()); b && b->text->view() == "Remove + delete hardfile")
            b->action(v);
    settle();
    EXPECT_EQ(view->driveStatus->text->toStdString(), "OD0: removed, hardfile deleted");
    EXPECT_EQ(rowText(0), "(none)");
    EXPECT_EQ(RiDir::Settings::current->virtualDrives->toStdString(), "");
    // The path moves from the list of drives to the list of pending deletions, which is how the
    // next start knows what to delete.
    EXPECT_EQ(RiDir::Settings::current->virtualDrivesPendingDelete->toStdString(), "od-drive/Unit0");

    // The hardfile is still on disk, because its deletion has only been noted.
    EXPECT_TRUE(Vx::IO::File(str("od-drive/Unit0")).exists());

    // Without the components, create asks for the download and says so.
    Vx::IO::File::deleteFile(str("l/pfs3aio"));
    // Refreshes the page after the handler file has gone, before its create button is pressed.
    view->refreshDriveList();
    // Only the drive page is searched, and the button's action is called directly, without a
    // click.
    for (const auto& v : below(view->sections->get(11)))
        if (auto* b = dynamic_cast<Vx::Uix::Button*>(v.get()); b && b->text->view() == "Create new drive...") b->action(v);
    settle();
    auto* ask = dynamic_cast<RiDir::ModalDialog*>(pane->topLayer().get());
    ASSERT_TRUE(ask);
    bool offered = false;
    // The dialog now on top has to be the download question and not the create dialog, which its
    // Download button shows.
    for (const auto& v : below(ask->panel))
        if (auto* b = dynamic_cast<Vx::Uix::Button*>(v.get()); b && b->text->view() == "Download") offered = true;
    EXPECT_TRUE(offered);
    EXPECT_EQ(view->driveStatus->text->toStdString(), "Confirm the Aminet download first, then create again");
}

}  // namespace
}  // namespace MenusTest
