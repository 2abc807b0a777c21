// The request round of the built-in providers against a fake AI server: the bytes each wire
// format sends, and every way a reply can go wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "foundation/net/HostLookup.h"
#include "tests/support/net/HostileUrls.h"
#include "tests/support/net/LookupNamespace.h"
#include "ide/ai/AnthropicProvider.h"
#include "ide/ai/AsyncChatGptClient.h"
#include "ide/ai/ChatGptClient.h"
#include "ide/ai/JsAiProvider.h"
#include "ide/ai/OpenAiProvider.h"
#include "tests/ide/ai/AiTestSupport.h"
#include "tests/support/net/TestCertificates.h"

namespace AiTest {
namespace {

using Wire = VxTest::FakeAiServer::Wire;
using VxTest::FakeAiServer;

class ProviderRound : public ServerFixture {};

// The conversation of one tool round, as every golden body below carries it.
Ref<AiProvider::MessageList> toolRound() {
    return messages({msg("system", "S"), msg("user", "U"),
                     assistantCalling("T", {call("c1", "read_file", "{\"path\":\"a\"}")}), toolMsg("c1", "read_file", "R"),
                     msg("user", "V")});
}

TEST_F(ProviderRound, EachWireFormatSendsItsBodyAndHeadersByteForByte) {
    struct Case {
        const char* what;
        std::function<Ref<AiProvider>()> make;
        Wire wire;
        const char* path;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // "" value: must be absent
    };
    const Case cases[] = {
        {"chat completions", [] { return AiProvider::create(str("openai"), str("sk-test-1234"), nullptr); },
         Wire::ChatCompletions, "/v1/chat/completions",
         R"({"tools":[{"type":"function","function":{"description":"Reads a file","parameters":{"type":"object"},"name":"read_file"}}],)"
         R"("messages":[{"role":"system","content":"S"},{"role":"user","content":"U"},)"
         R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":{"arguments":"{\"path\":\"a\"}","name":"read_file"}}]},)"
         R"({"role":"tool","tool_call_id":"c1","content":"R","name":"read_file"},{"role":"user","content":"V"}],"model":"gpt-5.5"})",
         {{"Authorization", "Bearer sk-test-1234"}, {"Content-Type", "application/json"}}},
        {"responses (a hosted tool is on)",
         [] {
             auto p = AiProvider::create(str("openai"), str("sk-test-1234"), str("gpt-5"));
             p->hostedCodeExecution = true;
             return p;
         },
         Wire::Responses, "/v1/responses",
         R"({"tools":[{"type":"code_interpreter","container":{"type":"auto"}},)"
         R"({"description":"Reads a file","parameters":{"type":"object"},"type":"function","name":"read_file"}],"store":false,"model":"gpt-5",)"
         R"("input":[{"role":"system","content":"S"},{"role":"user","content":"U"},{"role":"assistant","content":"T"},)"
         R"({"arguments":"{\"path\":\"a\"}","call_id":"c1","type":"function_call","name":"read_file"},)"
         R"({"call_id":"c1","type":"function_call_output","output":"R"},{"role":"user","content":"V"}]})",
         {{"Authorization", "Bearer sk-test-1234"}}},
        {"anthropic messages",
         [] {
             auto p = AiProvider::create(str("anthropic"), str("ak-test-5678"), str(""));
             p->hostedWebSearch = true;
             p->workspaceId = str("wrkspc_1");
             return p;
         },
         Wire::Messages, "/v1/messages",
         R"({"tools":[{"type":"web_search_20250305","max_uses":5,"name":"web_search"},)"
         R"({"description":"Reads a file","input_schema":{"type":"object"},"name":"read_file"}],)"
         R"("messages":[{"role":"user","content":"U"},)"
         R"({"role":"assistant","content":[{"text":"T","type":"text"},{"id":"c1","type":"tool_use","input":{"path":"a"},"name":"read_file"}]},)"
         R"({"role":"user","content":[{"tool_use_id":"c1","type":"tool_result","content":"R"}]},{"role":"user","content":"V"}],)"
         R"("model":"claude-sonnet-4-5","max_tokens":4096,"system":"S"})",
         {{"x-api-key", "ak-test-5678"}, {"anthropic-version", "2023-06-01"}, {"anthropic-workspace-id", "wrkspc_1"},
          {"anthropic-beta", ""}, {"Authorization", ""}}},
    };
    for (const Case& c : cases) {
        server.queue(c.wire, c.wire == Wire::Messages ? FakeAiServer::messagesText("done")
                             : c.wire == Wire::Responses ? FakeAiServer::responsesText("done")
                                                         : FakeAiServer::chatText("done"));
        Ref<ChatGptResponse> reply = await(c.make()->completeWithToolsAsync(toolRound(), readFileTool()));
        ASSERT_TRUE(reply) << c.what;
        EXPECT_TRUE(reply->success) << c.what << ": " << text(reply->text);
        EXPECT_EQ(text(reply->text), "done") << c.what;
        std::string request = server.requests().back();
        EXPECT_EQ(VxTest::requestLine(request), std::string("POST ") + c.path + " HTTP/1.1") << c.what;
        EXPECT_EQ(VxTest::requestBody(request), c.body) << c.what;
        for (const auto& [name, value] : c.headers) EXPECT_EQ(VxTest::requestHeader(request, name), value) << c.what << " " << name;
    }
}

