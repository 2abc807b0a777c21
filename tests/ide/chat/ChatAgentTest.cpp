// The chat panel in agent mode through the window: a scripted tool call writes into the
// workspace and reaches the open tabs the user left alone, Cancel stops a run during a slow
// tool, the slash commands answer in the transcript, and a long conversation is compacted
// before the user's request goes out.
#include <fcntl.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "ide/agent/IdeAgentTools.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/chat/ChatAgentRound.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/program/MainLoop.h"
#include "tests/ide/chat/ChatPanelFixture.h"

namespace ChatTest {
namespace {

using FakeAiServer = VxTest::FakeAiServer;

// Whether a process of this test (a descendant a few generations down: an agent's command runs
// below the supervisor and the confinement helper's processes) runs with exactly these
// arguments: the agent's command has started once it does.
// A file of /proc, or "" once its process has gone (which it may do between the listing and
// the read: the stream's read then fails with ESRCH).
std::string procFile(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

bool descendantRuns(const std::string& arguments) {
    auto parentOf = [](const std::string& pid) -> long {
        std::string stat = procFile("/proc/" + pid + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long parent = -1;
        rest >> state >> parent;
        return parent;
    };
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = procFile((entry.path() / "cmdline").string());
        bool named = cmdline == arguments || (cmdline.size() > arguments.size() &&
                                              cmdline.compare(cmdline.size() - arguments.size() - 1, std::string::npos,
                                                              "/" + arguments) == 0);
        if (!named) continue;
        long ancestor = parentOf(pid);
        for (int hops = 0; hops < 8 && ancestor > 1; hops++) {
            if (ancestor == static_cast<long>(getpid())) return true;
            ancestor = parentOf(std::to_string(ancestor));
        }
    }
    return false;
}

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool hasRow(const std::vector<std::pair<int, std::string>>& rows, int kind, const std::string& text) {
    for (const auto& row : rows)
        if (row.first == kind && row.second == text) return true;
    return false;
}

class ChatAgent : public ChatPanelFixture {
protected:
    ChatGptView* openAgentChat() {
        configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
        ChatGptView* panel = openChat();
        if (!panel) return nullptr;
        clickInto(panel->agentModeCheck.get(), 6, 6);
        EXPECT_TRUE(panel->agentMode);
        return panel;
    }
    // The rows from the first one whose text starts with `head`.
    static std::vector<std::string> rowsFrom(ChatGptView* panel, const std::string& head) {
        std::vector<std::string> out;
        for (const auto& row : rows(panel))
            if (!out.empty() || row.second.rfind(head, 0) == 0) out.push_back(row.second);
        return out;
    }
};

TEST_F(ChatAgent, AScriptedWriteReachesTheWorkspaceAndTheUntouchedOpenTab) {
    std::string a = project + "/a.txt";
    spit(a, "old a\n");
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    openEditor(a);
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "write", "{\\\"path\\\":\\\"a.txt\\\",\\\"content\\\":\\\"agent a\\\\n\\\"}"));
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Written"));
    submit(panel, "rewrite a");
    ASSERT_TRUE(waitForReply(panel));

    EXPECT_EQ(slurp(a), "agent a\n");
    EXPECT_EQ(text(a), "agent a\n");
    EXPECT_FALSE(dirty(a));
    auto shown = rows(panel);
    EXPECT_TRUE(hasRow(shown, ChatRow::SYSTEM, "tool: write a.txt"));
    EXPECT_TRUE(hasRow(shown, ChatRow::ASSISTANT, "Written"));
    EXPECT_TRUE(hasRow(shown, ChatRow::SYSTEM, "(synced 1 open buffer to disk)"));

