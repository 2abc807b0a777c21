/*
 * Sends requests from AsyncWebClient to scripted servers in this process and checks the response
 * or the exact failure text, and that the caller resumes on the main thread. Most tests pass the
 * call to finish, which returns its outcome; those that must act while a request is pending start
 * it through awaitInto and run handleMainTasks themselves. Requests take two routes, which their
 * failure texts tell apart: a wrapped one that names the client's method, and a direct HTTPS one
 * that names the stream's step. The fixture prepares certificates and restores process-wide
 * settings, so tests do not affect one another. The last test calls the static request and reply
 * helpers without a server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "foundation/collections/HashMap.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/web/AsyncWebClient.h"
#include "tests/support/net/AwaitOutcome.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/net/TestServer.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Web::Client;
using VxTest::finish;
using VxTest::ScriptedReply;
using VxTest::TestCertificates;
using VxTest::TestServer;
using End = ScriptedReply::End;

namespace {

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }

std::string bodyOf(const Ref<HttpResponse>& r) {
    const auto& b = r->getBodyAsBytes();
    // The length is passed explicitly, so a zero byte in a body does not cut the string.
    return std::string(reinterpret_cast<const char*>(b->data()), b->length());
}

Ref<Array<uint8_t>> bytesOf(const std::string& text) {
    auto bytes = make<Array<uint8_t>>(static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    return bytes;
}

const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

class AsyncWeb : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, as the TLS cases would fail without
    // certificates. The test runs on the thread recorded here, which the outcomes are compared
    // with.
    void SetUp() override {
        ASSERT_TRUE(TestCertificates::get().ready);
        TestCertificates::trustTestCa();
        mainThread = std::this_thread::get_id();
    }
    // Both settings belong to the process: OpenSSL reads the variable to find trusted
    // certificates, and one test lowers the timeout to 1 second. Left in place, they would leak
    // into later tests.
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        Net::Socket::defaultIoTimeoutSeconds = 300;
    }
    std::thread::id mainThread;
};

TEST_F(AsyncWeb, EveryFormGoesOnOnTheMainThreadWithTheResponse) {
    // The single scripted reply serves all nine requests below. It is a 404 to show that an error
    // status arrives as a response and not as a failure.
    TestServer server({ScriptedReply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope")});
    Ref<String> url = str(server.url("/f"));
    auto headers = make<WebClient::Headers>();
    headers->set(VX_STR("X-Form"), VX_STR("1"));
    auto client = make<AsyncWebClient>();
    struct Case {
        const char* form;
        // Deferred in a lambda, so each request is made inside the loop, one at a time, and the
        // captured locals must outlive the table.
        std::function<AsyncWebClient::Response()> call;
        const char* requestLine;
    };
    const Case cases[] = {
        {"postWithHeadersAsync", [&] { return client->postWithHeadersAsync(url, VX_STR("{}"), headers); }, "POST /f "},
        {"getWithHeadersAsync", [&] { return client->getWithHeadersAsync(url, headers); }, "GET /f "},
        {"postAsync", [&] { return client->postAsync(url, VX_STR("a=1")); }, "POST /f "},
        {"putAsync", [&] { return client->putAsync(url, VX_STR("a=1")); }, "PUT /f "},
        {"deleteAsync", [&] { return client->deleteAsync(url); }, "DELETE /f "},
        {"getBytesAsync", [&] { return client->getBytesAsync(url); }, "GET /f "},
        {"postBytesAsync", [&] { return client->postBytesAsync(url, bytesOf("xyz")); }, "POST /f "},
        {"getBytesWithHeadersAsync", [&] { return client->getBytesWithHeadersAsync(url, headers); }, "GET /f "},
        {"getAsync over plain HTTP", [&] { return client->getAsync(url); }, "GET /f "},
    };
    for (const Case& c : cases) {
        auto out = finish(c.call());
        // The assertions come before the value is dereferenced, since a failed or unfinished
        // request may have none.
        ASSERT_TRUE(out->done) << c.form;
        ASSERT_FALSE(out->failed) << c.form << ": " << out->failure;
        EXPECT_EQ((*out->value)->getStatusCode(), 404) << c.form;  // a status is data
        EXPECT_EQ(bodyOf(*out->value), "nope") << c.form;
        EXPECT_EQ(out->thread, mainThread) << c.form;
        EXPECT_EQ(out->threadName, "") << c.form;
        // The latest request must begin with this text; it shows that the form used the right
        // method and path.
        EXPECT_EQ(server.requests().back().rfind(c.requestLine, 0), 0u) << c.form;
    }
}

TEST_F(AsyncWeb, AFailureNamesTheFormAndArrivesOnTheMainThread) {
    Ref<Net::Socket> probe = Net::Socket::create(Net::AddressFamily::INET, Net::SocketType::STREAM, 0);
    // Port 0 lets the system pick a free port. The number is read before the socket closes;
    // afterwards nobody listens there, so connecting is refused quickly.
    probe->bind(0);
    Ref<String> refused = str("http://127.0.0.1:" + std::to_string(probe->getLocalPort()) + "/");
    probe->close();
    auto client = make<AsyncWebClient>();
    auto post = finish(client->postWithHeadersAsync(refused, VX_STR("{}"), make<WebClient::Headers>()));
    EXPECT_EQ(post->failure, "AsyncWebClient.postWithHeadersAsync failed: Unable to connect to host");
    EXPECT_EQ(post->thread, mainThread);
    auto wrapped = finish(client->getAsync(refused));
    EXPECT_EQ(wrapped->failure, "AsyncWebClient.getAsync failed: Unable to connect to host");
    // The line break in the target would end the request line early and let text pass as a header.
    // The message shows that the text was refused before a connection failure could be reported.
    auto refusedText = finish(client->getBytesAsync(str("http://127.0.0.1:1/a b\r\n")));
    EXPECT_EQ(refusedText->failure, "AsyncWebClient.getBytesAsync failed: Request refused: CR, LF or NUL in the target");
}

TEST_F(AsyncWeb, TheWrappedFormsHoldTheirClientsBodyBound) {
    std::string body(4096, 'x');
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n" + body;
    TestServer server({ScriptedReply(reply), ScriptedReply(reply)});
    auto client = make<AsyncWebClient>();
    // One byte less than the body, so the reply must be refused; raising the bound to 4096 shows
    // that a body of exactly that size is accepted.
    client->maxBodyBytes = 4095;
    auto refused = finish(client->postWithHeadersAsync(str(server.url("/")), VX_STR("{}"), make<WebClient::Headers>()));
    EXPECT_EQ(refused->failure, "AsyncWebClient.postWithHeadersAsync failed: Response body larger than 4095 bytes");
    // Changed on the same client, so the bound must be read for each request and not fixed at
    // construction.
    client->maxBodyBytes = 4096;
    auto taken = finish(client->getWithHeadersAsync(str(server.url("/")), make<WebClient::Headers>()));
    ASSERT_TRUE(taken->value) << taken->failure;
    EXPECT_EQ(bodyOf(*taken->value), body);
}

TEST_F(AsyncWeb, ASilentServerCannotHoldTheIoWorkerForGood) {
    // Lowers the sockets' own timeout. The client's deadline keeps its long default, so the 1
    // second in the message comes from here.
    Net::Socket::defaultIoTimeoutSeconds = 1;
    TestServer silent({ScriptedReply("", End::Silent)});
    // The temporary client lives until the whole expression ends, so it is still there while
    // finish waits.
    auto out = finish(make<AsyncWebClient>()->getWithHeadersAsync(str(silent.url("/")), make<WebClient::Headers>()));
    EXPECT_EQ(out->failure, "AsyncWebClient.getWithHeadersAsync failed: Time limit of 1 s reached");
    EXPECT_EQ(out->thread, mainThread);
}

TEST_F(AsyncWeb, ATricklingServerCannotHoldTheIoWorkerPastTheDeadline) {
    EXPECT_GE(AsyncWebClient().deadlineSeconds, 300);  // minutes, room for an AI service's answer
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    // The reply keeps coming in small pieces, so a limit on each single read would not end it; the
    // deadline has to cover the whole request.
    TestServer plain({VxTest::trickling(head, 60, 50)});
    TestServer tls({VxTest::trickling(head, 60, 50)}, &TestCertificates::get().good);
    auto client = make<AsyncWebClient>();
    // Set on the client, and it must hold on both routes: the plain request and the direct HTTPS
    // one below.
    client->deadlineSeconds = 1;
    auto wrapped = finish(client->postWithHeadersAsync(str(plain.url("/")), VX_STR("{}"), make<WebClient::Headers>()));
    EXPECT_EQ(wrapped->failure, "AsyncWebClient.postWithHeadersAsync failed: Time limit of 1 s reached");
    EXPECT_EQ(wrapped->thread, mainThread);
    // This route reports the stream's step that ran out of time, not the client's method.
    auto direct = finish(client->getAsync(str("https://localhost:" + std::to_string(tls.port()) + "/")));
    EXPECT_EQ(direct->failure, "AsyncSecureSocketStream.readToEndAsync failed: Time limit of 1 s reached");
    EXPECT_EQ(direct->thread, mainThread);
}

// A caller that lets its request go ends it at once, wrapped or direct, while the server
// trickles a reply that would take two minutes: the server sees the connection closed, and a
// request whose caller had let go before it started is never sent.
TEST_F(AsyncWeb, AStopEndsTheRequestUnderWayAndClosesItsConnection) {
    // Forty pieces, 3000 ms apart, take about two minutes, so a request that ends soon was stopped
    // and did not just complete.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n";
    TestServer plain({VxTest::trickling(head, 40, 3000)});
    TestServer tls({VxTest::trickling(head, 40, 3000)}, &TestCertificates::get().good);
    struct Case {
        const char* what;
        TestServer& server;
        std::function<AsyncWebClient::Response(AsyncWebClient&)> call;
        // The two texts differ on the direct route: a running request is stopped while reading the
        // reply, one stopped beforehand already while the stream is created.
        std::string failure;        // stopped while it runs
        std::string failureBefore;  // stopped before it starts
    };
    const std::string secure = "https://localhost:" + std::to_string(tls.port()) + "/";
    const Case cases[] = {
        {"wrapped", plain,
         [&](AsyncWebClient& c) { return c.postWithHeadersAsync(str(plain.url("/")), VX_STR("{}"), make<WebClient::Headers>()); },
         "AsyncWebClient.postWithHeadersAsync failed: Request cancelled",
         "AsyncWebClient.postWithHeadersAsync failed: Request cancelled"},
        {"direct", tls, [&](AsyncWebClient& c) { return c.getAsync(str(secure)); },
         "AsyncSecureSocketStream.readToEndAsync failed: Request cancelled",
         "AsyncSecureSocketStream.createAsync failed: Request cancelled"},
    };
    for (const Case& c : cases) {
        // Shared with the callback by value, so the flag lives as long as the client may ask for
        // it. A new one per case lets the second case start unstopped.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto client = make<AsyncWebClient>();
        client->stopRequested = [stop] { return stop->load(); };
        auto out = make<VxTest::AwaitOutcome<Ref<HttpResponse>>>();
        // Started without waiting, because the test has to raise the stop while the request is
        // pending.
        VxTest::awaitInto<Ref<HttpResponse>>(c.call(*client), out).start();
        // Runs the tasks queued for the main thread on each pass. The request resumes there, so
        // waiting without this would keep its outcome from arriving.
        auto runMainUntil = [](const std::function<bool()>& done) {
            return VxTest::waitUntil([&] {
                Threading::TaskScheduler::handleMainTasks();
                return done();
            }, 20000);
        };
        // Once the server holds the whole request, the stop meets the reply under way.
        ASSERT_TRUE(runMainUntil([&] { return c.server.requests().size() == 1u; })) << c.what;
        stop->store(true);
        ASSERT_TRUE(runMainUntil([&] { return out->done.load(); })) << c.what << ": the request is stopped, not waited for";
        EXPECT_EQ(out->failure, c.failure) << c.what;
        EXPECT_EQ(out->thread, mainThread) << c.what;
        // The server notices the closed connection on its own time, so the count is polled.
        EXPECT_TRUE(runMainUntil([&] { return c.server.clientHangups() == 1; })) << c.what;

        // The flag is still set, so this second request on the same client must fail before it
        // connects; the connection count staying at 1 confirms it.
        EXPECT_EQ(finish(c.call(*client))->failure, c.failureBefore) << c.what;
        EXPECT_EQ(c.server.connections(), 1) << c.what << ": nothing is sent once the caller has let go";
    }
}

TEST_F(AsyncWeb, RequestsRunOneAfterAnotherAndResumeInOrder) {
    TestServer server({ScriptedReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"),
                       ScriptedReply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond")});
    auto client = make<AsyncWebClient>();
    auto first = make<VxTest::AwaitOutcome<Ref<HttpResponse>>>();
    auto second = make<VxTest::AwaitOutcome<Ref<HttpResponse>>>();
    std::vector<std::string> order;
    // Both requests are started before either has finished, so the second has to wait its turn.
    VxTest::awaitInto<Ref<HttpResponse>>(client->getAsync(str(server.url("/1"))), first).start();
    VxTest::awaitInto<Ref<HttpResponse>>(client->getAsync(str(server.url("/2"))), second).start();
    ASSERT_TRUE(VxTest::waitUntil([&] {
        // Both continuations resume on this thread, so the queue must be emptied on each pass for
        // the loop to end.
        Threading::TaskScheduler::handleMainTasks();
        if (first->done && order.empty()) order.push_back("first");
        if (second->done && order.size() == 1) order.push_back("second");
        return first->done && second->done;
    }, 20000));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // The two replies differ, so the bodies show that neither request received the other's answer.
    EXPECT_EQ(bodyOf(*first->value), "first");
    EXPECT_EQ(bodyOf(*second->value), "second");
}

TEST_F(AsyncWeb, TheDirectHttpsPathReadsTheReplyAndGoesOnOnTheMainThread) {
    const auto& certs = TestCertificates::get();
    // The first reply is chunked: a chunk of 4 bytes, then the closing chunk of size 0, so the
    // body is "wiki" without the size lines.
    TestServer server({ScriptedReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwiki\r\n0\r\n\r\n"),
                       ScriptedReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort")},
                      &certs.good);
    std::string base = "https://localhost:" + std::to_string(server.port());
    auto client = make<AsyncWebClient>();
    auto out = finish(client->getAsync(str(base + "/a?b=1")));
    ASSERT_FALSE(out->failed) << out->failure;
    EXPECT_EQ(bodyOf(*out->value), "wiki");
    EXPECT_EQ(out->thread, mainThread);
    // Compares the request byte for byte. The port appears in Host because it is not the default
    // one for HTTPS, and a GET without a body carries no Content-Length.
    EXPECT_EQ(server.requests().back(), "GET /a?b=1 HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) +
                                            "\r\nUser-Agent: Velin-WebClient/1.0\r\nConnection: close\r\n"
                                            "Accept-Encoding: identity\r\n\r\n");
    // The reply announces 100 bytes and ends after "short", so a cut-off body is an error and is
    // not passed on as complete.
    auto cut = finish(client->getHttpsAsync(str(base + "/")));
    EXPECT_EQ(cut->failure, "Unexpected EOF \xE2\x80\x94 wanted 100 bytes, got 5");
    EXPECT_EQ(cut->thread, mainThread);

    // This certificate vouches for itself and is not signed by the trusted test authority, so the
    // handshake fails and the scripted reply is not used.
    TestServer untrusted({ScriptedReply(ok)}, &certs.selfSigned);
    auto bad = finish(client->getAsync(str("https://localhost:" + std::to_string(untrusted.port()) + "/")));
    EXPECT_EQ(bad->failure, "AsyncSecureSocketStream.createAsync failed: Failed to do SSL handshake");
    EXPECT_EQ(bad->thread, mainThread);
}

TEST_F(AsyncWeb, TheDirectPathRefusesAReplyCutAtItsReadLimit) {
    // Offers 40 blocks of 65536 bytes, 2621440 in all, against a limit of 2097152, which is 32
    // blocks. It stops as soon as send reports failure, which happens once the client has gone.
    auto blocks = [](const auto& send) {
        std::string block(65536, 'h');
        for (int i = 0; i < 40 && send(block.data(), block.size()); i++) {
        }
    };
    // Whatever the framing says, the reply that the limit cut short is too large.
    for (const char* head : {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2621440\r\n\r\n",
                             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n280000\r\n"}) {
        TestServer server({ScriptedReply(head, End::Close, blocks)}, &TestCertificates::get().good);
        auto out =
            finish(make<AsyncWebClient>()->getHttpsAsync(str("https://localhost:" + std::to_string(server.port()) + "/")));
        EXPECT_EQ(out->failure, "AsyncWebClient.getHttpsAsync: reply larger than 2097152 bytes") << head;
    }
}

TEST_F(AsyncWeb, RequestBytesAndLineScanners) {
    auto headers = make<WebClient::Headers>();
    // Port 80 is the default without TLS, so Host leaves it out, and the empty body adds no
    // Content-Length.
    Ref<Array<uint8_t>> plain =
        AsyncWebClient::buildRequestBytes(VX_STR("GET"), VX_STR("server"), 80, false, VX_STR("/"), bytesOf(""), headers);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain->data()), plain->length()),
              "GET / HTTP/1.1\r\nHost: server\r\nUser-Agent: Velin-WebClient/1.0\r\nConnection: close\r\n"
              "Accept-Encoding: identity\r\n\r\n");
    // Header names compare without regard to case, so this replaces the built-in User-Agent line
    // and is sent as spelled here.
    headers->set(VX_STR("USER-Agent"), VX_STR("me"));
    // The same port 80 is not the default with TLS, so Host must now name it.
    Ref<Array<uint8_t>> tls =
        AsyncWebClient::buildRequestBytes(VX_STR("PUT"), VX_STR("server"), 80, true, VX_STR("/p"), bytesOf("abc"), headers);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tls->data()), tls->length()),
              "PUT /p HTTP/1.1\r\nHost: server:80\r\nConnection: close\r\nAccept-Encoding: identity\r\n"
              "USER-Agent: me\r\nContent-Length: 3\r\n\r\nabc");

    // A line ends at LF, and one CR right before it is dropped; the two CRs between b and c belong
    // to the text. The line starts are 0, 3 and 8, and the length is 12.
    Ref<Array<uint8_t>> text = bytesOf("a\r\nb\r\rc\nlast");
    EXPECT_EQ(AsyncWebClient::scanLine(*text, 0, text->length())->toStdString(), "a");
    int32_t next = AsyncWebClient::advancePastLine(*text, 0, text->length());
    EXPECT_EQ(next, 3);
    EXPECT_EQ(AsyncWebClient::scanLine(*text, next, text->length())->toStdString(), "b\r\rc");
    next = AsyncWebClient::advancePastLine(*text, next, text->length());
    EXPECT_EQ(AsyncWebClient::scanLine(*text, next, text->length())->toStdString(), "last");
    // The last line has no LF, so advancing past it gives the end of the data and a reading loop
    // can stop there.
    EXPECT_EQ(AsyncWebClient::advancePastLine(*text, next, text->length()), static_cast<int32_t>(text->length()));
    // At the end the result is null, which sets it apart from an empty line.
    EXPECT_FALSE(AsyncWebClient::scanLine(*text, text->length(), text->length()));

    // Bare LF is accepted as a line end, and of the 11 bytes after the head the 5 announced are
    // kept.
    Ref<HttpResponse> parsed = AsyncWebClient::parseResponseBytes(bytesOf("HTTP/1.1 200 OK\nContent-Length: 5\n\n01234567890"));
    EXPECT_EQ(bodyOf(parsed), "01234");
    for (const char* never : {"", "garbage\n"}) {
        try {
            AsyncWebClient::parseResponseBytes(bytesOf(never));
            ADD_FAILURE() << "'" << never << "' gave a response";
        } catch (Raised<Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), *never ? "the server's reply is not HTTP (it does not begin with a status line)"
                                                         : "the server closed the connection without a reply");
        }
    }
}

}  // namespace
