/*
 * Runs the web client against a scripted server on this computer, over plain connections and TLS,
 * and feeds its reply parser from memory where no connection is needed. The server plays prepared
 * replies and records the requests, connections and handshakes it saw, so a test can compare the
 * bytes sent or show that a refused request did not connect. Limits, the body sink and the stop
 * check are fields of the client, set before the request is made. Tests using TLS install the test
 * CA first and unset SSL_CERT_FILE at their end.
 */
#include <gtest/gtest.h>

#include <netdb.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/collections/HashMap.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "foundation/web/ByteAccumulator.h"
#include "foundation/web/WebClient.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/net/TestServer.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Web::Client;
using VxTest::ScriptedReply;
using VxTest::TestCertificates;
using VxTest::TestServer;
using End = ScriptedReply::End;

namespace {

using Headers = WebClient::Headers;

Ref<String> str(const std::string& s) { return String::fromUtf8(s); }

Ref<Headers> headersOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
    auto h = make<Headers>();
    for (auto& [k, v] : entries) h->set(str(k), str(v));
    return h;
}

std::string bodyOf(const Ref<HttpResponse>& r) {
    const auto& b = r->getBodyAsBytes();
    // Pointer and length together keep zero bytes in the body, which a plain C string would cut
    // off.
    return std::string(reinterpret_cast<const char*>(b->data()), b->length());
}

// The message comes back as text, and "" means that nothing was raised. Cases expecting a failure
// compare the whole message, so a different failure does not pass for the expected one.
std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (Raised<Exception>& e) {
        return e.message()->toStdString();
    }
    return "";
}

// The declared length matches the two bytes of "ok", so the body is complete without waiting for
// the connection to close.
const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

ScriptedReply httpReplyOf404() { return ScriptedReply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"); }

// The reply as the client parses it out of memory, the same reader as on a connection.
Ref<HttpResponse> parse(const std::string& reply, int64_t maxBody = WebClient::defaultMaxBodyBytes) {
    auto bytes = make<Array<uint8_t>>(static_cast<uint32_t>(reply.size()));
    for (size_t i = 0; i < reply.size(); i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(reply[i]));
    auto reader = make<StreamReader>(IO::MemoryStream::newMemoryStream(*bytes));
    // The end of the array plays the part of the closed connection. No client object takes part,
    // so its time limits and stop check do not apply, and the body bound is passed in directly.
    return WebClient::readResponse(*reader, maxBody);
}

}  // namespace

