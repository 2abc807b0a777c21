/*
 * Runs the awaitable TLS and plain socket streams against local scripted servers and checks what
 * comes back. Small coroutines make the stream calls in order, and finish turns each into an
 * outcome holding the value or failure text, along with a thread name. The fixture has the test CA
 * trusted before each test and afterwards resets the environment variable and the static I/O
 * timeout, since both belong to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/net/AsyncSecureSocketStream.h"
#include "foundation/net/AsyncSocketStream.h"
#include "foundation/net/Socket.h"
#include "tests/support/net/AwaitOutcome.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/net/TestServer.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Net;
using namespace Vx::Net::Ssl;
using VxTest::finish;
using VxTest::ScriptedReply;
using VxTest::TestCertificates;
using VxTest::TestServer;

namespace {

class AsyncStreams : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in set-up keeps gtest from running the test body, so no exchange is
        // tried without certificates.
        ASSERT_TRUE(TestCertificates::get().ready);
        TestCertificates::trustTestCa();
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        // The silent-server test lowers this static to 1; left so, the short limit would carry
        // over into later tests in the same process.
        Socket::defaultIoTimeoutSeconds = 300;
    }
};

Ref<Array<uint8_t>> bytesOf(const std::string& text) {
    auto bytes = make<Array<uint8_t>>(static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    return bytes;
}

// Connect, write the request, read to the end with the limit: one awaited chain.
Async::Awaitable<Ref<Array<uint8_t>>> exchange(Ref<String> host, int32_t port, int32_t limit) {
    Ref<AsyncSecureSocketStream> stream = VX_AWAIT(AsyncSecureSocketStream::createAsync(host, port, host));
    Ref<Array<uint8_t>> request = bytesOf("GET / HTTP/1.1\r\n\r\n");
    VX_AWAIT(stream->writeAsync(request, 0, request->length()));
    Ref<Array<uint8_t>> all = VX_AWAIT(stream->readToEndAsync(limit));
    // A raise in an earlier step leaves the coroutine before this close, so the outcome carries
    // that step's failure.
    VX_AWAIT(stream->closeAsync());
    co_return all;
}

Async::Awaitable<int32_t> readOnce(Ref<AsyncSecureSocketStream> stream) {
    auto buffer = make<Array<uint8_t>>(16u);
    int32_t n = VX_AWAIT(stream->readAsync(buffer, 0, 16));
    co_return n;
}

Async::Awaitable<uint32_t> plainRoundTrip(int32_t port) {
    Ref<AsyncSocketStream> stream = VX_AWAIT(AsyncSocketStream::connectAsync(VX_STR("127.0.0.1"), port));
    Ref<Array<uint8_t>> request = bytesOf("GET / HTTP/1.1\r\n\r\n");
    uint32_t sent = VX_AWAIT(stream->sendAsync(request, 0, request->length()));
    auto in = make<Array<uint8_t>>(64u);
    uint32_t got = VX_AWAIT(stream->receiveAsync(in, 0, 64));
    VX_AWAIT(stream->closeAsync());
    VX_AWAIT(stream->closeAsync());  // raises: the socket is closed
    // Reached only if the second close fails to raise; the test would then find no failure text.
    co_return sent + got;
}

}  // namespace

TEST_F(AsyncStreams, AnAwaitedTlsExchangeGoesOnOnTheIoWorker) {
    std::string body(5000, 'b');
    TestServer server({{body}}, &TestCertificates::get().good);
    auto out = finish(exchange(VX_STR("localhost"), server.port(), 2097152));
    ASSERT_TRUE(out->done);
    ASSERT_FALSE(out->failed) << out->failure;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*out->value)->data()), (*out->value)->length()), body);
    // The exchange ends on the worker's thread, not on the one that called finish.
    EXPECT_EQ(out->threadName, "task-runner-1");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET / HTTP/1.1\r\n\r\n");
}

TEST_F(AsyncStreams, ReadToEndStopsAtTheReadThatCrossesTheLimit) {
    ScriptedReply endless{"", ScriptedReply::End::Close, [](const auto& send) {
                              std::string block(4096, 'x');
                              // Offers up to 64 * 4096 = 262144 bytes, far beyond the limit of
                              // 4096, and stops early once send reports failure.
                              for (int i = 0; i < 64 && send(block.data(), block.size()); i++) {
                              }
                          }};
    // One reply for each exchange below, in order: the endless one, then an empty body.
    TestServer server({endless, {""}}, &TestCertificates::get().good);
    auto limited = finish(exchange(VX_STR("localhost"), server.port(), 4096));
    ASSERT_FALSE(limited->failed) << limited->failure;
    EXPECT_GE((*limited->value)->length(), 4096u);
    // The limit ends the reading but does not cut the result. With 4095 bytes held, one more read
    // of 4096 would give 8191, still under this bound.
    EXPECT_LT((*limited->value)->length(), 8192u);
    auto empty = finish(exchange(VX_STR("localhost"), server.port(), 2097152));
    ASSERT_FALSE(empty->failed) << empty->failure;
    EXPECT_EQ((*empty->value)->length(), 0u);
}

TEST_F(AsyncStreams, FailuresCarryTheOperationsPrefix) {
    TestServer untrusted({{""}}, &TestCertificates::get().selfSigned);
    auto handshake = finish(exchange(VX_STR("localhost"), untrusted.port(), 100));
    EXPECT_EQ(handshake->failure, "AsyncSecureSocketStream.createAsync failed: Failed to do SSL handshake");
    EXPECT_EQ(handshake->threadName, "task-runner-1");

    auto unresolved = finish(exchange(String::empty(), 443, 100));
    EXPECT_EQ(unresolved->failure, "AsyncSecureSocketStream.createAsync failed: Unable to resolve host");

    // A stream made without createAsync has no connection, so the read itself raises.
    auto bare = finish(readOnce(make<AsyncSecureSocketStream>()));
    EXPECT_EQ(bare->failure, "AsyncSecureSocketStream.readAsync failed: Null reference: s");

    auto plainBare = finish(make<AsyncSocketStream>()->sendAsync(bytesOf("x"), 0, 1));
    EXPECT_EQ(plainBare->failure, "sendAsync failed: Null reference: s");

    TestServer plain({{"pong"}});
    // The first close succeeds; the failure comes from the second.
    auto twice = finish(plainRoundTrip(plain.port()));
    EXPECT_EQ(twice->failure, "closeAsync failed: Socket not created");
}

TEST_F(AsyncStreams, ASilentServerCannotHoldTheIoWorkerForGood) {
    Socket::defaultIoTimeoutSeconds = 1;
    TestServer silent({{"", ScriptedReply::End::Silent}}, &TestCertificates::get().good);
    // Connecting and writing succeed, so the one-second limit strikes in the read, as the prefix
    // shows.
    auto out = finish(exchange(VX_STR("localhost"), silent.port(), 100));
    EXPECT_EQ(out->failure, "AsyncSecureSocketStream.readToEndAsync failed: Time limit of 1 s reached");
}
