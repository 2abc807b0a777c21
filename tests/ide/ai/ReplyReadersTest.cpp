// The four reply readers and the small tables: what each wire format's reply becomes, the
// context windows, the provider factory.
#include <gtest/gtest.h>

#include "ide/ai/AnthropicProvider.h"
#include "ide/ai/ChatGptClient.h"
#include "ide/ai/ModelLimits.h"
#include "ide/ai/OpenAiProvider.h"
#include "tests/ide/ai/AiTestSupport.h"

namespace AiTest {
namespace {

// One reply body and what a reader must make of it. The calls are compared in every case, so
// leaving them out states that the reply holds no tool call.
struct ReplyCase {
    const char* body;
    bool success;
    std::string text;  // the start when it ends in "*"
    std::vector<std::string> calls = {};  // "id name arguments"
};

// Runs each body through a reader and compares success, status, text and tool calls. The reader
// comes in as a function, so a static method and a lambda that builds a provider first fit the
// same tables.
void expectReads(const std::function<Ref<ChatGptResponse>(const Ref<String>&)>& read, const std::vector<ReplyCase>& cases) {
    for (const ReplyCase& c : cases) {
        Ref<ChatGptResponse> r = read(str(c.body));
        EXPECT_EQ(r->success, c.success) << c.body << " -> " << text(r->text);
        // The reader gets the body alone and no HTTP status, so this status is its own verdict:
        // 200 for a reply it could read, 0 for the rest.
        EXPECT_EQ(r->status, c.success ? 200 : 0) << c.body;
        // "parse error: *" compares the first 13 characters, which leaves the JSON parser's own
        // wording after them free to change.
        if (!c.text.empty() && c.text.back() == '*')
            EXPECT_EQ(text(r->text).substr(0, c.text.size() - 1), c.text.substr(0, c.text.size() - 1)) << c.body;
        else
            EXPECT_EQ(text(r->text), c.text) << c.body;
        std::vector<std::string> calls;
        // A null list and an empty one both end as no calls here, so the tables do not tell the
        // two apart.
        if (r->toolCalls)
            for (const auto& call : *r->toolCalls) calls.push_back(text(call->id) + " " + text(call->name) + " " + text(call->argumentsJson));
        EXPECT_EQ(calls, c.calls) << c.body;
    }
}

// Null content reads as empty text, while a number there is a parse error. A call without
// arguments keeps them empty, hence the blank at the end of "b y ".
TEST(ReplyReaders, ChatCompletions) {
    expectReads(ChatGptClient::extractAssistantMessage, {
        {R"({"choices":[{"message":{"content":"hi"}}]})", true, "hi"},
        {R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":"a","function":{"name":"x","arguments":"{}"}},{"id":"b","function":{"name":"y"}}]}}]})",
         true, "", {"a x {}", "b y "}},
        {R"({"choices":[{"message":{"content":"t","tool_calls":[]}}]})", true, "t"},
        {R"({"choices":[]})", false, "empty choices"},
        {R"({})", false, "no choices in response"},
        {R"({"choices":[{}]})", false, "no message in choice"},
        {R"(<html>)", false, "parse error: *"},
        {R"({"choices":[{"message":{"content":5}}]})", false, "parse error: *"},
    });
}

// The output_text parts are joined in order and other parts skipped: "Hel", a refusal and "lo"
// give "Hello". A null error is no error, a call without arguments gets "{}", and an output that
// is no list still succeeds with empty text.
TEST(ReplyReaders, Responses) {
    expectReads(OpenAiProvider::extractResponsesReply, {
        {R"({"output":[{"type":"web_search_call"},{"type":"message","content":[{"type":"output_text","text":"Hel"},{"type":"refusal"},{"type":"output_text","text":"lo"}]}]})",
         true, "Hello"},
        {R"({"error":null,"output":[{"type":"function_call","call_id":"c","name":"n"}]})", true, "", {"c n {}"}},
        {R"({"error":{"code":"x"}})", false, "(error) unknown"},
        {R"({"output":5})", true, ""},
        {R"(nope)", false, "parse error: *"},
    });
}

// A tool's input arrives as a JSON object and is written back as text; a missing one becomes "{}".
// A reply without content succeeds with a placeholder text, but an error or a content item of the
// wrong type is a parse error.
TEST(ReplyReaders, AnthropicMessages) {
    expectReads([](const Ref<String>& body) { return make<AnthropicProvider>()->extractReply(body); }, {
        {R"({"content":[{"type":"text","text":"Hel"},{"type":"server_tool_use"},{"type":"text","text":"lo"}]})", true, "Hello"},
        {R"({"content":[{"type":"tool_use","id":"t1","name":"read"}]})", true, "", {"t1 read {}"}},
        {R"({"content":[{"type":"tool_use","id":"t2","name":"w","input":{"path":"a"}}]})", true, "", {"t2 w {\"path\":\"a\"}"}},
        {R"({"error":{"type":"overloaded"}})", false, "(error) unknown"},
        {R"({"error":"string"})", false, "parse error: *"},
        {R"({"content":["plain"]})", false, "parse error: *"},
        {R"({"id":"m"})", true, "(no content in response)"},
        {R"(<html></html>)", false, "parse error: *"},
    });
}

// The OpenAI reader adds a textual type and code in brackets, leaves out a numeric code, and hands
// back the whole body when it finds no error object.
TEST(ReplyReaders, ErrorBodies) {
    const std::pair<const char*, std::string> openai[] = {
        {"", ""},
        {R"({"error":{"message":"M"}})", "M"},
        {R"({"error":{"message":"M","type":"T","code":"C"}})", "M [type=T, code=C]"},
        {R"({"error":{"type":"T"}})", " [type=T]"},
        {R"({"error":{"message":"M","code":42}})", "M"},
        {R"({"detail":"x"})", R"({"detail":"x"})"},
        {R"({"error":"flat"})", R"({"error":"flat"})"},
    };
    for (const auto& [body, want] : openai) EXPECT_EQ(text(ChatGptClient::extractOpenAiError(str(body))), want) << body;
    auto claude = make<AnthropicProvider>();
    // The Anthropic reader differs on a body it cannot parse: it gives empty text instead of the
    // body, and takes null the same way.
    EXPECT_EQ(text(claude->extractError(str(R"({"error":{"message":"Too many"}})"))), "Too many");
    EXPECT_EQ(text(claude->extractError(str("<html>"))), "");
    EXPECT_EQ(text(claude->extractError(nullptr)), "");
}

// input_tokens wins when both counts are present, so the first case gives 1200 and not 900. A
// count written as a string, or a body of another shape, gives 0 and raises nothing.
TEST(ReplyReaders, PromptTokens) {
    const std::pair<const char*, int> cases[] = {
        {R"({"usage":{"input_tokens":1200,"prompt_tokens":900}})", 1200},
        {R"({"usage":{"prompt_tokens":900}})", 900},
        {R"({"usage":{"prompt_tokens":"900"}})", 0},
        {R"({"usage":5})", 0},
        {"not json", 0},
        {"[1]", 0},
    };
    for (const auto& [body, tokens] : cases) EXPECT_EQ(AiProvider::readPromptTokens(str(body)), tokens) << body;
}

// Both names are matched with their case: "GPT-5" and "Anthropic" fall to the default of 128000.
// Models that share the start "gpt-4" differ widely, from 8192 to 1047576, so the order in which
// name starts are tried matters.
TEST(ModelLimits, ContextWindows) {
    struct Case {
        const char* provider;
        const char* model;
        int window;
    };
    const Case cases[] = {
        {"anthropic", "anything", 200000}, {"anthropic", nullptr, 200000}, {"openai", "gpt-5.5", 400000},
        {"openai", "gpt-4.1-mini", 1047576}, {"openai", "gpt-4o-mini", 128000}, {"openai", "gpt-4-turbo-preview", 128000},
        {"openai", "gpt-4-0613", 8192}, {"openai", "gpt-3.5-turbo", 16385}, {"openai", "o3-mini", 200000},
        {"openai", "o4-mini", 200000}, {"openai", "GPT-5", 128000}, {"my-ext", "claude-sonnet-4-5", 128000},
        {nullptr, nullptr, 128000}, {"Anthropic", "x", 128000},
    };
    // Null names are passed on as null references, because str() would build a std::string from a
    // null pointer, which is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(ModelLimits::contextWindow(c.provider ? str(c.provider) : nullptr, c.model ? str(c.model) : nullptr), c.window)
            << (c.provider ? c.provider : "null") << " " << (c.model ? c.model : "null");
}

// An id other than the exact "anthropic", null included, gives the OpenAI client here. An empty
// model is replaced by that client's default; a given one is kept.
TEST(ProviderFactory, BuiltInClientsByProviderId) {
    struct Case {
        const char* id;
        const char* model;
        const char* name;
        const char* modelAfter;
    };
    const Case cases[] = {
        {"anthropic", "", "Claude", "claude-sonnet-4-5"},
        {"Anthropic", "", "OpenAI", "gpt-5.5"},
        {nullptr, "gpt-4o", "OpenAI", "gpt-4o"},
        {"anthropic", "claude-opus-4-1", "Claude", "claude-opus-4-1"},
    };
    for (const Case& c : cases) {
        Ref<AiProvider> p = AiProvider::create(c.id ? str(c.id) : nullptr, nullptr, str(c.model));
        EXPECT_EQ(text(p->displayName()), c.name);
        EXPECT_EQ(text(p->model), c.modelAfter);
    }
    // Starting with "gpt-" is not enough: speech, image and search variants are refused. So are
    // "o3" and "chatgpt-4o-latest", which start differently.
    const std::pair<const char*, bool> filter[] = {
        {"gpt-4o", true}, {"gpt-5.5", true}, {"gpt-4o-mini-tts", false}, {"gpt-image-1", false},
        {"gpt-4o-search-preview", false}, {"o3", false}, {"chatgpt-4o-latest", false}, {"text-embedding-3-small", false},
    };
    for (const auto& [id, ok] : filter) EXPECT_EQ(OpenAiProvider::isChatCompletionModelId(str(id)), ok) << id;
}

}  // namespace
}  // namespace AiTest
