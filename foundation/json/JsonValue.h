// Vx::Json::JsonValue: one immutable JSON value, a kind plus a payload held in an Any.
//
// Numbers are kept as their text and converted only when a caller asks for a given type,
// with that type's lenient parse. Access is strict: asking for the wrong kind raises an
// exception naming the kind. Equality and hash stay the identity of Vx.Lang.Object.
#pragma once

#include <cstdint>

#include "foundation/json/JsonSlab.h"
#include "foundation/json/JsonValueType.h"
#include "foundation/lang/Any.h"
#include "foundation/lang/String.h"
#include "foundation/lang/StringBuilder.h"

namespace Vx::Json {

class JsonObject;
class JsonArray;

class JsonValue : public Lang::Object {
    VX_OBJECT(JsonValue, "Vx.Json.JsonValue", Lang::Object)
public:
    // Takes both fields unchecked; the factories pair them correctly.
    JsonValue(Lang::Any value, int32_t type) noexcept : value(std::move(value)), type(type) {}
    // A copy is an object of its own, never part of the original's slab.
    JsonValue(const JsonValue& other) noexcept : Object(other), value(other.value), type(other.type) {}

    const Lang::Any& getValue() const noexcept { return value; }
    int32_t getType() const noexcept { return type; }

    bool isString() const noexcept { return type == JsonValueType::STRING; }
    bool isNumber() const noexcept { return type == JsonValueType::NUMBER; }
    bool isBool() const noexcept { return type == JsonValueType::BOOL; }
    bool isNull() const noexcept { return type == JsonValueType::NULL_; }
    bool isObject() const noexcept { return type == JsonValueType::OBJECT; }
    bool isArray() const noexcept { return type == JsonValueType::ARRAY; }

    Ref<Lang::String> asString() const;
    int32_t asInteger() const;
    int64_t asLong() const;
    int8_t asByte() const;
    int16_t asShort() const;
    uint32_t asUInteger() const;
    uint64_t asULong() const;
    uint8_t asUByte() const;
    uint16_t asUShort() const;
    double asDouble() const;
    float asFloat() const;
    bool asBool() const;
    Ref<JsonObject> asObject() const;
    Ref<JsonArray> asArray() const;

    // The display text: strings unquoted and unescaped, containers "Object". Never throws.
    Ref<Lang::String> toString() const override;
    Ref<Lang::String> toJsonString() const;

    static Ref<JsonValue> fromString(Ref<Lang::String> text);
    static Ref<JsonValue> fromNumber(Ref<Lang::String> text);
    static Ref<JsonValue> fromInteger(int32_t v);
    static Ref<JsonValue> fromLong(int64_t v);
    static Ref<JsonValue> fromByte(int8_t v);
    static Ref<JsonValue> fromShort(int16_t v);
    static Ref<JsonValue> fromUInteger(uint32_t v);
    static Ref<JsonValue> fromULong(uint64_t v);
    static Ref<JsonValue> fromUByte(uint8_t v);
    static Ref<JsonValue> fromUShort(uint16_t v);
    static Ref<JsonValue> fromDouble(double v);
    static Ref<JsonValue> fromFloat(float v);
    static Ref<JsonValue> fromBool(bool v);
    static Ref<JsonValue> fromObject(Ref<JsonObject> object);
    static Ref<JsonValue> fromArray(Ref<JsonArray> array);
    static Ref<JsonValue> fromNull();

    // The text form's string escaper, without the surrounding quotation marks.
    static Ref<Lang::String> escapeJsonString(const Ref<Lang::String>& text);
    static void appendHexNibble(Lang::StringBuilder& builder, int32_t nibble);
    // 2, 3 or 4 when the units from `index` on, each taken as a byte, form one well-formed
    // UTF-8 sequence of that length; otherwise 0.
    static uint32_t utf8SequenceLength(const Ref<Lang::String>& text, uint32_t index, uint32_t length);
    // The length of the byte-valued run that lead unit `c` starts, given the `available` units
    // after it (at most three are read): 2 to 4, or 0 when they form no well-formed sequence.
    static uint32_t byteRunLength(uint32_t c, const uint32_t* continuation, uint32_t available) noexcept;

    // The payload as the kind needs it, raising the cast failures of a missing or foreign
    // payload; the writer reads values through these.
    const Lang::String& stringPayload() const;
    bool boolPayload() const;
    JsonObject& objectPayload() const;
    JsonArray& arrayPayload() const;

    static void operator delete(void* p) noexcept { ::operator delete(p); }
    // Values the parser placed in a slab give their storage back to it.
    static void operator delete(JsonValue* p, std::destroying_delete_t) noexcept {
        JsonSlab::destroy(p, p->slabOffset_);
    }

    const Lang::Any value;
    const int32_t type;

private:
    friend class JsonParser;
    JsonValue(Lang::Any value, int32_t type, uint32_t slabOffset) noexcept
        : value(std::move(value)), type(type), slabOffset_(slabOffset) {}

    const uint32_t slabOffset_ = 0;
};

}  // namespace Vx::Json
