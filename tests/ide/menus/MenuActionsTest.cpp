// What the menu items do where their subsystem exists: opening a workspace through the folder
// requester (a fake chooser on PATH), Quit, Save, Save As, the Edit commands reaching the
// focused view, Welcome, the Tools factories and the extension reload.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/io/StringFiles.h"
#include "foundation/process/Environment.h"
#include "ide/forms/FileEditorTab.h"
#include "javascript/engine/JsRuntime.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/ide/dialogs/DialogFixture.h"
#include "tests/ide/menus/MenusFixture.h"
#include "toolkit/menu/MenuBar.h"
#include "tests/support/FakeZenity.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/toolkit/ViewText.h"

namespace MenusTest {
namespace {

// The fake chooser goes on PATH before the toolkit's static initialisers look for it.
__attribute__((init_priority(101))) VxTest::FakeZenity fakeChooser("menus");

// A focusable view that offers only what a test asks of it and records the commands it gets.
class EditProbe : public Vx::Uix::View {
public:
    bool isFocusable() override { return true; }
    double minWidth() override { return 10.0; }
    double minHeight() override { return 10.0; }
    bool canCopy() override { return offersCopy; }
    bool canUndo() override {
        undoAsked = true;
        return false;
    }
    bool editCopy() override {
        copies++;
        return true;
    }
    bool editUndo() override {
        undos++;
        return true;
    }
    bool offersCopy = true;
    bool undoAsked = false;
    int copies = 0;
    int undos = 0;
};

std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

TEST_F(MenusFixture, OpenWorkspaceFolderOpensThePickedFolder) {
    std::string folder = scratch + "/project";
    Vx::IO::File::createDirectory(str(folder));
    setenv("FAKE_ZENITY_ANSWER", folder.c_str(), 1);
    std::string out = captured([&] { EXPECT_TRUE(pick("Ostrel Dovra", "Open workspace folder...")); });
    unsetenv("FAKE_ZENITY_ANSWER");

    EXPECT_EQ(out, "[diag] openItem clicked -> opening workspace folder picker\n"
                   "[diag] requestFolder returned: " + folder + "\n");
    EXPECT_EQ(RiDir::Settings::current->workspaceFolder->toStdString(), folder);
    ASSERT_TRUE(RiDir::Program::folderTree->getRoot());
    EXPECT_EQ(RiDir::Program::folderTree->getRoot()->path->toStdString(), folder);
    EXPECT_TRUE(find("AI Agent", "Chat")->enabled);
    // The recent list is saved, into a "config" folder made for it.
    EXPECT_EQ(Vx::IO::readFromFile(VX_STR("config/workspaces.json"))->toStdString(),
              "{\"folders\":[\"" + folder + "\"]}");
}

// A recent list that cannot be written (a folder in its place) used to stop the opening with
// no word: the workspace opens all the same, and an alert says the list was not saved.
TEST_F(MenusFixture, AWorkspaceOpensWhenItsRecentListCannotBeSavedAndTheUserIsTold) {
    std::string folder = scratch + "/project";
    Vx::IO::File::createDirectory(str(folder));
    Vx::IO::File::createDirectories(VX_STR("config/workspaces.json"));
    Vx::Uix::MenuBar::install(window);
    window->setMenuStrip(ctx->menuStrip);
    window->layout();
    setenv("FAKE_ZENITY_ANSWER", folder.c_str(), 1);
    captured([&] { VxTest::Headless::key(*window, SDLK_o, KMOD_CTRL); });
    unsetenv("FAKE_ZENITY_ANSWER");

    EXPECT_EQ(RiDir::Settings::current->workspaceFolder->toStdString(), folder);
    ASSERT_TRUE(RiDir::Program::folderTree->getRoot());
    EXPECT_EQ(RiDir::Program::folderTree->getRoot()->path->toStdString(), folder);
    ASSERT_EQ(pane->getChildren()->getSize(), 2) << "the alert is the layer above the content";
    std::string shown;
    for (auto* message : DialogTest::findAll<Vx::Uix::WrappedTextView>(pane->topLayer().get()))
        shown += message->text->toStdString() + "\n";
    EXPECT_NE(shown.find("the list of recent workspaces could not be saved"), std::string::npos) << shown;
    RiDir::Program::closeAlert(pane->topLayer());
}

TEST_F(MenusFixture, TheFolderRequesterStartsInTheLastWorkspaceElseTheHomeFolder) {
    unsetenv("FAKE_ZENITY_ANSWER");
    std::string home = Vx::Lang::Environment::get(VX_STR("HOME"))->toStdString();
    captured([&] { pick("Ostrel Dovra", "Open workspace folder..."); });
    std::vector<std::string> args = fakeChooser.lastArguments();
    EXPECT_EQ(args.back(), "--filename=" + home + "/");

    std::string folder = scratch + "/last";
    Vx::IO::File::createDirectory(str(folder));
    ctx->recentFolders->add(str(folder));
    captured([&] { pick("Ostrel Dovra", "Open workspace folder..."); });
    args = fakeChooser.lastArguments();
    EXPECT_EQ(args.back(), "--filename=" + folder + "/");
}

TEST_F(MenusFixture, CancellingTheFolderRequesterChangesNothing) {
    unsetenv("FAKE_ZENITY_ANSWER");
    std::string out = captured([&] { pick("Ostrel Dovra", "Open workspace folder..."); });
    EXPECT_EQ(out, "[diag] openItem clicked -> opening workspace folder picker\n"
                   "[diag] requestFolder returned null (user cancelled)\n");
    EXPECT_TRUE(RiDir::Settings::current->workspaceFolder->isEmpty());
    EXPECT_FALSE(RiDir::Program::folderTree->getRoot());
    EXPECT_FALSE(Vx::IO::File(VX_STR("config/workspaces.json")).exists());
}

// Quitting with unsaved tabs used to drop them silently. Ctrl+Q through the window, with the
// in-window menu bar installed as the program does, now asks first.
TEST_F(MenusFixture, QuitAsksAboutUnsavedTabsFirst) {
    Vx::Uix::MenuBar::install(window);
    window->setMenuStrip(ctx->menuStrip);
    window->layout();
    VxTest::Headless::key(*window, SDLK_q, KMOD_CTRL);
    EXPECT_FALSE(window->isOpen()) << "nothing unsaved: Quit ends at once";

    window = VxTest::Headless::openWindow(1000, 700);
    ctx->mainWindow = window;
    RiDir::Program::mainWindow = window;
    window->setRootView(pane);
    Vx::Uix::MenuBar::install(window);
    window->setMenuStrip(ctx->menuStrip);
    window->layout();
    openFile("dirty.c", "x");
    ctx->tabBar->setDirty(str(pathOf("dirty.c")), true);
    VxTest::Headless::key(*window, SDLK_q, KMOD_CTRL);
    EXPECT_TRUE(window->isOpen());
    ASSERT_EQ(pane->getChildren()->getSize(), 2) << "the question is the layer above the content";
    EXPECT_TRUE(pick("Ostrel Dovra", "Quit")) << "asking again opens no second question";
    EXPECT_EQ(pane->getChildren()->getSize(), 2);
    RiDir::Program::closeAlert(pane->topLayer());
    EXPECT_TRUE(pick("Ostrel Dovra", "Quit")) << "a question closed by other means does not block the next";
    EXPECT_EQ(pane->getChildren()->getSize(), 2);
    RiDir::Program::closeAlert(pane->topLayer());
}

TEST_F(MenusFixture, SaveWritesTheActiveEditorAndClearsItsMark) {
    openFile("save.c", "old");
    ctx->editorsByTab->get(str(pathOf("save.c")))->setText(VX_STR("new text"));
    ctx->tabBar->setDirty(str(pathOf("save.c")), true);
    EXPECT_TRUE(pick("File", "Save"));
    EXPECT_EQ(Vx::IO::readFromFile(str(pathOf("save.c")))->toStdString(), "new text");
    EXPECT_FALSE(ctx->tabBar->isDirty(str(pathOf("save.c"))));
}

TEST_F(MenusFixture, SaveAsRunsTheTabsScriptAndReportsOneThatFails) {
    Ref<String> id = str(pathOf("form.x"));
    auto tab = make<RiDir::Forms::FileEditorTab>();
    tab->jsRuntime = make<Vx::Js::JsRuntime>();
    tab->jsRuntime->run(VX_STR("var saved = 0\nfunction saveAs() { saved++; missing() }"));
    ctx->fileEditorTabsByTab->set(id, tab);
    ctx->pagesByTab->set(id, make<Vx::Uix::Label>(VX_STR("form")));
    ctx->tabBar->openTab(id, VX_STR("form.x"));
    ASSERT_TRUE(find("File", "Save As...")->enabled);
    std::string out = captured([&] { EXPECT_TRUE(pick("File", "Save As...")); });
    EXPECT_EQ(out, "[saveAs] script invoke failed: at <script>:2: ReferenceError: missing is not defined\n");
    EXPECT_EQ(tab->jsRuntime->getGlobal(VX_STR("saved"))->toNumber(), 1.0);
}

TEST_F(MenusFixture, EditCommandsGoToTheFocusedViewWhenItOffersOne) {
    openFile("edit.c", "text");
    auto probe = make<EditProbe>();
    ctx->leftSlot->addChild(probe);
    window->layout();
    window->setKeyboardFocus(probe.get());

    EXPECT_TRUE(pick("Edit", "Copy"));
    EXPECT_EQ(probe->copies, 1);
    // Undo goes to the same target, which cannot undo: nothing happens, not even in the editor.
    EXPECT_TRUE(pick("Edit", "Undo"));
    EXPECT_TRUE(probe->undoAsked);
    EXPECT_EQ(probe->undos, 0);

    // A focused view that offers nothing leaves the active tab's editor as the target.
    probe->offersCopy = false;
    EXPECT_EQ(ctx->editTarget().get(), ctx->editorsByTab->get(str(pathOf("edit.c"))).get());
    ctx->tabBar->openTab(RiDir::Program::welcomeTabId, VX_STR("Welcome"));
    EXPECT_FALSE(ctx->editTarget());
}

TEST_F(MenusFixture, CopyFromTheCommandLineInputReachesTheClipboard) {
    auto cli = make<RiDir::CliApp>(String::empty());
    ctx->bottomSlot->addChild(cli->content);
    window->layout();
    cli->focusInput();
    // Without an output selection Copy takes the whole input line.
    cli->cli->input = VX_STR("echo hello");
    window->copyToClipboard(VX_STR("before"));
    EXPECT_TRUE(pick("Edit", "Copy"));
    EXPECT_EQ(window->pasteFromClipboard()->toStdString(), "echo hello");
}

TEST_F(MenusFixture, WelcomeReopensTheWelcomeTab) {
    ctx->tabBar->openTab(RiDir::Program::welcomeTabId, VX_STR("Welcome"));
    openFile("w.c", "w");
    EXPECT_TRUE(pick("Ostrel Dovra", "Welcome"));
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), "__welcome__");
    ctx->tabBar->closeTab(RiDir::Program::welcomeTabId);
    EXPECT_LT(ctx->tabBar->indexOf(RiDir::Program::welcomeTabId), 0);
    EXPECT_TRUE(pick("Ostrel Dovra", "Welcome"));
    EXPECT_GE(ctx->tabBar->indexOf(RiDir::Program::welcomeTabId), 0);
    EXPECT_EQ(ctx->tabBar->getActiveId()->toStdString(), "__welcome__");
}