TEST(WebClient, TheRequestHeadIsWrittenByteForByte) {
    // One scripted reply serves all the cases below, as the "ok" expected from each of them shows.
    TestServer server({ScriptedReply(ok)});
    std::string port = std::to_string(server.port());
    std::string base = "http://127.0.0.1:" + port;
    // The port is part of the line because the server does not listen on 80, the port that plain
    // http implies.
    std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    // The order under test is the request line, Host, the default User-Agent, these two lines, the
    // caller's headers and last Content-Length. A caller's own user agent therefore appears after
    // these lines and not where the default would have stood.
    const std::string fixed = "Connection: close\r\nAccept-Encoding: identity\r\n";
    const std::string agent = "User-Agent: Velin-WebClient/1.0\r\n";
    struct Case {
        const char* what;
        std::function<Ref<HttpResponse>(WebClient&)> call;
        std::string expected;
    };
    // Whole requests are compared, so an extra, missing or reordered line fails a case. The post
    // of an empty body carries neither a content type nor a length, while ten zero bytes are sent
    // with their length and no type.
    const Case cases[] = {
        {"get with a caller header",
         [&](WebClient& c) { return c.getWithHeaders(str(base + "/v1/models"), headersOf({{"Accept", "application/json"}})); },
         "GET /v1/models HTTP/1.1\r\n" + host + agent + fixed + "Accept: application/json\r\n\r\n"},
        {"post of a JSON body", [&](WebClient& c) { return c.post(str(base + "/api"), VX_STR("{}")); },
         "POST /api HTTP/1.1\r\n" + host + agent + fixed + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"},
        {"post of a form body", [&](WebClient& c) { return c.post(str(base + "/api"), VX_STR("a=1&b=2")); },
         "POST /api HTTP/1.1\r\n" + host + agent + fixed +
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\na=1&b=2"},
        {"post of an empty body", [&](WebClient& c) { return c.post(str(base + "/"), String::empty()); },
         "POST / HTTP/1.1\r\n" + host + agent + fixed + "\r\n"},
        {"the caller's user agent replaces the default",
         [&](WebClient& c) { return c.getWithHeaders(str(base + "/q?a=1"), headersOf({{"user-AGENT", "mine"}})); },
         "GET /q?a=1 HTTP/1.1\r\n" + host + fixed + "user-AGENT: mine\r\n\r\n"},
        {"the caller's content type is kept",
         [&](WebClient& c) { return c.postWithHeaders(str(base + "/"), VX_STR("[1]"), headersOf({{"content-type", "text/x"}})); },
         "POST / HTTP/1.1\r\n" + host + agent + fixed + "content-type: text/x\r\nContent-Length: 3\r\n\r\n[1]"},
        {"bytes carry no content type",
         [&](WebClient& c) { return c.postBytes(str(base + "/"), make<Array<uint8_t>>(10u)); },
         "POST / HTTP/1.1\r\n" + host + agent + fixed + "Content-Length: 10\r\n\r\n" + std::string(10, '\0')},
        {"spaces in the target are encoded",
         [&](WebClient& c) { return c.deleteRequest(str(base + "/a b/c d?x=y z")); },
         "DELETE /a%20b/c%20d?x=y%20z HTTP/1.1\r\n" + host + agent + fixed + "\r\n"},
    };
    for (const Case& c : cases) {
        // A new client per case keeps anything from an earlier request out of this one.
        auto client = make<WebClient>();
        Ref<HttpResponse> r = c.call(*client);
        EXPECT_EQ(bodyOf(r), "ok") << c.what;
        // Requests run one after another, so the last one recorded belongs to this case.
        EXPECT_EQ(server.requests().back(), c.expected) << c.what;
    }
}

// A bracketed IPv6 address is reached over IPv6, and "localhost" reaches a server on either
// loopback address, as an ordinary client tries both families.
TEST(WebClient, LoopbackIsReachedByIpv6AndLocalhostTriesBothFamilies) {
    // The second reply is for the request by name at the end, which is made only where the name
    // has an IPv6 address.
    TestServer v6({ScriptedReply(ok), ScriptedReply(ok)}, nullptr, TestServer::Family::V6);
    if (!v6.bound()) GTEST_SKIP() << "this machine has no IPv6 loopback address ::1 to listen on";
    TestServer v4({ScriptedReply(ok)});
    const std::string port = std::to_string(v6.port());
    auto client = make<WebClient>();
    EXPECT_EQ(bodyOf(client->get(str(v6.url("/x")))), "ok");
    // Stops the test here if nothing arrived, since the next line reads the first element.
    ASSERT_EQ(v6.requests().size(), 1u);
    // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
    // the request begins with the text. The Host line keeps the brackets of the address.
    EXPECT_EQ(v6.requests()[0].rfind("GET /x HTTP/1.1\r\nHost: [::1]:" + port + "\r\n", 0), 0u) << v6.requests()[0];
    EXPECT_EQ(bodyOf(client->get(str("http://localhost:" + std::to_string(v4.port()) + "/z"))), "ok");
    EXPECT_EQ(v4.requests().size(), 1u);
    // Where the hosts file names ::1 "localhost" too, a server listening there only is reached.
    addrinfo hints{}, *found = nullptr;
    // With the lookup limited to IPv6, success means that "localhost" has such an address on this
    // machine, and the last check makes sense only then.
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    bool localhostV6 = getaddrinfo("localhost", nullptr, &hints, &found) == 0 && found;
    // The answer is already held in a bool, so the list can be released before it is used.
    if (found) freeaddrinfo(found);
    if (localhostV6) {
        EXPECT_EQ(bodyOf(client->get(str("http://localhost:" + port + "/y"))), "ok");
        EXPECT_EQ(v6.requests().size(), 2u);
    }
}

// An address with credentials before the loopback host, which a rule that skips them once took
// for this computer, is refused before any connection, saying so; an ordinary one reaches the
// server with its query as the target and without its fragment, whatever the scheme's capitals.
TEST(WebClient, CredentialsAreRefusedAndTheTargetKeepsTheQueryButNoFragment) {
    TestServer server({ScriptedReply(ok), ScriptedReply(ok), ScriptedReply(ok)});
    const std::string at = "127.0.0.1:" + std::to_string(server.port());
    auto client = make<WebClient>();
    // Each URL hides the real host behind an "@": one puts a foreign host and port in front, one a
    // loopback address with the server's own port, and one writes the scheme in capitals.
    for (const std::string& url : {"http://evil.example:80@" + at + "/ext.zip", "http://[::1]:" +
                                   std::to_string(server.port()) + "@" + at + "/x", "HTTP://u@" + at + "/"})
        EXPECT_EQ(failureOf([&] { client->get(str(url)); }),
                  std::string("Request refused: ") + UrlParser::credentialsInAddress)
            << url;
    // The server at the real address saw nothing, so the refusals came from reading the URL and
    // not from a failed request.
    EXPECT_EQ(server.connections(), 0);
    const std::pair<std::string, std::string> reached[] = {
        {"http://" + at + "?x=1", "GET /?x=1 HTTP/1.1"},
        {"HTTP://" + at + "/path?q=1#frag", "GET /path?q=1 HTTP/1.1"},
        {"Http://" + at + "#only", "GET / HTTP/1.1"},
    };
    for (const auto& [url, line] : reached) EXPECT_EQ(bodyOf(client->get(str(url))), "ok") << url;
    // The loop below reads three elements by index, so a smaller number has to end the test here.
    ASSERT_EQ(server.requests().size(), 3u);
    // Requests were sent in the order of the table, so equal indexes belong together. The expected
    // text runs on into the Host line, which shows that nothing stands between the two.
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(server.requests()[i].rfind(reached[i].second + "\r\nHost: " + at + "\r\n", 0), 0u)
            << server.requests()[i];
}

TEST(WebClient, TheHostLineNamesOnlyAPortOtherThanTheSchemes) {
    struct Case {
        int port;
        bool https;
        const char* line;
    };
    // Each scheme leaves out its own port alone: 443 is dropped for https but written for http,
    // and 80 is written for https.
    for (const Case& c : {Case{80, false, "Host: server\r\n"}, Case{443, true, "Host: server\r\n"},
                          Case{8443, true, "Host: server:8443\r\n"}, Case{443, false, "Host: server:443\r\n"},
                          Case{80, true, "Host: server:80\r\n"}}) {
        // The head is built directly, so ports and schemes can be tried without a server listening
        // on them.
        std::string head = WebClient::buildHead(VX_STR("GET"), VX_STR("server"), c.port, c.https, VX_STR("/"), 0, nullptr)
                               ->toStdString();
        // The expected line includes its CR LF; without it "Host: server" would also be found in
        // "Host: server:80".
        EXPECT_NE(head.find(c.line), std::string::npos) << head;
    }
}

TEST(WebClient, ContentTypeFollowsTheBodysShape) {
    struct Case {
        const char* body;
        const char* type;
    };
    // The outer characters decide, and the body is not parsed. "{x}" counts as JSON though it is
    // not valid, while an array, a leading space or a lone "{" falls back to the form type.
    for (const Case& c : {Case{"{}", "application/json"}, Case{"{x}", "application/json"},
                          Case{"[1,2]", "application/x-www-form-urlencoded"},
                          Case{" {}", "application/x-www-form-urlencoded"},
                          Case{"{", "application/x-www-form-urlencoded"}}) {
        Ref<Headers> merged = WebClient::mergeContentType(make<Headers>(), str(c.body));
        EXPECT_EQ(merged->get(VX_STR("Content-Type"))->toStdString(), c.type) << c.body;
    }
    // The caller's type, in any case, is the only one sent.
    for (const char* name : {"Content-Type", "content-type", "CONTENT-TYPE", "content-TYPE"}) {
        Ref<Headers> given = headersOf({{name, "text/plain"}});
        Ref<Headers> merged = WebClient::mergeContentType(given, VX_STR("{}"));
        // A size of 1 shows that no second type was added under another spelling, which would send
        // two lines for one header.
        EXPECT_EQ(merged->getSize(), 1) << name;
        EXPECT_EQ(merged->get(str(name))->toStdString(), "text/plain") << name;
    }
    Ref<Headers> other = headersOf({{"Accept", "text/plain"}});
    // Here the caller gave no type, so the merged map holds Accept and the added one. The next
    // line shows that it is a map of its own.
    EXPECT_EQ(WebClient::mergeContentType(other, VX_STR("{}"))->getSize(), 2);
    EXPECT_EQ(other->getSize(), 1);  // the caller's map is never changed
}

// A second copy of a header the client writes (two Hosts, two lengths: read one way by a proxy
// and the other by the server behind it) or a name that is no token never leaves the client.
TEST(WebClient, HeadersTheClientWritesOrThatAreNoTokensAreRefusedBeforeAnythingIsSent) {
    TestServer server({ScriptedReply(ok)});
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* name;
        const char* failure;
    };
    // The message repeats the name in the caller's own spelling, so the reserved names are matched
    // without regard to case but reported as given.
    const Case cases[] = {
        {"Host", "Request refused: the client writes the Host header itself"},
        {"host", "Request refused: the client writes the host header itself"},
        {"Content-Length", "Request refused: the client writes the Content-Length header itself"},
        {"CONTENT-LENGTH", "Request refused: the client writes the CONTENT-LENGTH header itself"},
        {"Transfer-Encoding", "Request refused: the client writes the Transfer-Encoding header itself"},
        {"transfer-ENCODING", "Request refused: the client writes the transfer-ENCODING header itself"},
        {"Connection", "Request refused: the client writes the Connection header itself"},
        {"Accept-Encoding", "Request refused: the client writes the Accept-Encoding header itself"},
        {"ACCEPT-encoding", "Request refused: the client writes the ACCEPT-encoding header itself"},
        {"Host:", "Request refused: a header name that is not an HTTP token"},
        {"X-A: 1\tHost", "Request refused: a header name that is not an HTTP token"},
        {"X A", "Request refused: a header name that is not an HTTP token"},
        {"", "Request refused: a header name that is not an HTTP token"},
        {"X-\xc3\xa9", "Request refused: a header name that is not an HTTP token"},
    };
    for (const Case& c : cases) {
        // Requests with and without a body are made through different methods, and both have to
        // refuse the header.
        for (bool withBody : {false, true}) {
            auto client = make<WebClient>();
            // An acceptable header goes along with the refused one, so a single bad name has to be
            // enough to stop the request.
            Ref<Headers> headers = headersOf({{"Accept", "text/plain"}, {c.name, "1"}});
            std::string failure = failureOf([&] {
                if (withBody)
                    client->postWithHeaders(str(base + "/"), VX_STR("a=1"), headers);
                else
                    client->getBytesWithHeaders(str(base + "/"), headers);
            });
            EXPECT_EQ(failure, c.failure) << c.name << (withBody ? " with a body" : "");
        }
    }
    EXPECT_EQ(server.connections(), 0);  // refused before any connection
    // Names the client writes only unless given, and any other token, still go out as given.
    auto client = make<WebClient>();
    // "X-Host" contains a reserved name but is not one, so names must be compared whole.
    client->getWithHeaders(str(base + "/"), headersOf({{"User-Agent", "mine"}, {"X-Host", "h"}}));
    // The CR LF in front makes sure the header begins a line of its own.
    EXPECT_NE(server.requests().back().find("\r\nUser-Agent: mine\r\n"), std::string::npos);
    EXPECT_NE(server.requests().back().find("\r\nX-Host: h\r\n"), std::string::npos);
}

TEST(WebClient, OutsideTextCannotChangeTheRequest) {
    TestServer server({ScriptedReply(ok)});
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* what;
        std::function<void(WebClient&)> call;
        const char* failure;
    };
    // The message names the part of the request where the character was found. An LF in a header
    // name is reported as such and not as a name that is no token, so the check for these
    // characters comes first.
    const Case cases[] = {
        {"LF in the target", [&](WebClient& c) { c.get(str(base + "/a\nX-Evil: 1")); },
         "Request refused: CR, LF or NUL in the target"},
        {"CR LF in a header value",
         [&](WebClient& c) { c.getWithHeaders(str(base + "/"), headersOf({{"X-A", "v\r\nX-Evil: 1"}})); },
         "Request refused: CR, LF or NUL in a header value"},
        {"LF in a header name", [&](WebClient& c) { c.getWithHeaders(str(base + "/"), headersOf({{"X\nA", "v"}})); },
         "Request refused: CR, LF or NUL in a header name"},
        {"NUL in a header value",
         [&](WebClient& c) {
             auto h = make<Headers>();
             // Built here by hand because headersOf takes C strings, which would end at the NUL
             // and give the harmless value "a".
             h->set(VX_STR("X-A"), String::fromUtf8(std::string_view("a\0b", 3)));
             c.getWithHeaders(str(base + "/"), h);
         },
         "Request refused: CR, LF or NUL in a header value"},
        {"CR in the method",
         [&](WebClient& c) { c.requestBytes(VX_STR("GET\r"), str(base + "/"), nullptr, nullptr); },
         "Request refused: CR, LF or NUL in the method"},
    };
    for (const Case& c : cases) {
        auto client = make<WebClient>();
        EXPECT_EQ(failureOf([&] { c.call(*client); }), c.failure) << c.what;
    }
    EXPECT_EQ(server.connections(), 0);  // refused before any connection
}

