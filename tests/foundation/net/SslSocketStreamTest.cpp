#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runtime.h"
#include "foundation/net/Socket.h"
#include "foundation/net/SslPrivate.h"
#include "foundation/net/SslSocketStream.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/net/TestServer.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Net;
using namespace Vx::Net::Ssl;
using VxTest::ScriptedReply;
using VxTest::TestCertificates;
using VxTest::TestServer;

namespace {

class SslStream : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its
    // certificates. Tests that need another store change SSL_CERT_FILE after this.
    void SetUp() override {
        ASSERT_TRUE(TestCertificates::get().ready) << "the openssl tool made no test certificates";
        TestCertificates::trustTestCa();
    }
    // Without this, a bundle chosen by one test would still be in force for whatever runs next in
    // the process.
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // Only the TCP connection is made here; the TLS handshake waits until a stream is built on the
    // socket. A caller that needs a receive timeout can therefore set it in between.
    static Ref<Socket> connectTo(const TestServer& server) {
        Ref<Socket> s = Socket::create(AddressFamily::INET, SocketType::STREAM, ProtocolFamily::DEFAULT);
        s->connect(VX_STR("127.0.0.1"), server.port());
        return s;
    }
    // The stream is a temporary, gone at the end of its statement: the handshake is all that
    // happens, with no request written and no reply read.
    static std::string handshakeFailure(const TestServer& server, const char* host) {
        try {
            make<SslSocketStream>(connectTo(server), String::fromUtf8(host));
        } catch (Raised<Exception>& e) {
            return e.message()->toStdString();
        }
        // Reached only when the constructor did not throw, so tests expect this value for a
        // handshake that passed.
        return "";
    }
    // Gathers pieces of up to 1000 bytes until a read returns 0, the end of the data. An exception
    // from a read passes to the caller, and the text gathered so far is lost with it.
    static std::string readAll(SslSocketStream& stream) {
        std::string text;
        auto buffer = make<Array<uint8_t>>(1000u);
        for (;;) {
            uint32_t n = stream.read(*buffer, 0, 1000);
            if (n == 0) return text;
            // The buffer has no terminating zero and keeps bytes of earlier reads, so only the
            // first n count.
            text.append(reinterpret_cast<char*>(buffer->data()), n);
        }
    }
};

Ref<Array<uint8_t>> bytesOf(const std::string& text) {
    auto bytes = make<Array<uint8_t>>(static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    return bytes;
}

}  // namespace

TEST_F(SslStream, AVerifiedServerCarriesBytesBothWays) {
    const auto& certs = TestCertificates::get();
    TestServer server({{"pong", ScriptedReply::End::Close}}, &certs.good);
    for (const char* host : {"localhost", "127.0.0.1"}) {
        Ref<Socket> socket = connectTo(server);
        auto stream = make<SslSocketStream>(socket, String::fromUtf8(host));
        auto request = bytesOf("PING / HTTP/1.1\r\n\r\n");
        stream->write(*request, 0, request->length());
        EXPECT_EQ(readAll(*stream), "pong") << host;
        EXPECT_EQ(readAll(*stream), "") << host;  // stays at the end
    }
    // The name goes out as the server name; an address does not.
    std::vector<std::string> names = server.serverNames();
    // An ASSERT, because the lines below index both entries; they stand in the order of the
    // connections.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "localhost");
    EXPECT_EQ(names[1], "");
}

TEST_F(SslStream, AnUnverifiedServerFailsTheHandshake) {
    const auto& certs = TestCertificates::get();
    // The identity is what the server presents, the host is what the client asks for; a case fails
    // by the first, the second or the two not matching.
    struct Case {
        const char* what;
        const VxTest::TlsIdentity* identity;
        const char* host;
    };
    const Case cases[] = {
        {"self-signed", &certs.selfSigned, "localhost"},
        {"issued for another name", &certs.wrongName, "localhost"},
        {"issued for another name, reached by address", &certs.wrongName, "127.0.0.1"},
        {"expired", &certs.expired, "localhost"},
        {"good leaf, but asked for another name", &certs.good, "other.invalid"},
    };
    for (const Case& c : cases) {
        // A server presents one identity, so each case needs its own.
        TestServer server({{"pong"}}, c.identity);
        EXPECT_EQ(handshakeFailure(server, c.host), "Failed to do SSL handshake") << c.what;
        EXPECT_TRUE(server.requests().empty()) << c.what;
    }
}

