// The hash map's key order decides the member order of every JSON object the system writes,
// so most of these tests compare keys() against the bucket rules, either as fixed cases or
// against a small model of buckets kept beside the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Collections;

namespace {

using StringMap = HashMap<Ref<String>, int32_t>;

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// Lists the keys as text in the order keys() gives them. Integer keys go through std::to_string,
// which prints an int8_t key as a number and not as a character.
template <class K, class V>
std::vector<std::string> keysOf(const HashMap<K, V>& map) {
    std::vector<std::string> out;
    Ref<List<K>> keys = map.keys();
    for (const K& key : *keys) {
        if constexpr (IsRef<K>::value)
            out.push_back(key->toStdString());
        else
            out.push_back(std::to_string(key));
    }
    return out;
}

// The string hash written out again: each byte, sign-extended, shifted left by a step that
// goes up by 5 modulo 32.
int32_t modelHash(const std::string& text) {
    // Unsigned, so that sums and shifts wrap at 32 bits instead of overflowing a signed type. "ad"
    // gives 97 + (100 << 5) = 3297 and "acv" gives 97 + (99 << 5) + (118 << 10) = 124097. Both
    // leave 97 modulo 100, the same bucket as "a", which is why the tests below use these three to
    // get a shared chain.
    uint32_t h = 0, s = 0;
    for (char c : text) {
        if (c == 0) break;
        h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) << s;
        // The step after 30 is 35 % 32 = 3, so the shift stays below 32; shifting a 32-bit value
        // by 32 or more is undefined.
        s = (s + 5) % 32;
    }
    return static_cast<int32_t>(h);
}

// Buckets as vectors of keys, head of the chain first.
struct BucketModel {
    // 0 until the first set(). bucketOf() divides by it, so the other methods have to deal with 0
    // before they ask for a bucket.
    int32_t capacity = 0;
    int32_t size = 0;
    std::vector<std::vector<std::string>> buckets;

    size_t bucketOf(const std::string& key) const {
        // The remainder is taken of the unsigned value, so a negative hash still gives a valid
        // index: -2845 reads as 4294964451 and goes to bucket 51 of 100.
        return static_cast<uint32_t>(modelHash(key)) % static_cast<uint32_t>(capacity);
    }
    // The growth test comes before the search for the key. With 50 keys in 100 buckets, even
    // setting a key that is already present moves everything to 1000 buckets. A present key then
    // keeps its place in the chain, while a new one becomes the head.
    void set(const std::string& key) {
        if (capacity == 0) {
            capacity = 100;
            buckets.assign(100, {});
        } else if (2 * size >= capacity) {
            std::vector<std::vector<std::string>> old = std::move(buckets);
            capacity *= 10;
            buckets.assign(static_cast<size_t>(capacity), {});
            for (auto& chain : old)
                for (auto& k : chain) {
                    // The old chains are walked from the head and each key is put at the head of
                    // its new chain, so keys of one old chain that meet again come out reversed.
                    // "acv", "a" in bucket 97 of 100 becomes "a", "acv" in bucket 97 of 1000.
                    auto& target = buckets[bucketOf(k)];
                    target.insert(target.begin(), k);
                }
        }
        auto& chain = buckets[bucketOf(key)];
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) return;
        chain.insert(chain.begin(), key);
        size++;
    }
    bool remove(const std::string& key) {
        if (capacity == 0) return false;
        auto& chain = buckets[bucketOf(key)];
        auto it = std::find(chain.begin(), chain.end(), key);
        if (it == chain.end()) return false;
        chain.erase(it);
        size--;
        return true;
    }
    // Empties the chains but keeps their number, so keys set later are still spread over the grown
    // capacity.
    void clear() {
        for (auto& chain : buckets) chain.clear();
        size = 0;
    }
    // Walks the buckets by rising index and each chain from its head. This is the order the map's
    // keys() has to match.
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (auto& chain : buckets) out.insert(out.end(), chain.begin(), chain.end());
        return out;
    }
};

}  // namespace

