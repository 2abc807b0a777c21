// Cancel in the chat panel while the service drips its reply, a byte every three seconds, in
// plain chat and in agent mode: the request ends at once and its connection is closed, the
// panel says so, nothing of the reply enters the session, and the next question is answered.
#include <chrono>
#include <string>

#include "tests/ide/chat/ChatPanelFixture.h"

namespace ChatTest {
namespace {

using FakeAiServer = VxTest::FakeAiServer;

class ChatCancel : public ChatPanelFixture {};

TEST_F(ChatCancel, CancelEndsADrippingRequestToTheServiceAndTheNextQuestionIsAnswered) {
    struct Case {
        const char* what;
        bool agent;
        // What the panel shows once the run has ended.
        int kind;
        const char* shown;
        // Whether the question stays in the session (the agent keeps its run) or goes back
        // into the input for the user to send again.
        bool questionKept;
    };
    const Case cases[] = {
        {"plain chat", false, ChatRow::ASSISTANT, "cancelled", false},
        {"agent mode", true, ChatRow::SYSTEM, "Cancelled. The agent stopped after the current step.", true},
    };
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clickInto(panel->plusButton.get(), 6, 6);
        if (panel->agentMode != c.agent) clickInto(panel->agentModeCheck.get(), 6, 6);
        ASSERT_EQ(panel->agentMode, c.agent);
        // Forty bytes three seconds apart: two minutes, far past every wait below.
        server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::dripping());
        server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("the second answer"));
        size_t asked = chatBodies().size();
        int hangups = server.clientHangups();
        int32_t before = panel->currentSession()->messages->getSize();

        submit(panel, "the first question");
        ASSERT_TRUE(VxTest::waitUntil([&] {
            pump();
            return chatBodies().size() == asked + 1;
        }, 20000));
        auto pressed = std::chrono::steady_clock::now();
        clickInto(panel->cancelButton.get(), 6, 4);
        EXPECT_EQ(txt(panel->statusLabel->text), "Cancelling... (finishing the current step)");
        ASSERT_TRUE(VxTest::waitUntil([&] {
            pump();
            return panel->busySessions->getSize() == 0;
        }, 20000)) << "the request is stopped, not waited for";
        RecordProperty(std::string(c.agent ? "agent" : "plain") + "CancelMs",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - pressed).count()));
        EXPECT_TRUE(VxTest::waitUntil([&] { return server.clientHangups() == hangups + 1; }, 20000))
            << "the service sees the connection closed";
        EXPECT_EQ(chatBodies().size(), asked + 1) << "no request after Cancel";
        bool said = false;
        for (const auto& row : rows(panel)) said = said || (row.first == c.kind && row.second == c.shown);
        EXPECT_TRUE(said);
        auto stored = panel->currentSession()->messages;
        ASSERT_EQ(stored->getSize(), before + (c.questionKept ? 1 : 0));
        if (c.questionKept) {
            EXPECT_EQ(txt(stored->get(before)->content), "the first question");
        }

        if (c.questionKept) {
            submit(panel, "the second question");
        } else {
            EXPECT_EQ(txt(panel->inputField->getText()), "the first question");
            clickInto(panel->inputField.get(), 4, 6);
            H::key(*window, SDLK_RETURN);
            settle();
        }
        ASSERT_TRUE(VxTest::waitUntil([&] {
            pump();
            return panel->busySessions->getSize() == 0 && chatBodies().size() == asked + 2;
        }, 20000));
        Messages sent = messagesOf(chatBodies().back());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>{"user", c.questionKept ? "the second question"
                                                                                         : "the first question"}));
        for (const auto& m : sent) EXPECT_NE(m.first, "assistant") << "nothing of the stopped reply: " << m.second;
        std::string lastAnswer;
        for (const auto& row : rows(panel))
            if (row.first == ChatRow::ASSISTANT) lastAnswer = row.second;
        EXPECT_EQ(lastAnswer, "the second answer");
        EXPECT_EQ(txt(stored->get(stored->getSize() - 1)->content), "the second answer");
    }
}

}  // namespace
}  // namespace ChatTest
