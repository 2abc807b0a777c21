/*
 * Exercises Array through creation, indexed access, copyTo, subArray and the iterator, with
 * int32_t elements for plain values and Ref<String> elements where reference counts matter.
 * numbered() builds an array whose contents follow from the index, contents() turns an array into
 * a vector that gtest can compare, and messageOf() turns a raised exception into text, so failures
 * are checked with the same equality macros as results. The table of copies runs both between two
 * arrays and within one, and expects a refused copy to change nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/String.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

// Runs the body and returns the text of what it raised. The placeholder at the end lets a caller
// assert with the same comparison that nothing was raised.
template <class Body>
std::string messageOf(Body&& body) {
    try {
        body();
    } catch (Raised<Exception>& e) {
        return e.message()->toStdString();
    }
    return "(nothing raised)";
}

// Element i holds i * 10, so numbered(5) is 0, 10, 20, 30, 40 and a misplaced element shows which
// index it came from.
Ref<Array<int32_t>> numbered(uint32_t n) {
    auto array = make<Array<int32_t>>(n);
    for (uint32_t i = 0; i < n; i++) array->set(i, static_cast<int32_t>(i * 10));
    return array;
}

std::vector<int32_t> contents(const Array<int32_t>& array) { return std::vector<int32_t>(array.begin(), array.end()); }

}  // namespace

TEST(Array, CreationAndAccess) {
    auto flags = make<Array<bool>>(3u);
    EXPECT_EQ(std::vector<bool>(flags->begin(), flags->end()), std::vector<bool>(3, false));
    auto names = make<Array<Ref<String>>>(2u);
    EXPECT_TRUE(names->get(0).isNull() && names->get(1).isNull());
    EXPECT_EQ(Array<int32_t>::create(0)->length(), 0u);
    EXPECT_EQ(messageOf([] { Array<int32_t>::create(-1); }), "Array size can't be negative");
    auto a = numbered(2);
    // 2 is the first index past the end; -1 becomes 4294967295, the largest uint32_t.
    for (uint32_t bad : {2u, static_cast<uint32_t>(-1)}) {
        EXPECT_EQ(messageOf([&] { a->get(bad); }), "Array index out of bounds");
        EXPECT_EQ(messageOf([&] { a->set(bad, 1); }), "Array index out of bounds");
    }
    EXPECT_EQ(a->createEmptyArrayOfSameType(4)->length(), 4u);
    EXPECT_EQ(a->createEmptyArrayOfSameType(4)->get(3), 0);
}

TEST(Array, CopyToRangesAndOverlaps) {
    struct Case {
        const char* what;
        uint32_t destIndex, srcIndex, count;
        bool sameArray;
        std::vector<int32_t> result;  // the destination after the copy
        // The reported index is the end of the range that did not fit, start plus count: 3 + 3 = 6
        // against a length of 5. The sum wraps at 32 bits, so 0xFFFFFFFF + 2 is reported as 1.
        int32_t failIndex;           // the index of the range failure, when there is one
        uint32_t failLength;
    };
    std::vector<Case> cases = {
        {"count 0 past the ends", 99, 77, 0, false, {0, 0, 0, 0, 0}, 0, 0},
        {"shift up within one array", 1, 0, 4, true, {0, 0, 10, 20, 30}, 0, 0},
        {"shift down within one array", 0, 1, 4, true, {10, 20, 30, 40, 40}, 0, 0},
        {"onto itself", 0, 0, 5, true, {0, 10, 20, 30, 40}, 0, 0},
        {"into another", 2, 1, 3, false, {0, 0, 10, 20, 30}, 0, 0},
        {"source range too long", 0, 3, 3, false, {}, 6, 5},
        {"count beyond the source", 0, 0, 6, false, {}, 6, 5},
        {"destination range too long", 4, 0, 2, false, {}, 6, 5},
        {"source index wraps", 0, 0xFFFFFFFFu, 2, false, {}, 1, 5},
    };
    for (auto& c : cases) {
        // Built anew for each case, because a copy within one array changes its own source.
        auto source = numbered(5);
        auto dest = c.sameArray ? source : make<Array<int32_t>>(5u);
        try {
            source->copyTo(*dest, c.destIndex, c.srcIndex, c.count);
            EXPECT_EQ(contents(*dest), c.result) << c.what;
        } catch (Raised<IndexOutOfBoundsException>& e) {
            // An empty result marks a case that has to fail. Should such a copy return normally,
            // the comparison inside the try block fails instead, five elements against none.
            EXPECT_TRUE(c.result.empty()) << c.what << ": " << e.message()->toStdString();
            EXPECT_EQ(e->index, c.failIndex) << c.what;
            EXPECT_EQ(e->length, c.failLength) << c.what;
            EXPECT_EQ(contents(*dest), c.sameArray ? contents(*numbered(5)) : std::vector<int32_t>(5, 0));
        }
    }
}

TEST(Array, CopyToChecksElementTypes) {
    auto ints = numbered(3);
    auto uints = make<Array<uint32_t>>(3u);
    EXPECT_EQ(messageOf([&] { ints->copyTo(*uints, 0, 0, 3); }), "copyTo: incompatible element types");
    try {
        // The expectation above has already established that this call raises, so the block can go
        // straight to the recorded frames.
        ints->copyTo(*uints, 0, 0, 3);
    } catch (Raised<Exception>& e) {
        ASSERT_EQ(e->frameCount(), 1);
        EXPECT_EQ(e->frameAt(0)->toStdString(), "in Vx_Lang_Array_copyToNative_0");
    }
    // The range is tested before the types.
    EXPECT_EQ(messageOf([&] { ints->copyTo(*uints, 0, 0, 4); }), "Index out of bounds 4 for length 3");
    EXPECT_EQ(messageOf([&] { ints->copyTo(*uints, 0, 0, 0); }), "(nothing raised)");

    // References of one class copy into references of a base class, holding a count each.
    auto strings = make<Array<Ref<String>>>(2u);
    strings->set(0, String::fromUtf8("a"));
    strings->set(1, String::fromUtf8("b"));
    auto objects = make<Array<Ref<Object>>>(3u);
    strings->copyTo(*objects, 1, 0, 2);
    EXPECT_TRUE(objects->get(0).isNull());
    EXPECT_EQ(objects->get(2).get(), strings->get(1).get());
    EXPECT_EQ(strings->get(1)->vxRefCount(), 2);
    // The element types of the arrays decide, not the elements: slot 0 of objects is null here and
    // the copy is still refused.
    EXPECT_EQ(messageOf([&] { objects->copyTo(*strings, 0, 0, 1); }), "copyTo: incompatible element types");
}

TEST(Array, CopyToReleasesWhatItOverwrites) {
    auto a = make<Array<Ref<String>>>(3u);
    auto kept = String::fromUtf8("kept");
    auto dropped = String::fromUtf8("dropped");
    a->set(0, kept);
    a->set(1, dropped);
    a->copyTo(*a, 1, 0, 2);  // kept, kept, dropped
    // One count for the local reference and one for each slot holding it: two slots for kept, one
    // for dropped. The null that slot 2 held is overwritten.
    EXPECT_EQ(kept->vxRefCount(), 3);
    EXPECT_EQ(dropped->vxRefCount(), 2);
    a->copyTo(*a, 0, 1, 1);
    a = nullptr;
    EXPECT_EQ(kept->vxRefCount(), 1);
    EXPECT_EQ(dropped->vxRefCount(), 1);
}

TEST(Array, SubArrayAndIterator) {
    auto a = numbered(4);
    EXPECT_EQ(contents(*a->subArray(1, 2)), (std::vector<int32_t>{10, 20}));
    // A start equal to the length is accepted as long as the count is 0.
    EXPECT_EQ(a->subArray(4, 0)->length(), 0u);
    try {
        // The arguments are start and count, so this range ends at 1 + 4 = 5, the index reported
        // below.
        a->subArray(1, 4);
        FAIL() << "nothing raised";
    } catch (Raised<IndexOutOfBoundsException>& e) {
        EXPECT_EQ(e->index, 5);
        EXPECT_EQ(e->length, 4u);
    }
    auto it = a->iterator();
    std::vector<int32_t> seen;
    while (it->hasNext()) seen.push_back(it->next());
    EXPECT_EQ(seen, contents(*a));
    EXPECT_EQ(messageOf([&] { it->next(); }), "Array index out of bounds");
    EXPECT_FALSE(it->hasNext());
}
