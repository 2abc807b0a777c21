/*
 * Checks the text that values, objects and arrays write. Strings and keys pass through one
 * escaping rule, number texts go out as they are, and members follow the order of the map. The
 * writer also counts length and hash while it writes, so several tests rebuild the string from its
 * bytes and compare. The rest covers writing that must fail as a whole, because of null payloads,
 * deep nesting or cycles, and texts large enough to make the buffer grow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"

using namespace Vx;
using namespace Vx::Json;
using Lang::String;
using Util::Parsers::Text::TextParser;

namespace {

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// A string of the given UTF-16 units.
Ref<String> units(std::initializer_list<uint16_t> list) {
    // Adding units one by one allows strings that `s` cannot make: `s` decodes C3 A9 to the single
    // unit E9, while here they stay two units.
    auto b = make<Lang::StringBuilder>();
    for (uint16_t u : list) b->addChar(u);
    return b->toString();
}

std::string escaped(const Ref<String>& text) { return JsonValue::escapeJsonString(text)->toStdString(); }

std::string failure(const std::function<void()>& body) {
    try {
        body();
    } catch (RaisedBase& e) {
        return e.message()->toStdString();
    }
    // An empty result means that nothing was raised, so a body that should fail but does not is
    // caught by the comparison with its message.
    return "";
}

}  // namespace

TEST(JsonWriter, ContainersInTheMapsOrder) {
    EXPECT_EQ(make<JsonObject>()->toJsonString()->toStdString(), "{}");
    EXPECT_EQ(make<JsonArray>()->toJsonString()->toStdString(), "[]");

    auto o = make<JsonObject>();
    o->putArray(s("a"), make<JsonArray>());
    EXPECT_EQ(o->toJsonString()->toStdString(), "{\"a\":[]}");

    auto az = make<JsonObject>();
    az->putInt(s("a"), 1);
    az->putInt(s("z"), 2);
    EXPECT_EQ(az->toJsonString()->toStdString(), "{\"z\":2,\"a\":1}");

    // Buckets 98, 90, 5 and 44 of the first 100: the same order whatever the insertion order.
    const char* orders[][4] = {{"name", "version", "id", "type"}, {"type", "id", "name", "version"}};
    for (auto& order : orders) {
        auto m = make<JsonObject>();
        for (const char* key : order) m->putString(s(key), s(key));
        // Both insertion orders give this text because the four keys fall in four different
        // buckets, 5, 44, 90 and 98, and the buckets are written in rising order.
        EXPECT_EQ(m->toJsonString()->toStdString(),
                  "{\"id\":\"id\",\"type\":\"type\",\"version\":\"version\",\"name\":\"name\"}");
    }

    auto a = make<JsonArray>();
    a->addNumber(s("1"));
    a->addString(s("x"));
    a->addBool(true);
    a->addNull();
    a->addObject(make<JsonObject>());
    EXPECT_EQ(a->toJsonString()->toStdString(), "[1,\"x\",true,null,{}]");
    EXPECT_EQ(JsonValue::fromArray(a)->toJsonString()->toStdString(), "[1,\"x\",true,null,{}]");

    // A value of an unknown kind and a null reference are both written as `null`. Number text is
    // neither quoted nor checked, so `abc` goes out as it is, and an empty number leaves nothing
    // behind the colon.
    auto odd = make<JsonArray>();
    odd->addNumber(s("abc"));
    odd->addValue(make<JsonValue>(Lang::Any(), 7));
    odd->addValue(nullptr);
    odd->addValue(JsonValue::fromDouble(1000000.0));
    EXPECT_EQ(odd->toJsonString()->toStdString(), "[abc,null,null,1e+06]");
    auto empty = make<JsonObject>();
    empty->putNumber(s("a"), s(""));
    EXPECT_EQ(empty->toJsonString()->toStdString(), "{\"a\":}");
}

TEST(JsonWriter, EscapesPerUnit) {
    struct Case {
        Ref<String> text;
        std::string written;
    };
    const Case cases[] = {
        {s("a\"b\\c"), "a\\\"b\\\\c"},
        {s("\n\r\t\b\f"), "\\n\\r\\t\\b\\f"},
        // Text from a NUL on is NUL, as strings hold it.
        {units({0x1F, 0x7F, '/', 0x00, 'x'}), std::string("\\u001f\x7F/\\u0000\\u0000")},
        {s("\u00e9"), "\\u00e9"},
        {units({0xC3, 0xA9}), "\u00c3\u00a9"},
        {units({'x', 0xC3}), "x\\u00c3"},
        {units({0xE2, 0x82, 0xAC}), "\u00e2\u0082\u00ac"},
        {units({0xE0, 0x80, 0x80}), "\\u00e0\\u0080\\u0080"},
        {units({0xED, 0xA0, 0x80}), "\\u00ed\\u00a0\\u0080"},
        {units({0xF0, 0x9F, 0x98, 0x80}), "\u00f0\u009f\u0098\u0080"},
        {s("\u20ac\u2028\U0001F600"), "\u20ac\u2028\U0001F600"},
        {units({'a', 0xD83D}), "a\uFFFD"},
        // A malformed byte reads as U+FFFD; on a string of one-unit bytes it reads as itself.
        {s("\xE2\x82\xAC\xFF"), "\u20ac\uFFFD"},
        {s("\xFF"), "\\u00ff"},
        {s("\xC3\xA9x\xFF"), "\\u00e9x\uFFFD"},
        {s("plain text"), "plain text"},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.text), c.written) << c.written;
    // Null and empty text both give an empty result.
    EXPECT_EQ(escaped(nullptr), "");
    EXPECT_EQ(escaped(s("")), "");

    // Keys are escaped by the same rule as values.
    auto key = make<JsonObject>();
    key->putInt(s("a\"b"), 1);
    EXPECT_EQ(key->toJsonString()->toStdString(), "{\"a\\\"b\":1}");
}

TEST(JsonWriter, HexNibbleAndSequenceLength) {
    auto b = make<Lang::StringBuilder>();
    for (int32_t k = 0; k < 16; k++) JsonValue::appendHexNibble(*b, k);
    EXPECT_EQ(b->toString()->toStdString(), "0123456789abcdef");

    // The units hold sequences of 2, 3 and 4 at indexes 0, 2 and 5, then a lone lead at 9. The
    // last argument is the end of the range: the sequence at 5 needs units 5 to 8, so with the end
    // at 8 it does not fit and gives 0. Starting inside a sequence, at index 1, gives 0 as well.
    auto t = units({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xC3});
    EXPECT_EQ(JsonValue::utf8SequenceLength(t, 0, 10), 2u);
    EXPECT_EQ(JsonValue::utf8SequenceLength(t, 2, 10), 3u);
    EXPECT_EQ(JsonValue::utf8SequenceLength(t, 5, 10), 4u);
    EXPECT_EQ(JsonValue::utf8SequenceLength(t, 9, 10), 0u);
    EXPECT_EQ(JsonValue::utf8SequenceLength(t, 1, 10), 0u);
    EXPECT_EQ(JsonValue::utf8SequenceLength(t, 5, 8), 0u);
}

TEST(JsonWriter, NullPayloadsFailTheWholeText) {
    auto deep = make<JsonObject>();
    auto inner = make<JsonArray>();
    // The null sits in the payload of a string value two containers down, and the call on the
    // outermost object raises. A null reference as an element is different: that one is written as
    // `null`.
    inner->addString(nullptr);
    deep->putArray(s("x"), inner);
    EXPECT_EQ(failure([&] { deep->toJsonString(); }), "NullCastError: cannot cast null Any to non-null String");
    EXPECT_EQ(failure([&] { JsonValue::fromObject(nullptr)->toJsonString(); }),
              "NullCastError: cannot cast null Any to non-null JsonObject");
    EXPECT_EQ(failure([&] { JsonValue::fromArray(nullptr)->toJsonString(); }),
              "NullCastError: cannot cast null Any to non-null JsonArray");
    EXPECT_EQ(failure([&] { make<JsonValue>(Lang::Any(), JsonValueType::BOOL)->toJsonString(); }),
              "NullCastError: cannot cast null Any to non-null Bool");
}

TEST(JsonWriter, DepthLimitStopsDeepNestingAndCycles) {
    auto build = [](int levels) {
        auto outer = make<JsonArray>();
        auto at = outer;
        // Counting starts at 1 because `outer` is already the first level.
        for (int k = 1; k < levels; k++) {
            auto next = make<JsonArray>();
            at->addArray(next);
            at = next;
        }
        return outer;
    };
    // 1000 opening and 1000 closing brackets make 2000 units; one level more raises.
    EXPECT_EQ(build(1000)->toJsonString()->length(), 2000);
    EXPECT_EQ(failure([&] { build(1001)->toJsonString(); }), "JSON nesting deeper than 1000 levels");

    auto self = make<JsonObject>();
    self->putObject(s("me"), self);
    // Cycles are not looked for: the object writes itself as its own member until the depth limit
    // stops it.
    EXPECT_EQ(failure([&] { self->toJsonString(); }), "JSON nesting deeper than 1000 levels");
    self->remove(s("me"));  // breaks the cycle so the object is freed
}

TEST(JsonWriter, EscapesWhereverTheUnitStands) {
    // One unit that needs a look, at every place of plain runs shorter and longer than a word.
    struct Unit {
        std::string text;
        std::string written;
    };
    const Unit specials[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"},
                             {"\x1F", "\\u001f"}, {"\u00e9", "\\u00e9"}, {"\u20ac", "\u20ac"}, {"\x7F", "\x7F"},
                             {" ", " "}, {"~", "~"}};
    // `n` is the length of the text with the special unit counted as one, and `k` is its place,
    // with `a` before it and `b` after it. Up to 34 units pass four words of 8 bytes and reach two
    // units into a fifth, so the unit stands at each offset of a word. The last three entries need
    // no escape and must come out unchanged beside those that do.
    for (const Unit& special : specials) {
        for (size_t n = 1; n <= 34; n++) {
            for (size_t k = 0; k < n; k++) {
                std::string before(k, 'a');
                std::string after(n - k - 1, 'b');
                ASSERT_EQ(escaped(s(before + special.text + after)), before + special.written + after)
                    << "unit " << special.written << " at " << k << " of " << n;
            }
        }
    }
}

TEST(JsonWriter, WrittenTextMeasuresAsItsBytes) {
    // The writer counts the units of what it writes; they must be the ones its bytes hold.
    auto nul = make<JsonArray>();
    // The explicit length keeps the NUL and the two bytes behind it in the number text.
    nul->addNumber(String::fromUtf8(std::string("1\0\xC3\xA9", 4)));
    nul->addString(s("x"));
    auto a = make<JsonArray>();
    a->addString(s("caf\u00e9 \u65e5\u672c \U0001F600 \"q\" \x01"));
    // This string and the two numbers after it mix an unpaired surrogate, a cut-off sequence and a
    // four-byte character. In these the count of units differs from the count of bytes, or a
    // replacement is written, so a plain byte count would be wrong.
    a->addString(units({0xC3, 0xA9, 0xFF, 'x', 0xD83D}));
    a->addNumber(s("1\xE2\x82"));
    a->addNumber(s("\xF0\x9F\x98\x80"));
    a->addArray(nul);
    auto top = make<JsonObject>();
    top->putArray(s("\u00fc"), a);
    for (const Ref<String>& written : {top->toJsonString(), nul->toJsonString(), JsonValue::fromNumber(s("\xFF"))->toJsonString()}) {
        // `fresh` is measured from the bytes alone and so gives length and hash without the
        // writer's own counting.
        Ref<String> fresh = String::fromUtf8(written->bytes(), static_cast<uint32_t>(written->byteLength()));
        EXPECT_EQ(written->length(), fresh->length()) << written->toStdString();
        EXPECT_EQ(written->hash(), fresh->hash()) << written->toStdString();
        EXPECT_TRUE(written->equals(fresh.get()));
    }
    // NUL in a number text: the text joins up to it and the dropped bytes come back as NUL.
    Ref<String> joined = nul->toJsonString();
    // The visible text `[1,"x"]` has 7 units, and the NUL, C3 and A9 dropped from the number come
    // back as 3 NULs at the end: 7 + 3 = 10.
    EXPECT_EQ(joined->length(), 10);
    EXPECT_EQ(std::string(joined->bytes(), 10), std::string("[1,\"x\"]\0\0\0", 10));
}

TEST(JsonWriter, FailuresNameEveryContainerLevelTheyLeave) {
    auto inner = make<JsonArray>();
    inner->addString(nullptr);
    auto middle = make<JsonObject>();
    middle->putArray(s("x"), inner);
    auto outer = make<JsonArray>();
    outer->addObject(middle);
    std::vector<std::string> frames;
    try {
        JsonValue::fromArray(outer)->toJsonString();
    } catch (RaisedBase& e) {
        auto trace = e->getStackTrace();
        for (const Ref<String>& frame : trace) frames.push_back(frame->toStdString());
    }
    // Stops the test before the frames are indexed; if nothing was raised the list is empty.
    ASSERT_EQ(frames.size(), 5u);
    // `rfind` with position 0 tests for a prefix, so the line numbers that follow are left open.
    EXPECT_EQ(frames[0].rfind("Exception thrown in class Vx.Json.JsonValue on line ", 0), 0u) << frames[0];
    for (size_t k = 1; k <= 3; k++)
        EXPECT_EQ(frames[k].rfind("... in class Vx.Json.JsonWriter on line ", 0), 0u) << frames[k];
    // The array levels name one line, the object level another.
    EXPECT_EQ(frames[1], frames[3]);
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_EQ(frames[4].rfind("... in class Vx.Json.JsonValue on line ", 0), 0u) << frames[4];
}

TEST(JsonWriter, LargeTextsGrowAndShrinkToSize) {
    // Past several megabytes the buffer grows by half and gives back what it did not use.
    auto a = make<JsonArray>();
    std::string item(32 * 1024 - 4, 'x');
    item += "\u20ac";
    // `k % 10` keeps the suffix at one digit, so all 320 items are equally long: 32,764 + 3 + 1 =
    // 32,768 bytes.
    for (int k = 0; k < 320; k++) a->addString(s(item + std::to_string(k % 10)));
    Ref<String> written = a->toJsonString();
    // One item quoted: 32,768 + 2 bytes, two of them the rest of the euro sign's three.
    EXPECT_EQ(written->byteLength(), 2 + 320 * (32 * 1024 + 2) + 319);
    EXPECT_EQ(written->length(), 2 + 320 * 32 * 1024 + 319);
    auto back = JsonParser(make<TextParser>(written)).parse()->asArray();
    ASSERT_EQ(back->size(), 320);
    // Item 319 ends in 9, as 319 % 10 is 9, so the last element came back whole after the buffer
    // had grown and shrunk.
    EXPECT_EQ(back->getString(319)->toStdString(), item + "9");
}
