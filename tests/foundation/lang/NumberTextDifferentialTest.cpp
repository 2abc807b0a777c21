// Number text against the C library in the "C" locale, over many generated inputs; and the
// same again with the process switched to a locale whose decimal point is a comma, where the
// C library itself changes but the value types must not.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/lang/Byte.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Float.h"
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

// Texts of the shapes the readers meet: white space, signs, digit runs long enough to
// overflow, fractions, exponents, hexadecimal, inf/nan words, and junk after the number
// (commas and dots included, which a comma locale would read differently).
std::vector<std::string> generatedTexts(size_t count) {
    std::mt19937_64 rng(20240611);
    auto pick = [&](const char* set) { return set[rng() % std::strlen(set)]; };
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    auto digits = [&](size_t n, const char* set = "0123456789") {
        std::string d;
        for (size_t i = 0; i < n; ++i) d += pick(set);
        return d;
    };
    std::vector<std::string> out;
    for (size_t k = 0; k < count; ++k) {
        std::string t;
        if (chance(40))
            for (int n = rng() % 3; n >= 0; --n) t += pick(" \t\n\v\f\r");
        if (chance(50)) t += pick("+-");
        if (chance(5)) t += pick("+- ");
        switch (rng() % 10) {
            case 0: t += "0x" + digits(rng() % 18, "0123456789abcdefABCDEF"); if (chance(50)) t += "p" + std::string(chance(50) ? "-" : "") + digits(1 + rng() % 3); break;
            case 1: t += std::vector<std::string>{"inf", "INF", "Infinity", "infinit", "nan", "NaN", "nan(12)", "in"}[rng() % 8]; break;
            case 2: t += digits(15 + rng() % 25); break;
            default:
                t += digits(rng() % 12);
                if (chance(50)) t += (chance(85) ? "." : ",") + digits(rng() % 12);
                if (chance(40)) t += std::string(1, pick("eE")) + (chance(50) ? std::string(1, pick("+-")) : "") + digits(rng() % 4);
        }
        if (chance(50)) t += digits(1 + rng() % 4, "xyz,.e-+ 019");
        out.push_back(t);
    }
    return out;
}

// The Long reader's rule spelled out: the digits' exact value, cut to 64 bits. Texts with more
// than 38 digits would overflow even 128 bits, so those compare only their low 64 bits, which
// 128-bit wrap-around keeps.
int64_t referenceLong(const std::string& s, bool allowMinus) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || (allowMinus && s[i] == '-'))) negative = s[i++] == '-';
    unsigned __int128 value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + unsigned(s[i] - '0');
    uint64_t low = static_cast<uint64_t>(value);
    return static_cast<int64_t>(negative ? 0 - low : low);
}

struct Readings {
    std::vector<uint64_t> integers;  // every integer reader, in a fixed order
    std::vector<uint64_t> doubles;
    std::vector<uint32_t> floats;
};

// The C library's readings, to be taken while the process locale is "C".
Readings referenceReadings(const std::vector<std::string>& texts) {
    Readings r;
    for (const std::string& t : texts) {
        long sl = std::strtol(t.c_str(), nullptr, 10);
        unsigned long ul = std::strtoul(t.c_str(), nullptr, 10);
        r.integers.insert(r.integers.end(),
                          {uint64_t(int8_t(sl)), uint64_t(int16_t(sl)), uint64_t(int32_t(sl)), uint64_t(uint8_t(ul)),
                           uint64_t(uint16_t(ul)), uint64_t(uint32_t(ul)), uint64_t(referenceLong(t, true)),
                           uint64_t(referenceLong(t, false))});
        double d = std::strtod(t.c_str(), nullptr);
        float f = std::strtof(t.c_str(), nullptr);
        uint64_t db;
        uint32_t fb;
        std::memcpy(&db, &d, 8);
        std::memcpy(&fb, &f, 4);
        r.doubles.push_back(db);
        r.floats.push_back(fb);
    }
    return r;
}

Readings ourReadings(const std::vector<std::string>& texts) {
    Readings r;
    for (const std::string& t : texts) {
        Ref<String> s = String::fromUtf8(t);
        r.integers.insert(r.integers.end(),
                          {uint64_t(Byte::parse(s)), uint64_t(Short::parse(s)), uint64_t(Int::parse(s)),
                           uint64_t(UByte::parse(s)), uint64_t(UShort::parse(s)), uint64_t(UInt::parse(s)),
                           uint64_t(Long::parse(s)), uint64_t(ULong::parse(s))});
        double d = Double::parse(s);
        float f = Float::parse(s);
        uint64_t db;
        uint32_t fb;
        std::memcpy(&db, &d, 8);
        std::memcpy(&fb, &f, 4);
        r.doubles.push_back(db);
        r.floats.push_back(fb);
    }
    return r;
}

// Doubles to print: raw bit patterns (NaNs of both signs, infinities, subnormals), values read
// from generated texts, and values on the rounding edges of six significant digits.
std::vector<double> generatedDoubles(size_t count) {
    std::mt19937_64 rng(77);
    std::vector<double> out = {0.0, -0.0, 999999.5, 999999.49999999994, 9.999995e-5, 9.9999949999e-5,
                               0.0001, 1e-5, 123456.5, 1e16, 5e-324, 1.7976931348623157e308};
    for (size_t k = 0; k < count; ++k) {
        double d;
        switch (k % 3) {
            case 0: {
                uint64_t b = rng();
                std::memcpy(&d, &b, 8);
                break;
            }
            case 1: d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 80); break;
            default: {
                // d.ddddd5 × 10^e: ties and near-ties of the sixth digit.
                char text[40];
                std::snprintf(text, sizeof text, "%d.%05d5e%d", 1 + int(rng() % 9), int(rng() % 100000),
                              int(rng() % 40) - 20);
                d = std::strtod(text, nullptr);
                if (rng() % 2) d = -d;
            }
        }
        out.push_back(d);
    }
    return out;
}

