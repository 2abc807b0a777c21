#include <gtest/gtest.h>

#include <string>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"

using namespace Vx;
using namespace Vx::Json;
using Lang::String;

namespace {

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// A string of the given UTF-16 units.
Ref<String> units(std::initializer_list<uint16_t> list) {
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
    EXPECT_EQ(escaped(nullptr), "");
    EXPECT_EQ(escaped(s("")), "");

    auto key = make<JsonObject>();
    key->putInt(s("a\"b"), 1);
    EXPECT_EQ(key->toJsonString()->toStdString(), "{\"a\\\"b\":1}");
}

TEST(JsonWriter, HexNibbleAndSequenceLength) {
    auto b = make<Lang::StringBuilder>();
    for (int32_t k = 0; k < 16; k++) JsonValue::appendHexNibble(*b, k);
    EXPECT_EQ(b->toString()->toStdString(), "0123456789abcdef");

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
        for (int k = 1; k < levels; k++) {
            auto next = make<JsonArray>();
            at->addArray(next);
            at = next;
        }
        return outer;
    };
    EXPECT_EQ(build(1000)->toJsonString()->length(), 2000);
    EXPECT_EQ(failure([&] { build(1001)->toJsonString(); }), "JSON nesting deeper than 1000 levels");

    auto self = make<JsonObject>();
    self->putObject(s("me"), self);
    EXPECT_EQ(failure([&] { self->toJsonString(); }), "JSON nesting deeper than 1000 levels");
    self->remove(s("me"));  // breaks the cycle so the object is freed
}