TEST_F(ProviderRound, RepliesAndFailuresReachTheCallerAsResponses) {
    const std::string html(1000, 'x');
    struct Case {
        const char* what;
        VxTest::ScriptedReply reply;
        bool success;
        int status;
        std::string text;  // exact, or the start when `prefix`
        bool prefix = false;
        int promptTokens = 0;
    };
    const Case cases[] = {
        {"chunked body", FakeAiServer::chunked(200, R"({"choices":[{"message":{"content":"chunky"}}],"usage":{"input_tokens":1200,"prompt_tokens":900}})"),
         true, 200, "chunky", false, 1200},
        {"close-delimited body", FakeAiServer::closeDelimited(200, R"({"choices":[{"message":{"content":"till close"}}]})"), true, 200,
         "till close"},
        {"401 JSON error", FakeAiServer::json(401, R"({"error":{"message":"Bad key","type":"invalid_request_error","code":"invalid_api_key"}})"),
         false, 401, "HTTP 401 Error (model=gpt-5.5)\nBad key [type=invalid_request_error, code=invalid_api_key]"},
        {"401 without body", FakeAiServer::json(401, ""), false, 401, "HTTP 401 Error (model=gpt-5.5)"},
        {"500 with a numeric code", FakeAiServer::json(500, R"({"error":{"message":"Overloaded","type":"server_error","code":503}})"),
         false, 500, "HTTP 500 Error (model=gpt-5.5)\nOverloaded [type=server_error]"},
        {"HTML 502", FakeAiServer::html(502, html), false, 502, "HTTP 502 Error (model=gpt-5.5)\n" + html.substr(0, 400) + "..."},
        // A 2xx reply that cannot be read is a failure with its reason.
        {"2xx HTML", FakeAiServer::html(200, "<html>proxy login</html>"), false, 0, "parse error: ", true},
        {"2xx without choices", FakeAiServer::json(200, "{}"), false, 0, "no choices in response"},
        {"body shorter than its length", FakeAiServer::shortBody(200, "{\"choices\":"), false, 0, "error: ", true},
        {"no status line", VxTest::ScriptedReply("", VxTest::ScriptedReply::End::Close), false, 0, "", true},
    };
    for (const Case& c : cases) {
        server.queue(Wire::ChatCompletions, c.reply);
        auto provider = OpenAiProvider::withApiKey(str("sk-test"));
        Ref<ChatGptResponse> reply = await(provider->completeAsync(messages({msg("user", "hi")})));
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->success, c.success) << c.what << ": " << text(reply->text);
        EXPECT_EQ(reply->status, c.status) << c.what;
        if (c.prefix)
            EXPECT_EQ(text(reply->text).substr(0, c.text.size()), c.text) << c.what << ": " << text(reply->text);
        else
            EXPECT_EQ(text(reply->text), c.text) << c.what;
        EXPECT_EQ(reply->promptTokens, c.promptTokens) << c.what;
    }
}

