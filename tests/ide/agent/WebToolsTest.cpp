// web_request and download_url against local servers that log what they got: statuses as data,
// the cut of long bodies, redirect chains, a step down from https to http, and requests that
// must never be sent.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/net/HostLookup.h"
#include "ide/ai/ChatCancelToken.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/net/LookupNamespace.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/net/TestServer.h"
#include "tests/support/WaitUntil.h"

namespace AgentTest {
namespace {

using VxTest::httpReply;
using VxTest::requestLine;
using VxTest::ScriptedReply;
using VxTest::TestServer;

// The path of a logged request ("/hop/3").
std::string pathOf(const std::string& request) {
    // In "GET /hop/3 HTTP/1.1" the spaces stand at 3 and 10, so the cut starts at 4 and takes 10 -
    // 3 - 1 = 6 characters. A query stays part of the result.
    std::string line = requestLine(request);
    size_t a = line.find(' '), b = line.rfind(' ');
    return line.substr(a + 1, b - a - 1);
}

// The zero length and the close tell the client that no body follows, so it can go straight on to
// the next location.
ScriptedReply redirectTo(const std::string& location) {
    return ScriptedReply("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

using WebTools = AgentToolsFixture;

// The two long bodies sit on either side of the limit: 24001 characters must be cut to 24000 and
// marked, 24000 must pass whole and unmarked.
TEST_F(WebTools, WebRequestReturnsEveryStatusAsDataAndCutsLongBodies) {
    TestServer server([](const std::string& request) {
        std::string path = pathOf(request);
        if (path == "/missing") return httpReply(404, "no such page", "text/plain");
        if (path == "/long") return httpReply(200, std::string(24001, 'x'), "text/plain");
        if (path == "/exact") return httpReply(200, std::string(24000, 'y'), "text/plain");
        return httpReply(200, "done", "text/plain");
    });
    Answer missing = call("web_request", "{\"url\":\"" + server.url("/missing") + "\"}");
    // A 404 is an answer like any other for this tool: the call succeeds, and the status and body
    // tell the caller what happened.
    ASSERT_TRUE(missing.ok()) << missing.text;
    EXPECT_EQ(missing.result()->getInt(str("status")), 404);
    EXPECT_EQ(missing.field("body"), "no such page");
    Answer longBody = call("web_request", "{\"url\":\"" + server.url("/long") + "\"}");
    EXPECT_EQ(longBody.field("body").size(), 24000u);
    EXPECT_TRUE(longBody.result()->getBool(str("truncated")));
    Answer exact = call("web_request", "{\"url\":\"" + server.url("/exact") + "\"}");
    EXPECT_EQ(exact.field("body").size(), 24000u);
    // The mark is left out when nothing was cut, not set to false, so its presence is what counts.
    EXPECT_FALSE(exact.result()->has(str("truncated")));

    // The method may be given in lower case; both the answer and the request line on the wire
    // carry it in capitals.
    Answer deleted = call("web_request", "{\"url\":\"" + server.url("/x") + "\",\"method\":\"delete\",\"body\":\"ignored\"}");
    EXPECT_EQ(deleted.field("method"), "DELETE");
    EXPECT_EQ(requestLine(server.requests().back()), "DELETE /x HTTP/1.1");
    Answer posted = call("web_request", "{\"url\":\"" + server.url("/p") +
                                            "\",\"method\":\"post\",\"body\":\"a=1\",\"headers\":{\"X-Token\":\"t0ken\"}}");
    EXPECT_TRUE(posted.ok());
    // The search includes the line end, so the value must arrive exactly, with nothing appended to
    // it.
    EXPECT_NE(server.requests().back().find("X-Token: t0ken\r\n"), std::string::npos);
    EXPECT_EQ(VxTest::requestBody(server.requests().back()), "a=1");
    // Headers given as an array instead of an object do not make the call fail.
    Answer arrayHeaders = call("web_request", "{\"url\":\"" + server.url("/a") + "\",\"headers\":[1]}");
    EXPECT_TRUE(arrayHeaders.ok());
}

// The server here would answer anything with 200. Its empty request log at the end is what shows
// that each refusal came before the request was sent.
TEST_F(WebTools, RequestsThatCouldInjectOrAreUnsupportedAreNeverSent) {
    TestServer server([](const std::string&) { return httpReply(200, "ok", "text/plain"); });
    const std::string url = server.url("/x");
    // Each row pairs raw JSON arguments with the full error message. The code is bad_args
    // throughout, so it is not part of the row.
    struct Case {
        std::string args;
        std::string error;
    } cases[] = {
        {"{\"url\":\"" + url + "\",\"method\":\"PATCH\"}", "unsupported method: PATCH"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"X-A\":5}}", "invalid arguments JSON: JsonValue is not a string"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"X-A\":\"v\\r\\nX-Evil: 1\"}}", "header names and values must not hold CR, LF or NUL"},
        // The client writes these itself: a second one is refused, never sent beside its own.
        {"{\"url\":\"" + url + "\",\"method\":\"POST\",\"body\":\"a\",\"headers\":{\"Host\":\"other.example\",\"Content-Length\":\"0\"}}",
         "header 'Content-Length' is written by the client itself (as are Host, Content-Length, Transfer-Encoding and Connection); leave it out"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"host\":\"other.example\"}}",
         "header 'host' is written by the client itself (as are Host, Content-Length, Transfer-Encoding and Connection); leave it out"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"TRANSFER-ENCODING\":\"chunked\"}}",
         "header 'TRANSFER-ENCODING' is written by the client itself (as are Host, Content-Length, Transfer-Encoding and Connection); leave it out"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"Connection\":\"keep-alive\"}}",
         "header 'Connection' is written by the client itself (as are Host, Content-Length, Transfer-Encoding and Connection); leave it out"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"accept-Encoding\":\"gzip\"}}",
         "header 'accept-Encoding' is written by the client itself (as are Host, Content-Length, Transfer-Encoding and Connection); leave it out"},
        // A name that is no token could carry one of them past the check.
        {"{\"url\":\"" + url + "\",\"headers\":{\"X-A: 1\\u0009Host\":\"v\"}}", "header name 'X-A: 1\tHost' is not a valid HTTP header name"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"Host:\":\"v\"}}", "header name 'Host:' is not a valid HTTP header name"},
        {"{\"url\":\"" + url + "\",\"headers\":{\"\":\"v\"}}", "header name '' is not a valid HTTP header name"},
        {"{\"url\":\"" + url + "\\r\\nX-Evil: 1\"}", "the url must not hold CR, LF or NUL"},
        {"{\"method\":\"GET\"}", "missing required 'url' argument"},
        {"{\"url\":\"\"}", "missing required 'url' argument"},
    };
    for (const Case& c : cases) {
        Answer answer = call("web_request", c.args);
        EXPECT_EQ(answer.code(), "bad_args") << c.args;
        EXPECT_EQ(answer.error(), c.error) << c.args;
    }
    // The JSON escape becomes a real NUL inside the url. download_url has to refuse it with the
    // same words as web_request.
    EXPECT_EQ(call("download_url", "{\"url\":\"" + url + "\\u0000.txt\"}").error(), "the url must not hold CR, LF or NUL");
    // Checked once after all the calls, so a single request that slipped through from any row
    // fails the test.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebTools, TheLogKeepsHeaderNamesButNoValuesOrQueries) {
    TestServer server([](const std::string&) { return httpReply(200, "ok", "text/plain"); });
    // Stdout is held back from here until GetCapturedStdout(), so the log of just this one call is
    // examined.
    testing::internal::CaptureStdout();
    // One marker sits in the query and one in a header value. Both begin with SECRET, so a single
    // search covers the two.
    call("web_request", "{\"url\":\"" + server.url("/q?api_key=SECRET1") + "\",\"headers\":{\"Authorization\":\"Bearer SECRET2\"}}");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    // Without this check an empty log would satisfy the one above.
    EXPECT_NE(log.find("Authorization"), std::string::npos) << log;
}

TEST_F(WebTools, DownloadsFollowFiveRedirectsAndRefuseTheSixth) {
    // The handler refers to the server that is still being constructed. It uses it only when a
    // request comes in, and the first call is made after construction.
    TestServer server([&](const std::string& request) {
        std::string path = pathOf(request);
        if (path.rfind("/hop/", 0) == 0) {
            // The number in the path is the count of redirects still to come: /hop/5 passes
            // through 4, 3, 2 and 1 and delivers at /hop/0, which makes five.
            int left = std::stoi(path.substr(5));
            if (left > 0) return redirectTo("http://127.0.0.1:" + std::to_string(server.port()) + "/hop/" + std::to_string(left - 1));
            // The length is given because the content starts with a zero byte, at which a plain C
            // string would end: 3 bytes and 8 characters of " payload" make 11.
            return httpReply(200, std::string("\x00\x01\xff payload", 11), "application/octet-stream");
        }
        if (path == "/relative") return ScriptedReply("HTTP/1.1 301 Moved\r\nLocation: /x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        if (path == "/empty") return httpReply(200, "", "application/octet-stream");
        if (path == "/gone") return httpReply(410, "gone", "text/plain");
        return httpReply(200, "file body", "text/plain");
    });
    Answer five = call("download_url", "{\"url\":\"" + server.url("/hop/5") + "\"}");
    ASSERT_TRUE(five.ok()) << five.text;
    // finalUrl names the last hop, but the file takes its name from the url that was asked for, so
    // it is "5" and not "0".
    EXPECT_EQ(five.field("finalUrl"), server.url("/hop/0"));
    EXPECT_EQ(five.field("dest"), ws + "/5");
    EXPECT_EQ(five.field("dir"), ws);
    EXPECT_EQ(five.result()->getInt(str("bytes")), 11);
    EXPECT_EQ(slurp(ws + "/5"), std::string("\x00\x01\xff payload", 11));
    EXPECT_EQ(call("download_url", "{\"url\":\"" + server.url("/hop/6") + "\"}").error(), "too many redirects (>5)");
    // A chain that is refused must not leave a file behind either.
    EXPECT_FALSE(fs::exists(ws + "/6"));

    // The folder has to exist before the cases run: "downloads" is then taken as a folder to save
    // into, while "downloads/e.bin" names the file itself.
    fs::create_directories(ws + "/downloads");
    // The rows cover where the name comes from. The slash inside the query must not count, so the
    // first gives file.lha; a path that ends in a slash has no name and gives "download"; the
    // blanks around the last url are dropped. An empty body still makes a file.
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
        // finalUrl is reported only after a redirect, and none of these urls has one.
        EXPECT_FALSE(answer.result()->has(str("finalUrl")));
        EXPECT_EQ(slurp(c.dest), c.bytes);
    }
    EXPECT_EQ(call("download_url", "{\"url\":\"" + server.url("/relative") + "\"}").error(),
              "redirect to a relative Location is not supported: /x");
    // Unlike web_request, a download treats an error status as a failure, since the body is not
    // the file that was wanted.
    EXPECT_EQ(call("download_url", "{\"url\":\"" + server.url("/gone") + "\"}").error(), "HTTP 410 Error");
}

TEST_F(WebTools, ADownloadNeverStepsFromHttpsDownToHttp) {
    const auto& certs = VxTest::TestCertificates::get();
    // Stops here if the certificates could not be made, because the TLS server below depends on
    // them.
    ASSERT_TRUE(certs.ready);
    // Has to come before the first https call, or the client would reject the server's
    // certificate.
    VxTest::TestCertificates::trustTestCa();
    // Declared before the secure server, whose handler refers to it, so it is also destroyed after
    // it.
    TestServer plain([](const std::string&) { return httpReply(200, "over plain http", "text/plain"); });
    TestServer secure(
        [&](const std::string& request) {
            if (pathOf(request) == "/down") return redirectTo(plain.url("/file.txt"));
            return httpReply(200, "secure body", "text/plain");
        },
        &certs.good);
    // A plain https download comes first. It shows that the certificate is accepted, so the
    // failure below can only come from the redirect.
    Answer direct = call("download_url", "{\"url\":\"" + secure.url("/ok.txt") + "\"}");
    ASSERT_TRUE(direct.ok()) << direct.text;
    EXPECT_EQ(slurp(ws + "/ok.txt"), "secure body");
    Answer down = call("download_url", "{\"url\":\"" + secure.url("/down") + "\"}");
    EXPECT_EQ(down.error(), "redirect from https to http is refused: " + plain.url("/file.txt"));
    // The refusal must come before the plain server is contacted, not after its answer has been
    // thrown away.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_FALSE(fs::exists(ws + "/down"));
}

// The download folder of the settings lies outside the workspace: what the user keeps there is
// never replaced. A download takes the first free name and says which; a link at a name counts
// as taken and is left alone. Inside the workspace a download replaces as every write does.
TEST_F(WebTools, ADownloadOutsideTheWorkspaceTakesAFreeNameAndReplacesNothing) {
    // The body repeats the requested path, so each saved file shows which request it came from.
    TestServer server([](const std::string& request) { return httpReply(200, "from " + pathOf(request), "text/plain"); });
    const std::string downloads = root + "/Downloads";
    fs::create_directories(downloads);
    spit(downloads + "/notes.txt", "the user's notes");
    // With both "archive.tar.gz" and "archive (1).tar.gz" taken, the next free name is "archive
    // (2).tar.gz": the number goes before the whole ".tar.gz", not before ".gz".
    spit(downloads + "/archive (1).tar.gz", "kept");
    spit(downloads + "/archive.tar.gz", "kept too");
    // The link's target does not exist. An existence check that follows links would call this name
    // free, and the write would then create a file in the outside folder.
    fs::create_symlink(outside + "/made-through-a-link", downloads + "/linked.txt");
    // Calls without a "dest" save into this folder while it is set.
    settings->aminetDownloadPath = str(downloads);
    // The rows build on each other and must keep their order: the second /notes.txt gets (2) only
    // because the first has just taken (1), and the same holds for README, .profile and download.
    struct Case {
        const char* path;
        const char* taken;
    } cases[] = {
        {"/notes.txt", "notes (1).txt"},
        {"/notes.txt", "notes (2).txt"},
        {"/archive.tar.gz", "archive (2).tar.gz"},
        {"/linked.txt", "linked (1).txt"},
        {"/README", "README"},
        {"/README", "README (1)"},
        {"/.profile#x", ".profile"},
        {"/.profile", ".profile (1)"},
        // Dot segments name the folder they resolve to, whose file is "download".
        {"/x/..", "download"},
        {"/x/.", "download (1)"},
    };
    for (const Case& c : cases) {
        Answer answer = call("download_url", "{\"url\":\"" + server.url(c.path) + "\"}");
        ASSERT_TRUE(answer.ok()) << c.path << answer.text;
        EXPECT_EQ(answer.field("dest"), downloads + "/" + c.taken) << c.path;
        EXPECT_EQ(answer.field("dir"), downloads);
        std::string requested = c.path;
        // The part after '#' is never sent to the server, so it is cut from the expected body.
        // Without a '#', find() gives npos and substr keeps the whole path. Dot segments do reach
        // the server as written.
        EXPECT_EQ(slurp(downloads + "/" + c.taken), "from " + requested.substr(0, requested.find('#'))) << c.path;
    }
    EXPECT_EQ(slurp(downloads + "/notes.txt"), "the user's notes");
    EXPECT_EQ(slurp(downloads + "/archive (1).tar.gz"), "kept");
    EXPECT_EQ(slurp(downloads + "/archive.tar.gz"), "kept too");
    // Neither the link's target nor the link itself may have changed: nothing was written through
    // it and it was not replaced by a file.
    EXPECT_FALSE(fs::exists(outside + "/made-through-a-link"));
    EXPECT_TRUE(fs::is_symlink(downloads + "/linked.txt"));

    // With the setting empty the download goes to the workspace, where the existing notes.txt is
    // replaced under its own name.
    settings->aminetDownloadPath = String::empty();
    spit(ws + "/notes.txt", "old");
    Answer inside = call("download_url", "{\"url\":\"" + server.url("/notes.txt") + "\"}");
    EXPECT_EQ(inside.field("dest"), ws + "/notes.txt");
    EXPECT_EQ(slurp(ws + "/notes.txt"), "from /notes.txt");
}

// The temporary file beside the target grows while the server still holds the rest of a body
// that has no length back, and a body of exactly the cap is taken.
TEST_F(WebTools, ADownloadIsWrittenAsItArrivesUpToItsCapInclusive) {
    // The cap is a static shared by all executors, so it is put back by a destructor, which also
    // runs when an ASSERT leaves the test early.
    struct Lowered {
        // Initialised before the constructor's body runs, so it holds the old cap and not 300000.
        int64_t was = RiDir::IdeToolExecutor::maxDownloadBytes;
        Lowered() { RiDir::IdeToolExecutor::maxDownloadBytes = 300000; }
        ~Lowered() { RiDir::IdeToolExecutor::maxDownloadBytes = was; }
    } lowered;
    // Four of these blocks make 262144 bytes, which stays below the lowered cap.
    const std::string block(65536, 'd');
    // Written on the server's side and read by the test, hence atomic.
    std::atomic<int64_t> seenOnDisk{0};
    // Finds the download's temporary file by its prefix, as the rest of its name is not known
    // here, and gives its size, or 0 while there is none.
    auto temporaryBytes = [this] {
        int64_t most = 0;
        for (auto& entry : fs::directory_iterator(ws))
            if (entry.path().filename().string().rfind(".big.bin.dovra-save-", 0) == 0)
                most = std::max<int64_t>(most, static_cast<int64_t>(fs::file_size(entry.path())));
        return most;
    };
    TestServer server([&](const std::string& request) {
        std::string path = pathOf(request);
        // No Content-Length is sent, so the end of the connection is the end of the body.
        if (path == "/exact.bin") return ScriptedReply("HTTP/1.1 200 OK\r\n\r\n" + std::string(300000, 'e'));
        if (path == "/over.bin") return ScriptedReply("HTTP/1.1 200 OK\r\n\r\n" + std::string(300001, 'o'));
        if (path == "/declared.bin")
            return ScriptedReply("HTTP/1.1 200 OK\r\nContent-Length: 300001\r\n\r\n" + std::string(300001, 'o'));
        // Sends three blocks, holds the fourth back until the first two are seen on disk, and then
        // lets the body end by closing.
        return ScriptedReply("HTTP/1.1 200 OK\r\n\r\n", ScriptedReply::End::Close, [&](const auto& send) {
            for (int i = 0; i < 3; i++)
                if (!send(block.data(), block.size())) return;
            // Waits at most 2000 times 10 ms, about 20 seconds. Two blocks are enough, since part
            // of the third may still sit in a buffer. A client that kept the body in memory until
            // its end would let the wait run out.
            for (int waited = 0; waited < 2000 && temporaryBytes() < 2 * 65536; waited++) usleep(10000);
            seenOnDisk = temporaryBytes();
            send(block.data(), block.size());
        });
    });
    Answer big = call("download_url", "{\"url\":\"" + server.url("/big.bin") + "\"}");
    ASSERT_TRUE(big.ok()) << big.text;
    // Taken before the fourth block was sent, so it can only be reached by writing during the
    // transfer.
    EXPECT_GE(seenOnDisk.load(), 2 * 65536);
    EXPECT_EQ(big.result()->getInt(str("bytes")), 4 * 65536);
    EXPECT_EQ(slurp(ws + "/big.bin"), block + block + block + block);

    Answer exact = call("download_url", "{\"url\":\"" + server.url("/exact.bin") + "\"}");
    ASSERT_TRUE(exact.ok()) << exact.text;
    EXPECT_EQ(fs::file_size(ws + "/exact.bin"), 300000u);
    // Both bodies are one byte over the cap. /over.bin gives no length, so the excess shows only
    // while reading; /declared.bin announces it in its header. The error must be the same.
    for (const char* path : {"/over.bin", "/declared.bin"}) {
        Answer over = call("download_url", "{\"url\":\"" + server.url(path) + "\"}");
        EXPECT_EQ(over.error(), "download failed: Response body larger than 300000 bytes") << path;
        EXPECT_FALSE(fs::exists(ws + path)) << path;
    }
    // Runs after successes and failures alike: a temporary file must have become the target or
    // been removed.
    for (auto& entry : fs::directory_iterator(ws))
        EXPECT_EQ(entry.path().filename().string().find(".dovra-save-"), std::string::npos) << entry.path();
}

// Cancel ends a request that a server keeps alive with a byte every few seconds within about a
// second, for both tools; the download leaves nothing behind.
TEST_F(WebTools, CancelEndsADrippingRequest) {
    // The header promises 20 bytes and the server sends one every 3 seconds, so the connection is
    // never silent for long and the whole body would take 60 seconds.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n";
    TestServer server({VxTest::trickling(head, 20, 3000)});
    struct Case {
        const char* tool;
        const char* error;
    } cases[] = {
        {"web_request", "the run was cancelled, so the request was stopped"},
        {"download_url", "the run was cancelled, so the download was stopped"},
    };
    for (const Case& c : cases) {
        // Each tool gets a token of its own, because the one before has already been cancelled.
        auto token = Vx::make<RiDir::Modules::ChatGpt::ChatCancelToken>();
        executor->cancelToken = token;
        // The thread holds its own reference to the token. The pause lets the request get under
        // way, so that Cancel meets a transfer that is running.
        std::thread cancel([token] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            token->cancel();
        });
        auto started = std::chrono::steady_clock::now();
        Answer answer = call(c.tool, "{\"url\":\"" + server.url("/slow.bin") + "\"}");
        // Joined before any check, as a std::thread that is destroyed while still joinable ends
        // the program.
        cancel.join();
        EXPECT_EQ(answer.code(), "io_error") << c.tool;
        EXPECT_EQ(answer.error(), c.error) << c.tool;
        // The server's bytes would take a minute; a Cancel that works ends the call long before.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.tool;
    }
    EXPECT_FALSE(fs::exists(ws + "/slow.bin"));
    // The download had begun when it was stopped, so its temporary file must be gone as well as
    // its target.
    for (auto& entry : fs::directory_iterator(ws)) EXPECT_EQ(entry.path().filename().string().find(".dovra-save-"), std::string::npos);
    executor->cancelToken = nullptr;
}

// A host whose name server never answers: Cancel ends both tools' wait for the lookup within a
// second, and the next request, to a name that answers, works.
TEST_F(WebTools, CancelEndsAHostNameLookupThatNeverAnswers) {
    VX_IN_LOOKUP_NAMESPACE();
    VxTest::SilentNameServer dns;
    ASSERT_TRUE(dns.ready());
    TestServer server([](const std::string& request) { return httpReply(200, "fine at " + pathOf(request), "text/plain"); });
    // Both names use the port of the same working server, so the name lookup is all that sets the
    // two urls apart.
    const std::string never = "http://never.test:" + std::to_string(server.port());
    const std::string answers = "http://answers.test:" + std::to_string(server.port());
    struct Case {
        const char* tool;
        const char* error;
    } cases[] = {
        {"web_request", "the run was cancelled, so the request was stopped"},
        {"download_url", "the run was cancelled, so the download was stopped"},
    };
    for (const Case& c : cases) {
        auto token = Vx::make<RiDir::Modules::ChatGpt::ChatCancelToken>();
        executor->cancelToken = token;
        std::atomic<bool> answered{false};
        // Not atomic: the thread writes it before it ends and the test reads it only after join(),
        // which puts the two in order.
        std::chrono::steady_clock::time_point cancelledAt;
        std::thread cancel([&] {
            // Gives the call time to reach the lookup, so that Cancel interrupts the wait and not
            // the start.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancelledAt = std::chrono::steady_clock::now();
            token->cancel();
            // A Cancel that waits for the resolver would wait minutes: past a few seconds the
            // name server answers, so the test ends and says so.
            for (int i = 0; i < 300 && !answered; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Reached after 300 rounds of 10 ms, about 3 seconds. Releasing the lookup then makes
            // the test fail on its time limit instead of hanging.
            if (!answered) dns.answerAll();
        });
        Answer answer = call(c.tool, "{\"url\":\"" + never + "/slow.bin\"}");
        auto answeredAt = std::chrono::steady_clock::now();
        // Set before the join, so the thread leaves its loop at once instead of waiting out its 3
        // seconds.
        answered = true;
        cancel.join();
        EXPECT_EQ(answer.error(), c.error) << c.tool;
        // Measured from the moment of the Cancel, so the 300 ms before it do not count.
        EXPECT_LT(answeredAt - cancelledAt, std::chrono::seconds(1)) << c.tool;
    }
    // The last token is already cancelled; it is taken off so that the requests below run without
    // one.
    executor->cancelToken = nullptr;
    // The name server is still holding back its answer for the other name. A lookup left waiting
    // must not block a new one.
    Answer request = call("web_request", "{\"url\":\"" + answers + "/page\"}");
    ASSERT_TRUE(request.ok()) << request.text;
    EXPECT_EQ(request.field("body"), "fine at /page");
    Answer download = call("download_url", "{\"url\":\"" + answers + "/file.txt\"}");
    ASSERT_TRUE(download.ok()) << download.text;
    EXPECT_EQ(slurp(ws + "/file.txt"), "fine at /file.txt");
    EXPECT_FALSE(fs::exists(ws + "/slow.bin"));
    // The lookup left waiting ends once the name server answers.
    dns.answerAll();
    // The cancelled calls returned while their lookups were still open. Waiting for the count to
    // reach zero keeps those from outliving the name server, which is local to this test.
    EXPECT_TRUE(VxTest::waitUntil([] { return Vx::Net::HostLookup::pending() == 0; }, 10000));
}

}  // namespace
}  // namespace AgentTest