TEST(WebClient, RepliesAreFramedByChunksLengthOrClose) {
    struct Case {
        const char* what;
        std::string reply;
        // How the server leaves the connection after its reply, which matters most for a body that
        // has neither a length nor chunks, since the close is then its end.
        End end;
        int code;
        std::string message;
        std::string body;
    };
    // Chunks take precedence over a length. In the first row "Content-Length: 3" is ignored, the
    // sizes 5, " a " and "A" give 5 + 10 + 10 = 25 bytes, and the blank line before a size is
    // skipped. "Chunked" is found in the list in any case. A length that is no number gives an
    // empty body, not one read to the close.
    const Case cases[] = {
        {"chunked with extensions, blank lines and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 3\r\n\r\n"
         "5;ext=1\r\nhello\r\n\r\n a \r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\nX-Trailer: t\r\n\r\n",
         End::Close, 200, "OK", "hello0123456789abcdefghij"},
        {"chunked that closes right after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n",
         End::Close, 200, "OK", "hi"},
        {"Content-Length reads only the declared bytes", "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\n0123456789",
         End::Close, 201, "Created", "01234"},
        {"no framing reads to the close", "HTTP/1.1 200 OK\r\nX: y\r\n\r\nuntil close", End::Close, 200, "OK", "until close"},
        {"a 404 with a JSON body", "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 21\r\n\r\n{\"error\":\"not found\"}",
         End::Close, 404, "Not Found", "{\"error\":\"not found\"}"},
        {"a 500 with a JSON body", "HTTP/1.1 500 Internal Server Error\r\n\r\n{\"error\":\"boom\"}", End::Close, 500,
         "Internal Server Error", "{\"error\":\"boom\"}"},
        {"interim responses come before the final one",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone",
         End::Close, 200, "OK", "done"},
        {"a status without reason", "HTTP/1.1 204\r\n\r\n", End::Close, 204, "", ""},
        {"a reason with two spaces", "HTTP/1.1 404 Not  Found\r\nContent-Length: 0\r\n\r\n", End::Close, 404, "Not  Found", ""},
        {"a Content-Length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nignored", End::Close, 200,
         "OK", ""},
    };
    for (const Case& c : cases) {
        TestServer server({{c.reply, c.end}});
        auto client = make<WebClient>();
        Ref<HttpResponse> r = client->get(str(server.url("/")));
        EXPECT_EQ(r->getStatusCode(), c.code) << c.what;
        // The reason is the text after the code, with inner spaces kept, or empty when the status
        // line ends at the code.
        EXPECT_EQ(r->getStatusMessage()->toStdString(), c.message) << c.what;
        EXPECT_EQ(bodyOf(r), c.body) << c.what;
    }
}

