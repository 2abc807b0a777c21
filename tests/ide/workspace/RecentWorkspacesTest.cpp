// Recent workspaces and opening a workspace: the list's rules (front insertion, one entry per
// exact string, the newest twenty, damaged files as an empty list), its file, the open-workspace
// action and what it tells the rest of the IDE, and the folder requester with a fake chooser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/io/StringFiles.h"
#include "ide/cli/ExtensionsMenuRebuildHook.h"
#include "ide/cli/WorkspaceMenus.h"
#include "ide/program/StartupContext.h"
#include "ide/workspace/FolderCard.h"
#include "ide/workspace/RecentFolders.h"
#include "ide/workspace/WelcomeView.h"
#include "tests/ide/workspace/WorkspaceOpsFixture.h"
#include "tests/support/FakeZenity.h"
#include "toolkit/controls/TabBar.h"
#include "toolkit/native/FolderRequester.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"

namespace WorkspaceOpsTest {
namespace {

using RiDir::RecentFolders;

// The fake chooser goes on PATH before the toolkit's static initialisers look for it.
__attribute__((init_priority(101))) VxTest::FakeZenity fakeChooser("recent");

Names namesOf(const Ref<RecentFolders>& recent) {
    Names names;
    for (const auto& folder : *recent->getAll()) names.push_back(text(folder));
    return names;
}

class RecentWorkspacesTest : public WorkspaceOpsFixture {
protected:
    void writeConfig(const std::string& content) {
        mkdir("config", 0755);
        std::ofstream("config/workspaces.json", std::ios::binary) << content;
    }
    std::string readConfig() { return text(Vx::IO::readFromFile(VX_STR("config/workspaces.json"))); }
};

TEST_F(RecentWorkspacesTest, AddPutsTheFolderFirstOnceAndKeepsTheNewestTwenty) {
    auto recent = make<RecentFolders>(VX_STR("config/workspaces.json"));
    for (const char* folder : {"/a", "/b", "/a", "", "/a/b", "/a/b/", "Work:", "work:", "work:"})
        recent->add(str(folder));
    recent->add(nullptr);
    EXPECT_EQ(namesOf(recent), (Names{"work:", "Work:", "/a/b/", "/a/b", "/a", "/b"}));
    EXPECT_EQ(recent->indexOf(str("/a/b")), 3);
    EXPECT_EQ(recent->indexOf(str("/c")), -1);
    for (int i = 0; i < 21; i++) recent->add(str("/f" + std::to_string(i)));
    ASSERT_EQ(recent->getSize(), 20);
    EXPECT_EQ(text(recent->getAll()->get(0)), "/f20");
    EXPECT_EQ(text(recent->getAll()->get(19)), "/f1");
}

TEST_F(RecentWorkspacesTest, SaveMakesTheConfigFolderAndLoadReadsTheFirstTwenty) {
    auto recent = make<RecentFolders>(VX_STR("config/workspaces.json"));
    recent->add(str("/b"));
    recent->add(str("/a \"quoted\""));
    recent->save();
    EXPECT_EQ(readConfig(), R"({"folders":["/a \"quoted\"","/b"]})");

    std::string many = "{\"other\":1,\"folders\":[";
    for (int i = 0; i < 25; i++) many += (i ? ",\"/" : "\"/") + std::to_string(i) + "\"";
    writeConfig(many + "]}");
    auto loaded = make<RecentFolders>(VX_STR("config/workspaces.json"));
    loaded->load();
    ASSERT_EQ(loaded->getSize(), 20);
    EXPECT_EQ(text(loaded->getAll()->get(0)), "/0");
    EXPECT_EQ(text(loaded->getAll()->get(19)), "/19");
}

