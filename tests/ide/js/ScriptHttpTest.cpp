// `dovra.http` as an extension script uses it, in the IDE's own runtime with a window for the
// callback form: against local servers that log what they got.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "ide/account/RegistryAccount.h"
#include "ide/js/DovraHttpHost.h"
#include "ide/js/JsExtensionHost.h"
#include "ide/js/JsHttpRegistry.h"
#include "ide/extensions/Extension.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"
#include "tests/support/GrantedExtension.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/net/TestServer.h"
#include "tests/support/toolkit/Headless.h"
#include "ide/cli/CliApp.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/window/Window.h"

namespace {

using RiDir::Js::DovraHttpHost;
using RiDir::Js::JsHttpRegistry;
using RiDir::Modules::Extensions::Extension;
using RiDir::Modules::Extensions::ExtensionPermissionChecker;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

// Runs extension scripts that call dovra.http against local servers, then checks both what the
// script got back and what the servers or the disk received. Scripts report through a host
// function that appends to the fixture's lines. A blocking request has reported by the time run
// returns, while a callback arrives only once deliver pumps the window's queue. The request
// registry is static, so the fixture clears it around each test. The last test skips the runtime
// and calls the token rule directly, with its own account and settings.
Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

class ScriptHttp : public testing::Test {
protected:
    VxTest::ScratchFolder scratch;
    Ref<Vx::Uix::Window> window = VxTest::Headless::openWindow(200, 100);
    std::vector<std::string> lines;

    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        // Requests left in the static registry would count towards the limit on requests in
        // flight.
        JsHttpRegistry::clear();
        grant({"internet", "system.write"});
    }
    void TearDown() override {
        JsHttpRegistry::clear();
        VxTest::forgetGrants();
    }

    static void grant(const std::vector<std::string>& permissions) {
        VxTest::grantInstalled("demo", permissions);
    }

    // Runs the script in a runtime of the extension "demo" whose window is the test's; what it
    // passes to `out` is collected in `lines`.
    Ref<Vx::Js::JsRuntime> run(const std::string& source) {
        auto context = make<RiDir::Js::ScriptRunContext>();
        // The same context goes to makeRuntime and runIn; its window is the one whose queue
        // deliver pumps for callbacks.
        context->window = window;
        Ref<Vx::Js::JsRuntime> runtime =
            RiDir::Js::JsExtensionHost::makeRuntime(str(scratch.path()), VX_STR("demo"), context, nullptr, nullptr, false);
        // Registered before the script starts, because the script calls out as a global function
        // right away.
        runtime->registerHostFunction(VX_STR("out"), make<Collect>(&lines));
        RiDir::Js::JsExtensionHost::runIn(runtime, str(source), VX_STR("main.js"), context);
        return runtime;
    }

    // Pumps the window's main-thread queue (and the sweep) until `count` lines are there.
    bool deliver(size_t count, int ms = 10000) {
        // Waits for at least count lines, so extra output can't stall it. When the time runs out
        // it returns false, so callers assert on the result before they index into lines.
        return VxTest::waitUntil(
            [&] {
                window->pumpMainThreadTasks();
                JsHttpRegistry::sweep();
                return lines.size() >= count;
            },
            ms);
    }

    class Collect : public Vx::Lang::Object, public Vx::Js::JsHostCallable {
        VX_OBJECT(Collect, "ScriptHttp.Collect", Vx::Lang::Object)
        VX_IMPLEMENTS()
    public:
        explicit Collect(std::vector<std::string>* into) : into_(into) {}
        std::optional<Vx::Js::JsValue> call(const std::vector<Vx::Js::JsValue>& arguments) override {
            // Only the first argument is recorded, as text; a call without arguments still adds an
            // empty line, so the line count matches the number of calls.
            into_->push_back(arguments.empty() ? "" : arguments[0].toJsString()->toStdString());
            return std::nullopt;
        }

    private:
        // Points at the fixture's vector without owning it, so out must not be called once the
        // fixture is gone.
        std::vector<std::string>* into_;
    };
};