// Ties the model to the real hash. If the two drifted apart, the order comparisons below would
// fail for reasons that have nothing to do with the map's buckets.
TEST(HashMap, ModelHashAgreesWithStringHash) {
    for (const char* text : {"", "a", "abc", "abcdefg", "\xC3\xA9", "name", "version"})
        EXPECT_EQ(modelHash(text), str(text)->hash()) << text;
    EXPECT_EQ(modelHash("abcdefg"), -1836869471);
    // The bytes are -61 and -87 once sign-extended: -61 + (-87 * 32) = -2845.
    EXPECT_EQ(modelHash("\xC3\xA9"), -2845);
}

// Compares FastModulo with the plain operator over edge values and 2000 random hashes. The
// divisors include 100 and its tenfold steps up to 1000000000, after which another tenfold step
// would no longer fit an int32_t, as well as powers of two and the largest int32_t.
TEST(HashMap, BucketOfEveryHashIsItsUnsignedRemainder) {
    std::mt19937 rng(5);
    // -1 reads as 4294967295 and has to land in bucket 95 of 100, where a signed remainder would
    // give -1.
    std::vector<int32_t> hashes = {0, 1, -1, 95, INT32_MIN, INT32_MAX, -2845, -1836869471};
    for (int i = 0; i < 2000; i++) hashes.push_back(static_cast<int32_t>(rng()));
    for (uint32_t divisor : {1u, 3u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u,
                             100000000u, 1000000000u, 1024u, 4096u, 1073741824u, 2147483647u}) {
        Vx::Collections::Detail::FastModulo modulo(divisor);
        for (int32_t h : hashes)
            ASSERT_EQ(modulo(h), static_cast<uint32_t>(h) % divisor) << h << " mod " << divisor;
    }
}

TEST(HashMap, NewMapAnswersEmpty) {
    StringMap map;
    EXPECT_EQ(map.getSize(), 0);
    EXPECT_TRUE(map.isEmpty());
    EXPECT_FALSE(map.containsKey(str("a")));
    EXPECT_FALSE(map.remove(str("a")));
    EXPECT_FALSE(map.containsValue(0));
    EXPECT_EQ(map.buildKeys()->getSize(), 0);
    // A map that has had no key set reports capacity 0, and neither the lookups above nor the
    // clear() below may change that.
    EXPECT_EQ(map.getCapacity(), 0);
    map.clear();
    EXPECT_EQ(map.getCapacity(), 0);
}

TEST(HashMap, MissingKeyThrowsWithTheKeyText) {
    StringMap map;
    // Generic in map and key so that the same checks serve string, signed and unsigned keys, each
    // of which has to be turned into text for the message.
    auto expectMiss = [](auto& m, auto key, const std::string& message) {
        try {
            (void)m.get(key);
            ADD_FAILURE() << "no exception for " << message;
        } catch (Raised<KeyNotFoundException>& e) {
            EXPECT_EQ(e.message()->toStdString(), message);
            auto trace = e->getStackTrace();
            // Stops here if the trace is empty, because the next check reads its first entry.
            ASSERT_GE(trace->length(), 1u);
            // rfind with position 0 tests for a prefix. The text goes on with a line number, which
            // is left out of the comparison.
            EXPECT_EQ(trace->get(0)->toStdString().rfind(
                          "Exception thrown in class Vx.Collections.HashMap on line ", 0),
                      0u);
        }
    };
    expectMiss(map, str("nope"), "Key not found: nope");
    map.set(str("there"), 1);
    // Asked a second time because the first miss was on a map without entries; now the search has
    // something to look through and still has to fail in the same way.
    expectMiss(map, str("nope"), "Key not found: nope");
    try {
        (void)map.get(str("x"));
    } catch (Raised<KeyNotFoundException>& e) {
        EXPECT_EQ(e->key->toStdString(), "x");
    }
    HashMap<int32_t, int32_t> ints;
    expectMiss(ints, -7, "Key not found: -7");
    HashMap<uint64_t, int32_t> ulongs;
    // The largest uint64_t has to be printed unsigned; read as a signed number it would come out
    // as -1.
    expectMiss(ulongs, UINT64_MAX, "Key not found: 18446744073709551615");
}