TEST(WebClient, HeaderLinesAreLowerCasedTrimmedAndTheLastOneWins) {
    // The value is trimmed but the name is not, so "Name :v" is stored under "name " with its
    // space. A line with no name or no colon is dropped, and a bare LF ends a header line as well
    // as CR LF does.
    Ref<HttpResponse> r = parse(
        "HTTP/1.1 301 Moved\r\nX-Note:   a b  \r\nName :v\r\n:skipped\r\nno colon\r\nSet-Cookie: 1\r\nSet-Cookie: 2\r\n"
        "Location: http://elsewhere/\nX-Latin: \xE9\r\n\r\n");
    EXPECT_TRUE(r->isRedirect());
    EXPECT_EQ(r->getHeader(VX_STR("x-note"))->toStdString(), "a b");
    EXPECT_EQ(r->getHeader(VX_STR("name "))->toStdString(), "v");
    EXPECT_EQ(r->getHeader(VX_STR("set-cookie"))->toStdString(), "2");
    EXPECT_EQ(r->getHeader(VX_STR("Location"))->toStdString(), "http://elsewhere/");
    // The byte E9 is read as one character, which takes two bytes when written out as UTF-8.
    EXPECT_EQ(r->getHeader(VX_STR("x-latin"))->toStdString(), "\xC3\xA9");
    // The five are x-note, "name ", set-cookie, location and x-latin; the second Set-Cookie
    // replaced the first.
    EXPECT_EQ(r->getHeaders()->getSize(), 5);
}

