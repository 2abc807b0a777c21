/*
 * Checks the growable list through its public calls: how its capacity grows, which message a bad
 * index raises, how elements shift on insert and remove, how objects are matched, and what an
 * iterator sees when the list changes under it. Each test builds its own lists, so no state passes
 * between tests. Failures are turned into text by messageOf and compared with the full expected
 * message, so a change of wording breaks a test. Token counts its equals calls, which lets a test
 * prove that equality, not identity, decided a match.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;
using Vx::Collections::List;

namespace {

// Equal to every other Token of the same text; `equalsNothing` makes even itself unequal.
class Token : public Object {
    VX_OBJECT(Token, "Demo.Token", Object)
public:
    Token(int id, std::string text, bool equalsNothing = false)
        : id(id), text(std::move(text)), equalsNothing(equalsNothing) {}
    bool equals(const Object* other) const override {
        // Counted before the early return, so that calls on an equalsNothing token are seen too.
        calls++;
        if (equalsNothing) return false;
        // The cast gives null both for a null argument and for an object of another class, so
        // either compares unequal.
        auto* token = dynamic_cast<const Token*>(other);
        return token && token->text == text;
    }
    int id;
    std::string text;
    bool equalsNothing;
    mutable int calls = 0;
};

// Returns the message of the exception the body raised. A body that raises nothing gives a text
// that no test expects, so a missing exception fails the comparison.
template <class Body>
std::string messageOf(Body&& body) {
    try {
        body();
    } catch (Raised<Exception>& e) {
        return e.message()->toStdString();
    }
    return "(nothing raised)";
}

std::vector<int32_t> contents(const List<int32_t>& list) { return std::vector<int32_t>(list.begin(), list.end()); }

}  // namespace

TEST(List, GrowsByHalfWhenFull) {
    auto list = make<List<int32_t>>();
    EXPECT_EQ(list->getSize(), 0);
    EXPECT_EQ(list->getCapacity(), 5);
    // Pairs of a size and the capacity expected at it. A full list grows by half its capacity,
    // rounded down: 5 becomes 7, then 10, 15, 22 and 33, so the sizes 6, 8, 11, 16 and 23 are the
    // first to need each new step.
    std::vector<std::pair<int32_t, int32_t>> capacityAfter = {{5, 5}, {6, 7}, {7, 7}, {8, 10}, {11, 15}, {16, 22}, {23, 33}};
    int32_t added = 0;
    for (auto [size, capacity] : capacityAfter) {
        while (added < size) list->add(added++);
        EXPECT_EQ(list->getCapacity(), capacity) << size;
    }
    EXPECT_EQ(list->getSize(), 23);
    EXPECT_EQ(list->get(22), 22);

    // The step is taken in 64 bits: past 20,767,725 a 32-bit product would turn negative.
    std::vector<std::pair<int32_t, int32_t>> steps = {
        {5, 7}, {7, 10}, {244, 366}, {13845150, 20767725}, {20767725, 31151587}, {1431655765, 2147483647}, {2147483647, 2147483647}};
    // The last two pairs mark the ceiling: 1431655765 plus its half, 715827882, is exactly
    // 2147483647, and that value grows no further.
    for (auto [from, to] : steps) EXPECT_EQ(List<int32_t>::grownCapacity(from), to) << from;

    list->clear();
    EXPECT_EQ(list->getSize(), 0);
    EXPECT_EQ(list->getCapacity(), 33);
    list->add(9);
    EXPECT_EQ(list->getCapacity(), 33);
    EXPECT_EQ(contents(*list), std::vector<int32_t>{9});
}

TEST(List, IndexFailures) {
    auto list = make<List<int32_t>>();
    for (int32_t i = 0; i < 3; i++) list->add(i);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // With three elements, 3 is the first bad index for get, set and removeAt. For insertAt it
    // means appending, so there the first bad index is 4.
    std::vector<Case> cases = {
        {"get size", [&] { list->get(3); }, "Index out of bounds: 3"},
        {"get -1", [&] { list->get(-1); }, "Index out of bounds: -1"},
        {"set size", [&] { list->set(3, 0); }, "Index out of bounds: 3"},
        {"set -1", [&] { list->set(-1, 0); }, "Index out of bounds: -1"},
        {"removeAt size", [&] { list->removeAt(3); }, "Index out of bounds: 3"},
        {"removeAt -1", [&] { list->removeAt(-1); }, "Index out of bounds: -1"},
        {"insertAt size + 1", [&] { list->insertAt(4, 0); }, "Index out of bounds: 4"},
        {"insertAt -1", [&] { list->insertAt(-1, 0); }, "Index out of bounds: -1"},
    };
    for (auto& c : cases) EXPECT_EQ(messageOf(c.call), c.message) << c.what;
    // A refused call must not have shifted or stored anything before its check.
    EXPECT_EQ(contents(*list), (std::vector<int32_t>{0, 1, 2}));

    auto empty = make<List<int32_t>>();
    EXPECT_EQ(messageOf([&] { empty->getLast(); }), "Cannot get last element from empty list");
    EXPECT_EQ(messageOf([&] { empty->removeLast(); }), "Cannot remove last element from empty list");
    EXPECT_EQ(empty->getSize(), 0);
    try {
        list->get(7);
    } catch (Raised<Exception>& e) {
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the line number in the frame open.
        EXPECT_EQ(e->frameAt(0)->toStdString().rfind("Exception thrown in class Vx.Collections.List on line ", 0), 0u);
    }
}

TEST(List, InsertRemoveAndLast) {
    auto list = make<List<int32_t>>();
    for (int32_t i = 1; i <= 5; i++) list->add(i);
    list->insertAt(0, 0);  // full: grows, then puts the element first
    EXPECT_EQ(list->getCapacity(), 7);
    list->insertAt(list->getSize(), 6);
    list->insertAt(3, 99);
    EXPECT_EQ(contents(*list), (std::vector<int32_t>{0, 1, 2, 99, 3, 4, 5, 6}));
    EXPECT_EQ(list->removeAt(3), 99);
    EXPECT_EQ(list->removeLast(), 6);
    EXPECT_EQ(list->getLast(), 5);
    list->add(2);
    list->remove(2);
    EXPECT_EQ(contents(*list), (std::vector<int32_t>{0, 1, 3, 4, 5, 2}));
    // A value that is not in the list is ignored, where removeAt raises for a bad index.
    list->remove(42);
    EXPECT_EQ(list->getSize(), 6);
    EXPECT_TRUE(list->contains(2));
    EXPECT_FALSE(list->contains(42));
    auto array = list->toArray();
    EXPECT_EQ(array->length(), 6u);
    EXPECT_EQ(std::vector<int32_t>(array->begin(), array->end()), contents(*list));
}

TEST(List, MatchesObjectsWithEquals) {
    auto list = make<List<Ref<Token>>>();
    auto first = make<Token>(1, "x");
    auto second = make<Token>(2, "x");
    auto stubborn = make<Token>(3, "s", true);
    list->add(make<Token>(0, "y"));
    list->add(first);
    list->add(nullptr);
    list->add(second);
    list->add(stubborn);

    list->remove(make<Token>(9, "x"));  // removes only the first equal element
    ASSERT_EQ(list->getSize(), 4);
    // Left are y, null, second and stubborn: the null moved down to index 1, and the later equal
    // token was kept.
    EXPECT_EQ(list->get(1).get(), nullptr);
    EXPECT_EQ(list->get(2).get(), second.get());

    EXPECT_TRUE(list->contains(nullptr));
    list->remove(nullptr);
    EXPECT_FALSE(list->contains(nullptr));
    EXPECT_EQ(list->getSize(), 3);

    int before = stubborn->calls;
    EXPECT_FALSE(list->contains(stubborn));  // equals decides, even for the very same object
    // Element and argument are the same object here, so the count rises whichever of the two
    // equals is called on.
    EXPECT_GT(stubborn->calls, before);
    list->remove(stubborn);
    EXPECT_EQ(list->getSize(), 3);
    EXPECT_FALSE(list->contains(make<Token>(9, "z")));
}

TEST(List, AddArrayRefusesANullElement) {
    auto list = make<List<Ref<String>>>();
    auto items = make<Array<Ref<String>>>(3u);
    items->set(0, VX_STR("a"));
    items->set(2, VX_STR("c"));
    // Elements are added one by one: "a" is already in the list when the null at index 1 raises,
    // it stays there, and "c" is not reached.
    EXPECT_EQ(messageOf([&] { list->addArray(*items); }), "NullArgumentError: value at line 44 is null during non-null conversion");
    ASSERT_EQ(list->getSize(), 1);
    EXPECT_EQ(list->get(0)->toStdString(), "a");
    auto numbers = make<List<int32_t>>();
    auto values = make<Array<int32_t>>(3u);
    values->set(1, 7);
    numbers->addArray(*values);
    // Slots of a number array that were not set hold 0, an ordinary value, so the whole array is
    // taken.
    EXPECT_EQ(contents(*numbers), (std::vector<int32_t>{0, 7, 0}));
}

TEST(List, IteratorIsALiveView) {
    auto list = make<List<int32_t>>();
    list->add(1);
    list->add(2);
    auto it = list->iterator();
    std::vector<int32_t> seen;
    while (it->hasNext()) {
        int32_t v = it->next();
        seen.push_back(v);
        // Adding during the walk is allowed: hasNext looks at the list's present size, so the 3 is
        // still visited.
        if (v == 1) list->add(3);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(messageOf([&] { it->next(); }), "Index out of bounds: 3");
    list->add(4);
    EXPECT_TRUE(it->hasNext());  // the failed next kept the index
    EXPECT_EQ(it->next(), 4);

    // The for-each loop over an empty list asks hasNext once and runs no body.
    auto empty = make<List<int32_t>>();
    int bodies = 0;
    Collections::forEach(*empty, [&](int32_t) { bodies++; });
    EXPECT_EQ(bodies, 0);
    int32_t sum = 0;
    Collections::forEach(*list, [&](int32_t v) { sum += v; });
    EXPECT_EQ(sum, 10);
}