// A 404 comes back as an ordinary response with statusText "Error" and its body intact; no
// exception is thrown.
TEST_F(ScriptHttp, ABlockingRequestReturnsTheResponseWhateverItsStatus) {
    struct Case {
        int status;
        std::string call, expected;
    };
    const std::vector<Case> cases = {
        {200, "dovra.http.get(URL, {'X-One': 1, 'X-Gone': null})", "200|OK|hello|text/plain"},
        {404, "dovra.http.get(URL)", "404|Error|hello|text/plain"},
        {201, "dovra.http.post(URL, '{\"a\":1}')", "201|OK|hello|text/plain"},
    };
    for (const Case& c : cases) {
        // Cases share one vector, so without this the second case would find four lines instead of
        // two.
        lines.clear();
        VxTest::TestServer server({VxTest::httpReply(c.status, "hello", "text/plain")});
        std::string call = c.call;
        // Swaps the three letters URL for the server's address in quotes, since the port is known
        // only once the server runs.
        call.replace(c.call.find("URL"), 3, "'" + server.url("/p?q=1") + "'");
        run("var r = " + call + "; out([r.status, r.statusText, r.body, r.headers['content-type']].join('|'));"
            "out(Object.keys(r).join(','));");
        ASSERT_EQ(lines.size(), 2u) << c.call;
        EXPECT_EQ(lines[0], c.expected) << c.call;
        EXPECT_EQ(lines[1], "status,statusText,body,headers");
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string request = server.requests()[0];
        // The number 1 is sent as text and the null header is left out.
        if (c.status == 200) {
            EXPECT_NE(request.find("\r\nX-One: 1\r\n"), std::string::npos) << request;
            EXPECT_EQ(request.find("X-Gone"), std::string::npos) << request;
        }
        // The script set no content type, so the JSON type seen here is the default for a post.
        if (c.status == 201) { EXPECT_NE(request.find("Content-Type: application/json"), std::string::npos) << request; }
        EXPECT_EQ(request.find("Authorization"), std::string::npos) << request;
    }
}

