/*
 * Writes documents, reads them back and compares the two. Seeded random documents go through
 * writer and parser, then are checked twice: by walking both models and by comparing their texts
 * with the members sorted. The sorting is needed because reading a text back can change the order
 * of members that share a bucket, which the second test shows on two keys. The last test checks
 * the order again after the map has grown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/json/JsonParser.h"

using namespace Vx;
using namespace Vx::Json;
using Lang::String;
using Util::Parsers::Text::TextParser;

namespace {

// Random documents over the whole model: nesting, strings of every kind of unit (escapes,
// control units, Latin-1 units and byte-valued runs of them, other BMP text, surrogate
// pairs, NUL) and numbers made from machine values and from text.
class Generator {
public:
    // All draws come from this one engine, so the seed named in a failure message rebuilds the
    // same document with the same build.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    Ref<JsonValue> value(int depth) {
        // From depth 6 on the pick is 0 to 4, all of them plain values, so the recursion ends
        // there: containers stand at depths 0 to 5. Above that, 3 picks in 8 make a container.
        int pick = static_cast<int>(rng_() % (depth >= 6 ? 5 : 8));
        switch (pick) {
            case 0: return JsonValue::fromString(text());
            case 1: return number();
            case 2: return JsonValue::fromBool(rng_() % 2);
            case 3: return JsonValue::fromNull();
            case 4: return JsonValue::fromString(text());
            case 5:
            case 6: {
                auto o = make<JsonObject>();
                int n = static_cast<int>(rng_() % 8);
                // Keys are random, so two can be equal and the later value replaces the earlier
                // one; the object may end with fewer than `n` members.
                for (int k = 0; k < n; k++) o->putValue(text(), value(depth + 1));
                return JsonValue::fromObject(o);
            }
            default: {
                auto a = make<JsonArray>();
                int n = static_cast<int>(rng_() % 8);
                for (int k = 0; k < n; k++) a->addValue(value(depth + 1));
                return JsonValue::fromArray(a);
            }
        }
    }

private:
    Ref<String> text() {
        // Fragments join into longer runs, so a lone 0xC3 may meet units that complete a sequence
        // or not. Surrogates come just as whole pairs. A string has 0 to 9 fragments, so empty
        // keys and values occur too.
        static const std::vector<std::vector<uint16_t>> fragments = {
            {'a'}, {'Z'}, {'7'}, {' '}, {'"'}, {'\\'}, {'/'}, {'\n'}, {'\t'}, {0x01}, {0x1F}, {0x7F}, {0},
            {0xE9}, {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xC3}, {0xFF}, {0x20AC}, {0x2028}, {0x4E2D}, {0xFFFD},
            {0xD83D, 0xDE00}, {0xD834, 0xDD1E}, {'{'}, {']'}, {':'}, {','}};
        auto b = make<Lang::StringBuilder>();
        int n = static_cast<int>(rng_() % 10);
        for (int k = 0; k < n; k++)
            for (uint16_t u : fragments[rng_() % fragments.size()]) b->addChar(u);
        return b->toString();
    }

    Ref<JsonValue> number() {
        switch (rng_() % 4) {
            case 0: return JsonValue::fromInteger(static_cast<int32_t>(rng_()));
            // Two draws fill the 64 bits. The cast comes before the shift because shifting a
            // 32-bit value by 32 is undefined.
            case 1: return JsonValue::fromLong(static_cast<int64_t>((uint64_t(rng_()) << 32) | rng_()));
            // The scale runs from 2^-40 to 2^39, which gives fractions as well as values that need
            // an exponent.
            case 2: return JsonValue::fromDouble(std::ldexp(static_cast<double>(rng_()), static_cast<int>(rng_() % 80) - 40));
            default: {
                // Fixed spellings, among them ones the number writer would not produce, such as
                // `6.02E+23`. The remainder by 7 below must match the number of entries.
                static const char* const texts[] = {"0", "-0.5", "1e-7", "6.02E+23", "nan", "-inf", "12345678901234567890"};
                return JsonValue::fromNumber(String::fromUtf8(texts[rng_() % 7]));
            }
        }
    }

    std::mt19937 rng_;
};

// Structural equality: kinds, texts and elements in order, members by key.
bool same(const JsonValue* a, const JsonValue* b) {
    // The kinds are compared first because the getters below raise on a value of another kind.
    if (a->getType() != b->getType()) return false;
    switch (a->getType()) {
        case JsonValueType::STRING:
        case JsonValueType::NUMBER:
            // Numbers compare by their text, so `1` and `1.0` would count as different.
            return a->toString()->equals(b->toString().get()) && a->toString()->length() == b->toString()->length();
        case JsonValueType::BOOL:
            return a->asBool() == b->asBool();
        case JsonValueType::OBJECT: {
            auto x = a->asObject();
            auto y = b->asObject();
            // With equal sizes it is enough to walk the keys of one side: if each is also in the
            // other, neither has a key of its own. `has` is asked before `getValue`, which raises
            // for an absent key.
            if (x->size() != y->size()) return false;
            for (const Ref<String>& key : x->keys())
                if (!y->has(key) || !same(x->getValue(key).get(), y->getValue(key).get())) return false;
            return true;
        }
        case JsonValueType::ARRAY: {
            auto x = a->asArray();
            auto y = b->asArray();
            if (x->size() != y->size()) return false;
            for (int32_t i = 0; i < x->size(); i++)
                if (!same(x->getValue(i).get(), y->getValue(i).get())) return false;
            return true;
        }
        default:
            // Reached by nulls: the kinds are already known to be equal and there is no payload to
            // compare.
            return true;
    }
}

// The written text with every object's members sorted by their written form, so that texts
// that differ only in member order compare equal.
std::string canonical(const JsonValue* v) {
    if (v->isObject()) {
        auto o = v->asObject();
        std::vector<std::string> members;
        for (const Ref<String>& key : o->keys())
            members.push_back("\"" + JsonValue::escapeJsonString(key)->toStdString() + "\":" + canonical(o->getValue(key).get()));
        // Nested values were made canonical before this sort, so the order is fixed at all levels:
        // `{"b":1,"a":2}` becomes `{"a":2,"b":1}`.
        std::sort(members.begin(), members.end());
        std::string out = "{";
        for (size_t k = 0; k < members.size(); k++) out += (k ? "," : "") + members[k];
        return out + "}";
    }
    if (v->isArray()) {
        auto a = v->asArray();
        std::string out = "[";
        for (int32_t i = 0; i < a->size(); i++) out += (i ? "," : "") + canonical(a->getValue(i).get());
        return out + "]";
    }
    return v->toJsonString()->toStdString();
}

}  // namespace

TEST(JsonRoundTrip, GeneratedDocumentsReadBackAsWritten) {
    for (uint32_t seed = 1; seed <= 300; seed++) {
        Generator generator(seed);
        Ref<JsonValue> document = generator.value(0);
        Ref<String> written = document->toJsonString();
        auto scanner = make<TextParser>(written);
        Ref<JsonValue> back = JsonParser(scanner).parse();
        // The parser stops after one value and does not object to what follows, so the end
        // position has to be checked to know that the whole text was read.
        ASSERT_EQ(scanner->position, written->length()) << "seed " << seed;
        // The writer measures its text as it writes it: the same as measuring its bytes.
        Ref<String> measured = String::fromUtf8(written->bytes(), static_cast<uint32_t>(written->byteLength()));
        ASSERT_EQ(written->length(), measured->length()) << "seed " << seed;
        ASSERT_EQ(written->hash(), measured->hash()) << "seed " << seed;
        ASSERT_TRUE(same(document.get(), back.get())) << "seed " << seed << ": " << written->toStdString();
        // Comparing the texts directly would fail whenever two keys of one object share a bucket,
        // as in the next test.
        ASSERT_EQ(canonical(document.get()), canonical(back.get())) << "seed " << seed;
    }
}

TEST(JsonRoundTrip, ReadingBackRebuildsTheMapFromTheWrittenOrder) {
    // "a" and "ad" share bucket 97: written newest first, read back in that order, so the
    // new map holds them the other way round.
    auto o = make<JsonObject>();
    o->putInt(String::fromUtf8("a"), 1);
    o->putInt(String::fromUtf8("ad"), 2);
    Ref<String> first = o->toJsonString();
    EXPECT_EQ(first->toStdString(), "{\"ad\":2,\"a\":1}");
    // The parser puts `ad` first and `a` second, so `a` is now the newest in the bucket and is
    // written first. Another round would turn them back again.
    Ref<String> second = JsonParser(make<TextParser>(first)).parse()->toJsonString();
    EXPECT_EQ(second->toStdString(), "{\"a\":1,\"ad\":2}");
}

TEST(JsonRoundTrip, LargeObjectsKeepTheMapsOrderThroughGrowth) {
    // 600 members grow the map twice; the written order is the map's own key order.
    auto o = make<JsonObject>();
    for (int k = 0; k < 600; k++) o->putInt(String::fromUtf8("k" + std::to_string(k)), k);
    std::string expected = "{";
    bool firstMember = true;
    // The expected text is built from the map's own keys, so the test holds for whatever order the
    // hashing gives. The keys need no escapes and can be joined as they are.
    for (const Ref<String>& key : o->map->buildKeys()) {
        expected += std::string(firstMember ? "" : ",") + "\"" + key->toStdString() + "\":" +
                    std::to_string(o->getInt(key));
        firstMember = false;
    }
    expected += "}";
    Ref<String> written = o->toJsonString();
    EXPECT_EQ(written->toStdString(), expected);
    auto back = JsonParser(make<TextParser>(written)).parse()->asObject();
    EXPECT_EQ(back->size(), 600);
    EXPECT_EQ(back->getInt(String::fromUtf8("k599")), 599);
}