    // The agent's prompt leads, then the chat prompt; the tools go along; the tool result
    // comes back in the next request.
    std::vector<std::string> bodies = chatBodies();
    ASSERT_EQ(bodies.size(), 2u);
    Messages first = messagesOf(bodies[0]);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], (std::pair<std::string, std::string>{"system", txt(RiDir::IdeAgentTools::systemPromptForAgent(str(project)))}));
    EXPECT_EQ(first[1], (std::pair<std::string, std::string>{"system", txt(ChatGptView::systemPromptText())}));
    EXPECT_EQ(first.back(), (std::pair<std::string, std::string>{"user", "rewrite a"}));
    EXPECT_TRUE(parse(bodies[0])->has(str("tools")));
    Messages second = messagesOf(bodies[1]);
    ASSERT_EQ(second.size(), first.size() + 2);
    EXPECT_EQ(second.back().first, "tool");
    EXPECT_NE(second.back().second.find("\"ok\":true"), std::string::npos) << second.back().second;

    // Stored: the user's message, the round and the answer; never the agent's prompt.
    auto stored = panel->currentSession()->messages;
    ASSERT_EQ(stored->getSize(), 5);
    EXPECT_EQ(txt(stored->get(1)->content), "rewrite a");
    EXPECT_EQ(txt(stored->get(3)->role), "tool");
    EXPECT_EQ(txt(stored->get(4)->content), "Written");

    // The tab took the file's new version as the one it read: the next look at the disk reads
    // nothing back in, and Ctrl+Z has nothing to take back.
    RiDir::MainLoop::lastPeriodicLookMs = 0;
    RiDir::MainLoop::runPass(*window);
    clickInto(ctx->editorsByTab->get(str(a)).get());
    ctrl(SDLK_z);
    EXPECT_EQ(text(a), "agent a\n");
    EXPECT_FALSE(dirty(a)) << "a Ctrl+Z that changed nothing marked the tab";
}

// A tab with unsaved changes when the round begins holds text that is on disk nowhere: the
// agent's write of its file leaves that text and its undo in the tab, the chat says so, and the
// next save asks before it would overwrite the agent's version.
TEST_F(ChatAgent, AnAgentWriteOverAnUnsavedTabKeepsItsTextAndTheNextSaveAsks) {
    std::string a = project + "/a.c";
    spit(a, "int a;\n");
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    openEditor(a);
    type(" zebra");
    ASSERT_TRUE(dirty(a));
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "write", "{\\\"path\\\":\\\"a.c\\\",\\\"content\\\":\\\"agent a\\\\n\\\"}"));
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Written"));
    submit(panel, "rewrite a");
    ASSERT_TRUE(waitForReply(panel));

    EXPECT_EQ(slurp(a), "agent a\n");
    EXPECT_EQ(text(a), " zebraint a;\n");
    EXPECT_TRUE(dirty(a));
    auto shown = rows(panel);
    EXPECT_TRUE(hasRow(shown, ChatRow::SYSTEM, "(kept your unsaved edits in " + a + "; the agent's version is on disk)"));
    EXPECT_FALSE(hasRow(shown, ChatRow::SYSTEM, "(synced 1 open buffer to disk)"));
    clickInto(ctx->editorsByTab->get(str(a)).get());
    ctrl(SDLK_s);
    EXPECT_NE(question().find("changed on disk"), std::string::npos) << question();
    answer("Cancel");
    EXPECT_EQ(slurp(a), "agent a\n");
    ctrl(SDLK_z);
    EXPECT_EQ(text(a), " zebrint a;\n") << "the typing is still the tab's to take back";
}

// The same while the Quit question lists the tab: Save then asks about the agent's version on
// disk instead of writing whatever the tab was made to hold.
TEST_F(ChatAgent, AnAgentWriteWhileTheQuitQuestionListsTheTabIsNotOverwrittenUnasked) {
    std::string b = project + "/b.c";
    spit(b, "int b;\n");
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    openEditor(b);
    type("mine ");
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "write", "{\\\"path\\\":\\\"b.c\\\",\\\"content\\\":\\\"agent b\\\\n\\\"}"));
    server.queueHeldChatText("Written");
    submit(panel, "rewrite b");
    ASSERT_TRUE(VxTest::waitUntil([&] {
        pump();
        return chatBodies().size() == 2 && slurp(b) == "agent b\n";
    }, 10000));
    ASSERT_TRUE(pick("Ostrel Dovra", "Quit"));
    settle();
    ASSERT_NE(question().find(b), std::string::npos) << question();
    server.release();
    ASSERT_TRUE(waitForReply(panel));
    EXPECT_EQ(text(b), "mine int b;\n");

    answer("Save");
    EXPECT_NE(question().find("changed on disk"), std::string::npos) << question();
    EXPECT_EQ(slurp(b), "agent b\n") << "nothing is written before the answer";
    answer("Overwrite");
    EXPECT_EQ(slurp(b), "mine int b;\n");
    EXPECT_FALSE(window->isOpen());
}