// The same reply is fetched in both forms: the blocking one throws, while the callback gets status
// 0, an empty body and the reason in error.
TEST_F(ScriptHttp, ABodyHoldingNulIsRefusedNeverCut) {
    // The explicit length 5 is needed, as a plain literal would end at the NUL and send just "ab".
    // One reply is scripted for each request.
    VxTest::TestServer server({VxTest::httpReply(200, std::string("ab\0cd", 5), "application/octet-stream"),
                               VxTest::httpReply(200, std::string("ab\0cd", 5), "application/octet-stream")});
    run("try { out('got ' + dovra.http.get('" + server.url("/n") + "').body.length); } catch (e) { out(e.message); }"
        "dovra.http.get('" + server.url("/n") + "', function (res) { out(res.status + '|' + res.body + '|' + res.error); });");
    ASSERT_TRUE(deliver(2));
    EXPECT_EQ(lines[0], "dovra.http: the reply: holds a NUL byte at offset 2, which script text cannot hold");
    // rfind from position 0 is a prefix test. The text after "from " names the server and changes
    // between runs, so the rest is searched for separately.
    EXPECT_EQ(lines[1].rfind("0||dovra.http: the reply from ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("holds a NUL byte at offset 2"), std::string::npos) << lines[1];
}

TEST_F(ScriptHttp, ACallbackReceivesEveryKeyInOrderOnTheMainThread) {
    VxTest::TestServer server({VxTest::httpReply(404, "gone", "text/plain", "X-Tag: t\r\n")});
    run("var r = dovra.http.get('" + server.url("/x") +
        "', function (res) { out(Object.keys(res).join(',')); out(res.status + '|' + res.body + '|' + "
        "res.headers['x-tag'] + '|' + res.path + '|' + res.bytes + '|' + res.error); }); out(typeof r);");
    ASSERT_TRUE(deliver(3));
    // The callback form returns undefined, and this line comes first although it is last in the
    // script, because the callback waits for the queue to be pumped.
    EXPECT_EQ(lines[0], "undefined");
    EXPECT_EQ(lines[1], "status,statusText,body,headers,path,bytes,error");
    // Reads as status 404, body, header, empty path, 0 bytes and empty error. An HTTP error status
    // is still an answer, so error stays empty.
    EXPECT_EQ(lines[2], "404|gone|t||0|");
    // Delivering the callback also gives back the request's place in the registry.
    EXPECT_EQ(JsHttpRegistry::inFlight(), 0);
}

TEST_F(ScriptHttp, ADownloadSavesTheBodyOnlyOnSuccess) {
    // The explicit length keeps the leading NUL from ending the string. The same 11 is the byte
    // count expected in the result.
    std::string bytes("\x00\x01\xff binary\r\n", 11);
    VxTest::TestServer ok({VxTest::httpReply(200, bytes)});
    VxTest::TestServer failing({VxTest::httpReply(500, "broken")});
    std::string expected = scratch.path() + "/expected.bin";
    std::ofstream(expected, std::ios::binary) << bytes;
    std::string saved = scratch.path() + "/saved.bin", blocked = scratch.path() + "/blocked.bin",
                later = scratch.path() + "/later.bin";
    // Three downloads: one saved, one failing in the blocking form and one failing with a
    // callback. When saved, body is empty and bytes holds the size; on failure bytes is 0 and body
    // holds the server's text.
    run("var d = dovra.http.download('" + ok.url("/f") + "', '" + saved +
        "'); out(Object.keys(d).join(',') + '=' + d.status + '|' + d.bytes + '|' + d.body);"
        "var e = dovra.http.download('" + failing.url("/f") + "', '" + blocked +
        "'); out(e.status + '|' + e.bytes + '|' + e.body + '|' + (e.path == '" + blocked + "'));"
        "dovra.http.download('" + failing.url("/f") + "', '" + later +
        "', function (r) { out(r.status + '|' + r.bytes + '|' + r.body + '|' + r.path + '|' + r.error); });");
    ASSERT_TRUE(deliver(3));
    EXPECT_EQ(lines[0], "status,statusText,bytes,path,body,headers=200|11|");
    // cmp -s prints nothing and returns 0 only when both files are equal byte for byte, so the NUL
    // and 0xff were written unchanged.
    EXPECT_EQ(std::system(("cmp -s " + saved + " " + expected).c_str()), 0);
    EXPECT_EQ(lines[1], "500|0|broken|true");
    // Unlike the blocking form, which still reports the requested path, the callback form leaves
    // path empty after a failure.
    EXPECT_EQ(lines[2], "500|0|broken||");
    // A failed download must not leave even an empty file behind.
    EXPECT_FALSE(Vx::make<Vx::IO::File>(str(blocked))->exists());
    EXPECT_FALSE(Vx::make<Vx::IO::File>(str(later))->exists());
}

TEST_F(ScriptHttp, TheCallbackFormIsRefusedPastTheLimitAndWithoutPermission) {
    // Fills every place with an entry that has no real request behind it, so the next callback
    // request is one too many.
    for (int i = 0; i < JsHttpRegistry::maxInFlight(); i++) JsHttpRegistry::registerForTest(60);
    run("try { dovra.http.get('http://127.0.0.1:9/', function () {}) } catch (e) { out(e.message) }");
    // Frees the places again, so the next refusal can come only from the permissions.
    JsHttpRegistry::clear();
    grant({"internet"});
    // download needs "system.write" besides "internet", and the blocking form is refused for it as
    // well.
    run("try { dovra.http.download('http://127.0.0.1:9/', '" + scratch.path() +
        "/x') } catch (e) { out(e.message) }");
    // With no permissions at all, an unknown method is still reported as unknown, so the name is
    // checked first. get() without a URL reports the permission, so that check comes before the
    // arguments.
    grant({});
    run("try { dovra.http.nothing() } catch (e) { out(e.message) }"
        "try { dovra.http.get() } catch (e) { out(e.message) }");
    // These refusals are thrown inside the script, so the lines are there without pumping the
    // queue.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "dovra.http: too many requests in flight (max 32)",
                         "extension 'demo' lacks permission 'system.write'. Add it to the catalog entry's "
                         "`permissions` array.",
                         "dovra.http has no method 'nothing'",
                         "extension 'demo' lacks permission 'internet'. Add it to the catalog entry's "
                         "`permissions` array.",
                     }));
}