TEST(WebClient, BrokenFramingRaises) {
    struct Case {
        const char* what;
        std::string reply;
        End end;
        std::string failure;
    };
    // Sizes of chunks are hexadecimal, so "10" asks for 16 bytes. "100000005" is 2^32 + 5 and
    // would wrap to 5 in 32 bits, exactly the length of the "hello" that follows, so a wrapped
    // size would go unnoticed. A negative length raises, unlike one that is no number.
    const Case cases[] = {
        {"a body shorter than its Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'),
         End::Close, "Unexpected EOF \xE2\x80\x94 wanted 100 bytes, got 40"},
        {"a chunked reply that stops before its last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n",
         End::Close, "Truncated chunked response"},
        {"a chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nhi", End::Close,
         "Unexpected EOF \xE2\x80\x94 wanted 16 bytes, got 2"},
        {"a chunk size with a prefix", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x10\r\n", End::Close,
         "Bad hex digit: 0x10"},
        {"a chunk size of 2^31", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\n", End::Close,
         "Chunk size too large: 80000000"},
        {"a chunk size that wraps to a small number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000005\r\nhello\r\n0\r\n\r\n",
         End::Close, "Chunk size too large: 100000005"},
        {"a negative Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", End::Close,
         "Invalid Content-Length: -5"},
        {"an absurd Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", End::Close,
         "Response body larger than 1073741824 bytes"},
        {"a silent server", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", End::Silent, "Time limit of 1 s reached"},
        // A reply that never began is a failure that says so, never a status of 0.
        {"a server that closes without replying", "", End::Close, "the server closed the connection without a reply"},
        {"a server that sends only a blank line", "\r\n", End::Close,
         "the server's reply is not HTTP (it does not begin with a status line)"},
        {"another service's banner", "SSH-2.0-OpenSSH_9.6\r\n", End::Close,
         "the server's reply is not HTTP (it does not begin with a status line)"},
        {"a status that is no number", "HTTP/1.1 abc OK\r\n\r\n", End::Close,
         "the server's reply is not HTTP (it does not begin with a status line)"},
        {"a status of four digits", "HTTP/1.1 2000 OK\r\n\r\n", End::Close,
         "the server's reply is not HTTP (it does not begin with a status line)"},
        {"a status of 000", "HTTP/1.1 000 Nothing\r\n\r\n", End::Close,
         "the server's reply is not HTTP (it does not begin with a status line)"},
        {"a reset in the middle of the body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'r'),
         End::Reset, ""},
    };
    for (const Case& c : cases) {
        TestServer server({{c.reply, c.end}});
        auto client = make<WebClient>();
        // The silent server would otherwise hold the test for the client's default limit.
        client->timeoutSeconds = 1;
        std::string failure = failureOf([&] { client->get(str(server.url("/"))); });
        // The empty text marks the reset. A reset may overtake bytes already sent, so the client
        // either sees the receive fail or first gets the 1000 bytes and then finds the body too
        // short. Both are accepted.
        if (c.failure.empty()) {
            EXPECT_TRUE(failure == "Error receiving data" ||
                        failure == "Unexpected EOF \xE2\x80\x94 wanted 100000 bytes, got 1000")
                << c.what << ": " << failure;
        } else {
            EXPECT_EQ(failure, c.failure) << c.what;
        }
    }
}

TEST(WebClient, RepliesAreBoundedBeforeAnythingIsAllocatedForThem) {
    std::string longLine = "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'v') + "\r\n\r\n";
    EXPECT_EQ(failureOf([&] { parse(longLine); }), "Line longer than 65536 bytes");
    std::string manyLines = "HTTP/1.1 200 OK\r\n";
    // Each line is far below the line limit, but together they come to about 349,000 bytes, so the
    // bound on the whole block has to stop them.
    for (int i = 0; i < 5000; i++) manyLines += "X-" + std::to_string(i) + ": " + std::string(60, 'h') + "\r\n";
    EXPECT_EQ(failureOf([&] { parse(manyLines + "\r\n"); }), "Response header block larger than 262144 bytes");
    std::string interims;
    // An interim response takes 25 bytes, so 20000 of them make 500,000. Each is tiny, and they
    // are caught only because all heads before the final one count towards one bound.
    for (int i = 0; i < 20000; i++) interims += "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(failureOf([&] { parse(interims + ok); }), "Response header block larger than 262144 bytes");
    EXPECT_EQ(failureOf([&] { parse("HTTP/1.1 200 OK\r\n\r\n" + std::string(2000, 'b'), 1000); }),
              "Response body larger than 1000 bytes");
    // No body follows at all, so the declared length alone has to be enough for the refusal.
    EXPECT_EQ(failureOf([&] { parse("HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n", 1000); }),
              "Response body larger than 1000 bytes");
    // 300 in hex is 768. One chunk fits under 1000 and two make 1536, so the bound has to apply to
    // the sum and not to a single chunk.
    EXPECT_EQ(failureOf([&] {
                  parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n300\r\n" + std::string(768, 'c') +
                            "\r\n300\r\n" + std::string(768, 'c') + "\r\n0\r\n\r\n",
                        1000);
              }),
              "Response body larger than 1000 bytes");
    // A body of exactly the bound is accepted.
    EXPECT_EQ(bodyOf(parse("HTTP/1.1 200 OK\r\n\r\n" + std::string(1000, 'b'), 1000)), std::string(1000, 'b'));
}

