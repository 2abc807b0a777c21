// The hash set's walk order and growth history, checked against fixed cases and against a
// model that keeps buckets and slots beside the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/collections/HashSet.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;
using namespace Vx::Collections;

namespace {

using StringSet = HashSet<Ref<String>>;

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

// Collects the elements through the Iterable interface, while arrayOf() goes through toArray().
// The tests compare both with the same expected order.
std::vector<std::string> walk(const Iterable<Ref<String>>& items) {
    std::vector<std::string> out;
    forEach(items, [&](const Ref<String>& s) { out.push_back(s->toStdString()); });
    return out;
}

std::vector<std::string> arrayOf(const StringSet& set) {
    std::vector<std::string> out;
    auto array = set.toArray();
    for (const Ref<String>& s : *array) out.push_back(s->toStdString());
    return out;
}

// Buckets head first, the slots in the order they were handed out (empty once removed), and
// the overflow count, growing and re-inserting as the set should.
struct SetModel {
    int32_t capacity = 0;
    int32_t size = 0;
    // Starts at the capacity and goes up by one for each insertion into an occupied bucket; at
    // twice the capacity the set is due to grow. With 1024 buckets that takes 1024 such
    // insertions. Removals do not lower it, only a rebuild resets it.
    int32_t overflowMark = 0;
    std::vector<std::vector<std::string>> buckets;
    // The flag tells whether the element is still in the set. A removed element keeps its slot
    // until the next rebuild, so this list can be much longer than size.
    std::vector<std::pair<std::string, bool>> slots;
    // The index in slots of each element now in the set, so that remove() marks the right entry
    // when the same element was added, removed and added again.
    std::unordered_map<std::string, size_t> liveSlot;

    size_t bucketOf(const std::string& e) const {
        return static_cast<uint32_t>(String::hashBytes(e.data(), static_cast<uint32_t>(e.size()))) %
               static_cast<uint32_t>(capacity);
    }
    bool has(const std::string& e) const {
        if (capacity == 0) return false;
        auto& chain = buckets[bucketOf(e)];
        return std::find(chain.begin(), chain.end(), e) != chain.end();
    }
    void rebuild(int32_t newCapacity) {
        // Moved out first because place() appends to slots while the old entries are being read.
        // The elements go back in slot order, oldest first, each at the head of its chain, so a
        // chain keeps newest first, unlike in the hash map, where growth reverses it.
        auto old = std::move(slots);
        slots.clear();
        liveSlot.clear();
        capacity = newCapacity;
        overflowMark = capacity;
        size = 0;
        buckets.assign(static_cast<size_t>(capacity), {});
        for (auto& [e, live] : old)
            if (live) place(e);
    }
    void place(const std::string& e) {
        auto& chain = buckets[bucketOf(e)];
        if (!chain.empty()) overflowMark++;
        chain.insert(chain.begin(), e);
        liveSlot[e] = slots.size();
        slots.push_back({e, true});
        size++;
    }
    // Growth is tested before the element is looked up, so adding one that is already present can
    // still enlarge the set. The first add makes 1024 buckets and each growth multiplies them by
    // four.
    void add(const std::string& e) {
        if (capacity == 0)
            rebuild(1024);
        else if (2 * size >= capacity || overflowMark >= 2 * capacity)
            rebuild(capacity * 4);
        if (has(e)) return;
        // All slots are used up although the set is less than half full, as the tests above
        // guarantee. Rebuilding at the same capacity drops the removed entries, which frees more
        // than half of the slots, so place() has room.
        if (static_cast<int32_t>(slots.size()) == capacity) rebuild(capacity);
        place(e);
    }
    bool remove(const std::string& e) {
        if (!has(e)) return false;
        auto& chain = buckets[bucketOf(e)];
        chain.erase(std::find(chain.begin(), chain.end(), e));
        // Only marked, not taken out: the slot stays counted until a rebuild, and the indexes in
        // liveSlot stay valid.
        slots[liveSlot.at(e)].second = false;
        liveSlot.erase(e);
        size--;
        return true;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (auto& chain : buckets) out.insert(out.end(), chain.begin(), chain.end());
        return out;
    }
};

}  // namespace

