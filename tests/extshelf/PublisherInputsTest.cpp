// The publisher's small inputs: environment, JSON documents, optional fields, identifiers,
// request headers, the status check and shell quoting.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "extshelf/Publisher.h"
#include "foundation/lang/Exception.h"
#include "foundation/web/HttpResponse.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Extshelf::Publisher;
using Vx::Lang::String;

Vx::Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// The message a call raises, or "" when it returns.
template <class F>
std::string failure(F&& call) {
    // Only the library's own exceptions are turned into text; others escape and fail the test. A
    // call that raises an empty message would look like success.
    try {
        call();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return e.message()->toStdString();
    }
    return "";
}

// Builds a reply without a connection. It carries no headers, so it suits only calls that look at
// the status and the body.
Vx::Ref<Vx::Web::Client::HttpResponse> response(int status, const std::string& body) {
    auto bytes = Vx::make<Vx::Lang::Array<uint8_t>>(static_cast<uint32_t>(body.size()));
    // The cast to an unsigned byte keeps characters above 127 as the same byte value where char is
    // signed.
    for (size_t i = 0; i < body.size(); i++) bytes->set(static_cast<uint32_t>(i), static_cast<uint8_t>(body[i]));
    return Vx::make<Vx::Web::Client::HttpResponse>(status, s("Status"), nullptr, bytes);
}

TEST(PublisherInputs, EnvironmentGivesEmptyForUnsetAndEmptyVariables) {
    // The variable might be inherited from the environment, so the unset case is made explicitly.
    unsetenv("EXTSHELF_TEST_VAR");
    EXPECT_EQ(Publisher::env(s("EXTSHELF_TEST_VAR"))->toStdString(), "");
    // A caller cannot tell an empty variable from an unset one, since both give empty text.
    setenv("EXTSHELF_TEST_VAR", "", 1);
    EXPECT_EQ(Publisher::env(s("EXTSHELF_TEST_VAR"))->toStdString(), "");
    setenv("EXTSHELF_TEST_VAR", "v a", 1);
    EXPECT_EQ(Publisher::env(s("EXTSHELF_TEST_VAR"))->toStdString(), "v a");
    unsetenv("EXTSHELF_TEST_VAR");
}

TEST(PublisherInputs, ParseReadAndOpt) {
    // An array is valid JSON, so this is refused for its type, while the next case is refused by
    // the parser. The parser's wording is left open there.
    EXPECT_EQ(failure([] { Publisher::parse(s("[1]")); }), "JsonValue is not an object");
    EXPECT_NE(failure([] { Publisher::parse(s("{\"a\" 1}")); }), "");
    auto object = Publisher::parse(s(R"({"a":"x","n":null,"k":3})"));
    // A missing key counts as empty text, but a key that is present must hold a string. Explicit
    // null is therefore an error and not the same as absent.
    EXPECT_EQ(Publisher::opt(object, s("a"))->toStdString(), "x");
    EXPECT_EQ(Publisher::opt(object, s("missing"))->toStdString(), "");
    EXPECT_EQ(failure([&] { Publisher::opt(object, s("n")); }), "JsonValue is not a string");
    EXPECT_EQ(failure([&] { Publisher::opt(object, s("k")); }), "JsonValue is not a string");

    VxTest::ScratchFolder scratch;
    // Creates a file of zero bytes, as the stream is opened and closed within the statement.
    std::ofstream(scratch.path() + "/empty.json");
    std::ofstream(scratch.path() + "/doc.json") << R"({"localName":"demo"})";
    // The names are relative, so these reads depend on the scratch folder being the working folder
    // while scratch exists. An empty file gets its own message, distinct from a failed open.
    EXPECT_EQ(failure([] { Publisher::read(s("empty.json")); }), "Cannot read empty.json");
    // rfind from position 0 is a test for the beginning only, which leaves the rest of the message
    // open.
    EXPECT_EQ(failure([] { Publisher::read(s("absent.json")); }).rfind("Failed to open file 'absent.json'", 0), 0u);
    EXPECT_EQ(Publisher::read(s("doc.json"))->getString(s("localName"))->toStdString(), "demo");
}

