// The account client against a fake registry: every status of every call with the sentence
// the dialog shows, what each request sends (path, body, headers, no token where none
// belongs), accounts built from token replies, and the address rules: none set, and secrets
// only over https or to this computer.
#include <chrono>
#include <string>

#include "tests/support/net/HostileUrls.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/web/UrlParser.h"
#include "ide/account/IssueReport.h"
#include "ide/account/RegistryAuth.h"
#include "tests/ide/account/AccountTestSupport.h"

using namespace AccountTest;
using RiDir::RegistryAccount;
using RiDir::RegistryAuth;
using VxTest::httpReply;

namespace {

using AccountClient = AccountFixture;

// Pairs a client call with the route it reaches, so a test can script the reply on the route
// before it runs the call.
struct Call {
    const char* route;
    std::function<void()> run;
};

// A name that matches none of the ifs yields the profile call, which is how "me" gets there, so a
// new call needs its own branch above the last return. Nothing is sent until run is called.
Call callNamed(const std::string& name) {
    if (name == "login") return {"POST /users/login", [] { RegistryAuth::login(str("u"), str("pw")); }};
    if (name == "signup")
        return {"POST /users/signup", [] { RegistryAuth::signup(str("u"), str("u@x.org"), str("password"), str("")); }};
    if (name == "verify") return {"POST /users/verify", [] { RegistryAuth::verify(str("u"), str("1234")); }};
    if (name == "resend") return {"POST /users/verify/resend", [] { RegistryAuth::resendCode(str("u")); }};
    if (name == "refresh") return {"POST /users/token/refresh", [] { RegistryAuth::refresh(str("r1")); }};
    if (name == "logout") return {"POST /users/logout", [] { RegistryAuth::logout(str("r1")); }};
    // fillProfile works on an account that already holds an access token, so this call builds one
    // first.
    return {"GET /users/me", [] {
                auto account = Vx::make<RegistryAccount>();
                account->accessToken = str("a1");
                RegistryAuth::fillProfile(account);
            }};
}

}  // namespace

// Each row scripts one reply, runs the call and compares the whole failure text, with "" standing
// for a call that did not fail. A reworded sentence in the client therefore has to be changed here
// too.
TEST_F(AccountClient, EveryStatusOfEveryCallGivesItsSentence) {
    struct Case {
        const char* call;
        int status;
        std::string body;
        std::string expected;  // "" for success
    };
    // Four statuses of verify share this sentence. Only 429 differs, because there a new code is
    // needed whatever the digits were.
    const std::string notAccepted =
        "That code was not accepted. Check the digits, or request a new code if it is older than 30 minutes.";
    // The body matters as well as the status. A 403 on login means an unverified address only when
    // verification is "required"; a sign-up 400 shows error, then message if error is empty, then
    // a fixed sentence when the body is not JSON. Logout takes 401 and 404 as success, since the
    // session is gone either way. A refresh answered with 200 but without a new refresh token
    // still fails.
    const Case cases[] = {
        {"login", 503, "{}", "The registry cannot issue tokens right now (server-side auth is not configured)."},
        {"login", 403, R"({"verification":"required"})", "[verify] This account's e-mail address is not verified yet."},
        {"login", 403, R"({"verification":"done"})", "This account is not allowed to log in."},
        {"login", 403, "", "This account is not allowed to log in."},
        {"login", 401, "{}", "Wrong username or password."},
        {"login", 418, "{}", "Login failed: HTTP 418 Error"},
        {"login", 200, tokens("a", "r"), ""},
        {"login", 200, R"({"expiresIn":60})", "Login failed: the registry returned no access token."},
        {"signup", 400, R"({"error":"name taken badly"})", "Rejected: name taken badly"},
        {"signup", 400, R"({"error":"","message":"too short"})", "Rejected: too short"},
        {"signup", 400, "plain text",
         "Rejected: username must be 3-32 of A-Za-z0-9._- and the password at least 8 characters"},
        {"signup", 403, "{}", "Sign-up is switched off on this registry."},
        {"signup", 409, "{}", "That username or e-mail address is already taken."},
        {"signup", 429, "{}", "Too many sign-ups from this address -- try again later."},
        {"signup", 503, "{}", "The registry cannot send verification mail right now."},
        {"signup", 500, "{}", "Sign-up failed: HTTP 500 Error"},
        {"signup", 201, "", ""},
        {"verify", 400, "{}", notAccepted},
        {"verify", 401, "{}", notAccepted},
        {"verify", 403, "{}", notAccepted},
        {"verify", 404, "{}", notAccepted},
        {"verify", 429, "{}", "Too many wrong codes -- this code is dead. Request a new one."},
        {"verify", 500, "{}", "Verification failed: HTTP 500 Error"},
        {"verify", 200, tokens("a", "r"), ""},
        {"resend", 429, "{}", "A code was sent less than a minute ago -- wait a moment."},
        {"resend", 404, "{}", "Could not send a new code: HTTP 404 Error"},
        {"resend", 202, "", ""},
        {"refresh", 401, "{}", "[refresh-rejected] Sign in again through Ostrel Dovra > Account"},
        {"refresh", 403, "{}", "[refresh-rejected] Sign in again through Ostrel Dovra > Account"},
        {"refresh", 429, "{}", "[refresh-unavailable] Registry temporarily unavailable"},
        {"refresh", 503, "{}", "[refresh-unavailable] Registry temporarily unavailable"},
        {"refresh", 500, "{}", "Refresh failed: HTTP 500"},
        {"refresh", 200, tokens("a", ""), "Refresh response contained no replacement token"},
        {"refresh", 200, tokens("a", "r2"), ""},
        {"logout", 404, "{}", ""},
        {"logout", 401, "{}", ""},
        {"logout", 502, "{}", "Could not end the remote session"},
        {"me", 401, "{}", "The saved session is no longer valid. Please log in again."},
        {"me", 500, "{}", "Could not read the account: HTTP 500"},
        {"me", 200, R"({"username":"u"})", ""},
    };
    for (const Case& c : cases) {
        Call call = callNamed(c.call);
        // The same route is scripted again for each row, so the reply set here has to win over
        // that of the row before.
        registry.on(call.route, httpReply(c.status, c.body));
        EXPECT_EQ(failureOf(call.run), c.expected) << c.call << " " << c.status << " " << c.body;
    }
}