// Each case replays its steps on a new map and compares the whole key order. Among 100 buckets,
// "id" falls in 5, "z" in 22, "type" in 44, "version" in 90, "a", "ad" and "acv" in 97, and "name"
// in 98. Keys in different buckets therefore come out the same whatever the order of insertion,
// and only those in bucket 97 show the chain rules.
TEST(HashMap, KeyOrderCases) {
    struct Step {
        char op;  // 's' set, 'r' remove
        const char* key;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"a then z", {{'s', "a"}, {'s', "z"}}, {"z", "a"}},
        {"json members", {{'s', "name"}, {'s', "version"}, {'s', "id"}, {'s', "type"}},
         {"id", "type", "version", "name"}},
        {"json members reversed", {{'s', "type"}, {'s', "id"}, {'s', "version"}, {'s', "name"}},
         {"id", "type", "version", "name"}},
        {"shared bucket, newest first", {{'s', "a"}, {'s', "ad"}}, {"ad", "a"}},
        {"removed and set again goes to the head",
         {{'s', "a"}, {'s', "ad"}, {'r', "a"}, {'s', "a"}}, {"a", "ad"}},
        {"replacing keeps the place",
         {{'s', "a"}, {'s', "ad"}, {'r', "a"}, {'s', "a"}, {'s', "ad"}}, {"a", "ad"}},
        {"remove of the tail", {{'s', "a"}, {'s', "ad"}, {'s', "acv"}, {'r', "a"}}, {"acv", "ad"}},
        {"remove of the middle", {{'s', "a"}, {'s', "ad"}, {'s', "acv"}, {'r', "ad"}}, {"acv", "a"}},
        {"absent remove changes nothing", {{'s', "a"}, {'r', "b"}, {'s', "z"}}, {"z", "a"}},
    };
    for (const Case& c : cases) {
        StringMap map;
        int32_t value = 0;
        for (const Step& s : c.steps) {
            if (s.op == 's')
                map.set(str(s.key), value++);
            else
                map.remove(str(s.key));
        }
        EXPECT_EQ(keysOf(map), c.keys) << c.name;
        // Catches a replacement counted as a new entry, or a removal of an absent key that still
        // lowers the size.
        EXPECT_EQ(map.getSize(), static_cast<int32_t>(c.keys.size())) << c.name;
    }
}

TEST(HashMap, ReplaceAndFreeSlotReuseKeepValuesRight) {
    StringMap map;
    map.set(str("a"), 1);
    // Joins "a" in bucket 97, so removing "a" further down has to leave this entry reachable.
    map.set(str("ad"), 2);
    map.set(str("z"), 3);
    map.set(str("ad"), 20);
    EXPECT_EQ(map.get(str("ad")), 20);
    EXPECT_TRUE(map.remove(str("a")));
    EXPECT_FALSE(map.remove(str("a")));
    map.set(str("b"), 4);  // takes the slot "a" left
    map.set(str("c"), 5);
    // The reused slot must answer with its new value, and the entries around it must keep theirs,
    // including the replaced value of "ad".
    EXPECT_EQ(map.get(str("b")), 4);
    EXPECT_EQ(map.get(str("c")), 5);
    EXPECT_EQ(map.get(str("z")), 3);
    EXPECT_EQ(map.get(str("ad")), 20);
    EXPECT_FALSE(map.containsKey(str("a")));
    EXPECT_EQ(map.getSize(), 4);
}