TEST(PublisherInputs, SegmentAcceptsOnlySafeIdentifiers) {
    struct Case {
        std::string identifier;
        std::string message;
    };
    // Identifiers become single path parts, so a lone dot or two dots are refused, although dots
    // within a longer name pass. Separators, colons, blanks, control characters, percent signs and
    // non-ASCII letters are refused, with the identifier repeated unchanged in the message.
    const Case cases[] = {
        {"", "Empty or unsafe identifier"},
        {".", "Empty or unsafe identifier"},
        {"..", "Empty or unsafe identifier"},
        {".hidden", ""},
        {"a..b", ""},
        {"my-ext_2", ""},
        {"1.0.0+build.5", ""},
        {"a/b", "Unsafe identifier: a/b"},
        {"a b", "Unsafe identifier: a b"},
        {"a\\b", "Unsafe identifier: a\\b"},
        {"c:", "Unsafe identifier: c:"},
        {"gr\xc3\xbc\x6e", "Unsafe identifier: gr\xc3\xbcn"},
        {"a\nb", "Unsafe identifier: a\nb"},
        {"%2e%2e", "Unsafe identifier: %2e%2e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { Publisher::segment(s(c.identifier)); }), c.message) << c.identifier;
}

TEST(PublisherInputs, HeadersCarryTheTokenOnlyWhenThereIsOne) {
    auto plain = Publisher::headers(String::empty(), s("application/json"));
    // The count shows that no further header is added when the token is empty, not even an
    // Authorization header without a value.
    EXPECT_EQ(plain->getSize(), 3);
    EXPECT_EQ(plain->get(s("Accept"))->toStdString(), "application/json");
    EXPECT_EQ(plain->get(s("Content-Type"))->toStdString(), "application/json");
    EXPECT_EQ(plain->get(s("User-Agent"))->toStdString(), "Ostrel-extshelf");
    EXPECT_FALSE(plain->containsKey(s("Authorization")));
    // The token is passed on as it is, blank included. The second argument changes the content
    // type.
    auto signedIn = Publisher::headers(s("t0k en"), s("application/octet-stream"));
    EXPECT_EQ(signedIn->getSize(), 4);
    EXPECT_EQ(signedIn->get(s("Authorization"))->toStdString(), "Bearer t0k en");
    EXPECT_EQ(signedIn->get(s("Content-Type"))->toStdString(), "application/octet-stream");
}

TEST(PublisherInputs, CheckAcceptsOnlyTwoHundreds) {
    // An accepted reply returns its body as text. The values 200 and 299 are the two ends of the
    // range.
    for (int status : {200, 201, 204, 299})
        EXPECT_EQ(Publisher::check(response(status, "body"), s("Login"))->toStdString(), "body") << status;
    // The exact comparison also proves that the reply's body does not leak into the message. The
    // values 199 and 300 lie just outside the range, and a redirect such as 302 counts as a
    // failure.
    for (int status : {0, 199, 300, 302, 404})
        EXPECT_EQ(failure([&] { Publisher::check(response(status, "secret reply"), s("Login")); }),
                  "Login failed: HTTP " + std::to_string(status));
    EXPECT_EQ(failure([] { Publisher::check(response(401, ""), s("Login")); }), "Login failed: HTTP 401");
}

TEST(PublisherInputs, QuoteByPlatform) {
    struct Case {
        std::string platform, text, quoted;
    };
    // A POSIX shell has no escape within single quotes, so an apostrophe closes them, stands in
    // double quotes, and opens them again. AmigaDOS style uses double quotes with * as the escape:
    // a*b"c becomes "a**b*"c". Empty text still needs a pair of quotes to count as an argument.
    const Case cases[] = {
        {"linux-x64", "it's", "'it'\"'\"'s'"},
        {"linux-x64", "", "''"},
        {"linux-x64", "a b$c\\d\ne", "'a b$c\\d\ne'"},
        {"amigaos", "", "\"\""},
        {"amigaos", "a*b\"c", "\"a**b*\"c\""},
        {"morphos-ppc", "x\"", "\"x*\"\""},
        {"macos-arm", "a*b", "'a*b'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Publisher::quoteFor(s(c.text), s(c.platform))->toStdString(), c.quoted) << c.platform << " " << c.text;
    // This form takes no platform and must give the POSIX quoting for the shell that runs the
    // archive tools here.
    EXPECT_EQ(Publisher::quote(s("it's"))->toStdString(), "'it'\"'\"'s'");
}

}  // namespace
