/*
 * Pins down the in-memory JSON model: values, objects and arrays, without the parser. A value is a
 * kind code plus a payload, and the tests build both matching and mismatched pairs to show which
 * accessors raise and which fall back to a default text. Numbers are held as text and converted
 * when read. Objects and arrays hand out the very values and containers they were given, so
 * changes through one reference are seen through another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/KeyNotFoundException.h"

using namespace Vx;
using namespace Vx::Json;
using Lang::String;

namespace {

Ref<String> s(const char* text) { return String::fromUtf8(text); }

// The message of the exception that `body` raises, or "" when it raises none.
std::string failure(const std::function<void()>& body) {
    try {
        body();
    } catch (RaisedBase& e) {
        // Just exceptions derived from `RaisedBase` become text; another type passes through and
        // fails the test.
        return e.message()->toStdString();
    }
    return "";
}

std::string text(const Ref<String>& t) { return t->toStdString(); }

}  // namespace

TEST(JsonModel, TypeConstants) {
    EXPECT_EQ(JsonValueType::STRING, 1);
    EXPECT_EQ(JsonValueType::NUMBER, 2);
    EXPECT_EQ(JsonValueType::BOOL, 3);
    EXPECT_EQ(JsonValueType::NULL_, 4);
    EXPECT_EQ(JsonValueType::OBJECT, 5);
    EXPECT_EQ(JsonValueType::ARRAY, 6);
    // `getValue` gives back the code it was passed for the six known kinds, 1 to 6.
    for (int32_t k = 1; k <= 6; k++) EXPECT_EQ(JsonValueType::getValue(k), k);
}

TEST(JsonModel, NumbersAreTextMadeAndReadByTheValueTypes) {
    struct Made {
        Ref<JsonValue> value;
        const char* text;
    };
    // Doubles are written with six significant digits, so 1234567.0 becomes 1.23457e+06 and the
    // last digit is lost. The exponent form starts at a million: 100000 stays plain, 1000000 does
    // not. The 64-bit extremes keep all their digits.
    const Made made[] = {
        {JsonValue::fromInteger(-42), "-42"},
        {JsonValue::fromLong(INT64_MIN), "-9223372036854775808"},
        {JsonValue::fromULong(UINT64_MAX), "18446744073709551615"},
        {JsonValue::fromUByte(200), "200"},
        {JsonValue::fromShort(-7), "-7"},
        {JsonValue::fromDouble(0.1), "0.1"},
        {JsonValue::fromDouble(1234567.0), "1.23457e+06"},
        {JsonValue::fromDouble(100000.0), "100000"},
        {JsonValue::fromDouble(1000000.0), "1e+06"},
        {JsonValue::fromDouble(std::nan("")), "nan"},
        {JsonValue::fromDouble(-INFINITY), "-inf"},
        {JsonValue::fromFloat(0.5f), "0.5"},
    };
    // For numbers the display text and the JSON text are the same, even for `nan` and `-inf`,
    // which JSON's grammar does not have.
    for (const Made& m : made) {
        EXPECT_TRUE(m.value->isNumber());
        EXPECT_EQ(text(m.value->toString()), m.text);
        EXPECT_EQ(text(m.value->toJsonString()), m.text);
    }

    // The text is not checked when the value is made. Reading it as a number takes the leading
    // part that fits: `abc` gives 0, `12abc` gives 12 and `2.5` read as an integer gives 2.
    auto abc = JsonValue::fromNumber(s("abc"));
    EXPECT_EQ(abc->getType(), JsonValueType::NUMBER);
    EXPECT_EQ(abc->asInteger(), 0);
    EXPECT_EQ(abc->asDouble(), 0.0);
    auto half = JsonValue::fromNumber(s("2.5"));
    EXPECT_EQ(half->asInteger(), 2);
    EXPECT_EQ(half->asDouble(), 2.5);
    EXPECT_EQ(half->asFloat(), 2.5f);
    EXPECT_EQ(JsonValue::fromNumber(s("12abc"))->asInteger(), 12);
    EXPECT_EQ(JsonValue::fromNumber(s("-1"))->asLong(), -1);
    // The narrow getters keep the low bits: 300 - 256 = 44.
    EXPECT_EQ(JsonValue::fromNumber(s("300"))->asUByte(), 44);
}

TEST(JsonModel, WrongKindsAndMissingPayloadsRaise) {
    auto number = JsonValue::fromNumber(s("12"));
    // Same text as `number` but another kind: the kind decides which getter works, and a string of
    // digits is not converted.
    auto digits = JsonValue::fromString(s("12"));
    auto yes = JsonValue::fromString(s("true"));
    struct Case {
        std::function<void()> body;
        const char* message;
    };
    // A getter can fail in three ways, each with its own message. A wrong kind is named first,
    // then a null payload gives a NullCastError, and a payload of another type than the kind
    // promises gives "Can't cast". The last two need values whose kind and payload disagree, hence
    // the direct `make<JsonValue>` calls.
    const Case cases[] = {
        {[&] { number->asString(); }, "JsonValue is not a string"},
        {[&] { digits->asInteger(); }, "JsonValue is not a number"},
        {[&] { JsonValue::fromBool(true)->asDouble(); }, "JsonValue is not a number"},
        {[&] { yes->asBool(); }, "JsonValue is not a boolean"},
        {[&] { number->asObject(); }, "JsonValue is not an object"},
        {[&] { number->asArray(); }, "JsonValue is not an array"},
        {[&] { JsonValue::fromString(nullptr)->asString(); }, "NullCastError: cannot cast null Any to non-null String"},
        {[&] { JsonValue::fromNumber(nullptr)->asInteger(); }, "NullCastError: cannot cast null Any to non-null String"},
        {[&] { JsonValue::fromObject(nullptr)->asObject(); }, "NullCastError: cannot cast null Any to non-null JsonObject"},
        {[&] { JsonValue::fromArray(nullptr)->asArray(); }, "NullCastError: cannot cast null Any to non-null JsonArray"},
        {[&] { make<JsonValue>(Lang::Any(), JsonValueType::BOOL)->asBool(); },
         "NullCastError: cannot cast null Any to non-null Bool"},
        {[&] { make<JsonValue>(Lang::Any::ofInt(1), JsonValueType::STRING)->asString(); }, "Can't cast Any to String"},
        {[&] { make<JsonValue>(Lang::Any(s("x")), JsonValueType::BOOL)->asBool(); }, "Can't cast Any to Bool"},
        {[&] { make<JsonValue>(Lang::Any(s("x")), JsonValueType::OBJECT)->asObject(); }, "Can't cast Any to JsonObject"},
        {[&] { make<JsonValue>(Lang::Any(s("x")), JsonValueType::ARRAY)->asArray(); }, "Can't cast Any to JsonArray"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.body), c.message);
}

TEST(JsonModel, DisplayTextNeverThrows) {
    struct Case {
        Ref<JsonValue> value;
        const char* text;
    };
    // `toString` has a fallback for each kind with a null payload, where the typed getters raise.
    // A filled object and a filled array both show as "Object", while null ones show as "{}" and
    // "[]". A kind outside 1 to 6, such as 7, shows as "unknown".
    const Case cases[] = {
        {JsonValue::fromString(s("a\"b")), "a\"b"},
        {JsonValue::fromNumber(s("1e5")), "1e5"},
        {JsonValue::fromBool(false), "false"},
        {JsonValue::fromNull(), "null"},
        {JsonValue::fromObject(make<JsonObject>()), "Object"},
        {JsonValue::fromArray(make<JsonArray>()), "Object"},
        {make<JsonValue>(Lang::Any(), 7), "unknown"},
        {JsonValue::fromString(nullptr), ""},
        {JsonValue::fromNumber(nullptr), "0"},
        {make<JsonValue>(Lang::Any(), JsonValueType::BOOL), "false"},
        {JsonValue::fromObject(nullptr), "{}"},
        {JsonValue::fromArray(nullptr), "[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.value->toString()), c.text);
}

TEST(JsonModel, ObjectAccessIsStrict) {
    auto o = make<JsonObject>();
    EXPECT_FALSE(o->has(s("name")));
    EXPECT_FALSE(o->remove(s("name")));
    // For an absent key, `has` and `remove` answer false, but `isString` and `getType` raise just
    // as the getters do. Callers must ask `has` before asking for the kind.
    for (auto body : std::initializer_list<std::function<void()>>{
             [&] { o->getString(s("name")); }, [&] { o->isString(s("name")); },
             [&] { o->getValue(s("name")); }, [&] { o->getType(s("name")); }}) {
        try {
            body();
            // Without this line a body that raises nothing would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (Raised<Lang::KeyNotFoundException>& e) {
            EXPECT_EQ(e.message()->toStdString(), "Key not found: name");
        }
    }

    // A second put under the same key replaces value and kind together: the size stays 1 and the
    // string getter now raises.
    o->putString(s("a"), s("x"));
    o->putInt(s("a"), 1);
    EXPECT_EQ(o->size(), 1);
    EXPECT_TRUE(o->isNumber(s("a")));
    EXPECT_EQ(o->getInt(s("a")), 1);
    EXPECT_EQ(failure([&] { o->getString(s("a")); }), "JsonValue is not a string");

    // A null reference stored under a key is neither an absent key nor a JSON null. `has` is true,
    // `isNull` is false and `getValue` returns null, while the typed getters and `getType` raise
    // with a wording of their own, "Key 'gap' not found".
    o->putValue(s("gap"), nullptr);
    EXPECT_TRUE(o->has(s("gap")));
    EXPECT_FALSE(o->isNull(s("gap")));
    EXPECT_EQ(o->getValue(s("gap")), nullptr);
    EXPECT_EQ(failure([&] { o->getInt(s("gap")); }), "Key 'gap' not found");
    EXPECT_EQ(failure([&] { o->getType(s("gap")); }), "Key 'gap' not found");
    // A null key is refused when putting, yet `has` simply answers false for it.
    EXPECT_EQ(failure([&] { o->putInt(nullptr, 1); }), "Null reference: key");
    EXPECT_FALSE(o->has(nullptr));

    EXPECT_TRUE(o->remove(s("a")));
    EXPECT_FALSE(o->has(s("a")));

    // Putting a null string differs from putting a null value: a string value is made around a
    // null payload. So `isString` is true, `getString` raises and the display text is empty.
    o->putString(s("t"), nullptr);
    EXPECT_TRUE(o->isString(s("t")));
    EXPECT_EQ(failure([&] { o->getString(s("t")); }), "NullCastError: cannot cast null Any to non-null String");
    EXPECT_EQ(text(o->getValue(s("t"))->toString()), "");
}

TEST(JsonModel, TypedAccessorsReadWhatWasPut) {
    auto o = make<JsonObject>();
    auto inner = make<JsonObject>();
    auto list = make<JsonArray>();
    // The numbers lie outside the next narrower or the signed range: -5000000000 does not fit 32
    // bits, 4000000000 is above INT32_MAX and 18000000000000000000 is above INT64_MAX. A getter
    // that went through the wrong type would change them.
    o->putLong(s("long"), -5000000000LL);
    o->putByte(s("byte"), -3);
    o->putUShort(s("ushort"), 65535);
    o->putUInt(s("uint"), 4000000000u);
    o->putULong(s("ulong"), 18000000000000000000ull);
    o->putBool(s("bool"), true);
    o->putNumber(s("pi"), s("3.25"));
    o->putObject(s("inner"), inner);
    o->putArray(s("list"), list);
    o->putNull(s("none"));
    EXPECT_EQ(o->getLong(s("long")), -5000000000LL);
    EXPECT_EQ(o->getByte(s("byte")), -3);
    EXPECT_EQ(o->getUShort(s("ushort")), 65535);
    EXPECT_EQ(o->getUInt(s("uint")), 4000000000u);
    EXPECT_EQ(o->getULong(s("ulong")), 18000000000000000000ull);
    EXPECT_TRUE(o->getBool(s("bool")));
    // 3.25 has an exact binary form, so float and double can be compared without a tolerance.
    EXPECT_EQ(o->getFloat(s("pi")), 3.25f);
    EXPECT_EQ(o->getValue(s("pi"))->asDouble(), 3.25);
    EXPECT_TRUE(o->isNull(s("none")));
    EXPECT_EQ(o->getType(s("none")), JsonValueType::NULL_);
    // Comparing pointers shows that both getter names return the container that was put in.
    EXPECT_EQ(o->getObject(s("inner")).get(), inner.get());
    EXPECT_EQ(o->getJsonObject(s("inner")).get(), inner.get());
    EXPECT_EQ(o->getArray(s("list")).get(), list.get());
    EXPECT_EQ(o->getJsonArray(s("list")).get(), list.get());

    // Containers are shared, not copied.
    inner->putString(s("late"), s("seen"));
    EXPECT_EQ(text(o->getObject(s("inner"))->getString(s("late"))), "seen");
    list->addInt(3);
    EXPECT_EQ(o->getArray(s("list"))->getInt(0), 3);
}

TEST(JsonModel, KeysFollowTheMap) {
    auto o = make<JsonObject>();
    o->putInt(s("a"), 1);
    o->putInt(s("z"), 2);
    // The order is that of the map's buckets, not of insertion: `z` comes first although `a` was
    // put first.
    auto keys = o->keys();
    ASSERT_EQ(keys->getSize(), 2);
    EXPECT_EQ(text(keys->get(0)), "z");
    EXPECT_EQ(text(keys->get(1)), "a");
    // `keys` builds a list of its own, so adding to it leaves the object at two members.
    keys->add(s("extra"));
    EXPECT_EQ(o->size(), 2);
}

TEST(JsonModel, ArrayAccess) {
    auto a = make<JsonArray>();
    EXPECT_TRUE(a->isEmpty());
    a->addString(s("x"));
    a->addNumber(s("5"));
    // Valid indexes run from 0 to size - 1. Index 2 of a two-element array fails for `set` as
    // well, so `set` can replace but not append.
    EXPECT_EQ(failure([&] { a->getString(2); }), "Index out of bounds: 2");
    EXPECT_EQ(failure([&] { a->getString(-1); }), "Index out of bounds: -1");
    EXPECT_EQ(failure([&] { a->set(2, JsonValue::fromNull()); }), "Index out of bounds: 2");
    EXPECT_EQ(failure([&] { a->remove(5); }), "Index out of bounds: 5");
    EXPECT_EQ(failure([&] { a->getInt(0); }), "JsonValue is not a number");

    // indexOf compares display texts, contains identities.
    auto five = JsonValue::fromString(s("5"));
    // The number at index 1 displays as "5", as the string does, so `indexOf` finds it although
    // the kinds differ. `contains` stays false until `five` itself is added.
    EXPECT_EQ(a->indexOf(five), 1);
    EXPECT_FALSE(a->contains(five));
    a->addValue(five);
    EXPECT_TRUE(a->contains(five));
    a->addNull();
    EXPECT_EQ(a->indexOf(JsonValue::fromString(s("null"))), 3);
    EXPECT_EQ(a->indexOf(JsonValue::fromString(s("Object"))), -1);
    a->addObject(make<JsonObject>());
    // An empty array is found at the object's place because both display as "Object"; two lines up
    // the same text gave -1, as no container was in the array yet.
    EXPECT_EQ(a->indexOf(JsonValue::fromArray(make<JsonArray>())), 4);

    // `remove` returns the element and moves the later ones down: the number goes from index 1 to
    // 0 and the object from 4 to 3.
    auto removed = a->remove(0);
    EXPECT_EQ(text(removed->asString()), "x");
    EXPECT_EQ(a->size(), 4);
    EXPECT_TRUE(a->isNumber(0));
    a->set(0, JsonValue::fromBool(true));
    EXPECT_TRUE(a->getBool(0));
    EXPECT_EQ(a->getType(3), JsonValueType::OBJECT);
}
