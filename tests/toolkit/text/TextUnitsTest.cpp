/*
 * Checks how TextUnits moves positions in a UTF-16 string to character boundaries. One table of
 * positions drives the five boundary functions, and the substring checks then show the same rule
 * at the cut ends.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/text/TextTestSupport.h"
#include "toolkit/text/TextUnits.h"

namespace {

using namespace VxTest::Text;
using Vx::Uix::TextUnits;

// "a" + U+1F600 (units 1 and 2) + "b": position 2 lies inside the pair.
TEST(TextUnits, PositionsInsideASurrogatePairMoveToItsEnds) {
    auto s = str("a" + emoji + "b");
    ASSERT_EQ(s->length(), 4);
    struct Case {
        int position, floor, ceil, next, prev;
        bool boundary;
    };
    // Positions outside the string act like its nearest end: -3 answers as 0, 9 as 4.
    const Case cases[] = {
        {-3, 0, 0, 1, 0, true}, {0, 0, 0, 1, 0, true}, {1, 1, 1, 3, 0, true},
        {2, 1, 3, 3, 1, false}, {3, 3, 3, 4, 1, true}, {4, 4, 4, 4, 3, true},
        {9, 4, 4, 4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(TextUnits::isBoundary(*s, c.position), c.boundary);
        EXPECT_EQ(TextUnits::floorBoundary(*s, c.position), c.floor);
        EXPECT_EQ(TextUnits::ceilBoundary(*s, c.position), c.ceil);
        EXPECT_EQ(TextUnits::nextBoundary(*s, c.position), c.next);
        EXPECT_EQ(TextUnits::prevBoundary(*s, c.position), c.prev);
    }
    // Position 2 falls back to 1 in both calls, so the prefix drops the emoji and the range takes
    // it whole.
    EXPECT_EQ(text(TextUnits::prefix(*s, 2)), "a");
    EXPECT_EQ(text(TextUnits::range(*s, 2, 4)), emoji + "b");
    EXPECT_EQ(text(TextUnits::range(*s, 3, 1)), "");
}

}  // namespace
