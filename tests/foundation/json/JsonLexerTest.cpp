/*
 * Checks how one line of JSON is cut into tokens. Each case runs through `lexed`, which flattens
 * the tokens to (start, length, kind), and the whole list is compared, so an extra token fails as
 * surely as a lost one. Text that forms no token leaves a gap in the positions and raises nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "foundation/json/JsonLexer.h"

using namespace Vx;
using namespace Vx::Json;
using K = JsonTokenKind;

namespace {

using Token = std::tuple<int32_t, int32_t, int32_t>;

std::vector<Token> lexed(const std::string& line) {
    std::vector<Token> out;
    for (const Ref<JsonToken>& t : JsonLexer::lexLine(Lang::String::fromUtf8(line)))
        out.emplace_back(t->start, t->length, t->kind);
    return out;
}

}  // namespace

TEST(JsonLexer, Lines) {
    struct Case {
        std::string line;
        std::vector<Token> tokens;
    };
    // Positions count UTF-16 units: in the line that ends in a lone colon, the four-byte character
    // fills units 4 and 5, so the colon stands at 7. A string comes before the escapes inside it,
    // and an unclosed string runs to the end of the line. Words match whole and by case, so `True`
    // and `nullable` give nothing.
    const Case cases[] = {
        {"{\"a\": -1.5e+3, \"b\": [true, null]}",
         {{0, 1, K::LEFT_BRACE}, {1, 3, K::STRING}, {4, 1, K::COLON}, {6, 7, K::NUMBER}, {13, 1, K::COMMA},
          {15, 3, K::STRING}, {18, 1, K::COLON}, {20, 1, K::LEFT_BRACKET}, {21, 4, K::BOOL}, {25, 1, K::COMMA},
          {27, 4, K::NULL_}, {31, 1, K::RIGHT_BRACKET}, {32, 1, K::RIGHT_BRACE}}},
        {"\"x\\n\\u00e9y\" 1", {{0, 12, K::STRING}, {2, 2, K::ESCAPE}, {4, 6, K::ESCAPE}, {13, 1, K::NUMBER}}},
        {"\"open \\\" on", {{0, 11, K::STRING}, {6, 2, K::ESCAPE}}},
        {"\"\\u12\" \"\\", {{0, 6, K::STRING}, {1, 2, K::ESCAPE}, {7, 2, K::STRING}, {8, 1, K::ESCAPE}}},
        {"\"\\uD83D\\uDE00\"", {{0, 14, K::STRING}, {1, 6, K::ESCAPE}, {7, 6, K::ESCAPE}}},
        {"- -a --5", {{6, 2, K::NUMBER}}},
        {"1. 1e 1E5 2e-3 007 3e+", {{0, 2, K::NUMBER}, {3, 1, K::NUMBER}, {6, 3, K::NUMBER}, {10, 4, K::NUMBER},
                                   {15, 3, K::NUMBER}, {19, 1, K::NUMBER}}},
        {"True nil nullable true1 false", {{24, 5, K::BOOL}}},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 :", {{7, 1, K::COLON}}},
        {"\"\xF0\x9F\x98\x80\",", {{0, 4, K::STRING}, {4, 1, K::COMMA}}},
        {"", {}},
        {"    ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lexed(c.line), c.tokens) << c.line;
    // A null line gives an empty list, not null.
    EXPECT_EQ(JsonLexer::lexLine(nullptr)->getSize(), 0);
}

TEST(JsonLexer, CharacterClasses) {
    EXPECT_TRUE(JsonLexer::isDigit('7'));
    EXPECT_FALSE(JsonLexer::isDigit(0x0663));  // ARABIC-INDIC DIGIT THREE
    EXPECT_TRUE(JsonLexer::isHexDigit('f') && JsonLexer::isHexDigit('F') && JsonLexer::isHexDigit('0'));
    EXPECT_FALSE(JsonLexer::isHexDigit('g'));
    EXPECT_TRUE(JsonLexer::isIdentStart('Z'));
    EXPECT_FALSE(JsonLexer::isIdentStart('1') || JsonLexer::isIdentStart(0xE9) || JsonLexer::isIdentStart('_'));
    // A digit may continue a word, which is why `true1` above is not read as `true` and a number.
    EXPECT_TRUE(JsonLexer::isIdentCont('1'));
}
