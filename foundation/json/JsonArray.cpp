/*
 * Holds JSON elements as JsonValue references in a shared list and converts on the way in and out.
 * The typed adders wrap their argument and pass it to addValue; the typed getters and kind tests
 * are generated from the lists in JsonAccessors.h. A slot may hold a null reference, which getters
 * refuse, kind tests answer with false and indexOf skips.
 */
#include "foundation/json/JsonArray.h"

#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonWriter.h"
#include "foundation/lang/Exception.h"

namespace Vx::Json {

using Lang::String;

JsonArray::JsonArray() : list(Elements::newList()) {}

// The separate names let the caller, not overload resolution, settle width and sign: 4294967295
// fits addUInt but not addInt.
void JsonArray::addString(Ref<String> value) { addValue(JsonValue::fromString(std::move(value))); }
void JsonArray::addInt(int32_t value) { addValue(JsonValue::fromInteger(value)); }
void JsonArray::addLong(int64_t value) { addValue(JsonValue::fromLong(value)); }
void JsonArray::addByte(int8_t value) { addValue(JsonValue::fromByte(value)); }
void JsonArray::addShort(int16_t value) { addValue(JsonValue::fromShort(value)); }
void JsonArray::addUInt(uint32_t value) { addValue(JsonValue::fromUInteger(value)); }
void JsonArray::addULong(uint64_t value) { addValue(JsonValue::fromULong(value)); }
void JsonArray::addUByte(uint8_t value) { addValue(JsonValue::fromUByte(value)); }
void JsonArray::addUShort(uint16_t value) { addValue(JsonValue::fromUShort(value)); }
void JsonArray::addNumber(Ref<String> text) { addValue(JsonValue::fromNumber(std::move(text))); }
void JsonArray::addBool(bool value) { addValue(JsonValue::fromBool(value)); }
void JsonArray::addObject(Ref<JsonObject> value) { addValue(JsonValue::fromObject(std::move(value))); }
void JsonArray::addArray(Ref<JsonArray> value) { addValue(JsonValue::fromArray(std::move(value))); }
void JsonArray::addNull() { addValue(JsonValue::fromNull()); }

// The result refers to the element itself, so it is good only while something, normally the list,
// still holds that element. The getters use it at once and return the converted value.
const JsonValue& JsonArray::present(int32_t index) const {
    VX_FRAME();
    const Ref<JsonValue>& value = list->get(index);
    if (!value) Lang::Failures::nullReference("element", &vxStaticClass());
    return *value;
}

// For getInt this yields a method returning int32_t through present(index).asInteger(). A new
// entry in the shared list gets its declaration and its definition here without further edits to
// this class.
#define VX_JSON_ARRAY_GET(NAME, RESULT, CONVERSION)                                          \
    RESULT JsonArray::NAME(int32_t index) const {                                            \
        VX_FRAME();                                                                          \
        return present(index).CONVERSION();                                                  \
    }
VX_JSON_GETTERS(VX_JSON_ARRAY_GET)
#undef VX_JSON_ARRAY_GET

// As for objects, a null element is no kind at all.
#define VX_JSON_ARRAY_IS(NAME)                                                               \
    bool JsonArray::NAME(int32_t index) const {                                              \
        VX_FRAME();                                                                          \
        const Ref<JsonValue>& value = list->get(index);                                      \
        return value && value->NAME();                                                       \
    }
VX_JSON_TESTS(VX_JSON_ARRAY_IS)
#undef VX_JSON_ARRAY_IS

int32_t JsonArray::indexOf(const Ref<JsonValue>& value) const {
    // A null argument raises instead of matching a null slot.
    VX_FRAME();
    if (!value) Lang::Failures::nullReference("value", &vxStaticClass());
    // Converted once, before the loop, while each element is converted as it is reached. Elements
    // of different kinds match when their texts agree, and among duplicates the lowest index wins.
    Ref<String> wanted = value->toString();
    for (int32_t i = 0; i < list->getSize(); i++) {
        const Ref<JsonValue>& element = list->get(i);
        if (element && element->toString()->equals(wanted.get())) return i;
    }
    return -1;
}

// Each call has a writer of its own, so nothing carries over between calls; finish comes last
// because it hands over the text that writeArray built.
Ref<String> JsonArray::toJsonString() const {
    VX_FRAME();
    JsonWriter writer;
    writer.writeArray(*this);
    return writer.finish();
}

}  // namespace Vx::Json