TEST(HashSet, NewSetAnswersEmpty) {
    StringSet set;
    EXPECT_EQ(set.getSize(), 0);
    EXPECT_TRUE(set.isEmpty());
    EXPECT_FALSE(set.has(str("a")));
    EXPECT_FALSE(set.contains(str("a")));
    EXPECT_FALSE(set.remove(str("a")));
    EXPECT_EQ(set.toArray()->length(), 0u);
    EXPECT_FALSE(set.iterator()->hasNext());
    set.clear();
    // Clearing a set that was never filled must not allocate buckets.
    EXPECT_EQ(set.getCapacity(), 0);
}

// With the hash written out in the hash map's tests, "a", "Aa" and "AA" give 97, 3169 and 2145,
// all 97 modulo 1024, so they share a chain with the newest first. "z" gives 122 and follows "a"
// in either order of insertion.
TEST(HashSet, WalkOrderCases) {
    struct Case {
        std::vector<std::string> adds;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {{"a", "z"}, {"a", "z"}},
        {{"z", "a"}, {"a", "z"}},
        {{"a", "Aa"}, {"Aa", "a"}},
        {{"a", "Aa", "AA", "a"}, {"AA", "Aa", "a"}},
    };
    for (const Case& c : cases) {
        StringSet set;
        for (auto& e : c.adds) set.add(str(e));
        EXPECT_EQ(walk(set), c.order);
        EXPECT_EQ(arrayOf(set), c.order);
        EXPECT_EQ(set.getSize(), static_cast<int32_t>(c.order.size()));
    }
}

TEST(HashSet, AddRemoveAndContains) {
    StringSet set;
    set.add(str("kw"));
    set.add(str("kw"));
    EXPECT_EQ(set.getSize(), 1);
    EXPECT_TRUE(set.has(str("kw")));
    EXPECT_TRUE(set.remove(str("kw")));
    EXPECT_FALSE(set.remove(str("kw")));
    EXPECT_FALSE(set.has(str("kw")));
    EXPECT_TRUE(set.isEmpty());

    set.add(str("a"));
    set.add(str("Aa"));
    set.add(str("AA"));
    EXPECT_TRUE(set.remove(str("Aa")));  // the middle of a chain
    EXPECT_EQ(walk(set), (std::vector<std::string>{"AA", "a"}));
    set.add(str("Aa"));  // counts as new: head of the chain
    EXPECT_EQ(walk(set), (std::vector<std::string>{"Aa", "AA", "a"}));
}

TEST(HashSet, GrowsWhenHalfFull) {
    StringSet set;
    // Leaves one slot used by a removed element. After the loop 513 slots have been handed out but
    // only 512 elements are held, and the capacity of 1024 shows that growth goes by elements, not
    // slots.
    set.add(str("a"));
    set.remove(str("a"));
    for (int i = 0; i < 512; i++) set.add(str("e" + std::to_string(i)));
    EXPECT_EQ(set.getCapacity(), 1024);
    set.add(str("last"));
    EXPECT_EQ(set.getCapacity(), 4096);
    EXPECT_EQ(set.getSize(), 513);
    EXPECT_FALSE(set.has(str("a")));
    for (int i = 0; i < 512; i++) ASSERT_TRUE(set.has(str("e" + std::to_string(i))));

    StringSet full;
    for (int i = 0; i < 512; i++) full.add(str("e" + std::to_string(i)));
    // Already present, yet the set is half full when the call begins, so the capacity grows while
    // the size stays.
    full.add(str("e0"));
    EXPECT_EQ(full.getCapacity(), 4096);
    EXPECT_EQ(full.getSize(), 512);
}

TEST(HashSet, IteratorProtocol) {
    StringSet set;
    set.add(str("a"));
    set.add(str("z"));
    auto it = set.iterator();
    // No hasNext() has come before this next(), and the iterator has to raise instead of returning
    // an element.
    try {
        (void)it->next();
        ADD_FAILURE() << "next without hasNext";
    } catch (Raised<Exception>& e) {
        EXPECT_EQ(e.message()->toStdString(), "Array index out of bounds");
    }
    EXPECT_TRUE(it->hasNext());
    // Asking twice must not skip an element; "a" still comes next.
    EXPECT_TRUE(it->hasNext());
    EXPECT_EQ(it->next()->toStdString(), "a");
    EXPECT_TRUE(it->hasNext());
    EXPECT_EQ(it->next()->toStdString(), "z");
    EXPECT_FALSE(it->hasNext());
    EXPECT_THROW((void)it->next(), Raised<Exception>);
}