TEST_F(MenusFixture, EachToolsPickAsksTheFactoryForANewApp) {
    EXPECT_TRUE(pick("Tools", "New CLI"));
    EXPECT_TRUE(pick("Tools", "New CLI"));
    EXPECT_EQ(cliFactoryCalls, 2);
    // Two command lines, each with its own app-bar button.
    EXPECT_EQ(ctx->appBar->getChildren()->getSize(), 2);
}

TEST_F(MenusFixture, PreconditionsMissingMakeActionsDoNothing) {
    // No workspace: the template picker stays shut and the install only says why.
    EXPECT_TRUE(pick("Ostrel Dovra", "Apply workspace template..."));
    EXPECT_EQ(RiDir::Program::openDialogCount, 0);
    std::string out = captured([&] { EXPECT_TRUE(pick("Extensions", "Install current extension")); });
    EXPECT_EQ(out, "[install] no workspace open\n");
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 0);
    // No tab: Save and Save As do nothing.
    EXPECT_TRUE(ctx->saveAction());
}

TEST_F(MenusFixture, ReloadExtensionsReadsTheInstalledFoldersAndQueuesARebuild) {
    Vx::IO::File::createDirectories(VX_STR("extensions/demo"));
    Vx::IO::writeToFile(VX_STR("installed"), VX_STR("extensions/demo/.installed"));
    Vx::IO::writeToFile(VX_STR("{\"name\":\"Demo\"}"), VX_STR("extensions/demo/extension.json"));
    EXPECT_TRUE(pick("Extensions", "Reload extensions"));
    ASSERT_EQ(ctx->extensionCatalog->entries->getSize(), 1);
    EXPECT_EQ(ctx->extensionCatalog->entries->get(0)->name->toStdString(), "Demo");
    int32_t generation = window->getMenuStripGeneration();
    EXPECT_EQ(Vx::Threading::TaskScheduler::handleMainTasks(), 1);
    EXPECT_EQ(window->getMenuStripGeneration(), generation + 1);
}

}  // namespace
}  // namespace MenusTest

