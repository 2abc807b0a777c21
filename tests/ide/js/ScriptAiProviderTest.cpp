// AI services written in JavaScript by an extension: the registry reads them from the installed
// extensions' manifests, the chat panel offers them after the built-in services, and a question
// goes out and comes back in the wire format of the provider script's hooks.
#include <unistd.h>

#include <fstream>

#include "ide/ai/AiProviderRegistry.h"
#include "ide/ai/ChatMessage.h"
#include "ide/ai/JsAiProvider.h"
#include "ide/cli/CommandPath.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "tests/ide/chat/ChatPanelFixture.h"

namespace ChatTest {
namespace {

using FakeAiServer = VxTest::FakeAiServer;
using RiDir::AiProviderRegistry;
using RiDir::JsAiProvider;
using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionAiProvider;

// Installs made-up extensions on disk, rebuilds the provider registry from them and drives the
// resulting JavaScript services, once through the whole chat panel and otherwise by calling the
// provider's hooks directly. The usual order is installed, which makes the folder and the manifest
// entries, then useCatalog, which fills the catalog and rebuilds, then a script written into that
// folder. A provider reads its script at the first hook call, not when it is created, and keeps
// that outcome. The registry is static, so the fixture empties it after each test.
void spitFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// An installed extension of that install folder whose providers are (id, name, script, models).
Ref<Extension> installed(const std::string& folder, const std::vector<std::vector<std::string>>& providers) {
    ::mkdir("extensions", 0755);
    ::mkdir(("extensions/" + folder).c_str(), 0755);
    // The registry counts an extension as installed by what is on disk: "ghost" below is in the
    // catalog but has no such folder, and its service is left out.
    spitFile("extensions/" + folder + "/.installed", "1.0");
    auto extension = make<Extension>();
    extension->localName = str(folder);
    extension->aiProviders = make<Extension::AiProviderList>();
    for (const auto& p : providers) {
        auto entry = make<ExtensionAiProvider>(str(p[0]), str(p[1]), str(p[2]));
        // Everything after id, name and script is a model, so {"a", "A", "a.js", "m1", "", "m2"}
        // passes on three entries, the empty one included.
        for (size_t i = 3; i < p.size(); i++) entry->models->add(str(p[i]));
        extension->aiProviders->add(entry);
    }
    return extension;
}

class ScriptAiProvider : public ChatPanelFixture {
protected:
    void TearDown() override {
        // Rebuilding from no catalog drops this test's services, which would otherwise stay in the
        // static registry for the next test.
        AiProviderRegistry::rebuild(nullptr, nullptr);
        ChatPanelFixture::TearDown();
    }
    void useCatalog(const std::vector<Ref<Extension>>& extensions) {
        for (const Ref<Extension>& e : extensions) ctx->extensionCatalog->entries->add(e);
        // Has to follow the adds, because the registry is filled from the catalog at this call.
        // The folder is relative and becomes the start of each script path, as in
        // "extensions/one/a.js".
        AiProviderRegistry::rebuild(ctx->extensionCatalog, VX_STR("extensions"));
    }
    // Needs a catalog whose extension "p" offers the service "p", since that creates the folder
    // written to here. Each call overwrites the same file, so a provider must run its first hook
    // before the next call if it is to load its own script.
    Ref<JsAiProvider> provider(const std::string& script) {
        spitFile("extensions/p/p.js", script);
        return AiProviderRegistry::create(VX_STR("p"), VX_STR("key"), VX_STR("m1"));
    }
};

TEST_F(ScriptAiProvider, AnExtensionsServiceAnswersThroughTheChatPanel) {
    useCatalog({installed("echoai", {{"echo", "Echo AI", "provider.js", "echo-1", "echo-2"}})});
    // The script reports what it was handed: the last message, a count of buildBody calls and the
    // number of tools. The null header and the fractional token count are there to test how the
    // host converts them.
    spitFile("extensions/echoai/provider.js", R"(
        var rounds = 0;
        dovra.ai.register({
          base: ')" + server.baseUrl() + R"(',
          endpoint: function (c) { return this.base + '/v1/chat/completions'; },
          headers: function (c) { return { 'X-Echo-Key': c.apiKey, 'X-Skip': null }; },
          buildBody: function (c, messages, tools) {
            rounds++;
            var last = messages[messages.length - 1];
            return JSON.stringify({ model: c.model, ask: last.role + ':' + last.content, round: rounds,
                                    tools: tools.length });
          },
          parseReply: function (body) {
            var r = JSON.parse(body);
            return { content: 'echo says ' + r.choices[0].message.content, promptTokens: 7.9 };
          }
        });)");
    configure("echo", "Echo AI", "k-echo", "echo-2");
    // Queued before the question is submitted, so the server has its answer ready when the request
    // arrives.
    server.queue(FakeAiServer::Wire::ChatCompletions, FakeAiServer::chatText("hi"));
    ChatGptView* panel = openChat();
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> labels;
    // Built-in services take the first two places and the extension's comes third. The last pick
    // leaves the panel on "Echo AI", which the rest of the test relies on.
    for (int32_t i = 0; i < 3; i++) {
        panel->serviceDropDown->handleMenuPick(i);
        settle();
        labels.push_back(txt(panel->serviceDropDown->getSelectedLabel()));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"OpenAI", "Claude", "Echo AI"}));
    EXPECT_EQ(txt(panel->modelDropDown->getSelectedLabel()), "echo-2");