TEST_F(RecentWorkspacesTest, DamagedFilesLoadAsAnEmptyList) {
    for (const char* content : {R"({"folders":"/a"})", "plain text", R"({"other":["/a"]})", R"([])", ""}) {
        SCOPED_TRACE(content);
        writeConfig(content);
        auto recent = make<RecentFolders>(VX_STR("config/workspaces.json"));
        recent->load();
        EXPECT_EQ(recent->getSize(), 0);
    }
    // An entry that is no folder name is left out; the others stay.
    writeConfig(R"({"folders":[1,"/a"]})");
    auto kept = make<RecentFolders>(VX_STR("config/workspaces.json"));
    kept->load();
    ASSERT_EQ(kept->getSize(), 1);
    EXPECT_EQ(text(kept->getAll()->get(0)), "/a");
    // A folder where the file should be, and no file at all, read the same.
    unlink("config/workspaces.json");
    auto missing = make<RecentFolders>(VX_STR("config/workspaces.json"));
    missing->load();
    EXPECT_EQ(missing->getSize(), 0);
    mkdir("config/workspaces.json", 0755);
    missing->load();
    EXPECT_EQ(missing->getSize(), 0);
}

// The open-workspace action over a start-up context holding what it tells.
class OpenWorkspaceTest : public RecentWorkspacesTest {
protected:
    void SetUp() override {
        RecentWorkspacesTest::SetUp();
        Program::aiChatMenuItem = make<Vx::Uix::MenuItem>(VX_STR("Chat"), nullptr);
        Program::aiChatMenuItem->enabled = false;
        RiDir::ExtensionsMenuRebuildHook::install([this]() {
            extensionRebuilds++;
            return true;
        });
        ctx = make<RiDir::StartupContext>();
        ctx->mainWindow = main->window;
        ctx->recentFolders = make<RecentFolders>(Program::workspacesFile);
        ctx->welcomeView = Program::buildWelcomeView(ctx->recentFolders);
        ctx->workspaceMenus = make<RiDir::WorkspaceMenus>(String::empty());
        ctx->workspaceMenu = make<Vx::Uix::Menu>(VX_STR("Workspace"));
        ctx->tabBar = Program::buildTabBar();
        ctx->tabBar->openTab(str(at("open.c")), VX_STR("open.c"));
        Program::buildWorkspaceWiring(ctx);
    }
    void TearDown() override {
        Program::aiChatMenuItem = nullptr;
        RiDir::ExtensionsMenuRebuildHook::install(nullptr);
        RecentWorkspacesTest::TearDown();
        ctx = nullptr;
    }
    Names welcomeCards() const {
        Names out;
        auto* welcome = dynamic_cast<RiDir::WelcomeView*>(ctx->welcomeView.get());
        for (const auto& child : *welcome->content->getChildren())
            if (auto* card = dynamic_cast<RiDir::FolderCard*>(child.get())) out.push_back(text(card->path));
        return out;
    }

    Ref<RiDir::StartupContext> ctx;
    int extensionRebuilds = 0;
};