TEST(HashMap, GrowthOnReplaceReversesSharedBucket) {
    StringMap map;
    map.set(str("a"), 0);
    // Set after "a", so it stands at the head of their chain until the growth.
    map.set(str("acv"), 0);
    // Fills up to 50 keys. The set() that adds the fiftieth sees 49 entries and 2 * 49 < 100, so
    // the capacity is still 100 and the next set() of whatever key triggers the growth.
    for (int i = 0; map.getSize() < 50; i++) map.set(str("k" + std::to_string(i)), i);
    ASSERT_EQ(map.getCapacity(), 100);
    auto before = keysOf(map);
    EXPECT_LT(std::find(before.begin(), before.end(), "acv"), std::find(before.begin(), before.end(), "a"));

    map.set(str("a"), 7);  // present key, yet the growth test comes first
    EXPECT_EQ(map.getCapacity(), 1000);
    EXPECT_EQ(map.getSize(), 50);
    EXPECT_EQ(map.get(str("a")), 7);
    auto after = keysOf(map);
    // Replacing a value does not move its key, so the changed order comes from the rebuild alone.
    EXPECT_LT(std::find(after.begin(), after.end(), "a"), std::find(after.begin(), after.end(), "acv"));
}

// Growth is due when twice the size has reached the capacity at the start of a set(): with 50 keys
// held at capacity 100, and with 500 at 1000. The last loop reads every value back after both
// rebuilds.
TEST(HashMap, GrowsAtTheFiftyFirstAndFiveHundredFirstKey) {
    StringMap map;
    int32_t n = 0;
    auto add = [&] { map.set(str("key" + std::to_string(n)), n); n++; };
    while (n < 50) add();
    EXPECT_EQ(map.getCapacity(), 100);
    add();
    EXPECT_EQ(map.getCapacity(), 1000);
    while (n < 500) add();
    EXPECT_EQ(map.getCapacity(), 1000);
    add();
    EXPECT_EQ(map.getCapacity(), 10000);
    for (int32_t i = 0; i < n; i++) ASSERT_EQ(map.get(str("key" + std::to_string(i))), i);
}

// 7 and 107 share bucket 7 and come newest first. -1 reads as 4294967295 and falls in bucket 95,
// between 94 and 96.
TEST(HashMap, IntegerKeysHashToTheirValue) {
    HashMap<int32_t, Ref<String>> map;
    map.set(7, str("seven"));
    map.set(107, str("hundred-seven"));
    map.set(96, str("x"));
    map.set(-1, str("minus"));
    map.set(94, str("y"));
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"107", "7", "94", "-1", "96"}));
    EXPECT_EQ(map.get(-1)->toStdString(), "minus");
    EXPECT_TRUE(map.containsValue(str("hundred-seven")));

    // Long keys hash as low 32 bits of value ^ (value >>> 32): -1 -> 0, 2^32 -> 1.
    HashMap<int64_t, int32_t> longs;
    longs.set(2, 0);
    longs.set(4294967296LL, 0);
    longs.set(-1, 0);
    EXPECT_EQ(keysOf(longs), (std::vector<std::string>{"-1", "4294967296", "2"}));
    // Byte keys widen with their sign: -1 lands in bucket 95 too.
    HashMap<int8_t, bool> bytes;
    bytes.set(-1, true);
    bytes.set(96, false);
    bytes.set(94, true);
    EXPECT_EQ(keysOf(bytes), (std::vector<std::string>{"94", "-1", "96"}));
}

TEST(HashMap, KeepsTheFirstKeyObjectAndMatchesValuesByEquals) {
    HashMap<Ref<String>, Ref<String>> map;
    Ref<String> first = str("key");
    // Equal text under a second reference, so the map takes it for the same key. The value is
    // replaced, but the stored key has to remain the first object.
    Ref<String> second = str("key");
    map.set(first, str("one"));
    map.set(second, str("two"));
    EXPECT_EQ(map.getSize(), 1);
    EXPECT_EQ(map.keys()->get(0).get(), first.get());
    EXPECT_EQ(map.get(second)->toStdString(), "two");
    EXPECT_TRUE(map.containsValue(str("two")));
    EXPECT_FALSE(map.containsValue(str("one")));
}