    submit(panel, "hello");
    ASSERT_TRUE(waitForReply(panel));
    ASSERT_EQ(chatBodies().size(), 1u);
    // "round":1 shows that buildBody ran once for the one request sent.
    EXPECT_EQ(chatBodies()[0], R"({"model":"echo-2","ask":"user:hello","round":1,"tools":0})");
    std::string request = server.requests()[0];
    EXPECT_NE(request.find("\r\nX-Echo-Key: k-echo\r\n"), std::string::npos) << request;
    // A header whose value is null is left out, not sent as the text "null".
    EXPECT_EQ(request.find("X-Skip"), std::string::npos) << request;
    // The answer, then the context line every reply ends with.
    auto shown = rows(panel);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], (std::pair<int, std::string>{ChatRow::ASSISTANT, "echo says hi"}));
    // The script returned 7.9; the fraction is cut off, not rounded up to 8.
    EXPECT_EQ(panel->currentSession()->lastPromptTokens, 7);
}

// Of the six entries two remain. "a" belongs to the first entry that names it, so both the repeat
// in "one" and the claim in "two" are dropped; "openai" is already a built-in id; "g" isn't
// installed. "c" has an empty name and is shown by its id.
TEST_F(ScriptAiProvider, TheRegistryKeepsTheFirstOwnerOfAnIdAndOnlyInstalledExtensions) {
    auto notInstalled = make<Extension>();
    notInstalled->localName = VX_STR("ghost");
    notInstalled->aiProviders = make<Extension::AiProviderList>();
    notInstalled->aiProviders->add(make<ExtensionAiProvider>(VX_STR("g"), VX_STR("G"), VX_STR("g.js")));
    useCatalog({installed("one", {{"a", "A", "a.js", "m1", "", "m2"}, {"a", "again", "x.js"}}),
                installed("two", {{"a", "Other", "b.js"}, {"openai", "Fake", "o.js"}, {"c", "", "c.js", "x,y"}}),
                notInstalled});
    ASSERT_EQ(AiProviderRegistry::getSize(), 2);
    EXPECT_EQ(txt(AiProviderRegistry::nameAt(0)), "A");
    EXPECT_EQ(txt(AiProviderRegistry::nameAt(1)), "c");
    // The empty model between the two is skipped, otherwise the text would be "m1,,m2".
    EXPECT_EQ(txt(AiProviderRegistry::join(AiProviderRegistry::modelsOf(VX_STR("a")))), "m1,m2");
    EXPECT_EQ(txt(AiProviderRegistry::join(AiProviderRegistry::modelsOf(VX_STR("c")))), "x,y");
    EXPECT_EQ(txt(AiProviderRegistry::firstModelOf(VX_STR("g"))), "");
    // The refused "openai" entry leaves nothing to create, so the result is null.
    EXPECT_FALSE(AiProviderRegistry::create(VX_STR("openai"), VX_STR("k"), VX_STR("m")));
    Ref<JsAiProvider> first = AiProviderRegistry::create(VX_STR("a"), VX_STR("k"), VX_STR("m"));
    ASSERT_TRUE(first);
    EXPECT_EQ(txt(first->scriptPath), "extensions/one/a.js");
    // Each create returns a new object, so one caller's loaded script isn't shared with another.
    EXPECT_NE(first.get(), AiProviderRegistry::create(VX_STR("a"), VX_STR("k"), VX_STR("m")).get());
}

