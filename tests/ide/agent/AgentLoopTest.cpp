// The agent loop through the real OpenAI provider and a fake AI server: tool rounds on the
// tool worker, the final answer, cancellation at each check and the round cap.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskThreadType.h"
#include "ide/agent/AsyncChatGptAgent.h"
#include "ide/agent/ChatGptAgent.h"
#include "ide/ai/OpenAiProvider.h"
#include "tests/ide/ai/AiTestSupport.h"

namespace AiTest {
namespace {

using Wire = VxTest::FakeAiServer::Wire;
using VxTest::FakeAiServer;

// Answers every call with its name and arguments, or as the test tells it; notes the thread.
class ScriptedExecutor : public Vx::Lang::Object, public ToolExecutor {
    VX_OBJECT(ScriptedExecutor, "AiTest.ScriptedExecutor", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    Ref<String> execute(const Ref<ToolCall>& call) override {
        ranOffMain = ranOffMain && std::this_thread::get_id() != mainThread;
        calls++;
        if (onCall) onCall();
        std::string name = text(call->name);
        if (name == "returns_null") return nullptr;
        if (name == "raises") VX_FAIL(VX_STR("bad \"path\"\n"));
        return str("{\"ok\":true,\"result\":\"" + name + " " + AsyncChatGptAgent::escapeJson(call->argumentsJson)->toStdString() + "\"}");
    }
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> ranOffMain{true};
    std::atomic<int> calls{0};
    std::function<void()> onCall;
};

class AgentLoop : public ServerFixture {
protected:
    Ref<AsyncChatGptAgent> agent(const Ref<ScriptedExecutor>& executor) {
        auto a = make<AsyncChatGptAgent>(OpenAiProvider::withApiKey(str("sk-agent")), readFileTool(), executor);
        a->cancelToken = make<ChatCancelToken>();
        return a;
    }
};

TEST_F(AgentLoop, AToolRoundThenTheFinalAnswer) {
    server.queue(Wire::ChatCompletions, FakeAiServer::chatToolCall("call_1", "read_file", "{\\\"path\\\":\\\"a.c\\\"}"));
    server.queue(Wire::ChatCompletions, FakeAiServer::chatText("It prints hello.", 321));
    auto executor = make<ScriptedExecutor>();
    auto loop = agent(executor);
    std::vector<size_t> rounds;
    loop->onRoundMessages = [&](const Ref<AiProvider::MessageList>& appended) {
        rounds.push_back(static_cast<size_t>(appended->getSize()));
        return true;
    };
    auto conversation = messages({msg("user", "What does a.c do?")});
    Ref<ChatGptResponse> answer = await(loop->runAsync(conversation));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->success);
    EXPECT_EQ(text(answer->text), "It prints hello.");
    EXPECT_EQ(answer->promptTokens, 321);
    EXPECT_TRUE(executor->ranOffMain.load());
    EXPECT_EQ(rounds, std::vector<size_t>({2}));
    ASSERT_EQ(conversation->getSize(), 4);
    EXPECT_EQ(text(conversation->get(1)->role), "assistant");
    EXPECT_EQ(text(conversation->get(1)->toolCalls->get(0)->id), "call_1");
    EXPECT_EQ(text(conversation->get(2)->role), "tool");
    EXPECT_EQ(text(conversation->get(2)->toolCallId), "call_1");
    EXPECT_EQ(text(conversation->get(3)->content), "It prints hello.");
    // The second request carried the first round back to the service.
    std::vector<std::string> bodies = server.bodiesTo("/v1/chat/completions");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[1].find(R"({"role":"tool","tool_call_id":"call_1","content":"{\"ok\":true,\"result\":\"read_file {\\\"path\\\":\\\"a.c\\\"}\"}","name":"read_file"})"),
              std::string::npos)
        << bodies[1];
}

TEST_F(AgentLoop, ToolsThatFailAnswerWithAJsonErrorAndTheLoopGoesOn) {
    server.queue(Wire::ChatCompletions,
                 FakeAiServer::json(200, R"({"choices":[{"message":{"content":null,"tool_calls":[)"
                                         R"({"id":"a","type":"function","function":{"name":"returns_null","arguments":"{}"}},)"
                                         R"({"id":"b","type":"function","function":{"name":"raises","arguments":"{}"}}]}}]})"));
    server.queue(Wire::ChatCompletions, FakeAiServer::chatText("ok"));
    auto conversation = messages({msg("user", "go")});
    Ref<ChatGptResponse> answer = await(agent(make<ScriptedExecutor>())->runAsync(conversation));
    EXPECT_TRUE(answer->success);
    ASSERT_EQ(conversation->getSize(), 5);
    EXPECT_EQ(text(conversation->get(2)->content), R"({"ok":false,"error":"tool returned null"})");
    EXPECT_EQ(text(conversation->get(3)->content), R"({"ok":false,"error":"bad \"path\"\n"})");
}