TEST_F(ScriptHttp, ABlockingRequestToASilentServerEndsAtItsTimeLimit) {
    VxTest::TestServer silent({VxTest::ScriptedReply("", VxTest::ScriptedReply::End::Silent)});
    int32_t saved = DovraHttpHost::blockingDeadlineSeconds;
    // The limit is a static shared by all blocking requests, so it is lowered to one second just
    // for this call and then restored.
    DovraHttpHost::blockingDeadlineSeconds = 1;
    // get must throw at the limit; had it returned anything, the line would read "answered".
    run("try { dovra.http.get('" + silent.url("/") + "'); out('answered') } catch (e) { out('failed') }");
    DovraHttpHost::blockingDeadlineSeconds = saved;
    EXPECT_EQ(lines, (std::vector<std::string>{"failed"}));
}

TEST(ScriptHttpToken, TheAccountTokenGoesOnlyOverHttpsToTheRegistryHost) {
    Ref<RiDir::Settings> before = RiDir::Settings::current.get();
    auto settings = make<RiDir::Settings>(String::empty());
    // Mixed case and a path are deliberate: only the host is compared, without regard to case, so
    // "/v1/x" matches although it isn't under "/api".
    settings->registryBaseUrl = VX_STR("https://Reg.Example.org/api");
    RiDir::Settings::current = settings;
    Ref<RiDir::RegistryAccount> account = make<RiDir::RegistryAccount>();
    account->username = VX_STR("u");
    account->accessToken = VX_STR("tok");
    account->expiresAt = RiDir::RegistryAccount::nowMillis() + 3600000;
    Ref<RiDir::RegistryAccount> previous = RiDir::RegistryAccount::currentAccount;
    RiDir::RegistryAccount::currentAccount = account;
    struct Case {
        std::string url, ownHeader;
        bool token;
    };
    // A port or a query directly after the host doesn't matter. The token is held back for plain
    // http, a subdomain, a longer host name that merely starts the same, a user part before the
    // host, the name appearing only in the path, and a URL without a scheme. A script's own
    // authorization header wins, even in lower case.
    const std::vector<Case> cases = {
        {"https://reg.example.org/v1/x", "", true},
        {"HTTPS://REG.EXAMPLE.ORG:8443", "", true},
        {"https://reg.example.org?q", "", true},
        {"http://reg.example.org/v1/x", "", false},
        {"https://sub.reg.example.org/", "", false},
        {"https://reg.example.org.evil.net/", "", false},
        {"https://me@reg.example.org/", "", false},
        {"https://evil.net/reg.example.org", "", false},
        {"reg.example.org/x", "", false},
        {"https://reg.example.org/x", "authorization", false},
    };
    for (const Case& c : cases) {
        auto headers = make<DovraHttpHost::Headers>();
        if (!c.ownHeader.empty()) headers->set(str(c.ownHeader), VX_STR("mine"));
        DovraHttpHost::addAccountToken(str(c.url), headers);
        // This lookup is case-sensitive, so the script's own lower-case header isn't mistaken for
        // an added token.
        bool sent = headers->containsKey(VX_STR("Authorization"));
        EXPECT_EQ(sent, c.token) << c.url;
        if (sent) { EXPECT_EQ(headers->get(VX_STR("Authorization"))->toStdString(), "Bearer tok"); }
        if (!c.ownHeader.empty()) { EXPECT_EQ(headers->get(str(c.ownHeader))->toStdString(), "mine"); }
    }
    // One millisecond after the epoch is long past, so the token counts as expired and isn't sent
    // even to the right host.
    account->expiresAt = 1;
    auto headers = make<DovraHttpHost::Headers>();
    DovraHttpHost::addAccountToken(VX_STR("https://reg.example.org/"), headers);
    EXPECT_TRUE(headers->isEmpty());
    // settings is the object installed as current, so clearing its field takes effect at once. The
    // expiry is made valid again so that the missing base URL is the only reason left to hold the
    // token back.
    settings->registryBaseUrl = nullptr;
    account->expiresAt = RiDir::RegistryAccount::nowMillis() + 3600000;
    DovraHttpHost::addAccountToken(VX_STR("https://reg.example.org/"), headers);
    EXPECT_TRUE(headers->isEmpty());
    // There is no fixture here to restore the statics. The checks above are all EXPECT, so a
    // failed one doesn't skip these lines.
    RiDir::RegistryAccount::currentAccount = previous;
    RiDir::Settings::current = before;
}

}  // namespace