// The first five scripts fail while loading and the reply carries the reason. The sixth loads and
// fails only when its hook runs, which gives the shorter message. In each case the other hooks
// fall back to empty values.
TEST_F(ScriptAiProvider, AFailedLoadIsNamedInTheReplyAndNeverRetried) {
    useCatalog({installed("p", {{"p", "Prov", "p.js", "m1"}})});
    struct Case {
        std::string script, reply;
    };
    const std::vector<Case> cases = {
        {"function parseReply(b) { return b }", "Prov: provider script never called dovra.ai.register()"},
        {"dovra.ai.register([])",
         "Prov: provider script failed: dovra.ai.register(descriptor): descriptor must be an object"},
        {"dovra.ai.register()", "Prov: provider script failed: dovra.ai.register(descriptor): needs the descriptor object"},
        {"dovra.readFile('x')", "Prov: provider script failed: dovra has no method 'readFile' in a provider script"},
        {"", "Prov: provider script missing or empty: extensions/p/p.js"},
        {"dovra.ai.register({ parseReply: function () { throw new Error('bad') } })", "Prov: parseReply() missing or threw"},
    };
    for (const Case& c : cases) {
        // A new provider for each case, because one that has loaded keeps its outcome whatever the
        // file says later.
        Ref<JsAiProvider> p = provider(c.script);
        Ref<RiDir::Modules::ChatGpt::ChatGptResponse> reply = p->extractReply(VX_STR("{}"));
        EXPECT_FALSE(reply->success) << c.script;
        EXPECT_EQ(txt(reply->text), c.reply) << c.script;
        EXPECT_EQ(txt(p->endpointUrl()), "") << c.script;
        EXPECT_TRUE(p->authHeaders()->isEmpty()) << c.script;
    }
    // A script past the bound of an extension's files is never read.
    Ref<JsAiProvider> big = provider("");
    // Growing the file after the provider was created still takes effect, since nothing has been
    // read yet. truncate extends it to 16777217 bytes, one past the bound, without writing them.
    ASSERT_EQ(::truncate("extensions/p/p.js", Extension::maxFileBytes + 1), 0);
    EXPECT_EQ(txt(big->extractReply(VX_STR("{}"))->text),
              "Prov: could not read extensions/p/p.js: extensions/p/p.js is larger than 16777216 bytes");
    Ref<JsAiProvider> p = provider("dovra.ai.register({})");
    // This call triggers the load. The script written next does define an endpoint, so an empty
    // URL afterwards proves the file wasn't read again.
    p->extractReply(VX_STR("{}"));
    spitFile("extensions/p/p.js", "dovra.ai.register({ endpoint: function () { return 'late' } })");
    EXPECT_EQ(txt(p->endpointUrl()), "") << "a loaded provider never reads its script again";
}