TEST(WebClient, AChunkedBodysFramingSharesTheHeadsBound) {
    // All cases share this head, which is short, so what passes the bound is the framing that
    // follows it.
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string trailer, blanks, extensions, afterChunk;
    for (int i = 0; i < 5000; i++) {
        trailer += "X-T" + std::to_string(i) + ": " + std::string(60, 't') + "\r\n";
        // Each round adds 64 bytes of size line for one byte of body. 5000 rounds give 320,000
        // bytes of framing but a body of 5000, which the body bound would not catch.
        extensions += "1;" + std::string(60, 'e') + "\r\nx\r\n";
        // The 60 letters stand between the chunk's single byte and its line end, where a blank
        // remainder is expected, so they have to be counted as framing too.
        afterChunk += "1\r\nx" + std::string(60, 'j') + "\r\n";
    }
    // These lines hold no text, so they reach 280,000 bytes only if their CR LF is counted.
    for (int i = 0; i < 140000; i++) blanks += "\r\n";
    struct Case {
        const char* what;
        std::string reply;
    };
    const Case cases[] = {
        {"an endless trailer", head + "2\r\nhi\r\n0\r\n" + trailer + "\r\n"},
        {"blank lines between chunks", head + "2\r\nhi\r\n" + blanks + "0\r\n\r\n"},
        {"chunk extensions", head + extensions + "0\r\n\r\n"},
        {"text after each chunk", head + afterChunk + "0\r\n\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { parse(c.reply); }), "Response header block larger than 262144 bytes") << c.what;
    // A reply within the bound keeps its trailer and blank lines harmless.
    EXPECT_EQ(bodyOf(parse(head + "2\r\nhi\r\n\r\n\r\n2;a=b\r\nho\r\n0\r\nX-T: 1\r\n\r\n")), "hiho");
}

TEST(WebClient, HexSizesParseAndWrapAsDocumented) {
    EXPECT_EQ(WebClient::parseHexInt(VX_STR("a")), 10);
    EXPECT_EQ(WebClient::parseHexInt(VX_STR("A")), 10);
    EXPECT_EQ(WebClient::parseHexInt(VX_STR("")), 0);
    // The result is a signed 32-bit number, so eight f digits come out as -1. The chunk reader
    // cannot use this value as a size and goes through parseChunkSize, which refuses large ones.
    EXPECT_EQ(WebClient::parseHexInt(VX_STR("ffffffff")), -1);
    // The largest size accepted, since 80000000 is refused above. The leading zeros bring it to
    // eleven digits, so the limit is on the value and not on the number of digits.
    EXPECT_EQ(WebClient::parseChunkSize(VX_STR("0007fffffff")), 0x7FFFFFFF);
    EXPECT_EQ(failureOf([] { WebClient::parseHexInt(VX_STR("-1")); }), "Bad hex digit: -1");
}

TEST(WebClient, HttpsIsVerifiedAndCarriesTheSameHead) {
    // Without the certificates nothing below can run, so the test ends here.
    ASSERT_TRUE(TestCertificates::get().ready);
    // Has to come before the first https request, whose server certificate is checked against this
    // CA.
    TestCertificates::trustTestCa();
    const auto& certs = TestCertificates::get();
    TestServer good({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nsec\r\n0\r\n\r\n"}}, &certs.good);
    auto client = make<WebClient>();
    std::string url = "https://localhost:" + std::to_string(good.port()) + "/x";
    Ref<HttpResponse> r = client->get(str(url));
    EXPECT_EQ(bodyOf(r), "sec");
    EXPECT_EQ(good.requests().back(), "GET /x HTTP/1.1\r\nHost: localhost:" + std::to_string(good.port()) +
                                          "\r\nUser-Agent: Velin-WebClient/1.0\r\nConnection: close\r\n"
                                          "Accept-Encoding: identity\r\n\r\n");
    // The client also names the host during the handshake, so a server with several certificates
    // could choose the right one.
    EXPECT_EQ(good.serverNames().back(), "localhost");
    // The next request to the server resumes the session the first one was given.
    EXPECT_EQ(bodyOf(client->get(str(url))), "sec");
    // The first connection was closed, as its head asked, so the session must have been kept by
    // the client across connections.
    EXPECT_EQ(good.resumedHandshakes(), 1);
    // The head is left unfinished after its first line, so the limit has to work while a TLS
    // connection waits for more header lines.
    TestServer silent({{"HTTP/1.1 200 OK\r\n", End::Silent}}, &certs.good);
    client->timeoutSeconds = 1;
    EXPECT_EQ(failureOf([&] { client->get(str("https://localhost:" + std::to_string(silent.port()) + "/")); }),
              "Time limit of 1 s reached");
    TestServer untrusted({ScriptedReply(ok)}, &certs.selfSigned);
    EXPECT_EQ(failureOf([&] { client->get(str("https://localhost:" + std::to_string(untrusted.port()) + "/")); }),
              "Failed to do SSL handshake");
    // The handshake fails before anything of the request is sent, so its target and headers do not
    // reach a server that could not be verified.
    EXPECT_TRUE(untrusted.requests().empty());
    // The environment belongs to the whole process, so the setting would otherwise carry over to
    // later tests.
    unsetenv("SSL_CERT_FILE");
}

TEST(WebClient, ATricklingServerCannotKeepARequestPastItsDeadline) {
    ASSERT_TRUE(TestCertificates::get().ready);
    TestCertificates::trustTestCa();
    // A byte every 50 ms keeps every receive well within its limit; sixty of them take three
    // seconds, three times the deadline.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    TestServer plain({VxTest::trickling(head, 60, 50)});
    TestServer tls({VxTest::trickling(head, 60, 50)}, &TestCertificates::get().good);
    for (const std::string& url : {plain.url("/"), "https://localhost:" + std::to_string(tls.port()) + "/"}) {
        auto client = make<WebClient>();
        // The receive limit is set above the deadline so that the message tells which of them
        // ended the request: it names 1 s, not 2 s.
        client->timeoutSeconds = 2;
        client->deadlineSeconds = 1;
        EXPECT_EQ(failureOf([&] { client->get(str(url)); }), "Time limit of 1 s reached") << url;
    }
    unsetenv("SSL_CERT_FILE");
}

// The bytes of a body whose length the server announced are waited for in batches, but
// never past what the server owes, and a batch still short at a receive's time-out is handed
// over as it is.
TEST(WebClient, ABodyOfAnnouncedLengthArrivesWholeHoweverItsBytesAreSpaced) {
    struct Case {
        const char* what;
        int bytes, everyMs;
        End end;
        int32_t timeoutSeconds, deadlineSeconds;
    };
    // In the first row 20 bytes arrive within about 0.2 s and then nothing, so a client waiting
    // for more than the announced length would run into the 2 s deadline. In the second, 30 bytes
    // take about 1.5 s, longer than the 1 s a receive may wait, though each gap is just 50 ms.
    const Case cases[] = {
        {"the server then stays silent with the connection open", 20, 10, End::Silent, 30, 2},
        {"the bytes come slower than a receive may wait", 30, 50, End::Close, 1, 10},
    };
    for (const Case& c : cases) {
        auto reply = VxTest::trickling("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.bytes) + "\r\n\r\n",
                                       c.bytes, c.everyMs);
        // The reply is built first and its ending then replaced by the one of the case.
        reply.end = c.end;
        TestServer server({reply});
        auto client = make<WebClient>();
        client->timeoutSeconds = c.timeoutSeconds;
        client->deadlineSeconds = c.deadlineSeconds;
        std::string body;
        std::string failure = failureOf([&] { body = bodyOf(client->get(str(server.url("/")))); });
        EXPECT_EQ(failure, "") << c.what;
        // Comparing the text as well as its length shows that no byte was lost or repeated where
        // one batch ends and the next begins.
        EXPECT_EQ(body, std::string(static_cast<size_t>(c.bytes), 't')) << c.what;
    }
}

TEST(WebClient, ABigBodyArrivesWhole) {
    // 3145728 bytes, which is 48 blocks of 65536, so the loop below ends exactly at the announced
    // length.
    const size_t size = 3u << 20;
    ScriptedReply big{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n", End::Close,
                      [size](const auto& send) {
                          std::string block(65536, '\0');
                          // The low byte of i * 31 changes from place to place, so data shifted by
                          // a few bytes does not match.
                          for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<char>(i * 31);
                          for (size_t sent = 0; sent < size; sent += block.size())
                              if (!send(block.data(), block.size())) return;
                      }};
    TestServer server({big});
    Ref<HttpResponse> r = make<WebClient>()->getBytes(str(server.url("/")));
    ASSERT_EQ(r->getBodyAsBytes()->length(), size);
    // Position 70000 lies in the second block, at 70000 - 65536 = 4464. 4464 * 31 is 138384, whose
    // low byte is 144.
    EXPECT_EQ(r->getBodyAsBytes()->get(70000), static_cast<uint8_t>((70000 % 65536) * 31));
}

// A body without a length may fill what the client gathers in memory to the last byte; one
// byte more is refused. The gathering bound is lowered here so that its edge is near.
TEST(WebClient, ABodyWithoutALengthMayFillTheGatheringBoundExactly) {
    struct Lowered {
        // Read before the constructor's body runs, so it holds the value from before the change.
        // The maximum is shared by the whole process, and the destructor puts it back however the
        // test ends.
        int32_t was = ByteAccumulator::maxSize;
        Lowered() { ByteAccumulator::maxSize = 65536; }
        ~Lowered() { ByteAccumulator::maxSize = was; }
    } lowered;
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    EXPECT_EQ(bodyOf(parse(head + std::string(65536, 'e'))).size(), 65536u);
    EXPECT_EQ(failureOf([&] { parse(head + std::string(65537, 'e')); }), "Response body larger than 65536 bytes");
    // With a body bound below the gathering bound the smaller one decides, and the message names
    // it.
    EXPECT_EQ(bodyOf(parse(head + std::string(1000, 'e'), 1000)).size(), 1000u);
    EXPECT_EQ(failureOf([&] { parse(head + std::string(1001, 'e'), 1000); }), "Response body larger than 1000 bytes");
}

// A caller that takes the body itself is handed it block by block in every framing, the
// response then holding none, under the same bound, exactly reached or passed by one byte.
TEST(WebClient, ABodyGoesToTheCallersSinkInsteadOfTheResponse) {
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
    std::string chunked;
    // The pieces are 70000, 70000 and 60000 bytes, sent as sizes 11170 and ea60 in hex. The first
    // two are larger than a block of 65536, so a chunk has to be handed over in parts.
    for (size_t at = 0; at < big.size(); at += 70000) {
        std::string piece = big.substr(at, 70000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        chunked += std::string(size) + "\r\n" + piece + "\r\n";
    }
    struct Case {
        const char* what;
        std::string reply;
        int64_t maxBody;
        std::string failure;
    };
    const Case cases[] = {
        {"a declared length", "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + big, 200000, ""},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n", 200000, ""},
        {"the end of the connection", "HTTP/1.1 200 OK\r\n\r\n" + big, 200000, ""},
        {"a declared length past the bound", "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + big, 199999,
         "Response body larger than 199999 bytes"},
        {"chunks past the bound", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n", 199999,
         "Response body larger than 199999 bytes"},
        {"the end of the connection past the bound", "HTTP/1.1 200 OK\r\n\r\n" + big, 199999,
         "Response body larger than 199999 bytes"},
    };
    for (const Case& c : cases) {
        TestServer server({ScriptedReply(c.reply)});
        auto client = make<WebClient>();
        // Either the exact size of the body or one byte less, so both sides of the bound are tried
        // in all three framings.
        client->maxBodyBytes = c.maxBody;
        std::string taken;
        int32_t status = 0;
        // The chooser gets the status and headers before the body is read, and what it returns
        // decides where the body goes.
        client->bodySinkFor = [&](int32_t code, const Ref<Headers>&) -> WebClient::BodySink {
            status = code;
            return [&taken](const Array<uint8_t>& block, int32_t count) {
                // The count, not the length of the array, says how much of the block belongs to
                // the body.
                EXPECT_LE(count, 65536);
                taken.append(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(count));
            };
        };
        Ref<HttpResponse> response;
        EXPECT_EQ(failureOf([&] { response = client->get(str(server.url("/"))); }), c.failure) << c.what;
        // A refused request gives no response to look at, and what the sink may have received
        // before the failure is left open.
        if (!c.failure.empty()) continue;
        EXPECT_EQ(status, 200) << c.what;
        EXPECT_EQ(response->getBodyAsBytes()->length(), 0u) << c.what;
        // Compared as a plain truth value so that a mismatch prints a size and not 200,000 bytes.
        EXPECT_TRUE(taken == big) << c.what << ": " << taken.size() << " bytes";
    }
    // A chooser that answers no sink leaves the body in the response.
    TestServer server({httpReplyOf404()});
    auto client = make<WebClient>();
    // Header names reach the chooser already in lower case, as this lookup relies on.
    client->bodySinkFor = [](int32_t, const Ref<Headers>& headers) {
        EXPECT_EQ(headers->get(VX_STR("content-length"))->toStdString(), "4");
        return WebClient::BodySink();
    };
    EXPECT_EQ(bodyOf(client->get(str(server.url("/")))), "gone");
}

// The sink is handed the first blocks while the server still holds the rest back.
TEST(WebClient, TheSinkIsHandedTheBodyAsItArrives) {
    // Atomic because the sink adds to it while the server's send callback is waiting for it to
    // grow.
    std::atomic<int64_t> taken{0};
    std::atomic<bool> sawEarlyBlocks{false};
    ScriptedReply slow{"HTTP/1.1 200 OK\r\n\r\n", End::Close, [&](const auto& send) {
                           std::string block(65536, 's');
                           for (int i = 0; i < 3; i++)
                               if (!send(block.data(), block.size())) return;
                           // Waits up to 2000 * 10 ms = 20 s for two of the three blocks sent,
                           // leaving room for one still under way. A client that gathered the
                           // whole body first would not call the sink, as the last block is held
                           // back, so the wait would run out and the flag stay false.
                           for (int waited = 0; waited < 2000 && taken.load() < 2 * 65536; waited++) usleep(10000);
                           sawEarlyBlocks = taken.load() >= 2 * 65536;
                           send(block.data(), block.size());
                       }};
    TestServer server({slow});
    auto client = make<WebClient>();
    client->bodySinkFor = [&](int32_t, const Ref<Headers>&) -> WebClient::BodySink {
        return [&](const Array<uint8_t>&, int32_t count) { taken += count; };
    };
    client->get(str(server.url("/")));
    EXPECT_TRUE(sawEarlyBlocks);
    // Three early blocks and the late one; the head is not part of what the sink gets.
    EXPECT_EQ(taken.load(), 4 * 65536);
}

// A request whose caller stops it ends with the stop's message within a fraction of a second,
// over plain http and over TLS, though the server would keep sending a byte now and then for
// far longer.
TEST(WebClient, AStopEndsARequestThatAServerDrips) {
    ASSERT_TRUE(TestCertificates::get().ready);
    TestCertificates::trustTestCa();
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n";
    // The gap of 3 s between bytes is far longer than the half second before the stop, so the stop
    // has to be noticed while the client is waiting and not just when a byte arrives.
    TestServer plain({VxTest::trickling(head, 15, 3000)});
    TestServer tls({VxTest::trickling(head, 15, 3000)}, &TestCertificates::get().good);
    for (const std::string& url : {plain.url("/"), "https://localhost:" + std::to_string(tls.port()) + "/"}) {
        auto client = make<WebClient>();
        std::atomic<bool> stop{false};
        client->stopRequested = [&stop] { return stop.load(); };
        // The flag is raised from another thread because this one is busy inside get, which asks
        // for it through stopRequested.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stop = true;
        });
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf([&] { client->get(str(url)); }), Net::Socket::stoppedMessage) << url;
        // The thread refers to the flag by reference, so it has to end before the flag goes out of
        // scope; destroying a thread not yet joined would also end the program.
        stopper.join();
        // The server's bytes would take 45 s; a stop that works ends the request long before.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << url;
    }
    // A request stopped before it starts never connects.
    auto client = make<WebClient>();
    client->stopRequested = [] { return true; };
    EXPECT_EQ(failureOf([&] { client->get(str(plain.url("/"))); }), Net::Socket::stoppedMessage);
    // The one connection is that of the loop above, so the last request added none.
    EXPECT_EQ(plain.connections(), 1);
    unsetenv("SSL_CERT_FILE");
}