// The server and its certificate stay the same throughout; only the variable changes, so the
// change of outcome comes from the store.
TEST_F(SslStream, TrustComesFromTheStoreThatSslCertFileNames) {
    TestServer server({{"pong"}}, &TestCertificates::get().good);
    setenv("SSL_CERT_FILE", "/nonexistent/none.pem", 1);
    EXPECT_EQ(handshakeFailure(server, "localhost"), "Failed to do SSL handshake");
    TestCertificates::trustTestCa();
    EXPECT_EQ(handshakeFailure(server, "localhost"), "");
    EXPECT_EQ(handshakeFailure(server, ""), "Failed to set SSL host name");
}

// Connections share what they load of the trust store only while the store stays as it was:
// a bundle edited on disk between two connections is what the second one trusts.
TEST_F(SslStream, AnEditedTrustBundleIsLoadedAgain) {
    const auto& certs = TestCertificates::get();
    TestServer server({{"pong"}, {"pong"}, {"pong"}}, &certs.good);
    const std::string bundle = certs.folder + "/edited-bundle.pem";
    // The ASSERT leaves only this lambda, which must return void for it; the test itself would go
    // on after a failed copy.
    auto copy = [&](const std::string& from) {
        ASSERT_EQ(std::system(("cp '" + from + "' '" + bundle + "'").c_str()), 0);
    };
    copy(certs.caFile);
    setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    EXPECT_EQ(handshakeFailure(server, "localhost"), "");
    // The path stays the same and cp rewrites the file in place, so only the file's contents and
    // state can tell that the store is another one.
    copy(certs.selfSigned.certFile);
    EXPECT_EQ(handshakeFailure(server, "localhost"), "Failed to do SSL handshake");
    copy(certs.caFile);
    EXPECT_EQ(handshakeFailure(server, "localhost"), "");
}

// A session the server offered is resumed only where it was verified: for the same name at
// the same address and port, under the same trust store. Anything else gets a full handshake
// that verifies the certificate again.
TEST_F(SslStream, ASessionIsResumedOnlyForTheNameAndTrustStoreItWasVerifiedUnder) {
    const auto& certs = TestCertificates::get();
    TestServer server({{"pong"}}, &certs.good);
    // Reads the reply to its end because the session comes with the first read: a bare handshake
    // would leave the next step nothing new to resume.
    auto exchange = [&](const char* host) {
        try {
            auto stream = make<SslSocketStream>(connectTo(server), String::fromUtf8(host));
            auto request = bytesOf("GET / HTTP/1.1\r\n\r\n");
            stream->write(*request, 0, request->length());
            return readAll(*stream);
        } catch (Raised<Exception>& e) {
            return e.message()->toStdString();
        }
    };
    // Steps build on each other: each starts with the sessions left by those before it, and the
    // count is a running total, so their order matters.
    struct Step {
        const char* what;
        const char* trust;  // the bundle SSL_CERT_FILE names
        const char* host;
        const char* outcome;
        int resumed;  // the server's count of resumed handshakes after the step
    };
    // The steps keep bare pointers into these strings, which must outlive the loop.
    const std::string ca = certs.caFile, other = certs.selfSigned.certFile;
    // A count that stays the same beside "pong" means a full handshake. It goes 0, 1, 2 for the
    // same name, stays 2 through the other names and the other store, is still 2 when the issuer
    // is trusted again, and reaches 3 only on the connection after that.
    const Step steps[] = {
        {"first connection", ca.c_str(), "localhost", "pong", 0},
        {"same name and server", ca.c_str(), "localhost", "pong", 1},
        {"again, with the session the last one gave", ca.c_str(), "localhost", "pong", 2},
        {"a name the certificate does not hold", ca.c_str(), "other.invalid", "Failed to do SSL handshake", 2},
        {"the address, another name for the same server", ca.c_str(), "127.0.0.1", "pong", 2},
        {"a trust store without the server's issuer", other.c_str(), "localhost", "Failed to do SSL handshake", 2},
        {"the issuer trusted again, a store loaded afresh", ca.c_str(), "localhost", "pong", 2},
        {"and resumed under it", ca.c_str(), "localhost", "pong", 3},
    };
    for (const Step& step : steps) {
        setenv("SSL_CERT_FILE", step.trust, 1);
        EXPECT_EQ(exchange(step.host), step.outcome) << step.what;
        EXPECT_EQ(server.resumedHandshakes(), step.resumed) << step.what;
    }
}