// The load and every hook run on the main thread under the scripts' time limit.
TEST_F(ScriptAiProvider, AScriptThatNeverEndsIsStoppedAtTheTimeLimit) {
    useCatalog({installed("p", {{"p", "Prov", "p.js", "m1"}})});
    // One second keeps the endless loops below short; it is set before either script runs.
    RiDir::Settings::update([](RiDir::Settings& next) { next.scriptTimeLimitSeconds = 1; });
    Ref<JsAiProvider> loading = provider("while (true) {}");
    EXPECT_EQ(txt(loading->extractReply(VX_STR("{}"))->text),
              "Prov: provider script failed: script stopped: it ran past its time limit");
    // This script loads normally and loops only inside the hook, so the stop is reported like a
    // thrown error and not as a failed load.
    Ref<JsAiProvider> hook = provider("dovra.ai.register({ parseReply: function () { for (;;) {} } })");
    EXPECT_EQ(txt(hook->extractReply(VX_STR("{}"))->text), "Prov: parseReply() missing or threw");
    // A second call gives the same answer, so a stopped hook doesn't leave the provider stuck.
    EXPECT_EQ(txt(hook->extractReply(VX_STR("{}"))->text), "Prov: parseReply() missing or threw");
    // The settings are shared by the process, so the default limit is put back for later tests.
    RiDir::Settings::update([](RiDir::Settings& next) { next.scriptTimeLimitSeconds = RiDir::Settings::defaultScriptTimeLimitSeconds; });
}

TEST_F(ScriptAiProvider, TheHooksShapeTheRequestAndReadTheReply) {
    useCatalog({installed("p", {{"p", "Prov", "p.js", "m1"}})});
    // The second register call replaces the first. The descriptor is kept by reference, so
    // parseError, added after registration, is still found. An endpoint that isn't a function
    // counts as absent.
    Ref<JsAiProvider> p = provider(R"(
        var d = { endpoint: 'not a function',
          buildBody: function (c, m) { return { calls: m[1].toolCalls.length } },
          parseReply: function (b) { return JSON.parse(b) } };
        dovra.ai.register({});
        dovra.ai.register(d);
        d.parseError = function (b) { return dovra.platform + ':' + b };)");
    EXPECT_EQ(txt(p->endpointUrl()), "");
    auto messages = make<JsAiProvider::MessageList>();
    messages->add(make<RiDir::Modules::ChatGpt::ChatMessage>(VX_STR("user"), VX_STR("q")));
    auto withCalls = make<RiDir::Modules::ChatGpt::ChatMessage>(VX_STR("assistant"), VX_STR(""));
    withCalls->toolCalls = make<RiDir::Modules::ChatGpt::ChatMessage::ToolCallList>();
    withCalls->toolCalls->add(make<RiDir::Modules::ChatGpt::ToolCall>(VX_STR("1"), VX_STR("t"), VX_STR("{}")));
    messages->add(withCalls);
    // An object returned by buildBody is turned into text the JavaScript way, not as JSON. Getting
    // this far also proves that m[1].toolCalls reached the script, as reading its length would
    // throw otherwise.
    EXPECT_EQ(txt(p->buildBody(messages, nullptr)), "[object Object]");
    EXPECT_EQ(txt(p->extractError(VX_STR("x"))), txt(RiDir::CommandPath::platform()) + ":x");
    // Null content becomes an empty text. Of the three tool calls, the one without a name and the
    // plain 5 are dropped, leaving "run", whose object arguments become text. 12.7 tokens are cut
    // to 12.
    Ref<RiDir::Modules::ChatGpt::ChatGptResponse> reply = p->extractReply(
        VX_STR(R"({"content":null,"toolCalls":[{"id":"a"},{"name":"run","arguments":{}},5],"promptTokens":12.7})"));
    EXPECT_TRUE(reply->success);
    EXPECT_EQ(txt(reply->text), "");
    ASSERT_TRUE(reply->toolCalls);
    ASSERT_EQ(reply->toolCalls->getSize(), 1);
    EXPECT_EQ(txt(reply->toolCalls->get(0)->argumentsJson), "[object Object]");
    EXPECT_EQ(reply->promptTokens, 12);
    // A hook may return a plain string, which is then taken as the reply's text.
    EXPECT_EQ(txt(p->extractReply(VX_STR("\"plain\""))->text), "plain");
}

}  // namespace
}  // namespace ChatTest