// Churn that hands out every slot while the set stays small: no growth is due, yet the next
// new element must still go in, and the order rules must hold afterwards.
TEST(HashSet, AddWhenEverySlotIsHandedOut) {
    StringSet set;
    SetModel model;
    for (int i = 0; i < 10; i++) {
        set.add(str("keep" + std::to_string(i)));
        model.add("keep" + std::to_string(i));
    }
    // 10 kept and 1014 passing elements use up all 1024 slots, with only 10 elements left in the
    // set.
    for (int i = 0; i < 1014; i++) {
        std::string e = "churn" + std::to_string(i);
        set.add(str(e));
        set.remove(str(e));
        model.add(e);
        model.remove(e);
    }
    ASSERT_EQ(set.getCapacity(), 1024);
    ASSERT_EQ(set.getSize(), 10);
    // The first add has to make room by a rebuild at the same capacity. Every second element
    // stays, so the set ends with 10 + 1500 = 1510 elements and goes through a real growth on the
    // way.
    for (int i = 0; i < 3000; i++) {
        std::string e = "more" + std::to_string(i);
        set.add(str(e));
        model.add(e);
        ASSERT_TRUE(set.has(str(e))) << e;
        if (i % 2 == 0) {
            set.remove(str(e));
            model.remove(e);
        }
        if (i % 100 == 0) {
            ASSERT_EQ(walk(set), model.order()) << i;
        }
    }
    EXPECT_EQ(set.getCapacity(), model.capacity);
    EXPECT_EQ(set.getSize(), model.size);
    EXPECT_EQ(walk(set), model.order());
    EXPECT_EQ(arrayOf(set), model.order());
    for (int i = 0; i < 10; i++) EXPECT_TRUE(set.has(str("keep" + std::to_string(i))));
}

// Random adds and removals over small and large pools: the small pool drives growth by
// overflow (many insertions into occupied buckets), the large one by size.
TEST(HashSet, OrderAndGrowthFollowTheModel) {
    for (uint32_t seed : {7u, 8u}) {
        std::mt19937 rng(seed);
        StringSet set;
        SetModel model;
        for (int step = 0; step < 20000; step++) {
            // 600 possible elements for the first half, 6000 after that. With two adds to one
            // removal the small pool settles near 400 elements, below the 512 that would make
            // growth by size due at capacity 1024.
            std::string e = "w" + std::to_string(rng() % (step < 10000 ? 600 : 6000));
            if (rng() % 3 == 0) {
                ASSERT_EQ(set.remove(str(e)), model.remove(e));
            } else {
                set.add(str(e));
                model.add(e);
            }
            if (step % 1999 == 0) {
                ASSERT_EQ(set.getCapacity(), model.capacity) << step;
                ASSERT_EQ(walk(set), model.order()) << step;
            }
        }
        EXPECT_GE(set.getCapacity(), 4096);
        EXPECT_EQ(set.getSize(), model.size);
        EXPECT_EQ(walk(set), model.order());
    }
}

TEST(HashSet, ReleasesRemovedElementsAtOnce) {
    StringSet set;
    Ref<String> e = str("held");
    set.add(e);
    EXPECT_EQ(e->vxRefCount(), 2);
    set.remove(str("held"));
    EXPECT_EQ(e->vxRefCount(), 1);
    set.add(e);
    set.clear();
    EXPECT_EQ(e->vxRefCount(), 1);
    EXPECT_EQ(set.getCapacity(), 1024);
    set.add(str("z"));
    set.add(str("a"));
    // The emptied set still orders by bucket, 97 before 122, and not by insertion.
    EXPECT_EQ(walk(set), (std::vector<std::string>{"a", "z"}));
}

TEST(HashSet, IntegerElements) {
    HashSet<int32_t> set;
    // 0 and 1024 both fall in bucket 0 of 1024, and the second 0 is a duplicate, which leaves four
    // elements. 1024 came later and heads the chain, so removing 0 takes away its tail.
    for (int32_t v : {0, 1024, -1, 5, 0}) set.add(v);
    EXPECT_EQ(set.getSize(), 4);
    EXPECT_TRUE(set.remove(0));
    EXPECT_FALSE(set.has(0));
    std::vector<int32_t> seen;
    auto array = set.toArray();
    for (int32_t v : *array) seen.push_back(v);
    // -1 is 4294967295 unsigned, bucket 1023.
    EXPECT_EQ(seen, (std::vector<int32_t>{1024, 5, -1}));
}