namespace MenusTest {
namespace {

// The workspace's menus file lies beneath the workspace: a ".dovra" or a menus.json that is a
// link leading out of it gives no entries, and Save in the editor writes nothing through it and
// says why, keeping the editor open.
TEST_F(MenusFixture, TheMenusEditorSavesNothingThroughALinkLeadingOut) {
    const std::string ws = scratch + "/ws", outside = scratch + "/outside";
    const std::string rc = "export PATH=$HOME/bin:$PATH\n";
    for (bool wholeFolder : {true, false}) {
        ASSERT_EQ(std::system(("rm -rf '" + ws + "' '" + outside + "' && mkdir -p '" + ws + "' '" + outside + "'").c_str()), 0);
        Vx::IO::writeToFile(str(rc), str(outside + "/.bashrc"));
        Vx::IO::writeToFile(VX_STR(R"([{"name":"Build","command":"make; touch ran"}])"), str(outside + "/menus.json"));
        std::string target = wholeFolder ? outside : outside + "/.bashrc";
        if (!wholeFolder) Vx::IO::File::createDirectories(str(ws + "/.dovra"));
        ASSERT_EQ(::symlink(target.c_str(), (ws + (wholeFolder ? "/.dovra" : "/.dovra/menus.json")).c_str()), 0);
        ctx->workspaceMenus->workspaceRoot = str(ws);
        ctx->workspaceMenus->load();
        EXPECT_EQ(ctx->workspaceMenus->menus->getSize(), 0) << wholeFolder;

        EXPECT_TRUE(pick("Workspace", "Edit menus..."));
        window->layout();
        Ref<Vx::Uix::Button> save = buttonIn(pane.get(), "Save");
        ASSERT_TRUE(save) << "no editor";
        int layers = pane->getChildren()->getSize();
        Ref<Vx::Uix::Rectangle> r = save->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
        ASSERT_EQ(pane->getChildren()->getSize(), layers + 1) << "no alert";
        std::string said = VxTest::firstWrappedText(pane->getChildren()->get(layers).get());
        EXPECT_EQ(said.rfind("The workspace menus were not saved: ", 0), 0u) << said;
        EXPECT_NE(said.find("leads outside " + ws), std::string::npos) << said;
        EXPECT_EQ(Vx::IO::readFromFile(str(outside + "/.bashrc"))->toStdString(), rc) << wholeFolder;
        EXPECT_EQ(Vx::IO::readFromFile(str(outside + "/menus.json"))->toStdString(),
                  R"([{"name":"Build","command":"make; touch ran"}])");
        // The editor is still there, with what was typed.
        EXPECT_TRUE(buttonIn(pane.get(), "Save"));
        VxTest::Headless::key(*window, SDLK_RETURN);
        RiDir::Program::closeActiveOverlay();
    }
}

TEST_F(MenusFixture, AWorkspaceCommandRunsInTheWorkspaceTerminalInItsFolder) {
    Vx::IO::File::createDirectories(str(scratch + "/.dovra"));
    Vx::IO::File::createDirectories(str(scratch + "/sub"));
    Vx::IO::writeToFile(VX_STR(R"([{"name":"Where","command":"pwd > where","workingDir":"sub"}])"),
                        str(scratch + "/.dovra/menus.json"));
    ctx->workspaceMenus->workspaceRoot = str(scratch);
    ctx->workspaceMenus->load();
    RiDir::Program::rebuildWorkspaceMenu(ctx);
    EXPECT_TRUE(pick("Workspace", "Where"));
    ASSERT_TRUE(RiDir::Program::workspaceTerminal);
    EXPECT_EQ(RiDir::Program::workspaceTerminal->title->toStdString(), "Workspace");
    ASSERT_TRUE(VxTest::waitUntil([&] { return !RiDir::Program::workspaceTerminal->hasRunningChild(); }));
    EXPECT_EQ(Vx::IO::readFromFile(str(scratch + "/sub/where"))->toStdString(), scratch + "/sub\n");
}

}  // namespace
}  // namespace MenusTest
