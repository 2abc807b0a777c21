/*
 * Builds JSON values, hands their payloads back in checked form and turns them into text. The
 * constructor pairs a kind with a payload unchecked, so the payload accessors test again what the
 * Any really holds, and the as-methods test the kind before calling them. Numbers travel as text
 * in both directions: factories format them, as-methods parse them. Text output goes through
 * JsonWriter, which in turn calls the payload accessors and the UTF-8 run check at the end.
 */
#include "foundation/json/JsonValue.h"

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonWriter.h"
#include "foundation/lang/Bool.h"
#include "foundation/lang/Byte.h"
#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Float.h"
#include "foundation/lang/Int.h"
#include "foundation/lang/Long.h"
#include "foundation/lang/Short.h"
#include "foundation/lang/UByte.h"
#include "foundation/lang/UInt.h"
#include "foundation/lang/ULong.h"
#include "foundation/lang/UShort.h"

namespace Vx::Json {

using Lang::Any;
using Lang::String;

namespace {

// Shared by all the number factories. The text is not examined, so malformed text shows up only
// when a conversion or a reader of the output meets it.
Ref<JsonValue> number(Ref<String> text) {
    return make<JsonValue>(Any(Ref<Lang::Object>(std::move(text))), JsonValueType::NUMBER);
}

}  // namespace

// Returns a reference to the string the payload holds, not a copy, so the caller must keep this
// value or take a Ref of its own.
const String& JsonValue::stringPayload() const {
    VX_FRAME();
    if (!value.isObject()) VX_FAIL("Can't cast Any to String");
    const Lang::Object* object = value.object().get();
    if (!object) VX_FAIL("NullCastError: cannot cast null Any to non-null String");
    // The class must be String exactly, whereas the object and array accessors also take
    // subclasses. The static_cast below relies on this test.
    if (&object->classRecord() != &String::vxStaticClass()) VX_FAIL("Can't cast Any to String");
    return *static_cast<const String*>(object);
}

bool JsonValue::boolPayload() const {
    VX_FRAME();
    // An object payload is never a Bool; this branch only chooses between the null message and the
    // wrong-type message.
    if (value.isObject()) {
        if (!value.object()) VX_FAIL("NullCastError: cannot cast null Any to non-null Bool");
        VX_FAIL("Can't cast Any to Bool");
    }
    // The type is compared before the null flag, so a null of another type is reported as a wrong
    // type and only a null Bool as a null.
    if (value.baseTag() != static_cast<uint16_t>(Lang::AnyTag::Bool)) VX_FAIL("Can't cast Any to Bool");
    if (value.tag() & Lang::anyTagNull) VX_FAIL("NullCastError: cannot cast null Any to non-null Bool");
    return value.asBool();
}

JsonObject& JsonValue::objectPayload() const {
    VX_FRAME();
    if (!value.isObject()) VX_FAIL("Can't cast Any to JsonObject");
    Lang::Object* object = value.object().get();
    if (!object) VX_FAIL("NullCastError: cannot cast null Any to non-null JsonObject");
    // A subclass of JsonObject passes here.
    if (!object->isInstanceOf(JsonObject::vxStaticClass())) VX_FAIL("Can't cast Any to JsonObject");
    return *static_cast<JsonObject*>(object);
}

JsonArray& JsonValue::arrayPayload() const {
    VX_FRAME();
    if (!value.isObject()) VX_FAIL("Can't cast Any to JsonArray");
    Lang::Object* object = value.object().get();
    if (!object) VX_FAIL("NullCastError: cannot cast null Any to non-null JsonArray");
    if (!object->isInstanceOf(JsonArray::vxStaticClass())) VX_FAIL("Can't cast Any to JsonArray");
    return *static_cast<JsonArray*>(object);
}

Ref<String> JsonValue::asString() const {
    VX_FRAME();
    if (type != JsonValueType::STRING) VX_FAIL("JsonValue is not a string");
    return Ref<String>(const_cast<String*>(&stringPayload()));
}

// The number conversions: the kind test, then the target type's parse of the text.
#define VX_JSON_NUMBER_AS(NAME, RESULT, TYPE)                                                \
    RESULT JsonValue::NAME() const {                                                         \
        VX_FRAME();                                                                          \
        if (type != JsonValueType::NUMBER) VX_FAIL("JsonValue is not a number");             \
        return Lang::TYPE::parse(Ref<String>(const_cast<String*>(&stringPayload())));        \
    }
// A STRING value holding "12" raises here although its text would parse: the kind decides, not the
// content. Range and syntax are left to the target type's parse.
VX_JSON_NUMBER_AS(asInteger, int32_t, Int)
VX_JSON_NUMBER_AS(asLong, int64_t, Long)
VX_JSON_NUMBER_AS(asByte, int8_t, Byte)
VX_JSON_NUMBER_AS(asShort, int16_t, Short)
VX_JSON_NUMBER_AS(asUInteger, uint32_t, UInt)
VX_JSON_NUMBER_AS(asULong, uint64_t, ULong)
VX_JSON_NUMBER_AS(asUByte, uint8_t, UByte)
VX_JSON_NUMBER_AS(asUShort, uint16_t, UShort)
VX_JSON_NUMBER_AS(asDouble, double, Double)
VX_JSON_NUMBER_AS(asFloat, float, Float)
#undef VX_JSON_NUMBER_AS

bool JsonValue::asBool() const {
    VX_FRAME();
    if (type != JsonValueType::BOOL) VX_FAIL("JsonValue is not a boolean");
    return boolPayload();
}

// Hands out the container itself, not a copy, so changes made through the result show in this
// value too.
Ref<JsonObject> JsonValue::asObject() const {
    VX_FRAME();
    if (type != JsonValueType::OBJECT) VX_FAIL("JsonValue is not an object");
    return Ref<JsonObject>(&objectPayload());
}

Ref<JsonArray> JsonValue::asArray() const {
    VX_FRAME();
    if (type != JsonValueType::ARRAY) VX_FAIL("JsonValue is not an array");
    return Ref<JsonArray>(&arrayPayload());
}

Ref<String> JsonValue::toString() const {
    try {
        switch (type) {
            case JsonValueType::STRING:
            case JsonValueType::NUMBER:
                return Ref<String>(const_cast<String*>(&stringPayload()));
            case JsonValueType::BOOL:
                return Lang::Bool::toString(boolPayload());
            case JsonValueType::NULL_:
                return VX_STR("null");
            case JsonValueType::OBJECT:
                return objectPayload().toString();
            case JsonValueType::ARRAY:
                return arrayPayload().toString();
            default:
                return VX_STR("unknown");
        }
    } catch (RaisedBase&) {
        // Reached when the payload does not fit the kind, or when a container's own toString
        // raises. Each kind gets a neutral text, and a string falls to the default, the empty
        // text.
        switch (type) {
            case JsonValueType::NUMBER: return VX_STR("0");
            case JsonValueType::BOOL: return VX_STR("false");
            case JsonValueType::OBJECT: return VX_STR("{}");
            case JsonValueType::ARRAY: return VX_STR("[]");
            default: return String::empty();
        }
    }
}

// Unlike toString, this lets failures through: a mismatched payload raises, and so does nesting
// beyond the writer's maxDepth.
Ref<String> JsonValue::toJsonString() const {
    VX_FRAME();
    JsonWriter writer;
    writer.writeValue(this);
    return writer.finish();
}

// A null reference is accepted here and raises only when the payload is read.
Ref<JsonValue> JsonValue::fromString(Ref<String> text) {
    return make<JsonValue>(Any(Ref<Lang::Object>(std::move(text))), JsonValueType::STRING);
}
// JsonWriter copies this text unquoted and unescaped, so the caller must pass a complete JSON
// number.
Ref<JsonValue> JsonValue::fromNumber(Ref<String> text) { return number(std::move(text)); }
Ref<JsonValue> JsonValue::fromInteger(int32_t v) { return number(Lang::Int::toString(v)); }
Ref<JsonValue> JsonValue::fromLong(int64_t v) { return number(Lang::Long::toString(v)); }
Ref<JsonValue> JsonValue::fromByte(int8_t v) { return number(Lang::Byte::toString(v)); }
Ref<JsonValue> JsonValue::fromShort(int16_t v) { return number(Lang::Short::toString(v)); }
Ref<JsonValue> JsonValue::fromUInteger(uint32_t v) { return number(Lang::UInt::toString(v)); }
Ref<JsonValue> JsonValue::fromULong(uint64_t v) { return number(Lang::ULong::toString(v)); }
Ref<JsonValue> JsonValue::fromUByte(uint8_t v) { return number(Lang::UByte::toString(v)); }
Ref<JsonValue> JsonValue::fromUShort(uint16_t v) { return number(Lang::UShort::toString(v)); }
Ref<JsonValue> JsonValue::fromDouble(double v) { return number(Lang::Double::toString(v)); }
Ref<JsonValue> JsonValue::fromFloat(float v) { return number(Lang::Float::toString(v)); }
Ref<JsonValue> JsonValue::fromBool(bool v) { return make<JsonValue>(Any::ofBool(v), JsonValueType::BOOL); }
Ref<JsonValue> JsonValue::fromObject(Ref<JsonObject> object) {
    return make<JsonValue>(Any(Ref<Lang::Object>(std::move(object))), JsonValueType::OBJECT);
}
Ref<JsonValue> JsonValue::fromArray(Ref<JsonArray> array) {
    return make<JsonValue>(Any(Ref<Lang::Object>(std::move(array))), JsonValueType::ARRAY);
}
// The payload stays empty because toString and the writer go by the kind alone for null.
Ref<JsonValue> JsonValue::fromNull() { return make<JsonValue>(Any(), JsonValueType::NULL_); }

Ref<String> JsonValue::escapeJsonString(const Ref<String>& text) {
    VX_FRAME();
    if (!text || text->isEmpty()) return String::empty();
    std::string out;
    // The 8 spare bytes cover a few escapes without reallocating; text with more escapes just
    // makes the buffer grow.
    out.reserve(static_cast<size_t>(text->byteLength()) + 8);
    JsonWriter::appendEscaped(out, *text);
    return String::fromUtf8(out);
}

void JsonValue::appendHexNibble(Lang::StringBuilder& builder, int32_t nibble) {
    // Lowercase digits: 9 gives 57, '9', and 10 gives 97, 'a'. The caller must pass 0 to 15, as
    // nothing is masked.
    builder.addChar(static_cast<uint16_t>(nibble > 9 ? nibble + 87 : nibble + 48));
}

uint32_t JsonValue::utf8SequenceLength(const Ref<String>& text, uint32_t index, uint32_t length) {
    VX_FRAME();
    if (!text) VX_FAIL("Null reference: text");
    uint32_t c = text->characterAt(index);
    // Units that cannot lead a sequence leave early, before any following unit is read.
    if (c < 0xC2 || c > 0xF4) return 0;
    uint32_t next[3];
    uint32_t available = 0;
    // The 64-bit sum keeps an index near the top of the uint32_t range from wrapping round and
    // passing the bound.
    while (available < 3 && static_cast<uint64_t>(index) + 1 + available < length) {
        next[available] = text->characterAt(index + 1 + available);
        available++;
    }
    return byteRunLength(c, next, available);
}

// The lead's range sets how many continuations are needed and its payload bits; each continuation
// then adds six bits. For E2 82 AC the code goes 2, 130, 8364 (0x20AC), and the result is 3.
uint32_t JsonValue::byteRunLength(uint32_t c, const uint32_t* continuation, uint32_t available) noexcept {
    uint32_t needed;
    uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
        needed = 1;
        code = c - 0xC0;
    } else if (c >= 0xE0 && c <= 0xEF) {
        needed = 2;
        code = c - 0xE0;
    } else if (c >= 0xF0 && c <= 0xF4) {
        needed = 3;
        code = c - 0xF0;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (available < needed) return 0;
    for (uint32_t k = 0; k < needed; k++) {
        if (continuation[k] < 0x80 || continuation[k] > 0xBF) return 0;
        code = code * 64 + (continuation[k] - 0x80);
    }
    // Rejects overlong forms such as F0 80 80 80 and codes past Unicode's end such as F4 90 80 80,
    // which gives 0x110000.
    if (needed == 3 && (code < 0x10000 || code > 0x10FFFF)) return 0;
    // Rejects overlong forms and surrogates, such as ED A0 80 for 0xD800. Two-byte sequences need
    // no such test, as the lowest lead, C2, already gives at least 0x80.
    if (needed == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
    return needed + 1;
}

}  // namespace Vx::Json
