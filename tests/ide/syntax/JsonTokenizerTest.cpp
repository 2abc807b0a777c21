// The JSON tokenizer: scopes by token kind, keys told from values by the colon after them on
// the same line, escapes inside their string, and no state across lines.
#include <gtest/gtest.h>

#include <random>

#include "foundation/json/JsonTokenKind.h"
#include "ide/syntax/JsonTokenizer.h"
#include "ide/syntax/TokenRunCheck.h"
#include "tests/ide/syntax/TokenTable.h"

using namespace RiDir::Syntax;
using Vx::Ref;
using Vx::Lang::String;
using VxTest::TokenCase;

namespace {

// Drives the JSON tokenizer over fixed lines and over seeded random ones. A row holds the line,
// two start-state flags, the expected runs as start,length,scope, and the two flags expected
// afterwards. An escape run lies inside its string's run, as 2,2 lies inside 0,6 in the second
// row. Flags come out as they went in, even for a null line or an unclosed string, so no line can
// influence the next.
const TokenCase jsonRows[] = {
    {"\"name\": \"x\",", false, false,
     "0,6,support.type.property-name.json;6,1,punctuation.separator.json;8,3,string.quoted.double.json;"
     "11,1,punctuation.separator.json",
     false, false},
    {"\"a\\nb\" : 1", false, false,
     "0,6,support.type.property-name.json;2,2,constant.character.escape.json;7,1,punctuation.separator.json;"
     "9,1,constant.numeric.json",
     false, false},
    {"\"\\u00e9\\\"\":2", false, false,
     "0,10,support.type.property-name.json;1,6,constant.character.escape.json;7,2,constant.character.escape.json;"
     "10,1,punctuation.separator.json;11,1,constant.numeric.json",
     false, false},
    {"[\"v\", \"w\"]", false, false,
     "0,1,punctuation.section.brackets.json;1,3,string.quoted.double.json;4,1,punctuation.separator.json;"
     "6,3,string.quoted.double.json;9,1,punctuation.section.brackets.json",
     false, false},
    {"\"key\"", false, false, "0,5,string.quoted.double.json", false, false},
    {"{ } -1.5e+3 @ nope", false, false,
     "0,1,punctuation.section.braces.json;2,1,punctuation.section.braces.json;4,7,constant.numeric.json", false,
     false},
    {"true false null nulls", false, false,
     "0,4,constant.language.json;5,5,constant.language.json;11,4,constant.language.json", false, false},
    {"\"open: 1", true, true, "0,8,string.quoted.double.json", true, true},
    {"", true, false, "", true, false},
    {nullptr, false, true, "", false, true},
};

class JsonTokens : public testing::TestWithParam<VxTest::TokenTableRow> {};
TEST_P(JsonTokens, Row) { VxTest::expectTokens(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Json, JsonTokens, testing::ValuesIn(VxTest::tokenTable<JsonTokenizer>("Json", jsonRows)),
                         VxTest::tokenTableName);

TEST(JsonTokenizer, KindsOtherThanStringsHaveOneScopeEach) {
    using Vx::Json::JsonTokenKind;
    // A string has no fixed scope because the colon after it decides between key and value, so the
    // lookup has to return null here.
    EXPECT_FALSE(JsonTokenizer::scopeOf(JsonTokenKind::STRING));
    EXPECT_FALSE(JsonTokenizer::scopeOf(-1));
    EXPECT_FALSE(JsonTokenizer::scopeOf(11));
    // Relies on the kinds from ESCAPE to COLON being consecutive; a kind inserted between them is
    // tested without further edits and needs a listed scope.
    for (int32_t kind = JsonTokenKind::ESCAPE; kind <= JsonTokenKind::COLON; kind++) {
        ASSERT_TRUE(JsonTokenizer::scopeOf(kind)) << kind;
        EXPECT_TRUE(JsonTokenizer::scopeNames().contains(JsonTokenizer::scopeOf(kind))) << kind;
    }
}

TEST(JsonTokenizer, GarbageLinesKeepTheRunRules) {
    JsonTokenizer tokenizer;
    std::mt19937 random(11);
    // i % 80 asks for lengths 0 to 79, so the empty line comes up seven times, at 0, 80 and so on
    // up to 480.
    for (int i = 0; i < 500; i++) {
        std::string text = VxTest::garbageLine(random, i % 80);
        // More of what JSON lines are made of: quotes, escapes, colons.
        for (char& c : text)
            if (c == '~') c = '"';
            else if (c == '^') c = '\\';
        Ref<String> violation;
        // InsideAllowed is needed because escape runs overlap the string run around them.
        TokenRunCheck::check(tokenizer, String::fromUtf8(text), tokenizer.defaultState(),
                             TokenRunCheck::Order::InsideAllowed, violation);
        ASSERT_FALSE(violation) << violation->toStdString() << " in «" << text << "»";
    }
}

}  // namespace
