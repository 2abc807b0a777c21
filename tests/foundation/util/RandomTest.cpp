/*
 * Draws many numbers and checks that they stay within the bounds set by the range argument, first
 * on one thread and then on eight at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "foundation/util/Random.h"

using Vx::Util::Random;

TEST(Random, RangesFollowTheCRemainder) {
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(Random::randomInt(1), 0);
        EXPECT_EQ(Random::randomInt(-1), 0);
        int32_t positive = Random::randomInt(10);
        EXPECT_GE(positive, 0);
        EXPECT_LE(positive, 9);
        seen.insert(positive);
        // A C remainder ignores the divisor's sign, so -10 gives 0 to 9 like 10 does.
        int32_t negative = Random::randomInt(-10);
        EXPECT_GE(negative, 0);
        EXPECT_LE(negative, 9);
        EXPECT_GE(Random::randomInt(0), 0);
        // The magnitude of INT32_MIN does not fit in int32_t, so negating it would overflow; the
        // result must still not be negative.
        int32_t widest = Random::randomInt(INT32_MIN);
        EXPECT_GE(widest, 0);
    }
    EXPECT_EQ(seen.size(), 10u);  // 2000 draws reach every remainder
}

TEST(Random, ConcurrentDrawsStayInRange) {
    std::vector<std::thread> threads;
    // One counter per thread, so the threads write to separate elements without a lock; they are
    // read after the joins.
    std::vector<int> outOfRange(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &outOfRange] {
            for (int i = 0; i < 5000; ++i) {
                int32_t r = Random::randomInt(7);
                if (r < 0 || r > 6) ++outOfRange[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int count : outOfRange) EXPECT_EQ(count, 0);
}