TEST_F(OpenWorkspaceTest, OpeningMakesTheFolderTheWorkspaceEverywhere) {
    folder(".dovra");
    file(".dovra/menus.json", R"([{"name":"Build","command":"make","workingDir":""}])");
    file("main.c", "int main;");
    settings->hideInfoFiles = true;
    settings->gitRepoScanDepth = 5;
    ASSERT_TRUE(ctx->openWorkspaceAction);
    ASSERT_TRUE(Program::openWorkspaceAction);

    Program::openWorkspaceAction(str(at("")));
    EXPECT_EQ(readConfig(), "{\"folders\":[\"" + ws + "\"]}");
    EXPECT_EQ(welcomeCards(), Names{ws});
    EXPECT_EQ(text(RiDir::Settings::current->workspaceFolder), ws);
    EXPECT_TRUE(Program::aiChatMenuItem->enabled);
    ASSERT_TRUE(tree->getRoot());
    EXPECT_EQ(text(tree->getRoot()->path), ws);
    EXPECT_EQ(listed(""), (Names{".dovra", "main.c"}));
    EXPECT_TRUE(tree->hideInfoFiles);
    EXPECT_EQ(tree->gitRepoScanDepth, 5);
    EXPECT_EQ(text(ctx->workspaceMenus->workspaceRoot), ws);
    ASSERT_EQ(ctx->workspaceMenus->menus->getSize(), 1);
    EXPECT_EQ(extensionRebuilds, 1);
    // The Workspace menu is rebuilt on the main-thread queue, not at once.
    EXPECT_EQ(ctx->workspaceMenu->items->getSize(), 0);
    Vx::Threading::TaskScheduler::handleMainTasks();
    EXPECT_EQ(ctx->workspaceMenu->items->getSize(), 2);  // the separator and "Build"
    // Open tabs stay open.
    EXPECT_EQ(text(ctx->tabBar->getActiveId()), at("open.c"));

    // A second folder goes first; opening the first again moves it back to the top.
    folder("other");
    ctx->openWorkspaceAction(str(at("other")));
    ctx->openWorkspaceAction(str(at("")));
    EXPECT_EQ(welcomeCards(), (Names{ws, at("other")}));
    EXPECT_EQ(text(tree->getRoot()->path), ws);
}

TEST_F(OpenWorkspaceTest, ACardPressOpensItsFolderAndMovesItToTheTop) {
    folder("a");
    folder("b");
    ctx->openWorkspaceAction(str(at("a")));
    ctx->openWorkspaceAction(str(at("b")));
    auto* welcome = dynamic_cast<RiDir::WelcomeView*>(ctx->welcomeView.get());
    ASSERT_TRUE(welcome->openHandler);
    // Held here: the rebuild that the press starts drops the card from the page.
    Ref<RiDir::FolderCard> older(dynamic_cast<RiDir::FolderCard*>(welcome->content->getChildren()->get(2).get()));
    ASSERT_TRUE(older);
    RiDir::FolderCard::OpenAction press = older->onClick;
    EXPECT_TRUE(press(older->path));
    EXPECT_EQ(welcomeCards(), (Names{at("a"), at("b")}));
    EXPECT_EQ(text(RiDir::Settings::current->workspaceFolder), at("a"));
}

TEST_F(OpenWorkspaceTest, AnEmptyPathChangesNothingAndAnUnsavableListStillOpens) {
    ctx->openWorkspaceAction(String::empty());
    ctx->openWorkspaceAction(nullptr);
    EXPECT_FALSE(Vx::IO::File(VX_STR("config")).exists());
    EXPECT_FALSE(tree->getRoot());

    // "config" is a file: the list cannot be saved, and the workspace opens all the same.
    std::ofstream("config") << "not a folder";
    ctx->openWorkspaceAction(str(ws));
    EXPECT_EQ(namesOf(ctx->recentFolders), Names{ws});
    EXPECT_EQ(text(RiDir::Settings::current->workspaceFolder), ws);
    ASSERT_TRUE(tree->getRoot());
    EXPECT_EQ(text(tree->getRoot()->path), ws);
}

TEST_F(RecentWorkspacesTest, TheFolderRequesterAnswersThePickedPathOrNothing) {
    ASSERT_FALSE(fakeChooser.dir().empty());
    std::string odd = ws + "/it's \"odd\" $(touch pwned)";
    setenv("FAKE_ZENITY_ANSWER", odd.c_str(), 1);
    EXPECT_EQ(text(Vx::Uix::FolderRequester::requestFolder(VX_STR("Open workspace folder"), nullptr)), odd);
    unsetenv("FAKE_ZENITY_ANSWER");
    EXPECT_FALSE(Vx::Uix::FolderRequester::requestFolder(VX_STR("Open workspace folder"), nullptr));
    EXPECT_FALSE(onDisk("pwned"));
}

}  // namespace
}  // namespace WorkspaceOpsTest