// Quit while an agent's command runs: the round is cancelled as its Cancel button would, and
// the command, one that ignores the terminate signal, has ended before the window is gone, so
// nothing is written in the workspace after the Quit.
TEST_F(ChatAgent, QuitDuringACommandEndsItBeforeTheWindowCloses) {
    RiDir::AiAgentsConfig::update([](RiDir::AiAgentsConfig& config) {
        config.allowedCommands->add(make<RiDir::AllowedCommand>(str("sh"), str("runs scripts")));
        return true;
    });
    const std::string late = project + "/late.txt";
    spit(project + "/late.sh", "trap '' TERM\nwhile :; do echo x >> late.txt; sleep 0.05; done\n");
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "run_command", "{\\\"command\\\":\\\"sh late.sh\\\"}"));
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("done"));
    submit(panel, "run the script");
    ASSERT_TRUE(VxTest::waitUntil([&] {
        pump();
        return descendantRuns(std::string("sh\0" "late.sh\0", 11)) && !slurp(late).empty();
    }, 10000));
    ASSERT_TRUE(pick("Ostrel Dovra", "Quit"));
    EXPECT_FALSE(window->isOpen());
    const std::string written = slurp(late);
    EXPECT_FALSE(descendantRuns(std::string("sh\0" "late.sh\0", 11))) << "the command still runs";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(slurp(late).size(), written.size()) << "the command wrote after the Quit";
    pump();
}

// A tool that asks the user's permission, and the run is stopped while the question is open:
// by the chat's Cancel, or by Quit, which waits for the round's work to end. The question
// ends at once as a refusal and goes away, the round ends without the question's two-minute
// wait, and nothing is added to the allow-list.
TEST_F(ChatAgent, StoppingARunWhileItsToolAsksPermissionEndsTheQuestionAsARefusal) {
    auto allowed = [](const char* command) {
        Ref<RiDir::AiAgentsConfig> config = RiDir::AiAgentsConfig::load();
        for (int32_t i = 0; i < config->allowedCommands->getSize(); i++)
            if (txt(config->allowedCommands->get(i)->command) == command) return true;
        return false;
    };
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Quit" : "Cancel");
        ChatGptView* panel = quit ? ChatGptView::mounted : openAgentChat();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->agentMode);
        server.queue(FakeAiServer::Wire::ChatCompletions,
                     FakeAiServer::chatToolCall("c1", "add_command", "{\\\"command\\\":\\\"grep\\\"}"));
        size_t asked = chatBodies().size();
        submit(panel, "allow yourself grep");
        ASSERT_TRUE(VxTest::waitUntil([&] {
            pump();
            return question().find("    grep") != std::string::npos;
        }, 10000)) << "the question never showed";
        if (!quit) {
            clickInto(panel->cancelButton.get(), 6, 4);
            // Far less than the question's own two minutes.
            ASSERT_TRUE(waitForReply(panel)) << "the round waits on the question";
            EXPECT_EQ(topDialog(), nullptr) << question();
            EXPECT_TRUE(hasRow(rows(panel), ChatRow::SYSTEM, "Cancelled. The agent stopped after the current step."));
            EXPECT_EQ(chatBodies().size(), asked + 1) << "no request after Cancel";
        } else {
            testing::internal::CaptureStdout();
            bool picked = pick("Ostrel Dovra", "Quit");
            std::string out = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(picked);
            EXPECT_FALSE(window->isOpen());
            EXPECT_NE(out.find("[chat.agent] 1 running round(s) cancelled, their work ended\n"), std::string::npos) << out;
            // The process's end stops the rounds again: the one Quit stopped is no longer one.
            testing::internal::CaptureStdout();
            RiDir::ChatAgentRound::stopAll();
            out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(out.find("running round"), std::string::npos) << out;
            pump();
            EXPECT_EQ(topDialog(), nullptr) << question();
        }
        EXPECT_FALSE(allowed("grep"));
    }
}