TEST(HashMap, ReleasesRemovedAndClearedEntriesAtOnce) {
    HashMap<Ref<String>, Ref<String>> map;
    Ref<String> key = str("k");
    Ref<String> value = str("v");
    map.set(key, value);
    // Two counts, the local reference and the map's own.
    EXPECT_EQ(value->vxRefCount(), 2);
    EXPECT_EQ(key->vxRefCount(), 2);
    // Removed through another reference with equal text, so the counts below show what the map
    // itself let go of. They have to drop during the call, not when the slot is used again.
    map.remove(str("k"));
    EXPECT_EQ(value->vxRefCount(), 1);
    EXPECT_EQ(key->vxRefCount(), 1);
    map.set(key, value);
    map.clear();
    EXPECT_EQ(value->vxRefCount(), 1);
    EXPECT_EQ(key->vxRefCount(), 1);
}

TEST(HashMap, ClearKeepsCapacity) {
    StringMap map;
    BucketModel model;
    // The fifty-first key brings the capacity to 1000, so the clear() below has a grown map to
    // work on.
    for (int i = 0; i < 60; i++) {
        std::string k = "g" + std::to_string(i);
        map.set(str(k), i);
        model.set(k);
    }
    ASSERT_EQ(map.getCapacity(), 1000);
    map.clear();
    model.clear();
    EXPECT_EQ(map.getSize(), 0);
    EXPECT_EQ(map.getCapacity(), 1000);
    EXPECT_EQ(map.buildKeys()->getSize(), 0);
    for (int i = 0; i < 20; i++) {
        std::string k = "after" + std::to_string(i * 37);
        map.set(str(k), i);
        model.set(k);
    }
    // The order is that of 1000 buckets, so a map that had quietly gone back to 100 would be
    // caught here as well as by the capacity.
    EXPECT_EQ(keysOf(map), model.keys());
    EXPECT_EQ(map.getCapacity(), 1000);
}

// Random sets, replacements and removals through two growths, compared with the model at
// checkpoints along the way.
TEST(HashMap, KeyOrderFollowsTheBucketModel) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        StringMap map;
        BucketModel model;
        std::vector<std::string> pool;
        for (int i = 0; i < 8000; i++) {
            std::string k;
            int len = 1 + static_cast<int>(rng() % 12);
            // Printable characters, from the space (32) to the tilde (126).
            for (int j = 0; j < len; j++) k += static_cast<char>(' ' + rng() % 95);
            if (rng() % 50 == 0) k += "\xC3\xA9";  // bytes above 127 hash negatively
            pool.push_back(k);
        }
        int32_t step = 0;
        for (const int32_t target : {1000, 10000}) {
            // Goes on until the target capacity is reached and the size is within 30 of the next
            // growth: 470 keys at capacity 1000, 4970 at 10000. The size changes by at most one
            // per step, so the loop ends before that growth is due. The second target carries on
            // with the map and model of the first.
            while (map.getCapacity() < target || map.getSize() < target / 2 - 30) {
                const std::string& k = pool[rng() % pool.size()];
                if (rng() % 5 == 0) {
                    ASSERT_EQ(map.remove(str(k)), model.remove(k));
                } else {
                    map.set(str(k), step);
                    model.set(k);
                }
                // Comparing the full order walks every bucket, so it is done at intervals and once
                // more at the end of each target.
                if (++step % 997 == 0) {
                    ASSERT_EQ(keysOf(map), model.keys()) << "seed " << seed;
                }
            }
            EXPECT_EQ(map.getCapacity(), target);
            EXPECT_EQ(map.getCapacity(), model.capacity);
            EXPECT_EQ(map.getSize(), model.size);
            ASSERT_EQ(keysOf(map), model.keys()) << "seed " << seed;
        }
    }
}