// The calls run first and the recorded requests are examined afterwards, so one test covers both
// what was sent and what was read from the replies.
TEST_F(AccountClient, RequestsCarryTheirFieldsAndHeadersAndTokensOnlyWhereTheyBelong) {
    registry.on("POST /users/login", httpReply(200, tokens("a", "r")));
    registry.on("POST /users/signup", httpReply(201, R"({"expiresIn":900})"));
    // The 3 among the roles is not a string and has to be skipped: the account ends up with
    // "author, admin".
    registry.on("GET /users/me", httpReply(200, R"({"username":"U","displayName":"Ute","email":"u@x.org","roles":["author",3,"admin"]})"));
    // A password is sent exactly as typed.
    RegistryAuth::login(str("u"), str("  pass word  "));
    // The return value is the expiresIn of the reply, here 900.
    EXPECT_EQ(RegistryAuth::signup(str("u"), str("u@x.org"), str("password"), str("")), 900);
    auto account = Vx::make<RegistryAccount>();
    account->accessToken = str("token-1");
    // A role from before the call shows that fillProfile replaces the list; if it appended, "old"
    // would turn up in rolesText below.
    account->roles->add(str("old"));
    RegistryAuth::fillProfile(account);
    RegistryAuth::logout(str(""));

    // The expected header is built from the same sources as the client's, with "development" where
    // no package version is found, so the test holds for a packaged and an unpackaged build.
    std::string agent = "Ostrel-Dovra/";
    Ref<String> version = Vx::Lang::Runtime::getPackageVersion(VX_STR("vx-ide"));
    agent += (version ? text(version) : "development") + " (" + text(Vx::Lang::Runtime::getPlatform()) + ")";
    EXPECT_EQ(text(RegistryAuth::userAgent()), agent);

    std::string login = registry.requestsTo("POST /users/login").at(0);
    // The body is compared as text, so the key order counts: password comes before username,
    // although the call passes the user name first.
    EXPECT_EQ(VxTest::requestBody(login), R"({"password":"  pass word  ","username":"u"})");
    EXPECT_EQ(VxTest::requestHeader(login, "Content-Type"), "application/json");
    EXPECT_EQ(VxTest::requestHeader(login, "Accept"), "application/json");
    EXPECT_EQ(VxTest::requestHeader(login, "User-Agent"), agent);
    EXPECT_EQ(VxTest::requestHeader(login, "Authorization"), "");
    // No display name key when none was given.
    EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /users/signup").at(0)).find("displayName"),
              std::string::npos);
    std::string me = registry.requestsTo("GET /users/me").at(0);
    EXPECT_EQ(VxTest::requestHeader(me, "Authorization"), "Bearer token-1");
    EXPECT_EQ(text(account->username), "U");
    EXPECT_EQ(text(account->displayName), "Ute");
    EXPECT_EQ(text(account->email), "u@x.org");
    EXPECT_EQ(text(account->rolesText()), "author, admin");
    // An empty refresh token sends nothing.
    EXPECT_TRUE(registry.requestsTo("POST /users/logout").empty());
}