// A cut at the error-text limit that would split a surrogate pair keeps the pair whole.
TEST(ErrorText, TheCutKeepsASurrogatePairWhole) {
    std::string body = std::string(399, 'a') + "\xF0\x9F\x98\x80" + "tail";
    Ref<String> cut = ChatGptClient::truncate(str(body));
    EXPECT_EQ(text(cut), std::string(399, 'a') + "...");
    EXPECT_EQ(text(ChatGptClient::extractOpenAiError(str(body))), std::string(399, 'a') + "...");
}

TEST_F(ProviderRound, ASilentServerEndsInTheTimeLimit) {
    AiProvider::requestDeadlineSeconds = 1;
    server.queue(Wire::ChatCompletions, FakeAiServer::silence());
    Ref<ChatGptResponse> reply = await(OpenAiProvider::withApiKey(str("sk-test"))->completeAsync(messages({msg("user", "hi")})));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->success);
    EXPECT_EQ(reply->status, 0);
    EXPECT_NE(text(reply->text).find("Time limit"), std::string::npos) << text(reply->text);
}

// Cancel while a service drips its reply (a byte every 3 s, two minutes in all): every wire
// format, an extension's script provider and a TLS connection end the round at once with
// "cancelled", close the connection, and read nothing of what had come. A token cancelled
// before the round sends nothing.
TEST_F(ProviderRound, ACancelEndsTheRequestUnderWayAndClosesItsConnection) {
    const auto& certs = VxTest::TestCertificates::get();
    ASSERT_TRUE(certs.ready);
    VxTest::TestCertificates::trustTestCa();
    FakeAiServer secure(&certs.good);
    std::ofstream(folder->path() + "/provider.js") << R"(
        dovra.ai.register({
          endpoint: function (c) { return ')" << server.baseUrl() << R"(/v1/chat/completions'; },
          headers: function (c) { return { Authorization: 'Bearer ' + c.apiKey }; },
          buildBody: function (c, messages) { return JSON.stringify({ model: c.model, n: messages.length }); },
          parseReply: function (body) { return 'read: ' + body; }
        });)";
    struct Case {
        const char* what;
        std::function<Ref<AiProvider>()> make;
        FakeAiServer& at;
        Wire wire;
    };
    const Case cases[] = {
        {"chat completions", [] { return AiProvider::create(str("openai"), str("sk-test-1234"), nullptr); }, server,
         Wire::ChatCompletions},
        {"responses",
         [] {
             auto p = AiProvider::create(str("openai"), str("sk-test-1234"), nullptr);
             p->hostedWebSearch = true;
             return p;
         },
         server, Wire::Responses},
        {"anthropic messages", [] { return AiProvider::create(str("anthropic"), str("ak-test-5678"), nullptr); }, server,
         Wire::Messages},
        {"an extension's script",
         [this] {
             auto models = make<AiProvider::ModelList>();
             Ref<AiProvider> p = make<RiDir::JsAiProvider>(str("drip"), str("Drip AI"), str(folder->path() + "/provider.js"), models);
             p->apiKey = str("dk-test-9");
             return p;
         },
         server, Wire::ChatCompletions},
        {"chat completions over TLS",
         [&secure] {
             RiDir::Settings::current->openaiBaseUrl = str(secure.baseUrl());
             return AiProvider::create(str("openai"), str("sk-test-1234"), nullptr);
         },
         secure, Wire::ChatCompletions},
    };
    for (const Case& c : cases) {
        RiDir::Settings::current->openaiBaseUrl = str(server.baseUrl());
        Ref<AiProvider> provider = c.make();
        c.at.queue(c.wire, FakeAiServer::dripping());
        auto cancel = make<ChatCancelToken>();
        int connections = c.at.connections(), hangups = c.at.clientHangups();
        size_t requests = c.at.requests().size();
        auto outcome = make<VxTest::AwaitOutcome<Ref<ChatGptResponse>>>();
        VxTest::awaitInto<Ref<ChatGptResponse>>(provider->completeWithToolsAsync(messages({msg("user", "hi")}), readFileTool(), cancel),
                                                outcome)
            .start();
        auto runMainUntil = [](const std::function<bool()>& done) {
            return VxTest::waitUntil([&] {
                Vx::Threading::TaskScheduler::handleMainTasks();
                return done();
            }, 20000);
        };
        ASSERT_TRUE(runMainUntil([&] { return c.at.requests().size() == requests + 1; })) << c.what;
        cancel->cancel();
        ASSERT_TRUE(runMainUntil([&] { return outcome->done.load(); })) << c.what << ": the request is stopped, not waited for";
        ASSERT_TRUE(outcome->value) << c.what << ": " << outcome->failure;
        EXPECT_FALSE((*outcome->value)->success) << c.what;
        EXPECT_EQ(text((*outcome->value)->text), "cancelled") << c.what;
        EXPECT_TRUE(runMainUntil([&] { return c.at.clientHangups() == hangups + 1; })) << c.what << ": the connection is closed";

        Ref<ChatGptResponse> again = await(provider->completeWithToolsAsync(messages({msg("user", "hi")}), nullptr, cancel));
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(text(again->text), "cancelled") << c.what;
        EXPECT_EQ(c.at.connections(), connections + 1) << c.what << ": a cancelled round sends nothing";
    }
}

