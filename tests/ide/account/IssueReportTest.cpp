// The issue client: the checks in their fixed order with their limits, the body it posts, and
// every reply the registry may give with the sentence the dialog shows.
#include <string>

#include "ide/account/IssueReport.h"
#include "ide/account/RegistryAuth.h"
#include "tests/ide/account/AccountTestSupport.h"

using namespace AccountTest;
using RiDir::IssueReport;
using VxTest::httpReply;

namespace {

using IssueClient = AccountFixture;

// Checks the issue client without a window, in two layers. The plain tests feed validate() and
// retryAfterSeconds() from tables; verdict() turns a missing problem into "ok" so that good and
// bad rows compare alike. The fixture tests call submit() against the fake registry, where success
// is a returned number and failure an exception whose message failureOf() catches. The last test
// reads the recorded requests to check what was posted.
const char* verdict(const Ref<String>& problem) { return problem ? problem->cString() : "ok"; }

}  // namespace

TEST(IssueChecks, TheFirstProblemInAFixedOrderIsNamed) {
    struct Case {
        std::string email, title, description;
        std::string expected;
    };
    // 250 letters and the four characters of "@x.o" make 254, the longest address accepted; the
    // row with one more "x" has 255 and is refused.
    const std::string at254 = std::string(250, 'a') + "@x.o";
    // Limits are tested on both sides: 200 and 201 for the title, 10000 and 10001 for the
    // description, whose message also names the actual length.
    const Case cases[] = {
        {"a@x", "t", "d", "ok"},
        {"", "t", "d", "Enter the e-mail address to reach you on."},
        {"@x.org", "t", "d", "Enter the e-mail address to reach you on."},
        {"nobody", "t", "d", "Enter the e-mail address to reach you on."},
        // The e-mail address comes first, whatever else is wrong.
        {"nobody", "", "", "Enter the e-mail address to reach you on."},
        {at254, "t", "d", "ok"},
        {at254 + "x", "t", "d", "That e-mail address is too long."},
        {"a@x", "", "d", "Give the report a title."},
        {"a@x", std::string(200, 't'), "d", "ok"},
        {"a@x", std::string(201, 't'), "d", "The title is too long -- 200 characters at most."},
        {"a@x", "t", "", "Describe the issue before sending it."},
        {"a@x", "t", std::string(10000, 'd'), "ok"},
        {"a@x", "t", std::string(10001, 'd'),
         "The description is too long -- 10000 characters at most, and this one is 10001."},
    };
    // The temporaries live until the end of the whole expression, so the text verdict() points to
    // still exists while it is compared.
    for (const Case& c : cases)
        EXPECT_STREQ(verdict(IssueReport::validate(str(c.email), str(c.title), str(c.description))), c.expected.c_str())
            << c.email.substr(0, 20) << " / " << c.title.substr(0, 20);
    // A title of 200 two-byte characters is within the limit.
    std::string umlauts;
    // The 200 characters take 400 bytes in UTF-8, so a limit that counted bytes would refuse this
    // title.
    for (int i = 0; i < 200; i++) umlauts += "\xC3\xA4";
    EXPECT_STREQ(verdict(IssueReport::validate(str("a@x"), str(umlauts), str("d"))), "ok");
}