// Replies are turned into accounts directly, without a request, and the times are checked against
// the fixture's clock.
TEST_F(AccountClient, TokenRepliesBecomeAccountsWithTheirLifetimes) {
    struct Case {
        std::string body;
        std::string failure;
        uint64_t expiresIn, refreshExpiresIn, renewIn;  // ms after now; 0: not set
        std::string username, refreshToken;
    };
    // Replies count in seconds, accounts in milliseconds. Without expiresIn the access token gets
    // 86400000 ms, one day; without refreshExpiresIn the refresh token gets 31536000000 ms, 365
    // days. Renewal falls at half the access lifetime, so 3600 s gives 1800000, but 172800 s gives
    // 43200000, twelve hours instead of the half of 24. A user name in the reply wins over the
    // typed one.
    const Case cases[] = {
        {R"({"accessToken":"a"})", "", 86400000, 0, 0, "typed", ""},
        {tokens("a", "r", 3600), "", 3600000, 31536000000ULL, 1800000, "typed", "r"},
        {tokens("a", "r", 172800), "", 172800000, 31536000000ULL, 43200000, "typed", "r"},
        {tokens("a", "r", 60, R"(,"refreshExpiresIn":120,"username":"server"})"), "", 60000, 120000, 30000, "server", "r"},
        {tokens("a", "r", 0), "Invalid access token lifetime", 0, 0, 0, "", ""},
        {tokens("a", "r", -1), "Invalid access token lifetime", 0, 0, 0, "", ""},
        {tokens("a", "r", 60, R"(,"refreshExpiresIn":0)"), "Invalid refresh token lifetime", 0, 0, 0, "", ""},
        // Without a refresh token its lifetime is not looked at.
        {tokens("a", "", 60, R"(,"refreshExpiresIn":0)"), "", 60000, 0, 0, "typed", ""},
    };
    for (const Case& c : cases) {
        Ref<RegistryAccount> account;
        std::string failure = failureOf([&] { account = RegistryAuth::accountFromTokenReply(str("typed"), str(c.body)); });
        EXPECT_EQ(failure, c.failure) << c.body;
        // After a failure account was never assigned and is still null, so the checks below must
        // not run.
        if (!c.failure.empty()) continue;
        EXPECT_EQ(account->expiresAt, now + c.expiresIn) << c.body;
        // A 0 in the row means the field itself is 0, not that it equals now.
        EXPECT_EQ(account->refreshExpiresAt, c.refreshExpiresIn ? now + c.refreshExpiresIn : 0) << c.body;
        EXPECT_EQ(account->renewAt, c.renewIn ? now + c.renewIn : 0) << c.body;
        EXPECT_EQ(text(account->username), c.username) << c.body;
        EXPECT_EQ(text(account->refreshToken), c.refreshToken) << c.body;
        // A leftover attempt would make renewalDue true at once and a block would make canRenew
        // false, so a new account must start with neither.
        EXPECT_EQ(account->refreshAttemptAt, 0u);
        EXPECT_FALSE(account->renewalBlocked);
    }
}