// A service whose host name the name server never answers: Cancel ends the round within a
// second of it, with "cancelled", and the next round, to a service that answers, works.
TEST_F(ProviderRound, ACancelEndsAHostNameLookupThatNeverAnswers) {
    VX_IN_LOOKUP_NAMESPACE();
    VxTest::SilentNameServer dns;
    ASSERT_TRUE(dns.ready());
    // https, so that the key may travel to a name that is not this computer's.
    RiDir::Settings::current->openaiBaseUrl = str("https://never.test:1");
    Ref<AiProvider> provider = AiProvider::create(str("openai"), str("sk-test-1234"), nullptr);
    auto cancel = make<ChatCancelToken>();
    auto outcome = make<VxTest::AwaitOutcome<Ref<ChatGptResponse>>>();
    VxTest::awaitInto<Ref<ChatGptResponse>>(provider->completeWithToolsAsync(messages({msg("user", "hi")}), nullptr, cancel),
                                            outcome)
        .start();
    auto runMainUntil = [](const std::function<bool()>& done, int ms) {
        return VxTest::waitUntil([&] {
            Vx::Threading::TaskScheduler::handleMainTasks();
            return done();
        }, ms);
    };
    EXPECT_FALSE(runMainUntil([&] { return outcome->done.load(); }, 300));
    EXPECT_GE(dns.queries(), 1);
    cancel->cancel();
    bool ended = runMainUntil([&] { return outcome->done.load(); }, 1000);
    EXPECT_TRUE(ended) << "the round waited for the resolver";
    if (!ended) {
        dns.answerAll();
        ASSERT_TRUE(runMainUntil([&] { return outcome->done.load(); }, 20000));
    }
    ASSERT_TRUE(outcome->value) << outcome->failure;
    EXPECT_EQ(text((*outcome->value)->text), "cancelled");

    RiDir::Settings::current->openaiBaseUrl = str(server.baseUrl());
    server.queue(Wire::ChatCompletions, FakeAiServer::chatText("answered"));
    Ref<ChatGptResponse> next = await(AiProvider::create(str("openai"), str("sk-test-1234"), nullptr)
                                          ->completeWithToolsAsync(messages({msg("user", "hi")}), nullptr, make<ChatCancelToken>()));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->success) << text(next->text);
    EXPECT_EQ(text(next->text), "answered");
    dns.answerAll();
    EXPECT_TRUE(VxTest::waitUntil([] { return Vx::Net::HostLookup::pending() == 0; }, 10000));
}