// The log says in words what a round did: where the tools work, and that they start afresh
// when the workspace folder changes; no debugging marks.
TEST_F(ChatAgent, TheLogOfARoundSaysWhatHappenedInWords) {
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Done"));
    testing::internal::CaptureStdout();
    submit(panel, "look around");
    bool replied = waitForReply(panel);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(replied);
    EXPECT_NE(out.find("[chat.agent] the workspace folder is now " + project + ": the tools start afresh there\n"),
              std::string::npos) << out;
    for (const char* mark : {"ENTERED", "B!", "E: ", "wd=", "runAsync"})
        EXPECT_EQ(out.find(mark), std::string::npos) << mark << " in\n" << out;
}

// The IDE's once-a-second look at the disk reads the agent's write into the untouched tab
// while the run goes on: that tab counts as synced, and no row claims the user's edits were kept.
TEST_F(ChatAgent, ATabTheDiskCheckReloadedDuringTheRunCountsAsSynced) {
    std::string a = project + "/a.txt";
    spit(a, "old a\n");
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    openEditor(a);
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "write", "{\\\"path\\\":\\\"a.txt\\\",\\\"content\\\":\\\"agent a\\\\n\\\"}"));
    server.queueHeldChatText("Written");
    submit(panel, "rewrite a");
    ASSERT_TRUE(VxTest::waitUntil([&] {
        pump();
        return chatBodies().size() == 2 && slurp(a) == "agent a\n";
    }, 10000));
    RiDir::MainLoop::lastPeriodicLookMs = 0;
    RiDir::MainLoop::runPass(*window);
    ASSERT_EQ(text(a), "agent a\n") << "the disk check read the write back in";
    server.release();
    ASSERT_TRUE(waitForReply(panel));

    EXPECT_EQ(text(a), "agent a\n");
    EXPECT_FALSE(dirty(a));
    auto shown = rows(panel);
    EXPECT_TRUE(hasRow(shown, ChatRow::SYSTEM, "(synced 1 open buffer to disk)"));
    for (const auto& row : shown) EXPECT_EQ(row.second.find("kept your unsaved edits"), std::string::npos) << row.second;
}

TEST_F(ChatAgent, CancelInAnotherSessionLeavesTheAgentRunAlone) {
    RiDir::AiAgentsConfig::update([](RiDir::AiAgentsConfig& config) {
        config.allowedCommands->add(make<RiDir::AllowedCommand>(str("sleep"), str("waits")));
        return true;
    });
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "run_command", "{\\\"command\\\":\\\"sleep 5\\\"}"));
    // The plain question's answer is held back until the test lets it go.
    server.queueHeldChatText("plain answer");
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("agent done"));
    submit(panel, "run the slow step");
    Ref<RiDir::ChatSession> agentSession = panel->currentSession();
    ASSERT_TRUE(VxTest::waitUntil([&] { pump(); return chatBodies().size() == 1; }));

    clickInto(panel->plusButton.get(), 6, 6);
    clickInto(panel->agentModeCheck.get(), 6, 6);
    ASSERT_FALSE(panel->agentMode);
    submit(panel, "a plain question");
    ASSERT_TRUE(VxTest::waitUntil([&] { pump(); return chatBodies().size() == 2; }));
    clickInto(panel->cancelButton.get(), 6, 4);
    server.release();
    ASSERT_TRUE(waitForReply(panel));

    EXPECT_EQ(chatBodies().size(), 3u);
    ASSERT_GE(agentSession->messages->getSize(), 1);
    EXPECT_EQ(txt(agentSession->messages->get(agentSession->messages->getSize() - 1)->content), "agent done");
}

