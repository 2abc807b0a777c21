/*
 * Checks a hash set and a hash map when they are used through their interfaces. The first test
 * walks one set through three differently typed references and then changes it through the set
 * interface; the second takes a new map from empty to filled to cleared. drain uses an iterator up
 * and returns its elements as plain strings, so a walk can be compared with an expected order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/HashSet.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Collections;

namespace {
std::vector<std::string> drain(const Ref<Iterator<Ref<String>>>& it) {
    std::vector<std::string> out;
    while (it->hasNext()) out.push_back(it->next()->toStdString());
    return out;
}
}  // namespace

TEST(MapSetInterfaces, SetAndIterableReachTheSameWalk) {
    auto set = make<HashSet<Ref<String>>>();
    Ref<Set<Ref<String>>> asSet = set;
    Ref<Iterable<Ref<String>>> asIterable = set;
    for (const char* e : {"z", "a", "Aa"}) asSet->add(String::fromUtf8(e));
    // The elements went in as z, a, Aa, so this order is the set's own and not that of insertion.
    const std::vector<std::string> expected = {"Aa", "a", "z"};
    EXPECT_EQ(drain(set->iterator()), expected);
    EXPECT_EQ(drain(asSet->iterator()), expected);
    EXPECT_EQ(drain(asIterable->iterator()), expected);
    EXPECT_EQ(asSet->getSize(), 3);
    EXPECT_TRUE(asSet->has(VX_STR("a")));
    EXPECT_TRUE(asSet->remove(VX_STR("a")));
    EXPECT_FALSE(asSet->isEmpty());
    asSet->clear();
    EXPECT_TRUE(asSet->isEmpty());
    EXPECT_EQ(asSet->vxObject(), set.get());
}

TEST(MapSetInterfaces, NewMapThroughMap) {
    Ref<Map<Ref<String>, Ref<String>>> map = make<HashMap<Ref<String>, Ref<String>>>();
    EXPECT_EQ(map->keys()->getSize(), 0);
    EXPECT_TRUE(map->isEmpty());
    try {
        (void)map->get(VX_STR("anything"));
        ADD_FAILURE();
    } catch (Raised<KeyNotFoundException>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Key not found: anything");
    }
    map->set(VX_STR("k"), VX_STR("v"));
    EXPECT_TRUE(map->containsValue(String::fromUtf8("v")));
    map->clear();
    EXPECT_FALSE(map->containsKey(VX_STR("k")));
}