// A cancel during a batch stops it at the next call: the calls after it never start and
// answer so. A cancel while the service drips its reply ends the request at once, and nothing
// of that reply enters the conversation.
TEST_F(AgentLoop, CancelStopsAtTheNextCheckAndLeavesNothingRunning) {
    struct Case {
        const char* what;
        int cancelAt;  // 0: before the run; 1: while the first request runs; 2: during the batch
        int callsInReply;
        int requests;
        int toolCalls;
        int messagesAfter;
    };
    const Case cases[] = {
        {"before the run", 0, 1, 0, 0, 1},
        {"while the request runs", 1, 1, 1, 0, 1},
        {"during the tool batch", 2, 1, 1, 1, 3},
        {"during the first of three calls", 2, 3, 1, 1, 5},
    };
    for (const Case& c : cases) {
        VxTest::FakeAiServer fresh;
        RiDir::Settings::current->openaiBaseUrl = str(fresh.baseUrl());
        std::string calls;
        for (int i = 0; i < c.callsInReply; i++)
            calls += std::string(i ? "," : "") + R"({"id":"c)" + std::to_string(i) +
                     R"(","type":"function","function":{"name":"read_file","arguments":"{}"}})";
        fresh.queue(Wire::ChatCompletions,
                    c.cancelAt == 1 ? FakeAiServer::dripping()
                                    : FakeAiServer::json(200, R"({"choices":[{"message":{"content":null,"tool_calls":[)" + calls +
                                                                  "]}}]}"));
        auto executor = make<ScriptedExecutor>();
        auto loop = agent(executor);
        if (c.cancelAt == 0) loop->cancelToken->cancel();
        if (c.cancelAt == 2) executor->onCall = [token = loop->cancelToken] { token->cancel(); };
        auto conversation = messages({msg("user", "go")});
        auto outcome = make<VxTest::AwaitOutcome<Ref<ChatGptResponse>>>();
        VxTest::awaitInto<Ref<ChatGptResponse>>(loop->runAsync(conversation), outcome).start();
        if (c.cancelAt == 1) {
            ASSERT_TRUE(VxTest::waitUntil([&] { return fresh.requests().size() == 1u; }, 20000)) << c.what;
            loop->cancelToken->cancel();
        }
        // The dripping reply would take two minutes.
        ASSERT_TRUE(VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return outcome->done.load();
        }, 20000)) << c.what;
        if (c.cancelAt == 1) {
            EXPECT_TRUE(VxTest::waitUntil([&] { return fresh.clientHangups() == 1; })) << c.what;
        }
        ASSERT_TRUE(outcome->value) << c.what;
        EXPECT_EQ(text((*outcome->value)->text), "cancelled") << c.what;
        EXPECT_EQ(static_cast<int>(fresh.requests().size()), c.requests) << c.what;
        EXPECT_EQ(executor->calls.load(), c.toolCalls) << c.what;
        ASSERT_EQ(conversation->getSize(), c.messagesAfter) << c.what;
        for (int i = 3; i < c.messagesAfter; i++) {
            EXPECT_EQ(text(conversation->get(i)->content), text(AsyncChatGptAgent::notRunText())) << c.what;
            EXPECT_EQ(text(conversation->get(i)->toolCallId), "c" + std::to_string(i - 2)) << c.what;
        }
    }
}

TEST_F(AgentLoop, TheRoundCapEndsARunThatNeverStopsAskingForTools) {
    for (int i = 0; i < 3; i++) server.queue(Wire::ChatCompletions, FakeAiServer::chatToolCall("c", "read_file", "{}"));
    auto loop = agent(make<ScriptedExecutor>());
    loop->maxToolRoundTrips = 2;
    auto conversation = messages({msg("user", "loop")});
    Ref<ChatGptResponse> answer = await(loop->runAsync(conversation));
    EXPECT_FALSE(answer->success);
    EXPECT_EQ(text(answer->text), "Agent exceeded maxToolRoundTrips=2 \u2014 likely a tool / prompt loop the model can't escape.");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(conversation->getSize(), 5);
    loop->maxToolRoundTrips = 0;
    EXPECT_EQ(text(await(loop->runAsync(messages({})))->text),
              "Agent exceeded maxToolRoundTrips=0 \u2014 likely a tool / prompt loop the model can't escape.");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(AgentLoop, AFailedRequestIsReturnedAndTouchesNothing) {
    auto loop = make<AsyncChatGptAgent>(OpenAiProvider::withApiKey(str("")), readFileTool(), make<ScriptedExecutor>());
    auto conversation = messages({msg("user", "hi")});
    EXPECT_EQ(text(await(loop->runAsync(conversation))->text), "No API key set for OpenAI.");
    EXPECT_EQ(conversation->getSize(), 1);
}

TEST_F(AgentLoop, TheBlockingTwinRunsToolsOnTheCallingThread) {
    server.queue(Wire::ChatCompletions, FakeAiServer::chatToolCall("c9", "read_file", "{}"));
    server.queue(Wire::ChatCompletions, FakeAiServer::chatText("fine"));
    auto executor = make<ScriptedExecutor>();
    auto twin = make<ChatGptAgent>(ChatGptClient::withApiKey(str("sk")), readFileTool(), executor);
    auto conversation = messages({msg("user", "go")});
    EXPECT_EQ(text(twin->run(conversation)->text), "fine");
    EXPECT_FALSE(executor->ranOffMain.load());
    EXPECT_EQ(conversation->getSize(), 4);
}

}  // namespace
}  // namespace AiTest