// A reply that comes once every other holder of the window it was asked from has let go (the
// end of a run, or of a test that stopped early) goes into that window's queue, which goes with
// the run: nothing touches a window that is gone.
TEST_F(ChatAgent, AReplyAfterItsWindowHasGoneTouchesNothingThatWent) {
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    server.queueHeldChatText("late");
    submit(panel, "hold on");
    ASSERT_TRUE(VxTest::waitUntil([&] { pump(); return chatBodies().size() == 1; }));
    Ref<RiDir::IdeToolExecutor> executor = panel->agentExecutor;
    ASSERT_TRUE(executor && executor->pendingEditorWrites) << "the round is out";
    window->close();
    RiDir::Program::mainWindow = nullptr;
    ctx->mainWindow = nullptr;
    window = nullptr;
    server.release();
    EXPECT_TRUE(VxTest::waitUntil([&] {
        Vx::Threading::TaskScheduler::handleMainTasks();
        return !executor->pendingEditorWrites;
    }, 10000)) << "the round never ended";

    // A window again for the end of the test.
    window = H::openWindow(1000, 700);
    ctx->mainWindow = window;
    RiDir::Program::mainWindow = window;
    window->setRootView(pane);
    Vx::Uix::MenuBar::install(window);
    window->setMenuStrip(ctx->menuStrip);
    window->layout();
}

TEST_F(ChatAgent, CancelDuringASlowToolKeepsTheRoundsAndTheTabTheUserEdited) {
    RiDir::AiAgentsConfig::update([](RiDir::AiAgentsConfig& config) {
        config.allowedCommands->add(make<RiDir::AllowedCommand>(str("sleep"), str("waits")));
        return true;
    });
    std::string a = project + "/a.txt", b = project + "/b.txt";
    spit(a, "old a\n");
    spit(b, "old b\n");
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    openEditor(a);
    openEditor(b);
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "write", "{\\\"path\\\":\\\"a.txt\\\",\\\"content\\\":\\\"agent a\\\\n\\\"}"));
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c2", "write", "{\\\"path\\\":\\\"b.txt\\\",\\\"content\\\":\\\"agent b\\\\n\\\"}"));
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c3", "run_command", "{\\\"command\\\":\\\"sleep 60\\\"}"));
    submit(panel, "rewrite both, then wait");
    // The third batch is under way on the agent's worker once its command runs and both
    // writes are on disk; the user types into b meanwhile.
    ASSERT_TRUE(VxTest::waitUntil([&] {
        pump();
        return chatBodies().size() == 3 && slurp(b) == "agent b\n" && descendantRuns(std::string("sleep\0" "60\0", 9));
    }, 10000));
    clickInto(ctx->editorsByTab->get(str(b)).get());
    type("mine ");
    ASSERT_EQ(text(b), "mine old b\n");
    clickInto(panel->cancelButton.get(), 6, 4);
    EXPECT_EQ(txt(panel->statusLabel->text), "Cancelling... (finishing the current step)");
    ASSERT_TRUE(waitForReply(panel)) << "the running command is stopped, not waited for";

    EXPECT_EQ(chatBodies().size(), 3u) << "no request after Cancel";
    EXPECT_EQ(slurp(a), "agent a\n");
    EXPECT_EQ(slurp(b), "agent b\n");
    EXPECT_EQ(text(a), "agent a\n");
    EXPECT_FALSE(dirty(a));
    EXPECT_EQ(text(b), "mine old b\n") << "the user's unsaved edit is kept";
    EXPECT_TRUE(dirty(b));
    auto shown = rows(panel);
    EXPECT_TRUE(hasRow(shown, ChatRow::SYSTEM, "Cancelled. The agent stopped after the current step."));
    EXPECT_TRUE(hasRow(shown, ChatRow::SYSTEM, "(synced 1 open buffer to disk)"));
    EXPECT_TRUE(hasRow(shown, ChatRow::SYSTEM, "(kept your unsaved edits in " + b + "; the agent's version is on disk)"));
    auto stored = panel->currentSession()->messages;
    ASSERT_EQ(stored->getSize(), 8) << "the user's message and the three rounds stay";
    EXPECT_EQ(txt(stored->get(7)->role), "tool");
    EXPECT_FALSE(panel->inputField->readOnly);
}

