// The pattern shared by the value types (Byte ... ULong, Float, Double, Bool).
//
// A value type is a class of static operations over a plain C++ number; the value itself has
// no fields and allocates nothing. The integer types share IntegerValue<T> (decimal text,
// modular conversions, min/max/abs), the floating types FloatingValue<T> ("%g" text,
// truncating and clamping conversions). Number text never depends on the process locale:
// printing uses to_chars, which is defined as printf in the "C" locale, and parsing uses the
// C library's readers bound to a "C" locale of their own.
#pragma once

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "foundation/lang/Any.h"
#include "foundation/lang/String.h"

// Declares the run-time class record of a value type (its parent is Vx.Lang.Any).
#define VX_VALUE_TYPE(FULLNAME)                                                              \
public:                                                                                      \
    static const ::Vx::Lang::ClassRecord& vxStaticClass() noexcept {                         \
        static const ::Vx::Lang::ClassRecord record(FULLNAME, &::Vx::Lang::Any::vxStaticClass()); \
        return record;                                                                       \
    }                                                                                        \
                                                                                             \
private:

namespace Vx::Lang::Detail {

// The "C" locale for the number readers, made once; null only if the C library cannot make
// it, and then the readers fall back to the process locale.
inline locale_t cNumberLocale() noexcept {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// strtol and strtoul in base 10 on 64-bit long, as the C locale reads them.
inline int64_t readSigned(const Ref<String>& text) noexcept {
    if (!text) return 0;
    locale_t c = cNumberLocale();
    return c ? strtol_l(text->cString(), nullptr, 10, c) : std::strtol(text->cString(), nullptr, 10);
}
inline uint64_t readUnsigned(const Ref<String>& text) noexcept {
    if (!text) return 0;
    locale_t c = cNumberLocale();
    return c ? strtoul_l(text->cString(), nullptr, 10, c) : std::strtoul(text->cString(), nullptr, 10);
}

template <class T>
class IntegerValue {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using Unsigned = std::make_unsigned_t<T>;

public:
    static constexpr T MAX_VALUE = std::numeric_limits<T>::max();
    static constexpr T MIN_VALUE = std::numeric_limits<T>::min();

    static Ref<String> toString(T value) {
        char text[24];
        char* end = std::to_chars(text, text + sizeof text, value).ptr;
        return String::fromUtf8(text, static_cast<uint32_t>(end - text));
    }

    // Integer to integer keeps the value modulo 2^width of the target (C++20 casts do).
    static constexpr int8_t toByte(T v) noexcept { return static_cast<int8_t>(v); }
    static constexpr uint8_t toUByte(T v) noexcept { return static_cast<uint8_t>(v); }
    static constexpr int16_t toShort(T v) noexcept { return static_cast<int16_t>(v); }
    static constexpr uint16_t toUShort(T v) noexcept { return static_cast<uint16_t>(v); }
    static constexpr int32_t toInt(T v) noexcept { return static_cast<int32_t>(v); }
    static constexpr uint32_t toUInt(T v) noexcept { return static_cast<uint32_t>(v); }
    static constexpr int64_t toLong(T v) noexcept { return static_cast<int64_t>(v); }
    static constexpr uint64_t toULong(T v) noexcept { return static_cast<uint64_t>(v); }
    static constexpr float toFloat(T v) noexcept { return static_cast<float>(v); }
    static constexpr double toDouble(T v) noexcept { return static_cast<double>(v); }
    static constexpr bool toBool(T v) noexcept { return v != 0; }

    static constexpr T min(T a, T b) noexcept { return a < b ? a : b; }
    static constexpr T max(T a, T b) noexcept { return a > b ? a : b; }
    // Negation wraps, so the most negative value is its own absolute value.
    static constexpr T abs(T a) noexcept
        requires std::is_signed_v<T>
    {
        return a < 0 ? static_cast<T>(Unsigned(0) - static_cast<Unsigned>(a)) : a;
    }
};

// Truncation toward zero clamped to the range of I; NaN gives 0. The bounds are compared as
// doubles: every limit used here (or the power of two just past it) is exact in a double.
template <class I>
constexpr I clampToInteger(double v) noexcept {
    if (!(v == v)) return 0;
    if constexpr (std::is_signed_v<I>) {
        constexpr double low = static_cast<double>(std::numeric_limits<I>::min());
        if (v <= low) return std::numeric_limits<I>::min();
        if (v >= -low) return std::numeric_limits<I>::max();
    } else {
        if (v <= 0) return 0;
        constexpr double past = 2.0 * static_cast<double>(std::numeric_limits<I>::max() / 2 + 1);
        if (v >= past) return std::numeric_limits<I>::max();
    }
    return static_cast<I>(v);
}

template <class T>
class FloatingValue {
    static_assert(std::is_floating_point_v<T>);

public:
    static constexpr T MAX_VALUE = std::numeric_limits<T>::max();
    static constexpr T MIN_VALUE = -std::numeric_limits<T>::max();

    // printf "%g" of the value widened to double; every NaN prints as "nan".
    static Ref<String> toString(T value) {
        double v = static_cast<double>(value);
        if (v != v) return VX_STR("nan");
        char text[32];
        char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr;
        return String::fromUtf8(text, static_cast<uint32_t>(end - text));
    }

    static constexpr int32_t toInt(T v) noexcept { return clampToInteger<int32_t>(v); }
    static constexpr int64_t toLong(T v) noexcept { return clampToInteger<int64_t>(v); }
    static constexpr uint32_t toUInt(T v) noexcept { return clampToInteger<uint32_t>(v); }
    static constexpr uint64_t toULong(T v) noexcept { return clampToInteger<uint64_t>(v); }
    // The narrow types go through the Int clamp and keep the low bits.
    static constexpr int8_t toByte(T v) noexcept { return static_cast<int8_t>(toInt(v)); }
    static constexpr uint8_t toUByte(T v) noexcept { return static_cast<uint8_t>(toInt(v)); }
    static constexpr int16_t toShort(T v) noexcept { return static_cast<int16_t>(toInt(v)); }
    static constexpr uint16_t toUShort(T v) noexcept { return static_cast<uint16_t>(toInt(v)); }
    // NaN is not 0, so it converts to true.
    static constexpr bool toBool(T v) noexcept { return !(v == 0); }

    // The value clamped to the UInt range, those bits read as Int.
    static constexpr int32_t hash(T v) noexcept { return static_cast<int32_t>(toUInt(v)); }

    // Plain IEEE comparisons: NaN and signed zeros fall out of them as they do.
    static constexpr T min(T a, T b) noexcept { return a < b ? a : b; }
    static constexpr T max(T a, T b) noexcept { return a > b ? a : b; }
    static constexpr T abs(T a) noexcept { return a < 0 ? -a : a; }
    static T sqrt(T a) noexcept { return std::sqrt(a); }
};

}  // namespace Vx::Lang::Detail
