// The built-in tool apps: the Tools menu's app types on this platform, the command line they
// make, and the AI chat factory with what it hands the chat.
#include <gtest/gtest.h>

#include "ide/chat/ChatGptApp.h"
#include "ide/apps/AppType.h"
#include "ide/cli/CliApp.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/ide/apps/AppsFixture.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/editor/TextEditor.h"

namespace {

using namespace AppsTest;
using RiDir::Program;

// Builds a StartupContext around the fixture's window and slots, hands it to
// Program::buildToolApps, and drives what the tests then find on it: the app types, the chat
// factory and the file tree's folder callback. The factories only make apps; a chat reaches a slot
// once a test opens it, while the folder callback opens its command line by itself. The file tree
// and the root layered pane are static members of Program, so their state is shared beyond the
// fixture.
class ToolApps : public AppsFixture {
protected:
    void SetUp() override {
        AppsFixture::SetUp();
        // Has to exist before buildToolApps runs, since the folder callback the last test calls
        // sits on this tree.
        Program::folderTree = make<RiDir::FolderTreeView>();
        context = make<RiDir::StartupContext>();
        context->mainWindow = window;
        context->leftSlot = leftSlot;
        context->rightSlot = rightSlot;
        context->topSlot = topSlot;
        context->bottomSlot = bottomSlot;
        context->appBar = appBar;
        context->tabBar = make<Vx::Uix::TabBar>();
        context->editorsByTab = make<RiDir::StartupContext::ByTab<Ref<Vx::Uix::TextEditor>>>();
        // Comes last: the window, slots, tab bar and editor map above must be in place by then.
        Program::buildToolApps(context);
    }
    void TearDown() override {
        // The file tree's callbacks hold the context; both go with the test.
        Program::folderTree->onFolderSecondaryClick = nullptr;
        // The static reference outlives the fixture object, so it is dropped by hand.
        Program::folderTree = nullptr;
        context = nullptr;
        AppsFixture::TearDown();
    }
    Ref<RiDir::StartupContext> context;
};

TEST_F(ToolApps, OnThisPlatformToolsOffersOnlyANewCommandLine) {
    ASSERT_EQ(context->appTypes->getSize(), 1);
    Ref<RiDir::AppType> type = context->appTypes->get(0);
    EXPECT_EQ(type->name->toStdString(), "New CLI");
    // Two calls show that the factory makes a new app each time instead of handing out a shared
    // one.
    Ref<RiDir::App> first = type->factory();
    Ref<RiDir::App> second = type->factory();
    auto* cli = dynamic_cast<RiDir::CliApp*>(first.get());
    ASSERT_NE(cli, nullptr);
    EXPECT_EQ(cli->cli->workingDir->toStdString(), "");  // no workspace open
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->singleton);
    EXPECT_EQ(first->title->toStdString(), "CLI");
}

TEST_F(ToolApps, TheChatFactoryPrintsSizesAndWiresTheChat) {
    testing::internal::CaptureStdout();
    Ref<RiDir::App> app = context->chatAppFactory();
    // The exact comparison also proves that nothing else was printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "current chat\n");
    auto* chat = dynamic_cast<RiDir::ChatGptApp*>(app.get());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->chatView->sessionDropDown->layerHost, pane.get());
    EXPECT_EQ(chat->chatView->modelDropDown->layerDepth, 200);
    EXPECT_EQ(chat->chatView->editorBridge, context->editorBridge);

    // Opened, the chat takes 30 % of the screen width whatever its preferred size says.
    ASSERT_TRUE(open(app));
    auto* panel = dynamic_cast<RiDir::AppPanel*>(rightSlot->getChildren()->get(0).get());
    ASSERT_NE(panel, nullptr);
    // The division comes before the cast, so with an integer width the fraction is cut: 1366 gives
    // 409, not 409.8.
    EXPECT_EQ(panel->preferredSize, double(Vx::Uix::Window::getHostScreenWidth() * 30 / 100));

    // Without a root layered pane the factory fails.
    Program::rootLayerPane = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_THROW(context->chatAppFactory(), Vx::Raised<Vx::Lang::Exception>);
    // Reached even though the factory throws, because EXPECT_THROW catches it; the capture has to
    // be ended, and its text is dropped.
    testing::internal::GetCapturedStdout();
}

TEST_F(ToolApps, TheChatSeesTheActiveEditorAndNothingOnTheWelcomeTab) {
    auto editor = make<Vx::Uix::TextEditor>();
    editor->setText(VX_STR("int x;"));
    // The key equals the id of the tab opened below, which is how the active tab leads to its
    // editor.
    context->editorsByTab->set(VX_STR("/w/a.c"), editor);
    context->tabBar->openTab(Program::welcomeTabId, VX_STR("Welcome"));
    testing::internal::CaptureStdout();
    Ref<RiDir::App> app = context->chatAppFactory();
    testing::internal::GetCapturedStdout();
    auto* chat = static_cast<RiDir::ChatGptApp*>(app.get());
    ASSERT_TRUE(chat->chatView->contextProvider);
    // An editor is registered, yet the result is null: the active tab decides.
    EXPECT_FALSE(chat->chatView->contextProvider());
    context->tabBar->openTab(VX_STR("/w/a.c"), VX_STR("a.c"));
    // The same provider now answers, so it looks up the active tab at each call, not when the chat
    // was made.
    ASSERT_TRUE(chat->chatView->contextProvider());
    EXPECT_EQ(chat->chatView->contextProvider()->toStdString(),
              "Here is the file currently open in the editor (path: /w/a.c):\n\nint x;");
}

TEST_F(ToolApps, TheFileTreeOpensACommandLineInAFolder) {
    ASSERT_TRUE(Program::folderTree->onFolderSecondaryClick);
    EXPECT_TRUE(Program::folderTree->onFolderSecondaryClick(VX_STR("/tmp")));
    EXPECT_EQ(buttons(), 1);
    // The command line lands in the bottom slot, unlike the chat, which opens in the right one.
    EXPECT_EQ(bottomSlot->getChildren()->getSize(), 1);
}

}  // namespace
