// web_request and download_url against local servers that log what they got: statuses as data,
// the cut of long bodies, redirect chains, a step down from https to http, and requests that
// must never be sent.
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/net/TestServer.h"

namespace AgentTest {
namespace {

using VxTest::httpReply;
using VxTest::requestLine;
using VxTest::ScriptedReply;
using VxTest::TestServer;

// The path of a logged request ("/hop/3").
std::string pathOf(const std::string& request) {
    std::string line = requestLine(request);
    size_t a = line.find(' '), b = line.rfind(' ');
    return line.substr(a + 1, b - a - 1);
}

ScriptedReply redirectTo(const std::string& location) {
    return ScriptedReply("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

using WebTools = AgentToolsFixture;

TEST_F(WebTools, WebRequestReturnsEveryStatusAsDataAndCutsLongBodies) {
    TestServer server([](const std::string& request) {
        std::string path = pathOf(request);
        if (path == "/missing") return httpReply(404, "no such page", "text/plain");
        if (path == "/long") return httpReply(200, std::string(24001, 'x'), "text/plain");
        if (path == "/exact") return httpReply(200, std::string(24000, 'y'), "text/plain");
        return httpReply(200, "done", "text/plain");
    });
    Answer missing = call("web_request", "{\"url\":\"" + server.url("/missing") + "\"}");
    ASSERT_TRUE(missing.ok()) << missing.text;
    EXPECT_EQ(missing.result()->getInt(str("status")), 404);
    EXPECT_EQ(missing.field("body"), "no such page");
    Answer longBody = call("web_request", "{\"url\":\"" + server.url("/long") + "\"}");
    EXPECT_EQ(longBody.field("body").size(), 24000u);
    EXPECT_TRUE(longBody.result()->getBool(str("truncated")));
    Answer exact = call("web_request", "{\"url\":\"" + server.url("/exact") + "\"}");
    EXPECT_EQ(exact.field("body").size(), 24000u);
    EXPECT_FALSE(exact.result()->has(str("truncated")));

    Answer deleted = call("web_request", "{\"url\":\"" + server.url("/x") + "\",\"method\":\"delete\",\"body\":\"ignored\"}");
    EXPECT_EQ(deleted.field("method"), "DELETE");
    EXPECT_EQ(requestLine(server.requests().back()), "DELETE /x HTTP/1.1");
    Answer posted = call("web_request", "{\"url\":\"" + server.url("/p") +
                                            "\",\"method\":\"post\",\"body\":\"a=1\",\"headers\":{\"X-Token\":\"t0ken\"}}");
    EXPECT_TRUE(posted.ok());
    EXPECT_NE(server.requests().back().find("X-Token: t0ken\r\n"), std::string::npos);
    EXPECT_EQ(VxTest::requestBody(server.requests().back()), "a=1");
    Answer arrayHeaders = call("web_request", "{\"url\":\"" + server.url("/a") + "\",\"headers\":[1]}");
    EXPECT_TRUE(arrayHeaders.ok());
}

TEST_F(WebTools, RequestsThatCouldInjectOrAreUnsupportedAreNeverSent) {
    TestServer server([](const std::string&) { return httpReply(200, "ok", "text/plain"); });
    const std::string url = server.url("/x");
    struct Case {
        std::string args;
        std::string error;
    } cases[] = {
        {"{\"url\":\"" + url + "\",\"method\":\"PATCH\"}", "unsupported method: PATCH"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"X-A\":5}}", "invalid arguments JSON: JsonValue is not a string"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"X-A\":\"v\\r\\nX-Evil: 1\"}}", "header names and values must not hold CR, LF or NUL"},
        {"{\"url\":\"" + url + "\\r\\nX-Evil: 1\"}", "the url must not hold CR, LF or NUL"},
        {"{\"method\":\"GET\"}", "missing required 'url' argument"},
        {"{\"url\":\"\"}", "missing required 'url' argument"},
    };
    for (const Case& c : cases) {
        Answer answer = call("web_request", c.args);
        EXPECT_EQ(answer.code(), "bad_args") << c.args;
        EXPECT_EQ(answer.error(), c.error) << c.args;
    }
    EXPECT_EQ(call("download_url", "{\"url\":\"" + url + "\\u0000.txt\"}").error(), "the url must not hold CR, LF or NUL");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebTools, TheLogKeepsHeaderNamesButNoValuesOrQueries) {
    TestServer server([](const std::string&) { return httpReply(200, "ok", "text/plain"); });
    testing::internal::CaptureStdout();
    call("web_request", "{\"url\":\"" + server.url("/q?api_key=SECRET1") + "\",\"headers\":{\"Authorization\":\"Bearer SECRET2\"}}");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    EXPECT_NE(log.find("Authorization"), std::string::npos) << log;
}

TEST_F(WebTools, DownloadsFollowFiveRedirectsAndRefuseTheSixth) {
    TestServer server([&](const std::string& request) {
        std::string path = pathOf(request);
        if (path.rfind("/hop/", 0) == 0) {
            int left = std::stoi(path.substr(5));
            if (left > 0) return redirectTo("http://127.0.0.1:" + std::to_string(server.port()) + "/hop/" + std::to_string(left - 1));
            return httpReply(200, std::string("\x00\x01\xff payload", 11), "application/octet-stream");
        }
        if (path == "/relative") return ScriptedReply("HTTP/1.1 301 Moved\r\nLocation: /x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        if (path == "/empty") return httpReply(200, "", "application/octet-stream");
        if (path == "/gone") return httpReply(410, "gone", "text/plain");
        return httpReply(200, "file body", "text/plain");
    });
    Answer five = call("download_url", "{\"url\":\"" + server.url("/hop/5") + "\"}");
    ASSERT_TRUE(five.ok()) << five.text;
    EXPECT_EQ(five.field("finalUrl"), server.url("/hop/0"));
    EXPECT_EQ(five.field("dest"), ws + "/5");
    EXPECT_EQ(five.field("dir"), ws);
    EXPECT_EQ(five.result()->getInt(str("bytes")), 11);
    EXPECT_EQ(slurp(ws + "/5"), std::string("\x00\x01\xff payload", 11));
    EXPECT_EQ(call("download_url", "{\"url\":\"" + server.url("/hop/6") + "\"}").error(), "too many redirects (>5)");
    EXPECT_FALSE(fs::exists(ws + "/6"));

    fs::create_directories(ws + "/downloads");
    struct Case {
        std::string args;
        std::string dest;
        std::string bytes;
    } saved[] = {
        {"{\"url\":\"" + server.url("/dir/file.lha?token=a/b") + "\",\"dest\":\"downloads\"}", ws + "/downloads/file.lha", "file body"},
        {"{\"url\":\"" + server.url("/dir/") + "\"}", ws + "/download", "file body"},
        {"{\"url\":\" " + server.url("/empty") + " \",\"dest\":\"downloads/e.bin\"}", ws + "/downloads/e.bin", ""},
    };
    for (const Case& c : saved) {
        Answer answer = call("download_url", c.args);
        ASSERT_TRUE(answer.ok()) << c.args << answer.text;
        EXPECT_EQ(answer.field("dest"), c.dest);
        EXPECT_FALSE(answer.result()->has(str("finalUrl")));
        EXPECT_EQ(slurp(c.dest), c.bytes);
    }
    EXPECT_EQ(call("download_url", "{\"url\":\"" + server.url("/relative") + "\"}").error(),
              "redirect to a relative Location is not supported: /x");
    EXPECT_EQ(call("download_url", "{\"url\":\"" + server.url("/gone") + "\"}").error(), "HTTP 410 Error");
}

TEST_F(WebTools, ADownloadNeverStepsFromHttpsDownToHttp) {
    const auto& certs = VxTest::TestCertificates::get();
    ASSERT_TRUE(certs.ready);
    VxTest::TestCertificates::trustTestCa();
    TestServer plain([](const std::string&) { return httpReply(200, "over plain http", "text/plain"); });
    TestServer secure(
        [&](const std::string& request) {
            if (pathOf(request) == "/down") return redirectTo(plain.url("/file.txt"));
            return httpReply(200, "secure body", "text/plain");
        },
        &certs.good);
    Answer direct = call("download_url", "{\"url\":\"" + secure.url("/ok.txt") + "\"}");
    ASSERT_TRUE(direct.ok()) << direct.text;
    EXPECT_EQ(slurp(ws + "/ok.txt"), "secure body");
    Answer down = call("download_url", "{\"url\":\"" + secure.url("/down") + "\"}");
    EXPECT_EQ(down.error(), "redirect from https to http is refused: " + plain.url("/file.txt"));
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_FALSE(fs::exists(ws + "/down"));
}

}  // namespace
}  // namespace AgentTest