TEST_F(ChatAgent, TheNewSessionToolStartsASessionCarryingItsContext) {
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::chatToolCall("c1", "new_session", "{\\\"context\\\":\\\"  port the makefile  \\\",\\\"name\\\":\\\"Port\\\"}"));
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("Started"));
    submit(panel, "start over");
    ASSERT_TRUE(waitForReply(panel));
    ASSERT_EQ(panel->sessions->getSize(), 2);
    Ref<RiDir::ChatSession> fresh = panel->currentSession();
    EXPECT_EQ(txt(fresh->name), "Port");
    EXPECT_TRUE(fresh->agentMode) << "agent mode carries over";
    ASSERT_EQ(fresh->messages->getSize(), 2);
    EXPECT_EQ(txt(fresh->messages->get(1)->content), "Summary of earlier conversation: port the makefile");
    EXPECT_TRUE(hasRow(rows(panel), ChatRow::SYSTEM, "New session 'Port' started with the carried-over context."));
    EXPECT_EQ(txt(panel->sessions->get(0)->messages->get(panel->sessions->get(0)->messages->getSize() - 1)->content), "Started");
}

TEST_F(ChatAgent, AgentModeWithoutAWorkspaceSaysSoAndKeepsTheText) {
    RiDir::Program::folderTree->setRoot(nullptr);
    ChatGptView* panel = openAgentChat();
    ASSERT_NE(panel, nullptr);
    submit(panel, "refactor main.c");
    pump();
    EXPECT_EQ(txt(panel->inputField->getText()), "refactor main.c");
    EXPECT_TRUE(chatBodies().empty());
    EXPECT_TRUE(hasRow(rows(panel), ChatRow::SYSTEM,
                       "Agent mode needs an open workspace: open a folder first, or clear \"Agent mode\" to send as a chat."));
    EXPECT_EQ(panel->currentSession()->messages->getSize(), 1);
}