// The server's session comes after the handshake, with the first read; by then the trust
// store may have changed, and the session, verified under the old one, is not kept for the
// new one.
TEST_F(SslStream, ASessionThatArrivesAfterTheTrustStoreChangedIsNotKept) {
    const auto& certs = TestCertificates::get();
    TestServer server({{"pong"}}, &certs.good);
    auto early = make<SslSocketStream>(connectTo(server), VX_STR("localhost"));
    auto request = bytesOf("GET / HTTP/1.1\r\n\r\n");
    early->write(*request, 0, request->length());
    setenv("SSL_CERT_FILE", certs.selfSigned.certFile.c_str(), 1);
    // This connection comes before the first read on the early stream, so the new store is already
    // in use when the old session arrives.
    EXPECT_EQ(handshakeFailure(server, "localhost"), "Failed to do SSL handshake");
    // The early stream still works, as its certificate was verified before the switch; this read
    // is what brings in its session.
    EXPECT_EQ(readAll(*early), "pong");
    // Had that session been kept for the new store, this connection could resume it and pass
    // without a check of the certificate.
    EXPECT_EQ(handshakeFailure(server, "localhost"), "Failed to do SSL handshake");
    EXPECT_EQ(server.resumedHandshakes(), 0);
}

TEST_F(SslStream, ASilentServerFailsAReadAtTheTimeoutInsteadOfEndingTheData) {
    TestServer server({{"", ScriptedReply::End::Silent}}, &TestCertificates::get().good);
    Ref<Socket> socket = connectTo(server);
    socket->setReceiveTimeout(1);
    auto stream = make<SslSocketStream>(socket, VX_STR("localhost"));
    auto request = bytesOf("GET / HTTP/1.1\r\n\r\n");
    stream->write(*request, 0, request->length());
    auto buffer = make<Array<uint8_t>>(10u);
    // Stays empty if the read returns instead of throwing, so silence taken for the end of the
    // data fails the comparison below.
    std::string failure;
    try {
        stream->read(*buffer, 0, 10);
    } catch (Raised<Exception>& e) {
        failure = e.message()->toStdString();
    }
    EXPECT_EQ(failure, "Time limit of 1 s reached");
}

TEST_F(SslStream, ADroppedConnectionWithoutCloseAlertEndsTheData) {
    TestServer server({{"partial", ScriptedReply::End::Reset}}, &TestCertificates::get().good);
    Ref<Socket> socket = connectTo(server);
    auto stream = make<SslSocketStream>(socket, VX_STR("localhost"));
    auto request = bytesOf("GET / HTTP/1.1\r\n\r\n");
    stream->write(*request, 0, request->length());
    std::string got;
    try {
        // If a read throws after some bytes came, the assignment never happens and got holds only
        // the message. That is why the check accepts either text but no mixture.
        got = readAll(*stream);
    } catch (Raised<Exception>& e) {
        got = e.message()->toStdString();  // a reset may also arrive as one
    }
    EXPECT_TRUE(got == "partial" || got == "Error receiving data") << got;
}

TEST_F(SslStream, RangesAndSingleBytesAreChecked) {
    TestServer server({{"pong"}}, &TestCertificates::get().good);
    Ref<Socket> socket = connectTo(server);
    auto stream = make<SslSocketStream>(socket, VX_STR("localhost"));
    auto bytes = make<Array<uint8_t>>(4u);
    // Both returns must have the same type for the lambda's type to be deduced, hence
    // std::string() rather than a literal.
    auto failure = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (Raised<Exception>& e) {
            return e.message()->toStdString();
        }
        return std::string();
    };
    // The array holds 4 bytes: 1 + 4 = 5 runs past its end, as does 2 + 3 = 5 in the read below.
    EXPECT_EQ(failure([&] { stream->write(*bytes, 1, 4); }), "Send length is bigger than array");
    EXPECT_EQ(failure([&] { stream->read(*bytes, 2, 3); }), "Receive length is bigger than array");
    EXPECT_EQ(failure([&] { stream->seekFromStart(0); }), "Not supported");
    EXPECT_EQ(failure([&] { stream->readByte(); }), "Not supported");
    EXPECT_EQ(failure([&] { stream->writeByte(0); }), "Not supported");
    // 0 + 4 just fits, and the write also shows that the refused calls left the stream usable.
    EXPECT_EQ(failure([&] { stream->write(*bytes, 0, 4); }), "");
    // Released after its socket was closed: nothing goes out on the old number.
    socket->close();
    stream = nullptr;
}

TEST(SslPrivate, TheFlagIsSetOnlyByItsSetter) {
    // Holds only while nothing in this process has called the setter.
    EXPECT_FALSE(SslPrivate::openSslInitialized());
    Runtime::set(VX_STR("openssl-initialized"), VX_STR("yes"));
    // A Runtime property of a similar name does not count as the flag.
    EXPECT_FALSE(SslPrivate::openSslInitialized());
    SslPrivate::setOpenSslInitialized();
    EXPECT_TRUE(SslPrivate::openSslInitialized());
    // Runtime properties outlive the test, so the one set above is taken out again.
    Runtime::remove(VX_STR("openssl-initialized"));
}
