/*
 * Runs the parser over whole texts, broken texts and single operations. The parser reads through a
 * shared scanner, so nearly every check looks at two results: the value or message, and where the
 * scanner stopped. A parse takes one value and leaves the rest unread, which lets several calls
 * follow each other on one scanner. Positions count UTF-16 units, not bytes. Syntax errors carry a
 * message, while running out of text between tokens raises the scanner's own bounds error.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/json/JsonParser.h"
#include "foundation/lang/IndexOutOfBoundsException.h"

using namespace Vx;
using namespace Vx::Json;
using Lang::String;
using Util::Parsers::Text::TextParser;

namespace {

struct Outcome {
    std::string text;     // the written form of the value, or the failure message
    int32_t position;     // the scanner's position afterwards
    int32_t kind = 0;     // the value's kind, 0 on failure
};

Outcome parsed(const std::string& input) {
    // The scanner is kept outside the parser so that its position can still be read after a
    // failure.
    auto scanner = make<TextParser>(String::fromUtf8(input));
    JsonParser parser(scanner);
    try {
        auto value = parser.parse();
        return {value->toJsonString()->toStdString(), scanner->position, value->getType()};
    } catch (RaisedBase& e) {
        // `kind` stays 0 here, a code that no kind uses.
        return {e.message()->toStdString(), scanner->position};
    }
}

// The one string value of `input` as UTF-16 units.
std::u16string stringUnits(const std::string& input) {
    auto value = JsonParser(make<TextParser>(String::fromUtf8(input))).parse();
    std::u16string out;
    // Comparing units rather than UTF-8 shows each surrogate and NUL as the string holds it.
    auto chars = value->asString()->getChars();
    for (uint16_t u : *chars) out.push_back(u);
    return out;
}

}  // namespace

TEST(JsonParser, ValuesAndWhereTheyEnd) {
    struct Case {
        std::string input;
        std::string written;
        int32_t position;
        int32_t kind;
    };
    // Text that opens no string, object or array and is not exactly `true`, `false` or `null`
    // becomes a number, unchecked, up to white space, a comma or a closing bracket. That run may
    // be empty, so `[1,]` has two elements and `}` alone gives an empty number at position 0. A
    // repeated key keeps the last value, and an unknown escape such as `\q` gives the character
    // itself.
    const Case cases[] = {
        {"123", "123", 3, JsonValueType::NUMBER},
        {"-4.5e6", "-4.5e6", 6, JsonValueType::NUMBER},
        {"0x1F", "0x1F", 4, JsonValueType::NUMBER},
        {"abc", "abc", 3, JsonValueType::NUMBER},
        {"True", "True", 4, JsonValueType::NUMBER},
        {"true false", "true", 4, JsonValueType::BOOL},
        {" \t\r\nnull,", "null", 8, JsonValueType::NULL_},
        {"{} tail", "{}", 2, JsonValueType::OBJECT},
        {"[abc\"d\":e]", "[abc\"d\":e]", 10, JsonValueType::ARRAY},
        {"[1,]", "[1,]", 4, JsonValueType::ARRAY},
        {"[,1]", "[,1]", 4, JsonValueType::ARRAY},
        {"{\"a\":}", "{\"a\":}", 6, JsonValueType::OBJECT},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}", 13, JsonValueType::OBJECT},
        {"{ \"a\" : [ 1 , { } ] , \"b\" : \"x\" }", "{\"a\":[1,{}],\"b\":\"x\"}", 33, JsonValueType::OBJECT},
        {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{", 2, JsonValueType::NUMBER},
        {"}", "", 0, JsonValueType::NUMBER},
        {"\"a\\/\\q\"", "\"a/q\"", 7, JsonValueType::STRING},
        {"\"\xC3\xA9\xF0\x9F\x98\x80\" x", "\"\\u00e9\xF0\x9F\x98\x80\"", 5, JsonValueType::STRING},
        {"[\"\xE2\x82\xAC\",\xE2\x82\xAC]", "[\"\xE2\x82\xAC\",\xE2\x82\xAC]", 7, JsonValueType::ARRAY},
    };
    for (const Case& c : cases) {
        Outcome o = parsed(c.input);
        EXPECT_EQ(o.text, c.written) << c.input;
        // For the quoted `é` and emoji this is 5: two quotes, one unit and a pair, though the text
        // takes eight bytes.
        EXPECT_EQ(o.position, c.position) << c.input;
        EXPECT_EQ(o.kind, c.kind) << c.input;
    }
}

TEST(JsonParser, SyntaxErrors) {
    struct Case {
        std::string input;
        const char* message;
        int32_t position;
    };
    // The scanner stops on the unit that does not fit, after any white space: in `[1 2]` that is
    // the 2, at position 3. After a comma in an object a key must follow, so `{"a":1,}` fails at
    // the brace. A NUL after a backslash counts as the end of the text, and the explicit length 5
    // keeps it in the input.
    const Case cases[] = {
        {"{\"a\":1,}", "Invalid string constant", 7},
        {"{a:1}", "Invalid string constant", 1},
        {"{\"a\" 1}", "Expected ':' after key", 5},
        {"{\"a\":1 2}", "Expected ',' or '}' in object", 7},
        {"[1 2]", "Expected ',' or ']' in array", 3},
        {"\"abc", "Unterminated string - reached end of input", 4},
        {"\"\xC3\xA9\xC3\xA9", "Unterminated string - reached end of input", 3},
        {"\"\\", "Unterminated escape sequence", 2},
        {std::string("\"\\\0x\"", 5), "Unterminated escape sequence", 2},
        {"\"\\u12", "Truncated \\uXXXX escape", 5},
        {"\"\\u12G4\"", "Invalid hex digit in \\uXXXX escape", 5},
        {"\"\\ud83d\\u12", "Truncated \\uXXXX escape", 11},
    };
    for (const Case& c : cases) {
        Outcome o = parsed(c.input);
        EXPECT_EQ(o.text, c.message) << c.input;
        EXPECT_EQ(o.position, c.position) << c.input;
    }
}

// A reader of hand-edited files takes a comma before a closing bracket as the end of that
// container and counts it; the comma stays an error for every other reader (above).
TEST(JsonParser, TrailingCommasWhereAReaderAcceptsThem) {
    struct Case {
        const char* input;
        const char* written;  // or the failure
        int32_t commas;
    } cases[] = {
        {R"({"a":1,})", R"({"a":1})", 1},
        {R"({"a":[1,2,],"b":{"c":true, },})", R"({"a":[1,2],"b":{"c":true}})", 3},
        {"[ 1 ,\n ]", "[1]", 1},
        {R"({"a":1})", R"({"a":1})", 0},
        {R"({,})", "Invalid string constant", 0},
        {R"({"a":1,,})", "Invalid string constant", 0},
    };
    for (const Case& c : cases) {
        JsonParser parser(make<TextParser>(String::fromUtf8(c.input)));
        // The switch must be set before parsing. With it on, the accepted comma adds no element,
        // whereas by default `[1,]` keeps an empty number at the end.
        parser.acceptTrailingCommas = true;
        std::string written;
        try {
            written = parser.parse()->toJsonString()->toStdString();
        } catch (RaisedBase& e) {
            written = e.message()->toStdString();
        }
        EXPECT_EQ(written, c.written) << c.input;
        // The count covers all levels: one array and two objects give 3 in the second case. A
        // comma with no member before it, or a second one in a row, is still an error and is not
        // counted.
        EXPECT_EQ(parser.trailingCommas, c.commas) << c.input;
    }
}

TEST(JsonParser, EarlyEndRaisesTheScannersBoundsError) {
    struct Case {
        std::string input;
        int32_t index;
    };
    // The index is the length of the text, the first position that cannot be read. For `["é"` that
    // is 4 units, although the text has 5 bytes.
    const Case cases[] = {{"", 0}, {"   ", 3}, {"{\"a\":1", 6}, {"[1,", 3}, {"{\"a\"", 4}, {"{", 1}, {"[\"\xC3\xA9\"", 4}};
    for (const Case& c : cases) {
        auto text = String::fromUtf8(c.input);
        JsonParser parser(make<TextParser>(text));
        try {
            parser.parse();
            ADD_FAILURE() << c.input;
        } catch (Raised<Lang::IndexOutOfBoundsException>& e) {
            EXPECT_EQ(e->index, c.index) << c.input;
            EXPECT_EQ(e->length, static_cast<uint32_t>(text->length())) << c.input;
        }
    }
}

TEST(JsonParser, Escapes) {
    struct Case {
        std::string input;
        std::u16string units;
    };
    const Case cases[] = {
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", u"\"\\/\b\f\n\r\t"},
        {"\"\\u00e9\"", u"\u00e9"},
        {"\"\\u00E9\\u0041\"", u"\u00e9A"},
        {"\"\\ud83d\\ude00\"", u"\U0001F600"},
        {"\"\\ude00\"", u"\uFFFD"},
        {"\"\\ud83d\\u0041\"", u"\uFFFD"},
        {"\"\\ud83d\\n\"", u"\uFFFD\n"},
        {"\"\\ud83dx\"", u"\uFFFDx"},
        {"\"a\\u0000b\"", std::u16string(u"a\0\0", 3)},
        {"\"\\\xC3\xA9\"", u"\u00e9"},
        // An escaped four-byte character: the escape takes its first unit alone.
        {"\"\\\xF0\x9F\x98\x80z\"", u"\uFFFD\uFFFDz"},
        {"\"raw\nline\x01\"", u"raw\nline\x01"},
    };
    for (const Case& c : cases) EXPECT_EQ(stringUnits(c.input), c.units) << c.input;
}

TEST(JsonParser, OperationsShareTheScanner) {
    auto scanner = make<TextParser>(String::fromUtf8(" [1] {\"\xF0\x9F\x98\x80\":2} \"s\" x"));
    JsonParser parser(scanner);
    // `parseArray` and `parseObject` pass leading white space themselves; the first stops right
    // behind its bracket, at 4, and the second starts from there.
    EXPECT_EQ(parser.parseArray()->toJsonString()->toStdString(), "[1]");
    EXPECT_EQ(scanner->position, 4);
    EXPECT_EQ(parser.parseObject()->getInt(String::fromUtf8("\xF0\x9F\x98\x80")), 2);
    EXPECT_EQ(scanner->position, 13);
    parser.skipWhitespace();
    EXPECT_EQ(parser.parseString()->toStdString(), "s");
    try {
        parser.parseObject();
        ADD_FAILURE();
    } catch (RaisedBase& e) {
        EXPECT_EQ(e.message()->toStdString(), "Expected '{' to start JSON object");
    }
    // The failed call passed the space and stopped on the `x` without taking it, so `parseArray`
    // below meets the same unit.
    EXPECT_EQ(scanner->position, 18);
    try {
        parser.parseArray();
        ADD_FAILURE();
    } catch (RaisedBase& e) {
        EXPECT_EQ(e.message()->toStdString(), "Expected '[' to start JSON array");
    }

    // Moved by hand onto the second unit of a pair, the scanner sees a lone low surrogate.
    auto pair = make<TextParser>(String::fromUtf8("\xF0\x9F\x98\x80" "ab,"));
    // `skip` counts units, so one step lands inside the pair. The low half then reads as U+FFFD
    // and starts a number run that ends at the comma: 2 units of the pair plus `ab` make position
    // 4.
    pair->skip(1);
    JsonParser onPair(pair);
    EXPECT_EQ(onPair.parse()->toString()->toStdString(), "\xEF\xBF\xBD" "ab");
    EXPECT_EQ(pair->position, 4);

    auto hex = make<TextParser>(String::fromUtf8("00fFz"));
    JsonParser hexParser(hex);
    // Four digits of either case are taken and the `z` is left unread.
    EXPECT_EQ(hexParser.readHex4(), 0xFF);
    EXPECT_EQ(hex->position, 4);
    // `parseJsonArray` takes the first unit as the opening bracket without looking at it, so here
    // an `x` will do. A caller has to have seen the bracket; `parseArray` checks it.
    auto bracket = make<TextParser>(String::fromUtf8("x1]"));
    EXPECT_EQ(JsonParser(bracket).parseJsonArray()->toJsonString()->toStdString(), "[1]");

    auto b = make<Lang::StringBuilder>();
    JsonParser::appendUtf8(*b, 0x1F600);
    JsonParser::appendUtf8(*b, 0xE9);
    EXPECT_EQ(b->toString()->toStdString(), "\xF0\x9F\x98\x80\xC3\xA9");
}

TEST(JsonParser, DepthLimit) {
    auto nested = [](int levels, char open, char close) {
        return std::string(static_cast<size_t>(levels), open) + std::string(static_cast<size_t>(levels), close);
    };
    // The limit is inclusive: 1000 levels parse and the next one raises.
    EXPECT_EQ(parsed(nested(1000, '[', ']')).text, nested(1000, '[', ']'));
    EXPECT_EQ(parsed(nested(1001, '[', ']')).text, "JSON nesting deeper than 1000 levels");
    // None of these objects is closed, so the depth error has to come on the way down, before the
    // end of the text could raise a bounds error.
    std::string objects;
    for (int k = 0; k < 1001; k++) objects += "{\"a\":";
    EXPECT_EQ(parsed(objects).text, "JSON nesting deeper than 1000 levels");
    // Far past the limit: still an exception, not a stack overflow.
    EXPECT_EQ(parsed(std::string(1000000, '[')).text, "JSON nesting deeper than 1000 levels");
}