TEST_F(ChatAgent, SlashCommandsAnswerInTheTranscriptAndSendNothing) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    clickInto(panel->contextCheck.get(), 6, 6);
    ASSERT_FALSE(panel->includeContext);
    int32_t prompt = ChatGptView::systemPromptText()->length();
    int32_t tokens = prompt * 100 / 400;
    std::string help =
        "Commands: /context (token breakdown of the next request), /context full (dump every message), /tools (list the "
        "tools the model can call), /new-session \"context\" (fresh session carrying only that context; keeps agent "
        "mode, service, model), /help";
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"/help", {"/help", help}},
        {"/Context", {"/Context", "Unknown command '/Context'. Try /help"}},
        {"/context  full", {"/context  full", "Unknown command '/context  full'. Try /help"}},
        {"/tools now", {"/tools now", "Unknown command '/tools now'. Try /help"}},
        {"  /context  ",
         {"  /context  ",
          "--- context: " + std::to_string(tokens) + " / 128000 tokens (0%), compacts at 96000  [..........] "
          "(uncalibrated -- send one message to calibrate)",
          "  System prompt: " + std::to_string(tokens) + " tokens (100%)", "  Your messages: 0 tokens (0%)  [0]",
          "  Assistant messages: 0 tokens (0%)  [0]",
          "Free: " + std::to_string(128000 - tokens) +
              " tokens.  Model: gpt-4o (openai), 1 msgs in session.  /context full dumps every message."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        panel->transcript->clearRows();
        submit(panel, c.typed);
        pump();
        std::vector<std::string> texts;
        for (const auto& row : rows(panel)) texts.push_back(row.second);
        EXPECT_EQ(texts, c.rows);
        EXPECT_EQ(txt(panel->inputField->getText()), "");
    }

    submit(panel, "/context full");
    pump();
    std::string cut = txt(ChatGptView::systemPromptText()).substr(0, 400) + " ...[" + std::to_string(prompt) + " chars]";
    ASSERT_GT(prompt, 400);
    EXPECT_EQ(rowsFrom(panel, "--- context: ~"),
              (std::vector<std::string>{"--- context: ~" + std::to_string(tokens) + " / 128000 tokens, compacts at 96000 (" +
                                            std::to_string(prompt) + " chars, cpt x100=400), 1 msgs, summarized=0 ---",
                                        "[0] system: " + cut, "--- end context ---"}));

    submit(panel, "/tools");
    pump();
    auto listed = rowsFrom(panel, "--- tools: ");
    auto specs = RiDir::IdeAgentTools::specs();
    ASSERT_EQ(listed.size(), size_t(specs->getSize()) + 4);
    EXPECT_EQ(listed[0], "--- tools: " + std::to_string(specs->getSize()) +
                             " IDE tools (agent mode OFF -- none of these are sent; enable Agent mode to use them)");
    EXPECT_EQ(listed[1].rfind("  " + txt(specs->get(0)->name) + " -- ", 0), 0u) << listed[1];
    EXPECT_EQ(listed[listed.size() - 3], "Provider-hosted tools: none (Settings > AI Agent > Hosted tools)");
    EXPECT_EQ(listed[listed.size() - 2],
              "run_command is restricted to the command list; add_command lets the model ask to extend it; "
              "allow-listed commands: " + std::to_string(RiDir::AiAgentsConfig::load()->allowedCommands->getSize()));
    EXPECT_EQ(listed.back(), "--- end tools ---");

    // Typed in two strokes: one text event carries at most 31 characters.
    clickInto(panel->inputField.get(), 4, 6);
    type("/new-session ");
    type("\"the build uses vbcc\"");
    H::key(*window, SDLK_RETURN);
    settle();
    pump();
    ASSERT_EQ(panel->sessions->getSize(), 2);
    EXPECT_EQ(txt(panel->currentSession()->name), "Chat 2");
    auto carried = panel->currentSession()->messages;
    ASSERT_EQ(carried->getSize(), 2);
    EXPECT_EQ(txt(carried->get(1)->content), "Summary of earlier conversation: the build uses vbcc");
    EXPECT_TRUE(hasRow(rows(panel), ChatRow::SYSTEM, "New session 'Chat 2' started with the carried-over context."));
    EXPECT_FALSE(panel->includeContext) << "the new session keeps the editor-context flag";
    EXPECT_TRUE(chatBodies().empty());
    EXPECT_EQ(panel->sessions->get(0)->messages->getSize(), 1) << "commands are never stored";
}

