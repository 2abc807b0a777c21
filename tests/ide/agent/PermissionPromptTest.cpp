// The Allow/Deny question of add_command and remove_command, asked from the tool worker and
// answered by clicks in the main window with the real menu strip installed.
#include <atomic>
#include <filesystem>
#include <thread>

#include "ide/agent/IdeToolExecutor.h"
#include "ide/program/Program.h"
#include "ide/workspace/FolderTreeView.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/ide/editing/EditorWindowFixture.h"

namespace AgentTest {
namespace {

class PermissionPrompt : public EditorWindowTest::EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        std::filesystem::create_directories(scratch + "/ws");
        std::filesystem::create_directories(scratch + "/config");
        spit(scratch + "/config/ai-agents.json", R"({"allowedCommands":[{"command":"make","description":""}]})");
        executor = Vx::make<RiDir::IdeToolExecutor>(str(scratch + "/ws"));
        RiDir::Program::permissionPollMs = 10;
    }
    void TearDown() override {
        if (worker.joinable()) worker.join();
        RiDir::Program::permissionPollMs = 100;
        RiDir::Program::permissionSleep = [](int64_t ms) { Vx::Threading::Thread::sleep(ms); };
        EditorWindowFixture::TearDown();
    }
    // Starts the tool on a worker, as the agent loop does, and pumps the main thread until the
    // question shows.
    void ask(const std::string& tool, const std::string& args) {
        done = false;
        worker = std::thread([this, tool, args] {
            reply = callTool(executor, tool, args);
            done = true;
        });
        for (int round = 0; round < 4000 && question().empty() && !done; round++) pump();
    }
    void pump() {
        window->pumpMainThreadTasks();
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void finish() {
        for (int round = 0; round < 4000 && !done; round++) pump();
        worker.join();
    }
    std::string allowList() { return slurp(scratch + "/config/ai-agents.json"); }

    Ref<RiDir::IdeToolExecutor> executor;
    std::thread worker;
    std::atomic<bool> done{false};
    Answer reply;
};

TEST_F(PermissionPrompt, AllowAddsTheCommandAndTheDialogShowsWhatWasAsked) {
    ask("add_command", R"({"command":"grep","description":"search files","reason":"to find the callers"})");
    EXPECT_EQ(question(),
              "The AI agent is asking to run the command:\n\n    grep\n\nsearch files\n\nReason given: to find the callers"
              "\n\nAllowing adds it to the allow-list in Settings -> AI Agent, where you can remove it later.");
    EXPECT_FALSE(done.load());
    answer("Allow");
    finish();
    EXPECT_EQ(reply.text, R"({"ok":true,"result":{"added":true,"command":"grep"}})");
    EXPECT_NE(allowList().find(R"("command":"grep")"), std::string::npos) << allowList();
    EXPECT_NE(allowList().find("search files"), std::string::npos);
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(PermissionPrompt, DenyAndSilenceLeaveTheListAlone) {
    const std::string before = allowList();
    ask("remove_command", R"({"command":"make","reason":"it is not used"})");
    EXPECT_EQ(question(), "The AI agent wants to REMOVE this command from the command list:\n\n    make\n\nReason given: it is not used");
    answer("Deny");
    finish();
    EXPECT_EQ(reply.code(), "permission_denied");
    EXPECT_EQ(reply.error(), "the user did not allow removing 'make'");
    EXPECT_EQ(allowList(), before);

    // Escape closes the question as its close box does: a refusal.
    ask("add_command", R"({"command":"cc"})");
    ASSERT_FALSE(question().empty());
    EditorWindowTest::H::key(*window, SDLK_ESCAPE, KMOD_NONE);
    finish();
    EXPECT_EQ(reply.error(), "the user did not allow 'cc'");
    EXPECT_EQ(topDialog(), nullptr);

    // No answer: the wait counts 1,200 naps of 100 ms and refuses; the question stays up.
    std::atomic<int> naps{0};
    RiDir::Program::permissionPollMs = 100;
    RiDir::Program::permissionSleep = [&](int64_t ms) {
        EXPECT_EQ(ms, 100);
        naps++;
    };
    ask("add_command", R"({"command":"gcc"})");
    finish();
    EXPECT_EQ(naps.load(), 1200);
    EXPECT_EQ(reply.error(), "the user did not allow 'gcc'");
    for (int round = 0; round < 100 && question().empty(); round++) pump();
    EXPECT_NE(question().find("    gcc"), std::string::npos);
    EXPECT_EQ(allowList(), before);
}

TEST_F(PermissionPrompt, RemoveAfterAllowAndTheTreeRefreshIsPostedToTheWindow) {
    ask("remove_command", R"({"command":"make"})");
    answer("Allow");
    finish();
    EXPECT_EQ(reply.text, R"({"ok":true,"result":{"removed":true,"command":"make"}})");
    EXPECT_EQ(allowList().find("make"), std::string::npos) << allowList();

    // The file tree shown in the window: the refresh is posted, and lists what a tool wrote.
    settings->workspaceFolder = str(scratch + "/ws");
    RiDir::Program::folderTree->setRoot(str(scratch + "/ws"));
    ctx->leftSlot->addChild(RiDir::Program::folderTree);
    window->layout();
    settle();
    spit(scratch + "/ws/new.c", "int x;\n");
    Answer refreshed = callTool(executor, "refresh_file_tree", "");
    EXPECT_EQ(refreshed.text, R"({"ok":true,"result":{"scheduled":true}})");
    pump();
    bool listed = false;
    for (const auto& child : *RiDir::Program::folderTree->getRoot()->children)
        listed = listed || child->name->toStdString() == "new.c";
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace AgentTest
