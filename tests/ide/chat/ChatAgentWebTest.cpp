// Cancel in the chat panel while the agent's web request waits on a server that sends a byte
// every few seconds: the request ends at once, the batch's next call never starts, and no
// request to the service follows.
#include <string>

#include "ide/agent/AsyncChatGptAgent.h"
#include "tests/ide/chat/ChatPanelFixture.h"
#include "tests/support/net/TestServer.h"

namespace ChatTest {
namespace {

using FakeAiServer = VxTest::FakeAiServer;

class ChatAgentWeb : public ChatPanelFixture {};

TEST_F(ChatAgentWeb, CancelEndsADrippingWebRequestAndTheBatchsNextCall) {
    // Forty bytes three seconds apart: two minutes, far past the panel's wait below.
    VxTest::TestServer drip({VxTest::trickling("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n", 40, 3000)});
    configure("openai", "OpenAI", "sk-test-123", "gpt-4o");
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    clickInto(panel->agentModeCheck.get(), 6, 6);
    ASSERT_TRUE(panel->agentMode);
    std::string calls;
    for (const char* id : {"c1", "c2"})
        calls += std::string(calls.empty() ? "" : ",") + R"({"id":")" + id +
                 R"(","type":"function","function":{"name":"web_request","arguments":"{\"url\":\")" + drip.url("/slow") +
                 R"(\"}"}})";
    server.queue(FakeAiServer::Wire::ChatCompletions,
                 FakeAiServer::json(200, R"({"choices":[{"message":{"content":null,"tool_calls":[)" + calls + "]}}]}"));
    submit(panel, "fetch the slow page twice");
    ASSERT_TRUE(VxTest::waitUntil([&] {
        pump();
        return drip.connections() == 1;
    }, 10000));
    clickInto(panel->cancelButton.get(), 6, 4);
    ASSERT_TRUE(waitForReply(panel)) << "the request is stopped, not waited for";

    EXPECT_EQ(drip.connections(), 1) << "the batch's second call never started";
    EXPECT_EQ(chatBodies().size(), 1u) << "no request after Cancel";
    auto stored = panel->currentSession()->messages;
    ASSERT_GE(stored->getSize(), 3);
    int32_t last = stored->getSize() - 1;
    EXPECT_EQ(txt(stored->get(last - 1)->toolCallId), "c1");
    EXPECT_EQ(txt(stored->get(last - 1)->content),
              R"({"code":"io_error","ok":false,"error":"the run was cancelled, so the request was stopped"})");
    EXPECT_EQ(txt(stored->get(last)->toolCallId), "c2");
    EXPECT_EQ(txt(stored->get(last)->content), txt(RiDir::Modules::ChatGpt::AsyncChatGptAgent::notRunText()));
    bool said = false;
    for (const auto& row : rows(panel))
        said = said || (row.first == ChatRow::SYSTEM && row.second == "Cancelled. The agent stopped after the current step.");
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace ChatTest