std::string referenceG(double d) {
    if (d != d) return "nan";  // the C library may print "-nan"; the value types never do
    char text[64];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}

std::vector<std::string> referencePrintings(const std::vector<double>& values, const std::vector<int64_t>& integers) {
    std::vector<std::string> out;
    char text[160];
    for (double d : values) {
        out.push_back(referenceG(d));
        out.push_back(referenceG(static_cast<double>(static_cast<float>(d))));
    }
    for (int64_t v : integers) {
        std::snprintf(text, sizeof text, "%d|%u|%d|%u|%d|%u|%lld|%llu", int(int8_t(v)), unsigned(uint8_t(v)),
                      int(int16_t(v)), unsigned(uint16_t(v)), int(int32_t(v)), unsigned(uint32_t(v)),
                      static_cast<long long>(v), static_cast<unsigned long long>(v));
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> ourPrintings(const std::vector<double>& values, const std::vector<int64_t>& integers) {
    std::vector<std::string> out;
    for (double d : values) {
        out.push_back(Double::toString(d)->toStdString());
        out.push_back(Float::toString(static_cast<float>(d))->toStdString());
    }
    for (int64_t v : integers) {
        out.push_back(Byte::toString(int8_t(v))->toStdString() + "|" + UByte::toString(uint8_t(v))->toStdString() + "|" +
                      Short::toString(int16_t(v))->toStdString() + "|" + UShort::toString(uint16_t(v))->toStdString() +
                      "|" + Int::toString(int32_t(v))->toStdString() + "|" + UInt::toString(uint32_t(v))->toStdString() +
                      "|" + Long::toString(v)->toStdString() + "|" + ULong::toString(uint64_t(v))->toStdString());
    }
    return out;
}

std::vector<int64_t> generatedIntegers(size_t count) {
    std::mt19937_64 rng(5);
    std::vector<int64_t> out = {0, -1, 1, INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX, 128, 255, 32768, 65535};
    for (size_t k = 0; k < count; ++k) out.push_back(static_cast<int64_t>(rng() >> (rng() % 64)) * (k % 2 ? -1 : 1));
    return out;
}

template <class T>
void expectSame(const std::vector<T>& ours, const std::vector<T>& reference, const char* what,
                const std::vector<std::string>* texts = nullptr, size_t perText = 1) {
    ASSERT_EQ(ours.size(), reference.size());
    int reported = 0;
    for (size_t i = 0; i < ours.size() && reported < 10; ++i) {
        if (ours[i] == reference[i]) continue;
        ++reported;
        ADD_FAILURE() << what << " #" << i << (texts ? " of \"" + (*texts)[i / perText] + "\"" : std::string())
                      << ": got " << testing::PrintToString(ours[i]) << ", C library "
                      << testing::PrintToString(reference[i]);
    }
}

// A locale whose decimal point is a comma, switched on for the life of the object.
class CommaLocale {
public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "es_ES.UTF-8",
                                 "it_IT.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8", "de_AT.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                name_ = name;
                return;
            }
        }
        std::setlocale(LC_ALL, "C");
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    const char* name() const { return name_; }

private:
    const char* name_ = nullptr;
};

constexpr size_t textCount = 20000;
constexpr size_t valueCount = 20000;

}  // namespace

TEST(NumberTextDifferential, ParseMatchesTheCLibrary) {
    std::setlocale(LC_ALL, "C");
    auto texts = generatedTexts(textCount);
    Readings reference = referenceReadings(texts);
    Readings ours = ourReadings(texts);
    expectSame(ours.integers, reference.integers, "integer reading", &texts, 8);
    expectSame(ours.doubles, reference.doubles, "Double.parse bits", &texts);
    expectSame(ours.floats, reference.floats, "Float.parse bits", &texts);
}

TEST(NumberTextDifferential, ToStringMatchesTheCLibrary) {
    std::setlocale(LC_ALL, "C");
    auto values = generatedDoubles(valueCount);
    auto integers = generatedIntegers(valueCount);
    expectSame(ourPrintings(values, integers), referencePrintings(values, integers), "toString");
}

TEST(NumberTextDifferential, CommaLocaleChangesNothing) {
    std::setlocale(LC_ALL, "C");
    auto texts = generatedTexts(textCount);
    auto values = generatedDoubles(valueCount);
    auto integers = generatedIntegers(valueCount);
    Readings reference = referenceReadings(texts);
    auto printed = referencePrintings(values, integers);

    CommaLocale comma;
    if (!comma.name()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The C library itself now reads and writes with a comma...
    char text[16];
    std::snprintf(text, sizeof text, "%g", 1.5);
    ASSERT_STREQ(text, "1,5") << comma.name();
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);
    // ...and the value types do not.
    EXPECT_EQ(Double::toString(1.5)->toStdString(), "1.5");
    EXPECT_EQ(Double::parse(String::fromUtf8("1,5")), 1.0);
    EXPECT_EQ(Float::parse(String::fromUtf8("2.25")), 2.25f);
    Readings ours = ourReadings(texts);
    expectSame(ours.integers, reference.integers, "integer reading", &texts, 8);
    expectSame(ours.doubles, reference.doubles, "Double.parse bits", &texts);
    expectSame(ours.floats, reference.floats, "Float.parse bits", &texts);
    expectSame(ourPrintings(values, integers), printed, "toString");
}