TEST_F(AccountClient, SecretsGoOnlyToASafeAddressAndNoAddressIsSaidSo) {
    registry.on("POST /users/login", httpReply(200, tokens("a", "r")));
    struct Case {
        std::string address;
        std::string failure;
    };
    const Case cases[] = {
        {"", text(RegistryAuth::noAddressText)},
        {"   ", text(RegistryAuth::noAddressText)},
        {"http://registry.example.org", text(RegistryAuth::unsafeAddressText)},
        {"ftp://127.0.0.1", text(RegistryAuth::unsafeAddressText)},
        {"http://[::2]:1", text(RegistryAuth::unsafeAddressText)},
        {"http://[::ffff:10.0.0.1]:1", text(RegistryAuth::unsafeAddressText)},
        {"https://u:pw@registry.example.org", text(RegistryAuth::unusableAddressText) +
                                                  "the address holds credentials (a name or password before an \"@\"), "
                                                  "which are never sent"},
        {"HTTPS://[zz::1]/", text(RegistryAuth::unusableAddressText) + "the address has brackets around no IPv6 address"},
        // This computer by IPv6: past the check, where nothing listens on that port.
        {"http://[::1]:1", "Unable to connect to host"},
        {"http://[::ffff:127.0.0.1]:1", "Unable to connect to host"},
        // https is refused by nobody here: nothing listens on that port of this computer.
        {"https://127.0.0.1:1", "Unable to connect to host"},
        {registry.url() + "/", ""},
        {"http://localhost:" + registry.url().substr(registry.url().rfind(':') + 1), ""},
    };
    for (const Case& c : cases) {
        useRegistry(c.address);
        // The fake registry's routes are counted before the login, so that a row with a failure
        // can show that no request arrived there.
        size_t before = registry.routes().size();
        std::string failure = failureOf([] { RegistryAuth::login(str("u"), str("secret")); });
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << c.address;
        if (!c.failure.empty()) { EXPECT_EQ(registry.routes().size(), before) << c.address; }
    }
    // An address the client cannot read is refused with what is wrong with it.
    for (const VxTest::RuleCase& c : VxTest::secretRuleCases()) {
        std::string failure = failureOf([&] { RegistryAuth::requireSafeAddress(str(c.url)); });
        Vx::Web::Client::UrlParser::Parts parts;
        // The parser decides which refusal is expected: an address it can read but that may not
        // carry a secret gets the unsafe text, one it cannot read gets the unusable text followed
        // by the parser's own reason.
        bool readable = Vx::Web::Client::UrlParser::read(str(c.url), parts);
        std::string refusal = readable ? text(RegistryAuth::unsafeAddressText) : text(RegistryAuth::unusableAddressText) + parts.refusal;
        EXPECT_EQ(failure, c.mayCarrySecret ? "" : refusal) << c.url;
    }
    // Credentials before the registry's own address: the login goes nowhere.
    useRegistry("http://registry.example:80@" + registry.url().substr(7));
    size_t before = registry.routes().size();
    EXPECT_EQ(failureOf([] { RegistryAuth::login(str("u"), str("secret")); }),
              text(RegistryAuth::unusableAddressText) + Vx::Web::Client::UrlParser::credentialsInAddress);
    EXPECT_EQ(registry.routes().size(), before);
}

// A registry that says nothing, or trickles its answer, holds no call past its limit (and so
// no worker, and no exit that waits for one).
TEST_F(AccountClient, EveryCallEndsWithinItsLimitWhateverTheServerDoes) {
    // The limits are static and shared by the whole test process, so the old values are kept to be
    // put back at the end.
    struct Limits {
        int32_t login, request, issue;
    } saved{RegistryAuth::loginTimeoutSeconds, RegistryAuth::requestTimeoutSeconds, RiDir::IssueReport::timeoutSeconds};
    RegistryAuth::loginTimeoutSeconds = 1;
    RegistryAuth::requestTimeoutSeconds = 1;
    RiDir::IssueReport::timeoutSeconds = 1;
    // The head promises 200 bytes of body but brings only the first, so the client has to go on
    // waiting for the rest.
    const char* head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n{";
    for (VxTest::ScriptedReply reply : {VxTest::ScriptedReply("", VxTest::ScriptedReply::End::Silent),
                                         VxTest::trickling(head, 150, 100)}) {
        VxTest::TestServer server({reply});
        useRegistry(server.url(""));
        for (const char* name : {"login", "refresh", "me", "issue"}) {
            // Each limit is one second, and four leave room for a slow machine. The limit must
            // cover the whole call: one that only measured silence would start again with each
            // trickled piece.
            auto began = std::chrono::steady_clock::now();
            std::string failure = failureOf([&] {
                if (std::string(name) == "issue")
                    RiDir::IssueReport::submit(str("a@x"), str("t"), str("d"), RiDir::IssueReport::typeBug, false);
                else
                    callNamed(name).run();
            });
            // Ending in time is not enough: an unfinished reply must be reported as a failure, not
            // taken as an answer.
            EXPECT_NE(failure, "") << name;
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(4)) << name;
        }
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so the limits are restored
    // even after one fails.
    RegistryAuth::loginTimeoutSeconds = saved.login;
    RegistryAuth::requestTimeoutSeconds = saved.request;
    RiDir::IssueReport::timeoutSeconds = saved.issue;
}
