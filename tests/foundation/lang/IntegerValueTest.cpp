/*
 * Pins down parsing, printing, hashing, conversion and comparison for the integer value types from
 * Byte to ULong. Each row of the parsing table goes through parseAndPrint, which picks a reader by
 * type name and prints what it read, so signed and unsigned expectations fit one table as text.
 * The rows show two reading rules: types up to 32 bits behave like strtol or strtoul followed by a
 * cut to their width, while Long and ULong take the digits modulo 2^64. Out-of-range text yields a
 * number, with no error raised.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/lang/Byte.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "foundation/lang/Short.h"
#include "foundation/lang/UByte.h"
#include "foundation/lang/UInt.h"
#include "foundation/lang/ULong.h"
#include "foundation/lang/UShort.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

Ref<String> s(const std::string& text) { return String::fromUtf8(text); }

// parse of the named type followed by its toString, so one table covers every reader.
std::string parseAndPrint(const std::string& type, const std::string& text) {
    // Built once, on the first call. Lookup uses at(), so a misspelt type name in a table row
    // throws instead of adding an empty function and calling it.
    static const std::map<std::string, std::function<Ref<String>(const Ref<String>&)>> readers = {
        {"Byte", [](const Ref<String>& t) { return Byte::toString(Byte::parse(t)); }},
        {"UByte", [](const Ref<String>& t) { return UByte::toString(UByte::parse(t)); }},
        {"Short", [](const Ref<String>& t) { return Short::toString(Short::parse(t)); }},
        {"UShort", [](const Ref<String>& t) { return UShort::toString(UShort::parse(t)); }},
        {"Int", [](const Ref<String>& t) { return Int::toString(Int::parse(t)); }},
        {"UInt", [](const Ref<String>& t) { return UInt::toString(UInt::parse(t)); }},
        {"Long", [](const Ref<String>& t) { return Long::toString(Long::parse(t)); }},
        {"ULong", [](const Ref<String>& t) { return ULong::toString(ULong::parse(t)); }},
    };
    return readers.at(type)(s(text))->toStdString();
}

}  // namespace

// For the narrow types, 99999999999 as Int is cut to 99999999999 - 23 * 2^32 = 1215752191, and
// text beyond 64 bits saturates first: LONG_MAX has all low bits set and so gives -1. Long does
// not saturate, so 18446744073709551616, which is 2^64, gives 0. White space differs too: Int
// skips \v and \f, while Long and ULong stop at \v and read 0. ULong accepts a plus sign but no
// minus, whereas UInt wraps "-1" to 4294967295. Only decimal digits count, so "0x10" reads as 0.
TEST(IntegerValue, ParseThenPrint) {
    struct Case {
        const char* type;
        std::string text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Int", "  -42abc", "-42"},
        {"Int", "+7", "7"},
        {"Int", "abc", "0"},
        {"Int", "", "0"},
        {"Int", "0x1F", "0"},
        {"Int", "\v5", "5"},
        {"Int", "\f\r\n\t 12", "12"},
        {"Int", "- 5", "0"},
        {"Int", "--5", "0"},
        {"Int", "1.9", "1"},
        {"Int", "2147483648", "-2147483648"},
        {"Int", "99999999999", "1215752191"},
        {"Int", "99999999999999999999", "-1"},
        {"Int", "-99999999999999999999", "0"},  // strtol saturates to LONG_MIN, low 32 bits 0
        {"Int", "-2147483649", "2147483647"},
        {"Short", "40000", "-25536"},
        {"Short", "-32769", "32767"},
        {"Byte", "200", "-56"},
        {"Byte", "-128", "-128"},
        {"UByte", "-1", "255"},
        {"UByte", "256", "0"},
        {"UShort", "65537", "1"},
        {"UInt", "-1", "4294967295"},
        {"UInt", "4294967296", "0"},
        {"UInt", "99999999999999999999", "4294967295"},  // strtoul saturates to ULONG_MAX
        {"UInt", "-99999999999999999999", "4294967295"},
        {"Long", "\v5", "0"},
        {"Long", "\f5", "0"},
        {"Long", "- 5", "0"},
        {"Long", "--5", "0"},
        {"Long", " \t+42xyz", "42"},
        {"Long", "\r\n-17", "-17"},
        {"Long", "9223372036854775807", "9223372036854775807"},
        {"Long", "9223372036854775808", "-9223372036854775808"},
        {"Long", "-9223372036854775808", "-9223372036854775808"},
        {"Long", "18446744073709551615", "-1"},
        {"Long", "18446744073709551616", "0"},
        {"Long", "00000000000000000000000012", "12"},
        {"Long", "0x10", "0"},
        {"ULong", "-5", "0"},
        {"ULong", "+5", "5"},
        {"ULong", "18446744073709551615", "18446744073709551615"},
        {"ULong", "18446744073709551616", "0"},
        {"ULong", "36893488147419103237", "5"},  // 2 * 2^64 + 5
        {"ULong", "\v5", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseAndPrint(c.type, c.text), c.expected) << c.type << " of \"" << c.text << '"';
}

// Null reads as 0, just as text without digits does, so a caller cannot tell either from a real
// "0".
TEST(IntegerValue, ParseOfNullIsZero) {
    EXPECT_EQ(Int::parse(nullptr), 0);
    EXPECT_EQ(UInt::parse(nullptr), 0u);
    EXPECT_EQ(Long::parse(nullptr), 0);
    EXPECT_EQ(ULong::parse(nullptr), 0u);
}

TEST(IntegerValue, ParseStopsAtTheFirstNul) {
    // The explicit length of 4 carries the zero byte into the string. The result must be 12, not
    // 123, under both reading rules, which is why Int and Long are each tried.
    uint8_t bytes[] = {'1', '2', 0, '3'};
    Ref<String> text = String::fromByteRange(bytes, 4);
    EXPECT_EQ(Int::parse(text), 12);
    EXPECT_EQ(Long::parse(text), 12);
}

TEST(IntegerValue, ConstantsAndTheirText) {
    EXPECT_EQ(Byte::toString(Byte::MIN_VALUE)->toStdString(), "-128");
    EXPECT_EQ(Byte::toString(Byte::MAX_VALUE)->toStdString(), "127");
    EXPECT_EQ(UByte::toString(UByte::MAX_VALUE)->toStdString(), "255");
    EXPECT_EQ(UByte::MIN_VALUE, 0);
    EXPECT_EQ(Short::toString(Short::MIN_VALUE)->toStdString(), "-32768");
    EXPECT_EQ(UShort::toString(UShort::MAX_VALUE)->toStdString(), "65535");
    // The lowest value has no positive counterpart in its own type, so a printer that negates
    // first and then writes digits would overflow here. The Long minimum below covers the same
    // edge at 64 bits.
    EXPECT_EQ(Int::toString(Int::MIN_VALUE)->toStdString(), "-2147483648");
    EXPECT_EQ(Int::toString(Int::MAX_VALUE)->toStdString(), "2147483647");
    EXPECT_EQ(UInt::toString(UInt::MAX_VALUE)->toStdString(), "4294967295");
    EXPECT_EQ(Long::toString(Long::MIN_VALUE)->toStdString(), "-9223372036854775808");
    EXPECT_EQ(Long::toString(Long::MAX_VALUE)->toStdString(), "9223372036854775807");
    EXPECT_EQ(ULong::toString(ULong::MAX_VALUE)->toStdString(), "18446744073709551615");
    EXPECT_EQ(ULong::MIN_VALUE, 0u);
    EXPECT_EQ(Int::toString(0)->toStdString(), "0");
    EXPECT_EQ(UShort::toString(65)->toStdString(), "65");  // a number, not the letter A
}

// The 64 bit results match XOR of the upper and lower halves: -1 gives 0xFFFFFFFF ^ 0xFFFFFFFF =
// 0, and 2^32 gives 1 ^ 0 = 1. Narrower types hash to their own value, with UInt reread as signed.
// Equal numbers of different types can thus hash differently: -1 is -1 as a Short but 0 as a Long.
TEST(IntegerValue, Hash) {
    EXPECT_EQ(Long::hash(-1), 0);
    EXPECT_EQ(Long::hash(4294967296LL), 1);
    EXPECT_EQ(Long::hash(0x1234567800000000LL), 0x12345678);
    EXPECT_EQ(ULong::hash(0xFFFFFFFF00000000ULL), -1);
    EXPECT_EQ(ULong::hash(4294967296ULL), 1);
    EXPECT_EQ(UInt::hash(4294967295u), -1);
    EXPECT_EQ(Int::hash(-7), -7);
    EXPECT_EQ(Short::hash(-1), -1);
    EXPECT_EQ(UShort::hash(65535), 65535);
    EXPECT_EQ(Byte::hash(-128), -128);
    EXPECT_EQ(UByte::hash(255), 255);
}

// Widening follows the source type: signed values extend their sign, so Byte -1 becomes 65535 as
// UShort, while UByte 255 stays 255 as Int. Narrowing keeps the low bits and never clamps, unlike
// the conversions from Double.
TEST(IntegerValue, ConversionsKeepBitsModuloTheTargetWidth) {
    EXPECT_EQ(Int::toUInt(-1), 4294967295u);
    EXPECT_EQ(Int::toULong(-1), 18446744073709551615ull);
    EXPECT_EQ(Int::toLong(-1), -1);
    EXPECT_EQ(Int::toUByte(300), 44);
    EXPECT_EQ(Int::toShort(40000), -25536);
    EXPECT_EQ(Int::toUShort(-1), 65535);
    EXPECT_EQ(UByte::toByte(255), -1);
    EXPECT_EQ(UByte::toInt(255), 255);
    EXPECT_EQ(Byte::toUShort(-1), 65535);
    EXPECT_EQ(Byte::toUInt(-1), 4294967295u);
    EXPECT_EQ(Byte::toULong(-1), 18446744073709551615ull);
    EXPECT_EQ(Short::toUByte(-1), 255);
    EXPECT_EQ(UShort::toShort(65535), -1);
    EXPECT_EQ(UShort::toLong(65535), 65535);
    EXPECT_EQ(UInt::toInt(4294967295u), -1);
    EXPECT_EQ(UInt::toLong(4294967295u), 4294967295LL);
    // The low 32 bits are 0x80000001, which as a signed value is -2^31 + 1 = -2147483647.
    EXPECT_EQ(Long::toInt(0x1'8000'0001LL), -2147483647);
    EXPECT_EQ(Long::toUInt(-1), 4294967295u);
    EXPECT_EQ(Long::toULong(Long::MIN_VALUE), 9223372036854775808ull);
    EXPECT_EQ(ULong::toLong(ULong::MAX_VALUE), -1);
    EXPECT_EQ(ULong::toUShort(0x12345ull), 0x2345);
}

TEST(IntegerValue, ConversionsToFloatingRoundToNearestEven) {
    // Above 2^24 a float holds only even integers. 16777217 lies midway between 16777216 and
    // 16777218 and goes down; the next line's tie goes up, so truncation would fail there.
    EXPECT_EQ(Int::toFloat(16777217), 16777216.0f);
    EXPECT_EQ(Int::toFloat(16777219), 16777220.0f);  // tie goes to the even neighbour
    EXPECT_EQ(Int::toDouble(Int::MIN_VALUE), -2147483648.0);
    EXPECT_EQ(UInt::toFloat(4294967295u), 4294967296.0f);
    EXPECT_EQ(UInt::toDouble(4294967295u), 4294967295.0);
    // This is 2^53 + 1, the first positive integer a double cannot hold; the tie falls to 2^53.
    EXPECT_EQ(Long::toDouble(9007199254740993LL), 9007199254740992.0);
    EXPECT_EQ(Long::toDouble(-9007199254740993LL), -9007199254740992.0);
    EXPECT_EQ(ULong::toDouble(ULong::MAX_VALUE), 18446744073709551616.0);
    EXPECT_EQ(ULong::toFloat(ULong::MAX_VALUE), 18446744073709551616.0f);
    // The top bit is set, so a conversion that passed through a signed 64 bit integer would come
    // out negative.
    EXPECT_EQ(ULong::toDouble(9223372036854775809ull), 9223372036854775808.0);
    EXPECT_EQ(Byte::toFloat(-128), -128.0f);
    EXPECT_EQ(UShort::toDouble(65535), 65535.0);
}

TEST(IntegerValue, ToBool) {
    EXPECT_TRUE(Int::toBool(-1));
    EXPECT_TRUE(Int::toBool(Int::MIN_VALUE));
    EXPECT_TRUE(Long::toBool(Long::MIN_VALUE));
    // Only bit 63 is set, so a test that first cut the value to 32 bits would see zero and answer
    // false.
    EXPECT_TRUE(ULong::toBool(1ull << 63));
    EXPECT_TRUE(Byte::toBool(-128));
    EXPECT_FALSE(Int::toBool(0));
    EXPECT_FALSE(UShort::toBool(0));
}

TEST(IntegerValue, MinMaxAbs) {
    EXPECT_EQ(Int::min(1, -1), -1);
    EXPECT_EQ(Int::max(1, -1), 1);
    EXPECT_EQ(UInt::min(1, 4294967295u), 1u);  // the same bits as Int 1 and -1
    EXPECT_EQ(UInt::max(1, 4294967295u), 4294967295u);
    EXPECT_EQ(Long::min(Long::MIN_VALUE, Long::MAX_VALUE), Long::MIN_VALUE);
    // Read as signed, ULong::MAX_VALUE would be -1 and lose to 1, so this needs an unsigned
    // comparison.
    EXPECT_EQ(ULong::max(1, ULong::MAX_VALUE), ULong::MAX_VALUE);
    EXPECT_EQ(Byte::max(-1, 1), 1);
    EXPECT_EQ(UByte::max(1, 255), 255);
    EXPECT_EQ(Short::min(-32768, 32767), -32768);
    EXPECT_EQ(UShort::min(65535, 2), 2);

    EXPECT_EQ(Int::abs(-5), 5);
    EXPECT_EQ(Int::abs(5), 5);
    // The magnitude does not fit, so the minimum comes back unchanged and abs can return a
    // negative number. For Byte, 128 cut to 8 bits is -128 again, while -127 still gives 127.
    EXPECT_EQ(Int::abs(Int::MIN_VALUE), Int::MIN_VALUE);
    EXPECT_EQ(Short::abs(-32768), -32768);
    EXPECT_EQ(Short::abs(-32767), 32767);
    EXPECT_EQ(Byte::abs(-128), -128);
    EXPECT_EQ(Byte::abs(-127), 127);
    EXPECT_EQ(Long::abs(Long::MIN_VALUE), Long::MIN_VALUE);
    EXPECT_EQ(Long::abs(-9223372036854775807LL), 9223372036854775807LL);
}
