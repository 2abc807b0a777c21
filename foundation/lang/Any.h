// Vx::Lang::Any: the top type, a value held as a 16-bit type tag and a 64-bit payload.
//
// Tag 0 is an object reference (which may be null); a primitive value has bit 7 set and its
// type in the other bits. The two low bits qualify a primitive: 0x01 nullable, 0x02 null.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/lang/Object.h"

namespace Vx::Lang {

enum class AnyTag : uint16_t {
    Object = 0,
    Byte = 128,
    UByte = 132,
    Short = 144,
    UShort = 148,
    Int = 160,
    UInt = 164,
    Float = 168,
    Long = 176,
    ULong = 180,
    Double = 184,
    Bool = 192,
};

inline constexpr uint16_t anyTagNullable = 0x01;
inline constexpr uint16_t anyTagNull = 0x02;

class Any {
public:
    // The record of Vx.Lang.Any, the parent of every value type's record.
    static const ClassRecord& vxStaticClass() noexcept;

    Any() noexcept = default;
    Any(Ref<Object> object) noexcept : object_(std::move(object)) {}

    static Any ofByte(int8_t v) noexcept { return primitive(AnyTag::Byte, static_cast<uint64_t>(static_cast<int64_t>(v))); }
    static Any ofUByte(uint8_t v) noexcept { return primitive(AnyTag::UByte, v); }
    static Any ofShort(int16_t v) noexcept { return primitive(AnyTag::Short, static_cast<uint64_t>(static_cast<int64_t>(v))); }
    static Any ofUShort(uint16_t v) noexcept { return primitive(AnyTag::UShort, v); }
    static Any ofInt(int32_t v) noexcept { return primitive(AnyTag::Int, static_cast<uint64_t>(static_cast<int64_t>(v))); }
    static Any ofUInt(uint32_t v) noexcept { return primitive(AnyTag::UInt, v); }
    static Any ofLong(int64_t v) noexcept { return primitive(AnyTag::Long, static_cast<uint64_t>(v)); }
    static Any ofULong(uint64_t v) noexcept { return primitive(AnyTag::ULong, v); }
    static Any ofFloat(float v) noexcept {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return primitive(AnyTag::Float, bits);
    }
    static Any ofDouble(double v) noexcept {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return primitive(AnyTag::Double, bits);
    }
    static Any ofBool(bool v) noexcept { return primitive(AnyTag::Bool, v ? 1 : 0); }
    // A value with an explicit tag word and payload (reflection and tests of invalid tags).
    static Any raw(uint16_t tag, uint64_t payload) noexcept {
        Any a;
        a.tag_ = tag;
        a.payload_ = payload;
        return a;
    }

    uint16_t tag() const noexcept { return tag_; }
    uint64_t payload() const noexcept { return payload_; }
    bool isObject() const noexcept { return tag_ == 0; }
    const Ref<Object>& object() const noexcept { return object_; }
    // The tag without its two qualifying bits.
    uint16_t baseTag() const noexcept { return static_cast<uint16_t>(tag_ & ~3u); }
    static bool isValidPrimitiveTag(uint16_t tag) noexcept;

    int64_t asLong() const noexcept { return static_cast<int64_t>(payload_); }
    uint64_t asULong() const noexcept { return payload_; }
    double asDouble() const noexcept {
        double d;
        std::memcpy(&d, &payload_, 8);
        return d;
    }
    float asFloat() const noexcept {
        uint32_t bits = static_cast<uint32_t>(payload_);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    bool asBool() const noexcept { return payload_ & 1; }

    // Slot 0 and 1 of Any: the value type's text and hash, the object's own for objects. A
    // null object and a null nullable primitive print "null" and hash to 0; a tag that names
    // no primitive type raises "Invalid primitive type".
    Ref<String> toString() const;
    int32_t hash() const;

private:
    static Any primitive(AnyTag tag, uint64_t payload) noexcept { return raw(static_cast<uint16_t>(tag), payload); }
    uint16_t tag_ = 0;
    uint64_t payload_ = 0;
    Ref<Object> object_;
};

}  // namespace Vx::Lang