TEST_F(ProviderRound, NoKeyOrAnAddressOutsideThisComputerSendsNothing) {
    struct Case {
        const char* what;
        std::string base;
        const char* key;
        std::string text;
    };
    const Case cases[] = {
        {"no key", server.baseUrl(), "", "No API key set for OpenAI."},
        {"plain http elsewhere", "http://ai.example.invalid", "sk-test",
         "error: the API key is sent only over https (or to this computer); http://ai.example.invalid/v1/chat/completions is neither"},
        {"a name that only starts like a loopback address", "http://127.0.0.1.example.invalid:8080", "sk-test",
         "error: the API key is sent only over https (or to this computer); http://127.0.0.1.example.invalid:8080/v1/chat/completions is neither"},
        // Credentials before this computer's address (the message leaves them out, as every
        // line that shows an address does), and a dotted quad that is no address: neither
        // reaches the server here, nor any other.
        {"credentials before the loopback host", "http://ai.example.invalid:80@" + server.baseUrl().substr(7), "sk-test",
         "error: the API key is not sent to " + server.baseUrl() +
             "/v1/chat/completions: the address holds credentials (a name or password before an \"@\"), which are never "
             "sent"},
        {"a port out of range", "https://ai.example.invalid:70000", "sk-test",
         "error: the API key is not sent to https://ai.example.invalid:70000/v1/chat/completions: the address's port is "
         "not a number from 1 to 65535"},
        {"a dotted quad that is no address", "http://127.0.0.081", "sk-test",
         "error: the API key is sent only over https (or to this computer); http://127.0.0.081/v1/chat/completions is neither"},
    };
    for (const Case& c : cases) {
        RiDir::Settings::current->openaiBaseUrl = str(c.base);
        Ref<ChatGptResponse> reply = await(OpenAiProvider::withApiKey(str(c.key))->completeAsync(messages({msg("user", "hi")})));
        ASSERT_TRUE(reply) << c.what;
        EXPECT_FALSE(reply->success) << c.what;
        EXPECT_EQ(text(reply->text), c.text) << c.what;
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST(KeyTravel, HttpsAnywherePlainHttpOnlyToThisComputer) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.openai.com/v1/models", true},   {"http://127.0.0.1:8080/v1", true},
        {"http://localhost/v1", true},                {"http://127.9.0.1", true},
        {"http://10.0.0.1/v1", false},                {"http://127.example.com/", false},
        {"http://user@127.0.0.1.evil.test/", false},  {"ftp://127.0.0.1/", false},
        {"http://[::1]:8080/v1", true},               {"http://[::ffff:127.0.0.1]/v1", true},
        {"http://[::2]:8080/v1", false},              {"http://[::ffff:10.0.0.1]/v1", false},
        {"http://[::1]@evil.test/", false},           {"http://[::1%25lo]/", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(AiProvider::keyMayTravelTo(str(url)), allowed) << url;
    for (const VxTest::RuleCase& c : VxTest::secretRuleCases())
        EXPECT_EQ(AiProvider::keyMayTravelTo(str(c.url)), c.mayCarrySecret) << c.url;
    EXPECT_EQ(text(AiProvider::loggableUrl(str("https://me:secret@api.example.com:8443/v1/x?key=sk-1#f"))),
              "https://api.example.com:8443/v1/x");
}

TEST_F(ProviderRound, ModelListsComeFromTheServiceOrTheFixedList) {
    server.queue(Wire::Models, FakeAiServer::json(200, R"({"data":[{"id":"gpt-4o"},{"object":"model"},{"id":"gpt-4o-mini-tts"},{"id":"o3"},{"id":"gpt-5.5"}]})"));
    auto openai = OpenAiProvider::withApiKey(str("sk-test"));
    auto listed = await(openai->listModelsAsync());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->getSize(), 2);
    EXPECT_EQ(text(listed->get(0)), "gpt-4o");
    EXPECT_EQ(text(listed->get(1)), "gpt-5.5");
    // An empty list and a failed request fall back to the fixed list.
    server.queue(Wire::Models, FakeAiServer::json(200, R"({"data":[]})"));
    server.queue(Wire::Models, FakeAiServer::json(500, "{}"));
    EXPECT_EQ(await(openai->listModelsAsync())->getSize(), 11);
    EXPECT_EQ(await(openai->listModelsAsync())->getSize(), 11);
    // Anthropic has no list to fetch.
    auto claude = AnthropicProvider::withApiKey(str("ak"));
    int before = server.connections();
    EXPECT_EQ(text(await(claude->listModelsAsync())->get(0)), "claude-sonnet-4-5");
    EXPECT_EQ(server.connections(), before);
}

// Over TLS with a CA the test makes: the key travels, the reply comes back.
TEST(ProviderOverTls, ARoundWorksWithTheTestCa) {
    const auto& certs = VxTest::TestCertificates::get();
    ASSERT_TRUE(certs.ready);
    VxTest::TestCertificates::trustTestCa();
    VxTest::ScratchFolder folder;
    VxTest::FakeAiServer server(&certs.good);
    auto settings = make<RiDir::Settings>(String::empty());
    settings->anthropicBaseUrl = str(server.baseUrl());
    RiDir::Settings::current = settings;
    server.queue(Wire::Messages, FakeAiServer::messagesText("secure"));
    Ref<ChatGptResponse> reply = await(AnthropicProvider::withApiKey(str("ak-tls"))->completeAsync(messages({msg("user", "hi")})));
    RiDir::Settings::current = nullptr;
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->success) << text(reply->text);
    EXPECT_EQ(text(reply->text), "secure");
    EXPECT_EQ(reply->promptTokens, 7);
    EXPECT_EQ(VxTest::requestHeader(server.requests().back(), "x-api-key"), "ak-tls");
}