TEST(HashMap, ThroughTheMapInterface) {
    // Held through the interface type, so the calls below have to reach the hash map's own
    // versions. The order shows it: "z" in bucket 22 comes before "a" in 97.
    Ref<Map<Ref<String>, int32_t>> map = make<StringMap>();
    EXPECT_EQ(map->keys()->getSize(), 0);
    EXPECT_THROW((void)map->get(str("a")), Raised<KeyNotFoundException>);
    map->set(str("a"), 1);
    map->set(str("z"), 2);
    EXPECT_EQ(map->get(str("z")), 2);
    EXPECT_EQ(map->buildKeys()->get(0)->toStdString(), "z");
    EXPECT_TRUE(map->containsKey(str("a")));
    EXPECT_TRUE(map->remove(str("a")));
    EXPECT_EQ(map->getSize(), 1);
    EXPECT_EQ(refCast<StringMap>(map)->toString()->toStdString(), "Object");
}

// Maps of a few entries are held without tables until they outgrow them; sets, replacements
// and removals before, at and after that point must keep the chain order, the values and the
// first key objects, and the capacity must read 100 throughout, then grow as usual.
TEST(HashMap, KeyOrderAcrossTheSmallSizeFollowsTheBucketModel) {
    // Many keys share buckets ("a", "ad" and "acv" share 97) so that chain order shows.
    std::vector<std::string> pool = {"a", "ad", "acv", "z", "name", "version", "id", "type"};
    // Adds "b0" to "u0", then "b1" and so on, up to 80 different keys.
    for (int i = 0; pool.size() < 80; i++) pool.push_back(std::string(1, static_cast<char>('b' + i % 20)) + std::to_string(i / 20));
    for (uint32_t trial = 0; trial < 150; trial++) {
        std::mt19937 rng(trial);
        StringMap map;
        BucketModel model;
        std::unordered_map<std::string, int32_t> values;
        std::unordered_map<std::string, const String*> firstKey;
        // One trial in ten draws from all 80 keys and removes less often, which takes it past 50
        // entries and so to capacity 1000. The others draw from the first 24 keys and so can never
        // be due to grow.
        const bool growing = trial % 10 == 0;
        const int32_t steps = growing ? 400 : 60;
        for (int32_t step = 0; step < steps; step++) {
            const std::string& k = pool[rng() % (growing ? pool.size() : 24)];
            if (rng() % 5 < (growing ? 1u : 2u)) {
                ASSERT_EQ(map.remove(str(k)), model.remove(k)) << k;
                values.erase(k);
                firstKey.erase(k);
            } else {
                Ref<String> key = str(k);
                map.set(key, step);
                model.set(k);
                values[k] = step;
                // emplace leaves an existing entry alone, so this remembers the key object of the
                // first set since the last removal. The pointer holds no count; the object lives
                // on because the map refers to it.
                firstKey.emplace(k, key.get());
            }
            ASSERT_EQ(keysOf(map), model.keys()) << "trial " << trial << " step " << step;
            ASSERT_EQ(map.getCapacity(), model.capacity);
            ASSERT_EQ(map.getSize(), model.size);
            std::vector<std::string> visited;
            map.forEachInKeyOrder([&](const Ref<String>& key, int32_t value) {
                const std::string text = key->toStdString();
                visited.push_back(text);
                EXPECT_EQ(value, values[text]);
                EXPECT_EQ(key.get(), firstKey[text]);
                // Looks keys up while the walk is still going on, so reading the map from inside
                // the visitor has to work.
                EXPECT_EQ(map.get(str(text)), value);
            });
            ASSERT_EQ(visited, model.keys());
        }
        if (growing) {
            EXPECT_EQ(map.getCapacity(), 1000) << "trial " << trial;
        }
        if (!values.empty()) {
            EXPECT_TRUE(map.containsValue(values.begin()->second));
        }
        // The values are step numbers from 0 up, so -1 has never been stored.
        EXPECT_FALSE(map.containsValue(-1));
    }
    // A small map cleared keeps the capacity of 100 it shows.
    StringMap map;
    map.set(str("a"), 1);
    map.clear();
    EXPECT_EQ(map.getCapacity(), 100);
    EXPECT_FALSE(map.containsKey(str("a")));
    EXPECT_EQ(map.buildKeys()->getSize(), 0);
}
