/*
 * Compares the Math functions with exact expected values and with the C library, mostly by strict
 * equality, so a different order of operations or a differently rounded constant can fail a test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "foundation/util/Math.h"

using Vx::Util::Math;

TEST(Math, Constants) {
    // Comparing bit patterns pins the constant to the last bit.
    EXPECT_EQ(std::bit_cast<uint64_t>(Math::PI), 0x400921FB54442D18ull);
    EXPECT_EQ(std::bit_cast<uint64_t>(Math::E), 0x4005BF0A8B145769ull);
}

TEST(Math, AngleConversionsRoundTripExactly) {
    EXPECT_EQ(Math::toRadians(180.0), Math::PI);
    EXPECT_EQ(Math::toDegrees(Math::PI), 180.0);
    EXPECT_EQ(Math::toRadians(90.0), Math::PI / 2);
    EXPECT_EQ(Math::toDegrees(-Math::PI / 2), -90.0);
    // Multiplying first: 1 degree is PI/180 rounded once, not PI rounded after 1/180.
    EXPECT_EQ(Math::toRadians(1.0), Math::PI / 180.0);
    EXPECT_EQ(Math::toRadians(0.7), (0.7 * Math::PI) / 180.0);
    // NaN is unequal to itself, so it needs isnan rather than a comparison.
    EXPECT_TRUE(std::isnan(Math::toDegrees(std::nan(""))));
}

TEST(Math, TrigonometryIsTheCLibrarys) {
    EXPECT_EQ(Math::atan2(1.0, 0.0), Math::PI / 2);  // y first
    EXPECT_EQ(Math::atan2(0.0, -1.0), Math::PI);
    // The sign of a zero y picks the side of the negative x axis, hence -PI here and PI above.
    EXPECT_EQ(Math::atan2(-0.0, -1.0), -Math::PI);
    for (double x : {-2.5, -1.0, -0.3, 0.0, 0.5, 1.0, 3.0, 100.0}) {
        EXPECT_EQ(Math::sin(x), std::sin(x));
        EXPECT_EQ(Math::cos(x), std::cos(x));
        EXPECT_EQ(Math::tan(x), std::tan(x));
        EXPECT_EQ(Math::atan(x), std::atan(x));
    }
    EXPECT_EQ(Math::asin(1.0), Math::PI / 2);
    EXPECT_EQ(Math::acos(-1.0), Math::PI);
    EXPECT_TRUE(std::isnan(Math::asin(2.0)));
    EXPECT_TRUE(std::isnan(Math::acos(-1.5)));
}