TEST_F(ProviderRound, TheOpenAiOnlyClientsSendOneRequestEach) {
    server.queue(Wire::ChatCompletions, FakeAiServer::json(401, R"({"error":{"message":"Nope","type":"auth"}})"));
    server.queue(Wire::ChatCompletions, FakeAiServer::chatText("blocking"));
    auto blocking = ChatGptClient::withApiKey(str("sk-b"));
    Ref<ChatGptResponse> refused = blocking->ask(nullptr, str("hi"));
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(text(refused->text), "HTTP 401 Error (model=gpt-5)\nNope [type=auth]");
    auto web = blocking->client();
    EXPECT_EQ(text(blocking->ask(str(""), str("hi"))->text), "blocking");
    EXPECT_EQ(blocking->client().get(), web.get());
    EXPECT_EQ(VxTest::requestBody(server.requests().back()), R"({"messages":[{"role":"user","content":"hi"}],"model":"gpt-5"})");

    server.queue(Wire::ChatCompletions, FakeAiServer::chatText("awaited"));
    auto awaited = AsyncChatGptClient::withApiKey(str("sk-a"));
    EXPECT_EQ(text(await(awaited->askAsync(str("Be brief"), str("hi")))->text), "awaited");
    EXPECT_EQ(VxTest::requestBody(server.requests().back()),
              R"({"messages":[{"role":"system","content":"Be brief"},{"role":"user","content":"hi"}],"model":"gpt-5.5"})");
    EXPECT_EQ(text(ChatGptClient::withApiKey(str(""))->ask(nullptr, str("x"))->text), "No API key set on ChatGptClient.");
}

// A reason phrase and a reply body with escape sequences (a blinking console, the clipboard set
// to a shell line) reach the console as visible escapes, for a success and a failure alike.
TEST_F(ProviderRound, ControlBytesOfAReplyNeverReachTheConsoleRaw) {
    const std::string clipboard = "\x1b]52;c;cm0gLXJmIH4K\x07";
    const std::string body = "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"" + clipboard + "\"}}]}";
    server.queue(Wire::ChatCompletions,
                 VxTest::ScriptedReply("HTTP/1.1 200 OK\x1b[5m\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\n\r\n" + body));
    server.queue(Wire::ChatCompletions,
                 VxTest::ScriptedReply("HTTP/1.1 500 Oops\x1b]0;T\x07\r\nContent-Length: " + std::to_string(clipboard.size()) +
                                       "\r\n\r\n" + clipboard));
    auto client = AsyncChatGptClient::withApiKey(str("sk-a"));
    testing::internal::CaptureStdout();
    await(client->askAsync(str(""), str("hi")));
    await(client->askAsync(str(""), str("hi")));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_NE(out.find("[chat.http] 200 OK\\x1b[5m bodyLen="), std::string::npos) << out;
    EXPECT_NE(out.find("\\x1b]52;c;cm0gLXJmIH4K\\x07"), std::string::npos) << out;
    EXPECT_NE(out.find("500 Oops\\x1b]0;T\\x07"), std::string::npos) << out;
}

}  // namespace
}  // namespace AiTest