TEST_F(ChatAgent, ALongConversationIsCompactedBeforeTheRequestGoesOut) {
    RiDir::AiAgentsConfig::update([](RiDir::AiAgentsConfig& config) {
        config.compactAtPercent = 10;
        return true;
    });
    configure("openai", "OpenAI", "sk-test-123", "gpt-4");  // a window of 8192 tokens
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    clickInto(panel->contextCheck.get(), 6, 6);
    clickInto(panel->plusButton.get(), 6, 6);
    ASSERT_EQ(panel->sessions->getSize(), 2);
    // Ten earlier turns of 400 characters each: well past 819 tokens.
    Ref<RiDir::ChatSession> session = panel->currentSession();
    for (int i = 0; i < 10; i++)
        session->messages->add(make<RiDir::Modules::ChatGpt::ChatMessage>(
            str(i % 2 ? "assistant" : "user"), str(std::string(1, char('a' + i)) + std::string(399, '.'))));
    panel->renderCurrentSession();

    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("SUMMARY"));
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("on it"));
    submit(panel, "next step");
    // The user turns to the other session while the summary is on its way: the request still
    // carries the conversation it was sent in.
    panel->sessionDropDown->handleMenuPick(0);
    ASSERT_TRUE(waitForReply(panel));

    std::vector<std::string> bodies = chatBodies();
    ASSERT_EQ(bodies.size(), 2u);
    Messages compaction = messagesOf(bodies[0]);
    ASSERT_EQ(compaction.size(), 2u);
    EXPECT_EQ(compaction[0], (std::pair<std::string, std::string>{"system", ChatGptView::compactionPrompt}));
    std::string folded;
    for (int i = 0; i < 5; i++)
        folded += std::string(i % 2 ? "assistant" : "user") + ": " + std::string(1, char('a' + i)) + std::string(399, '.') + "\n";
    EXPECT_EQ(compaction[1], (std::pair<std::string, std::string>{"user", folded}));

    Messages request = messagesOf(bodies[1]);
    ASSERT_EQ(request.size(), 8u);
    EXPECT_EQ(request[0].second, txt(ChatGptView::systemPromptText()));
    EXPECT_EQ(request[1], (std::pair<std::string, std::string>{"system", "Summary of earlier conversation: SUMMARY"}));
    EXPECT_EQ(request[2].second[0], 'f');
    EXPECT_EQ(request[7], (std::pair<std::string, std::string>{"user", "next step"}));

    EXPECT_EQ(txt(session->contextSummary), "SUMMARY");
    EXPECT_EQ(session->summarizedCount, 6);
    ASSERT_EQ(session->messages->getSize(), 13) << "the stored conversation stays whole, with the reply";
    EXPECT_EQ(txt(session->messages->get(12)->content), "on it");
    EXPECT_EQ(panel->sessions->get(0)->messages->getSize(), 1);
}

TEST_F(ChatAgent, ARequestCarriesTheOlderPartsNotYetLoaded) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 99; i++)
        panel->history->add(make<RiDir::Modules::ChatGpt::ChatMessage>(str(i % 2 ? "assistant" : "user"), str("m" + std::to_string(i))));
    panel->persistSessions();
    // As after a restart: the session comes back with its newest stretch only.
    panel->sessions = RiDir::ChatSessionStore::loadIndex();
    panel->switchToSession(0);
    ASSERT_TRUE(RiDir::ChatSessionStore::hasOlderParts(panel->currentSession()));
    ASSERT_LT(panel->history->getSize(), 100);

    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("seen it all"));
    submit(panel, "latest");
    ASSERT_TRUE(waitForReply(panel));
    Messages sent = messagesOf(chatBodies().at(0));
    ASSERT_EQ(sent.size(), 101u);
    EXPECT_EQ(sent[1], (std::pair<std::string, std::string>{"user", "m0"}));
    EXPECT_EQ(sent[100], (std::pair<std::string, std::string>{"user", "latest"}));
    EXPECT_EQ(panel->currentSession()->messages->getSize(), 102);
}

TEST_F(ChatAgent, CalibrationFollowsTheCountedTokensWithinItsBounds) {
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    struct Case {
        int64_t chars;
        int32_t tokens, ratio, lastTokens;
    };
    // The last row: a history of 30 million characters, whose hundredfold passes 32 bits.
    const Case cases[] = {{10000, 2600, 384, 2600},
                          {1000, 50, 800, 50},
                          {100, 1000, 150, 1000},
                          {5000, 0, 150, 1000},
                          {30000000, 7500000, 400, 7500000}};
    Ref<RiDir::ChatSession> session = panel->currentSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        panel->lastRequestChars = c.chars;
        auto reply = make<RiDir::Modules::ChatGpt::ChatGptResponse>(true, 200, str("ok"));
        reply->promptTokens = c.tokens;
        panel->calibrateFromReply(session, reply);
        EXPECT_EQ(session->charsPerTokenX100, c.ratio);
        EXPECT_EQ(session->lastPromptTokens, c.lastTokens);
    }
    // An uncalibrated anthropic session counts 3.5 characters a token.
    session->charsPerTokenX100 = 0;
    session->provider = str("anthropic");
    EXPECT_EQ(panel->charsPerTokenX100(session), 350);
}

}  // namespace
}  // namespace ChatTest
