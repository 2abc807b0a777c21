/*
 * Checks how an address is taken apart, which hosts count as this computer, and how a finished
 * response answers questions about itself. The first tests are tables run through the parser's
 * static read and its extract methods, which have to agree on every row. A further test ties the
 * rule for sending secrets to the parts the client itself connects by, and runs the client on
 * unreadable URLs to see the parser's refusal come back as its error. The response test builds its
 * objects by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/collections/HashMap.h"
#include "foundation/web/HttpResponse.h"
#include "foundation/web/UrlParser.h"
#include "foundation/web/WebClient.h"
#include "tests/support/net/HostileUrls.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Web::Client;

TEST(UrlParser, SplitsHostPortAndTarget) {
    struct Case {
        const char* url;
        const char* host;
        // Without a port in the URL this is 443 for https and 80 otherwise, also when there is no
        // scheme, as in "server/x". Leading zeros are accepted, so "00080" is 80.
        int port;
        const char* path;
        bool https;
        // What read says is wrong; null for a URL it takes.
        const char* refusal;
    };
    // A URL that cannot be read has the empty host and port 0: the client refuses it, saying why.
    const Case cases[] = {
        {"https://server", "server", 443, "/", true, nullptr},
        // A fragment is never part of the target.
        {"http://server:8080/a/b?x=1#top", "server", 8080, "/a/b?x=1", false, nullptr},
        {"http://server/a#b?c#d", "server", 80, "/a", false, nullptr},
        {"server/x", "server", 80, "/x", false, nullptr},
        {"server:8080/x", "server", 8080, "/x", false, nullptr},
        // Another scheme is no host followed by a port.
        {"file:///etc/passwd", "", 0, "/", false, UrlParser::otherScheme},
        {"ftp://h/", "", 0, "/", false, UrlParser::otherScheme},
        {"data:text/html,x", "", 0, "/", false, UrlParser::otherScheme},
        {"javascript:", "", 0, "/", false, UrlParser::otherScheme},
        // The authority ends at a query or fragment too, so the request target starts with "/".
        {"http://server?x=1", "server", 80, "/?x=1", false, nullptr},
        {"http://server?x=1#y", "server", 80, "/?x=1", false, nullptr},
        {"http://server:81#top", "server", 81, "/", false, nullptr},
        {"http://server/p:8080", "server", 80, "/p:8080", false, nullptr},
        {"http://server:/", "", 0, "/", false, UrlParser::noPortAfterColon},
        {"http://server:abc/", "", 0, "/", false, UrlParser::portOutOfRange},
        {"http://server:8080x/", "", 0, "/", false, UrlParser::portOutOfRange},
        {"http://server: 80/", "", 0, "/", false, UrlParser::portOutOfRange},
        {"http://server:+80/", "", 0, "/", false, UrlParser::portOutOfRange},
        {"http://server:0/", "", 0, "/", false, UrlParser::portOutOfRange},
        {"http://server:65536/", "", 0, "/", false, UrlParser::portOutOfRange},
        {"http://server:00080/", "server", 80, "/", false, nullptr},
        // Schemes are case-insensitive.
        {"HTTPS://server/", "server", 443, "/", true, nullptr},
        {"Https://server:8443/x", "server", 8443, "/x", true, nullptr},
        {"HTTP://127.0.0.1:8080/v1", "127.0.0.1", 8080, "/v1", false, nullptr},
        {"hTtP://server", "server", 80, "/", false, nullptr},
        {"https://server:8443", "server", 8443, "/", true, nullptr},
        {"", "", 0, "/", false, UrlParser::noHost},
        {"http://:80/", "", 0, "/", false, UrlParser::noHost},
        {"HTTPS:///x", "", 0, "/x", true, UrlParser::noHost},
        {"http://user@server/", "", 0, "/", false, UrlParser::credentialsInAddress},
        {"HTTPS://user:pw@server/", "", 0, "/", true, UrlParser::credentialsInAddress},
        // An IPv6 address in brackets is the host whole; the port follows its "]".
        {"http://[::1]:8080/v1", "[::1]", 8080, "/v1", false, nullptr},
        {"https://[::ffff:127.0.0.1]/x:1", "[::ffff:127.0.0.1]", 443, "/x:1", true, nullptr},
        {"http://[::1]", "[::1]", 80, "/", false, nullptr},
        {"http://[::1/x", "", 0, "/x", false, UrlParser::bracketsWithoutIpv6},
        {"http://[zz:1]/x", "", 0, "/x", false, UrlParser::bracketsWithoutIpv6},
        {"http://[]/x", "", 0, "/x", false, UrlParser::bracketsWithoutIpv6},
        {"http://a[b]/x", "", 0, "/x", false, UrlParser::bracketsWithoutIpv6},
        {"http://[::1]x:8080/", "", 0, "/", false, UrlParser::textAfterIpv6},
    };
    UrlParser parser;
    for (const Case& c : cases) {
        Ref<String> url = String::fromUtf8(c.url);
        UrlParser::Parts parts;
        // The expected host doubles as the expected result: a row with an empty host is one that
        // read must refuse, so the table needs no flag of its own for that.
        EXPECT_EQ(UrlParser::read(url, parts), *c.host != 0) << c.url;
        // Both sides turn null into "" first, because a std::string cannot be built from a null
        // pointer and a pointer comparison would not compare the text.
        EXPECT_EQ(parts.refusal ? parts.refusal : "", std::string(c.refusal ? c.refusal : "")) << c.url;
        EXPECT_EQ(parser.extractHost(url)->toStdString(), c.host) << c.url;
        EXPECT_EQ(parser.extractPort(url), c.port) << c.url;
        EXPECT_EQ(parser.extractPath(url)->toStdString(), c.path) << c.url;
        EXPECT_EQ(parser.isHttps(url), c.https) << c.url;
    }
    UrlParser::Parts nul;
    EXPECT_FALSE(UrlParser::read(String::fromUtf8(std::string_view("http://a\0b/", 12)), nul));
    EXPECT_STREQ(nul.refusal, UrlParser::nulInAddress);
}

TEST(UrlParser, LoopbackHostsAreThoseOfThisComputerOnly) {
    // Hosts are judged as text, without a lookup. The name matches in lower case only, an IPv6
    // address needs its brackets, and an IPv4 address may be any in 127.x.x.x. The mapped form
    // counts in hex too: in "[::ffff:7f00:2]" 7f00 is 127.0 and 2 is 0.2, so it means 127.0.0.2.
    const std::pair<const char*, bool> cases[] = {
        {"localhost", true},           {"127.0.0.1", true},          {"127.9.0.1", true},
        {"[::1]", true},               {"[0:0:0:0:0:0:0:1]", true},  {"[::ffff:127.0.0.1]", true},
        {"[::ffff:7f00:2]", true},     {"LOCALHOST", false},         {"127.example.com", false},
        {"127.0.0.1.example.com", false}, {"127.1", false},          {"10.0.0.1", false},
        {"[::2]", false},              {"[::ffff:10.0.0.1]", false}, {"[::1%lo]", false},
        {"::1", false},                {"[::1", false},              {"[fe80::1]", false},
        {"[::127.0.0.1]", false},      {"", false},
        // inet_pton's dotted quads only: no leading zeros, no part above 255, four parts.
        {"127.0.0.081", false},        {"127.0.0.09", false},        {"127.1.1.327", false},
        {"127.0.0.01", false},         {"0x7f.0.0.1", false},        {"2130706433", false},
        {"127.255.255.255", true},
    };
    for (const auto& [host, loopback] : cases)
        EXPECT_EQ(UrlParser::isLoopbackHost(String::fromUtf8(host)), loopback) << host;
}

// The rule judges the parts the client connects by: whatever it lets a secret travel to is a URL
// the client reads the same way, and whatever the client cannot read the rule refuses.
TEST(UrlParser, TheSecretRuleJudgesTheHostTheClientReaches) {
    for (const VxTest::RuleCase& c : VxTest::secretRuleCases()) {
        Ref<String> url = String::fromUtf8(c.url);
        UrlParser::Parts judged, read;
        // The rule hands out the parts it judged through its second argument, so they can be
        // compared with those of a separate read below.
        EXPECT_EQ(UrlParser::isHttpsOrLoopback(url, &judged), c.mayCarrySecret) << c.url;
        bool readable = UrlParser::read(url, read);
        // Host and port are compared for unreadable URLs as well: there, too, both ways of reading
        // must report the same.
        EXPECT_EQ(judged.host->toStdString(), read.host->toStdString()) << c.url;
        EXPECT_EQ(judged.port, read.port) << c.url;
        if (readable) { EXPECT_EQ(read.explicitPort, c.explicitPort) << c.url; }
        // This holds in one direction. A URL that may carry a secret has to be readable, while a
        // readable one that may not is no error here.
        if (c.mayCarrySecret) { EXPECT_TRUE(readable) << c.url; }
        if (!readable) {
            auto client = make<WebClient>();
            // Bounds the wait should the client connect after all instead of refusing the URL.
            client->timeoutSeconds = 1;
            // Stays empty if get returns normally, and the comparison below then fails.
            std::string failure;
            try {
                client->get(url);
            } catch (Raised<Exception>& e) {
                failure = e.message()->toStdString();
            }
            EXPECT_EQ(failure, std::string("Request refused: ") + read.refusal) << c.url;
        }
    }
}

TEST(HttpResponse, HeadersStatusClassesAndText) {
    auto headers = make<Collections::HashMap<Ref<String>, Ref<String>>>();
    headers->set(VX_STR("content-type"), VX_STR("text/plain"));
    // This key is stored in mixed case and asked for as stored, so a lookup that merely
    // lower-cased the name it was given would miss it. The key above is stored in lower case and
    // found under other spellings.
    headers->set(VX_STR("X-Mixed"), VX_STR("kept"));
    auto body = make<Array<uint8_t>>(2u);
    // With the byte before it this is one character in UTF-8. The text has to come back as the
    // same two bytes, and the summary counts bytes, not characters.
    body->set(0, 0xC3);
    body->set(1, 0xA9);
    auto r = make<HttpResponse>(404, VX_STR("Not Found"), headers, body);
    EXPECT_EQ(r->getHeader(VX_STR("Content-Type"))->toStdString(), "text/plain");
    EXPECT_EQ(r->getHeader(VX_STR("content-type"))->toStdString(), "text/plain");
    EXPECT_EQ(r->getHeader(VX_STR("X-Mixed"))->toStdString(), "kept");
    EXPECT_FALSE(r->getHeader(VX_STR("missing")));
    EXPECT_FALSE(r->hasHeader(VX_STR("missing")));
    EXPECT_TRUE(r->hasHeader(VX_STR("CONTENT-TYPE")));
    EXPECT_EQ(r->getBodyAsString()->toStdString(), "\xC3\xA9");
    EXPECT_EQ(r->toString()->toStdString(), "HTTP 404 Not Found (Body: 2 bytes)");
    EXPECT_TRUE(r->isClientError());

    struct Class {
        int code;
        bool success, redirect, client, server;
    };
    // The codes sit at the edges of the classes. 199 belongs to none of them, and 600 still counts
    // as a server error, so that class has no upper end at 599.
    for (const Class& c : {Class{199, false, false, false, false}, Class{200, true, false, false, false},
                           Class{300, false, true, false, false}, Class{499, false, false, true, false},
                           Class{599, false, false, false, true}, Class{600, false, false, false, true}}) {
        auto x = make<HttpResponse>(c.code, String::empty(), headers, body);
        EXPECT_EQ(x->isSuccess(), c.success) << c.code;
        EXPECT_EQ(x->isRedirect(), c.redirect) << c.code;
        EXPECT_EQ(x->isClientError(), c.client) << c.code;
        EXPECT_EQ(x->isServerError(), c.server) << c.code;
    }
}
