/*
 * Pins down the static helpers of Double, Float and Bool: conversion, hashing, text output,
 * parsing and plain arithmetic. The larger groups run from tables of literal expectations, with a
 * loop feeding each row to the calls under test, and the rest are single expectations. Text goes
 * in through s() and comes back through toStdString(), while bits() compares raw patterns where ==
 * would hide a difference. The tests share only constants and these helpers, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/lang/Bool.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Float.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double qnan = std::nan("");

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }
// Comparing patterns tells -0.0 from 0.0, which == treats as equal. It would also separate NaNs
// with different payloads, so NaN results are checked with std::isnan instead.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

}  // namespace

// The 32 and 64 bit targets clamp: too large gives the maximum, too small the minimum (0 if
// unsigned), and NaN gives 0. The 8 and 16 bit targets instead match clamping to int32 first and
// then keeping the low bits. So 300.7 becomes 300 and then 300 - 256 = 44 as a byte, and 3e9
// clamps to 0x7FFFFFFF, whose low byte 0xFF reads as -1 or 255. Cutting 3e9 directly would give 0,
// as its low byte is zero.
TEST(DoubleValue, ConversionsToIntegersTruncateAndClamp) {
    struct Case {
        double value;
        int32_t toInt;
        int64_t toLong;
        uint32_t toUInt;
        uint64_t toULong;
        int8_t toByte;
        uint8_t toUByte;
        int16_t toShort;
        uint16_t toUShort;
    };
    constexpr uint64_t uMax = 18446744073709551615ull;
    // The minimum is built by subtraction because 9223372036854775808 does not fit a signed 64 bit
    // literal before the minus sign is applied.
    constexpr int64_t lMax = 9223372036854775807LL, lMin = -lMax - 1;
    const std::vector<Case> cases = {
        {3.99, 3, 3, 3, 3, 3, 3, 3, 3},
        {-3.99, -3, -3, 0, 0, -3, 253, -3, 65533},
        {-0.5, 0, 0, 0, 0, 0, 0, 0, 0},
        {-1.0, -1, -1, 0, 0, -1, 255, -1, 65535},
        {300.7, 300, 300, 300, 300, 44, 44, 300, 300},
        {256.0, 256, 256, 256, 256, 0, 0, 256, 256},
        {40000.0, 40000, 40000, 40000, 40000, 64, 64, -25536, 40000},
        {1e10, 2147483647, 10000000000LL, 4294967295u, 10000000000ull, -1, 255, -1, 65535},
        {-1e10, -2147483647 - 1, -10000000000LL, 0, 0, 0, 0, 0, 0},
        {3e9, 2147483647, 3000000000LL, 3000000000u, 3000000000ull, -1, 255, -1, 65535},
        {5e9, 2147483647, 5000000000LL, 4294967295u, 5000000000ull, -1, 255, -1, 65535},
        {2147483647.9, 2147483647, 2147483647, 2147483647u, 2147483647, -1, 255, -1, 65535},
        {-2147483648.9, -2147483647 - 1, -2147483648LL, 0, 0, 0, 0, 0, 0},
        {4294967295.5, 2147483647, 4294967295LL, 4294967295u, 4294967295ull, -1, 255, -1, 65535},
        {1e19, 2147483647, lMax, 4294967295u, 10000000000000000000ull, -1, 255, -1, 65535},
        {-1e19, -2147483647 - 1, lMin, 0, 0, 0, 0, 0, 0},
        {9223372036854775808.0, 2147483647, lMax, 4294967295u, 9223372036854775808ull, -1, 255, -1, 65535},
        {-9223372036854775808.0, -2147483647 - 1, lMin, 0, 0, 0, 0, 0, 0},
        {2e19, 2147483647, lMax, 4294967295u, uMax, -1, 255, -1, 65535},
        {18446744073709551616.0, 2147483647, lMax, 4294967295u, uMax, -1, 255, -1, 65535},
        {inf, 2147483647, lMax, 4294967295u, uMax, -1, 255, -1, 65535},
        {-inf, -2147483647 - 1, lMin, 0, 0, 0, 0, 0, 0},
        {qnan, 0, 0, 0, 0, 0, 0, 0, 0},
        {-qnan, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The expectations below are shared by every row, so the trace is what names the failing
        // value.
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(Double::toInt(c.value), c.toInt);
        EXPECT_EQ(Double::toLong(c.value), c.toLong);
        EXPECT_EQ(Double::toUInt(c.value), c.toUInt);
        EXPECT_EQ(Double::toULong(c.value), c.toULong);
        EXPECT_EQ(Double::toByte(c.value), c.toByte);
        EXPECT_EQ(Double::toUByte(c.value), c.toUByte);
        EXPECT_EQ(Double::toShort(c.value), c.toShort);
        EXPECT_EQ(Double::toUShort(c.value), c.toUShort);
        // Float follows the same rules on its (exactly widened) value.
        float f = Double::toFloat(c.value);
        // The table columns cannot be reused here, because narrowing to float may already have
        // changed the value: 4294967295.5 becomes 4294967296.0f, so toULong gives 4294967296 and
        // not the 4294967295 listed for the double.
        EXPECT_EQ(Float::toInt(f), Double::toInt(Float::toDouble(f)));
        EXPECT_EQ(Float::toULong(f), Double::toULong(Float::toDouble(f)));
        EXPECT_EQ(Float::toUByte(f), Double::toUByte(Float::toDouble(f)));
    }
}

// These hashes equal the toUInt result reread as int32: -2.5 clamps to 0, while 1e10 and infinity
// clamp to 4294967295, which reads as -1. Fractions are dropped, so different values may share a
// hash.
TEST(DoubleValue, HashAndToBool) {
    EXPECT_EQ(Double::hash(2.5), 2);
    EXPECT_EQ(Double::hash(-2.5), 0);
    EXPECT_EQ(Double::hash(1e10), -1);
    EXPECT_EQ(Double::hash(3e9), static_cast<int32_t>(3000000000u));
    EXPECT_EQ(Double::hash(qnan), 0);
    EXPECT_EQ(Double::hash(inf), -1);
    EXPECT_EQ(Float::hash(2.5f), 2);
    EXPECT_EQ(Float::hash(std::nanf("")), 0);

    // Truth means "not equal to zero" on the value itself. NaN differs from zero and so is true,
    // and 1e-300 stays true although converting it to an integer or a float first would give 0.
    // Negative zero equals zero and is false.
    EXPECT_TRUE(Double::toBool(qnan));
    EXPECT_TRUE(Double::toBool(1e-300));
    EXPECT_TRUE(Double::toBool(-inf));
    EXPECT_FALSE(Double::toBool(0.0));
    EXPECT_FALSE(Double::toBool(-0.0));
    EXPECT_TRUE(Float::toBool(std::nanf("")));
    EXPECT_FALSE(Float::toBool(-0.0f));
}

TEST(DoubleValue, ToFloatRoundsToNearestEvenAndOverflowsToInfinity) {
    constexpr float fmax = std::numeric_limits<float>::max();
    EXPECT_EQ(Double::toFloat(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Double::toFloat(-1e39), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(Double::toFloat(static_cast<double>(fmax)), fmax);
    // Just below the midpoint between FLT_MAX and 2^128 stays finite; the midpoint itself is a
    // tie that goes to the even side, which is infinity.
    EXPECT_EQ(Double::toFloat(std::nextafter(0x1.ffffffp127, 0.0)), fmax);
    EXPECT_EQ(Double::toFloat(0x1.ffffffp127), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Double::toFloat(-std::nextafter(0x1.ffffffp127, 0.0)), -fmax);
    EXPECT_EQ(Double::toFloat(0.1), 0.1f);
    // 1 + 2^-24 lies halfway between 1 and 1 + 2^-23 and goes down, while the next line's tie goes
    // up. Together they rule out both truncation and always rounding halves up.
    EXPECT_EQ(Double::toFloat(1.0 + 0x1p-24), 1.0f);                        // tie, to even
    EXPECT_EQ(Double::toFloat(1.0 + 0x1p-23 + 0x1p-24), 1.0f + 0x1p-22f);  // tie, to even
    EXPECT_EQ(Double::toFloat(1e-50), 0.0f);
    // The value underflows to zero but keeps its sign. Only the bit pattern shows this, since
    // -0.0f == 0.0f.
    EXPECT_EQ(bits(Double::toFloat(-1e-50)), 0x80000000u);
    EXPECT_TRUE(std::isnan(Double::toFloat(qnan)));
    // Widening is exact, so the result is the float nearest to 0.1 written out in full, not the
    // double 0.1.
    EXPECT_EQ(Float::toDouble(0.1f), 0.100000001490116119384765625);
}

// Output has at most six significant digits with trailing zeros dropped. Rounding comes before the
// choice of notation: 999999.4 rounds to 999999 and stays plain, but 999999.5 rounds up to a
// seventh digit and prints as 1e+06. At the small end 0.0001 is still plain and 0.00001 takes an
// exponent. NaN prints without a sign, whereas negative zero keeps its own.
TEST(DoubleValue, ToString) {
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1234567.0, "1.23457e+06"}, {123456.0, "123456"}, {2.0, "2"},       {0.5, "0.5"},
        {0.1, "0.1"},               {100000.0, "100000"}, {999999.4, "999999"}, {999999.5, "1e+06"},
        {0.0001, "0.0001"},         {0.00001, "1e-05"},   {-0.0, "-0"},     {0.0, "0"},
        {inf, "inf"},               {-inf, "-inf"},       {qnan, "nan"},     {-qnan, "nan"},
        {Double::MAX_VALUE, "1.79769e+308"},              {Double::MIN_VALUE, "-1.79769e+308"},
        {4.9406564584124654e-324, "4.94066e-324"},        {-123.456789, "-123.457"},
        {1e100, "1e+100"},
    };
    for (const Case& c : cases) EXPECT_EQ(Double::toString(c.value)->toStdString(), c.text) << c.text;

    EXPECT_EQ(Float::toString(0.1f)->toStdString(), "0.1");
    EXPECT_EQ(Float::toString(Float::MAX_VALUE)->toStdString(), "3.40282e+38");
    EXPECT_EQ(Float::toString(-std::numeric_limits<float>::infinity())->toStdString(), "-inf");
    EXPECT_EQ(Float::toString(-std::nanf(""))->toStdString(), "nan");
    // The literal itself already rounds to 16777216, the nearest even float, before any text is
    // made.
    EXPECT_EQ(Float::toString(16777217.0f)->toStdString(), "1.67772e+07");
}

// Parsing skips leading white space, takes the longest valid number and ignores the rest, giving 0
// if there is none. In "1e" the exponent has no digits, so only the 1 counts; "0x1p-2" is 1 * 2^-2
// = 0.25; and a comma ends the number, so "1,5" is 1. Overflow gives a signed infinity and
// underflow gives 0, with no error in either case.
TEST(DoubleValue, Parse) {
    struct Case {
        std::string text;
        double value;
    };
    const std::vector<Case> cases = {
        {"  3.5e2xyz", 350.0}, {"1e400", inf},        {"-1e400", -inf},  {"-inf", -inf},
        {"INFINITY", inf},     {"0x10", 16.0},        {"0x1p-2", 0.25},  {"abc", 0.0},
        {"", 0.0},             {"\v\f\r\n\t+.5", 0.5}, {"1,5", 1.0},     {"1.5,25", 1.5},
        {"5.", 5.0},           {"e5", 0.0},           {"1e", 1.0},       {"- 1", 0.0},
        {"1e-400", 0.0},       {"0.1", 0.1},
    };
    for (const Case& c : cases) EXPECT_EQ(bits(Double::parse(s(c.text))), bits(c.value)) << '"' << c.text << '"';
    EXPECT_TRUE(std::isnan(Double::parse(s("nan"))));
    EXPECT_TRUE(std::isnan(Double::parse(s(" NaN(123)"))));
    EXPECT_EQ(bits(Double::parse(s("-0"))), bits(-0.0));
    EXPECT_EQ(Double::parse(nullptr), 0.0);

    // 1e39 fits a double but exceeds the largest float, about 3.4e38.
    EXPECT_EQ(Float::parse(s("1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Float::parse(s("0.1")), 0.1f);
    // strtof rounds once, straight to single precision: this text lies just above a float
    // midpoint that a detour through double would round onto, and then to even below it.
    EXPECT_EQ(bits(Float::parse(s("1.000000059604644775390626"))), bits(1.0f + 0x1p-23f));
    EXPECT_EQ(Float::parse(nullptr), 0.0f);
}

// The results match a < b ? a : b and its mirror image for max: when the comparison is false, the
// second operand wins. NaN therefore vanishes as the first argument and survives as the second,
// and of two zeros the second is returned. Swapping in std::fmin or std::fmax would break the NaN
// cases.
TEST(DoubleValue, MinMaxAbsSqrtFollowPlainComparisons) {
    EXPECT_EQ(Double::min(qnan, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(Double::min(1.0, qnan)));
    EXPECT_EQ(Double::max(qnan, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(Double::max(1.0, qnan)));
    EXPECT_EQ(bits(Double::min(-0.0, 0.0)), bits(0.0));
    EXPECT_EQ(bits(Double::min(0.0, -0.0)), bits(-0.0));
    EXPECT_EQ(Double::min(-2.0, 3.0), -2.0);
    EXPECT_EQ(Double::max(-2.0, 3.0), 3.0);
    // Negative zero is not less than zero, so a plain comparison leaves it unnegated. std::fabs
    // would clear the sign and fail here.
    EXPECT_EQ(bits(Double::abs(-0.0)), bits(-0.0));
    EXPECT_TRUE(std::isnan(Double::abs(qnan)));
    EXPECT_EQ(Double::abs(-inf), inf);
    EXPECT_EQ(Double::abs(-2.5), 2.5);
    EXPECT_EQ(Double::sqrt(2.0), 1.4142135623730951);
    EXPECT_TRUE(std::isnan(Double::sqrt(-1.0)));
    EXPECT_EQ(bits(Double::sqrt(-0.0)), bits(-0.0));
    EXPECT_EQ(Float::sqrt(2.0f), 1.41421354f);
    EXPECT_EQ(Float::min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Float::abs(-3.0f), 3.0f);
}

// MIN_VALUE is the most negative finite value, not the smallest positive one as in
// std::numeric_limits<double>::min(). It differs from MAX_VALUE only in the sign bit.
TEST(DoubleValue, Constants) {
    EXPECT_EQ(bits(Double::MAX_VALUE), 0x7FEFFFFFFFFFFFFFull);
    EXPECT_EQ(bits(Double::MIN_VALUE), 0xFFEFFFFFFFFFFFFFull);
    EXPECT_EQ(bits(Float::MAX_VALUE), 0x7F7FFFFFu);
    EXPECT_EQ(bits(Float::MIN_VALUE), 0xFF7FFFFFu);
}

TEST(BoolValue, TextAndHash) {
    EXPECT_EQ(Bool::toString(true)->toStdString(), "true");
    EXPECT_EQ(Bool::toString(false)->toStdString(), "false");
    // Both temporaries live until the end of the full expression, so equal addresses really mean
    // one object and not reused memory.
    EXPECT_EQ(Bool::toString(true).get(), Bool::toString(true).get());  // one shared string
    EXPECT_EQ(Bool::hash(true), 1);
    EXPECT_EQ(Bool::hash(false), 0);
}

// Trimming covers space, tab, CR and LF but not vertical tab, and case matters. Anything else
// raises, including the empty string and "1".
TEST(BoolValue, ParseAcceptsOnlyTheTwoWordsAfterTrimming) {
    EXPECT_TRUE(Bool::parse(s(" true ")));
    EXPECT_TRUE(Bool::parse(s("\t\r\ntrue\n")));
    EXPECT_FALSE(Bool::parse(s("false")));
    for (const std::string text : {"True", "  yes  ", "", "1", "truex", "\vtrue", "FALSE"}) {
        try {
            Bool::parse(s(text));
            ADD_FAILURE() << "accepted \"" << text << '"';
        } catch (Raised<Exception>& e) {
            // The message quotes the input untrimmed, so "  yes  " appears with its spaces.
            EXPECT_EQ(e.message()->toStdString(), "Invalid boolean value: '" + text + "'. Expected 'true' or 'false'.");
            auto trace = e->getStackTrace();
            // The fatal form leaves the test before get(0) could read from an empty trace.
            ASSERT_GE(trace->length(), 1u);
            // rfind with start position 0 can match only at the beginning, so this is a prefix
            // test that leaves the line number open.
            EXPECT_EQ(trace->get(0)->toStdString().rfind("Exception thrown in class Vx.Lang.Bool on line ", 0), 0u);
        }
    }
}