TEST(IssueChecks, RetryAfterCountsOnlyPlainSeconds) {
    struct Case {
        const char* value;
        int seconds;
    };
    // Zero means that no usable wait was given. A missing header, a signed number and the date
    // form all end there, while spaces around digits are ignored: " 7 " gives 7.
    const Case cases[] = {{nullptr, 0}, {"30", 30}, {" 7 ", 7}, {"  0 ", 0}, {"", 0}, {"+5", 0}, {"-5", 0},
                          {"Wed, 21 Oct 2026 07:28:00 GMT", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IssueReport::retryAfterSeconds(c.value ? str(c.value) : nullptr), c.seconds) << (c.value ? c.value : "null");
}

// A success without a readable id is still a success and gives 0. For a 400 the reason comes from
// "error", then from "message" when that is blank, and from a fixed sentence when the body offers
// neither.
TEST_F(IssueClient, EveryReplyGivesItsNumberOrItsSentence) {
    struct Case {
        int status;
        std::string body;
        std::string headers;
        int id;
        std::string failure;
    };
    const Case cases[] = {
        {201, R"({"id":42})", "", 42, ""},
        {200, "", "", 0, ""},
        {200, "not json", "", 0, ""},
        {400, R"({"error":"title missing"})", "", 0, "The server rejected the report: title missing"},
        {400, R"({"error":"","message":"bad address"})", "", 0, "The server rejected the report: bad address"},
        {400, "plain", "", 0,
         "The server rejected the report: check the e-mail address, and that the title and description are filled in"},
        {429, "{}", "Retry-After: 30\r\n", 0, "One report per minute, please. Try again in 30 seconds."},
        {429, "{}", "Retry-After: 1\r\n", 0, "One report per minute, please. Try again in 1 seconds."},
        {429, "{}", "", 0, "One report per minute, please. Try again shortly."},
        {429, "{}", "Retry-After:  0 \r\n", 0, "One report per minute, please. Try again shortly."},
        {429, "{}", "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n", 0,
         "One report per minute, please. Try again shortly."},
        {500, "{}", "", 0, "Could not send the report: HTTP 500 Error"},
    };
    for (const Case& c : cases) {
        registry.on("POST /issues", httpReply(c.status, c.body, "application/json", c.headers));
        // Starts at a value the replies do not produce, so a returned 0 can be told from a call
        // that never assigned it.
        int id = -1;
        std::string failure = failureOf([&] {
            id = IssueReport::submit(str("a@x.org"), str("t"), str("d"), IssueReport::typeBug, false);
        });
        EXPECT_EQ(failure, c.failure) << c.status << " " << c.body;
        // The number has meaning only when submit() returned; after a failure id is still -1.
        if (c.failure.empty()) { EXPECT_EQ(id, c.id) << c.status << " " << c.body; }
    }
    // The status text as the server gives it.
    registry.on("POST /issues", VxTest::ScriptedReply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"));
    // The reply is written out in full because httpReply() words its 500 as "Error", as the last
    // table row shows. Here the server's own status text must reach the message.
    EXPECT_EQ(failureOf([] { IssueReport::submit(str("a@x.org"), str("t"), str("d"), IssueReport::typeBug, false); }),
              "Could not send the report: HTTP 500 Internal Server Error");
    // Without a registry address nothing is sent.
    size_t sent = registry.routes().size();
    // Replaces the current settings, which the fixture clears afterwards. The server keeps
    // running, so the unchanged request count below shows that submit() stopped before sending.
    useRegistry("");
    EXPECT_EQ(failureOf([] { IssueReport::submit(str("a@x.org"), str("t"), str("d"), IssueReport::typeBug, false); }),
              text(RiDir::RegistryAuth::noAddressText));
    EXPECT_EQ(registry.routes().size(), sent);
}

TEST_F(IssueClient, TheBodyCarriesTheKindAndTheVisibilityAndNoToken) {
    // Signing in first gives the account a token. Without one, the missing Authorization header
    // below would prove nothing.
    signIn();
    registry.on("POST /issues", httpReply(201, R"({"id":1})"));
    IssueReport::submit(str("a@x.org"), str("Title"), str("Line one\nline two"), IssueReport::typeBug, true);
    IssueReport::submit(str("a@x.org"), str("Wish"), str("More"), IssueReport::typeFeatureRequest, false);
    auto sent = registry.requestsTo("POST /issues");
    ASSERT_EQ(sent.size(), 2u);
    // In this raw string \n is a backslash and an n, so the line break has to arrive escaped, as
    // JSON requires.
    EXPECT_EQ(VxTest::requestBody(sent[0]),
              R"({"description":"Line one\nline two","type":"bug","visibility":"public","email":"a@x.org","title":"Title"})");
    // Compares just the part that differs from the first report: the other type constant, and
    // false giving "private".
    EXPECT_NE(VxTest::requestBody(sent[1]).find(R"("type":"feature_request","visibility":"private")"), std::string::npos);
    EXPECT_EQ(VxTest::requestHeader(sent[0], "Authorization"), "");
    EXPECT_EQ(VxTest::requestHeader(sent[0], "Content-Type"), "application/json");
    // The first 13 characters are the name and its slash; what follows is left out so that the
    // test does not depend on it.
    EXPECT_EQ(VxTest::requestHeader(sent[0], "User-Agent").substr(0, 13), "Ostrel-Dovra/");
}
