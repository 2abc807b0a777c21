/*
 * Reads, writes and tests the members of a JSON object, which live in one hash map from key to
 * value. The typed put methods wrap their argument in a JsonValue and end in putValue. The typed
 * getters go through stored, then present, and let the value convert itself, while the kind tests
 * stop at stored. A null key is refused on all these paths, but has and remove answer false for
 * it.
 */
#include "foundation/json/JsonObject.h"

#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonWriter.h"
#include "foundation/lang/Exception.h"

namespace Vx::Json {

using Lang::String;

namespace {

// A null key would reach the map's hashing; it is refused here with a clear message.
inline void checkKey(const Ref<String>& key, const Lang::ClassRecord* site) {
    if (!key) Lang::Failures::nullReference("key", site);
}

}  // namespace

// The map field is const, so an object keeps this map for life and only its contents change.
JsonObject::JsonObject() : map(make<Map>()) {}

// Hands on the map's own reference; getValue makes the copy that a caller may keep.
const Ref<JsonValue>& JsonObject::stored(const Ref<String>& key) const {
    VX_FRAME();
    checkKey(key, &vxStaticClass());
    return map->get(key);
}

// A JSON null read by the parser is a real JsonValue of kind NULL_ and passes here. What fails is
// a null reference, which putValue can store.
const JsonValue& JsonObject::present(const Ref<String>& key) const {
    VX_FRAME();
    const Ref<JsonValue>& value = stored(key);
    if (!value) VX_FAIL(String::concat({VX_STR("Key '").get(), key.get(), VX_STR("' not found").get()}));
    return *value;
}

// The key is checked before the value is moved, so a refused call leaves the map as it was.
void JsonObject::putValue(const Ref<String>& key, Ref<JsonValue> value) {
    VX_FRAME();
    checkKey(key, &vxStaticClass());
    map->set(key, std::move(value));
}

void JsonObject::putString(const Ref<String>& key, Ref<String> value) { putValue(key, JsonValue::fromString(std::move(value))); }
void JsonObject::putInt(const Ref<String>& key, int32_t value) { putValue(key, JsonValue::fromInteger(value)); }
void JsonObject::putLong(const Ref<String>& key, int64_t value) { putValue(key, JsonValue::fromLong(value)); }
void JsonObject::putByte(const Ref<String>& key, int8_t value) { putValue(key, JsonValue::fromByte(value)); }
void JsonObject::putShort(const Ref<String>& key, int16_t value) { putValue(key, JsonValue::fromShort(value)); }
void JsonObject::putUInt(const Ref<String>& key, uint32_t value) { putValue(key, JsonValue::fromUInteger(value)); }
// The unsigned types have factories of their own, so a value above the signed range is not forced
// through a signed parameter.
void JsonObject::putULong(const Ref<String>& key, uint64_t value) { putValue(key, JsonValue::fromULong(value)); }
void JsonObject::putUByte(const Ref<String>& key, uint8_t value) { putValue(key, JsonValue::fromUByte(value)); }
void JsonObject::putUShort(const Ref<String>& key, uint16_t value) { putValue(key, JsonValue::fromUShort(value)); }
void JsonObject::putNumber(const Ref<String>& key, Ref<String> text) { putValue(key, JsonValue::fromNumber(std::move(text))); }
void JsonObject::putBool(const Ref<String>& key, bool value) { putValue(key, JsonValue::fromBool(value)); }
void JsonObject::putObject(const Ref<String>& key, Ref<JsonObject> value) { putValue(key, JsonValue::fromObject(std::move(value))); }
void JsonObject::putArray(const Ref<String>& key, Ref<JsonArray> value) { putValue(key, JsonValue::fromArray(std::move(value))); }
void JsonObject::putNull(const Ref<String>& key) { putValue(key, JsonValue::fromNull()); }

// Uses stored and not present, so a null reference put with putValue comes back as null instead of
// raising.
Ref<JsonValue> JsonObject::getValue(const Ref<String>& key) const {
    VX_FRAME();
    return stored(key);
}

// The get family: the stored value (present) converted by the value's own accessor.
#define VX_JSON_OBJECT_GET(NAME, RESULT, CONVERSION)                                         \
    RESULT JsonObject::NAME(const Ref<String>& key) const {                                  \
        VX_FRAME();                                                                          \
        return present(key).CONVERSION();                                                    \
    }
// The same list declares the getters in the class, so an entry added there gets its body here and
// needs a conversion of that name on JsonValue.
VX_JSON_GETTERS(VX_JSON_OBJECT_GET)
#undef VX_JSON_OBJECT_GET

// The is family: a stored null reference is no kind at all.
#define VX_JSON_OBJECT_IS(NAME)                                                              \
    bool JsonObject::NAME(const Ref<String>& key) const {                                    \
        VX_FRAME();                                                                          \
        const Ref<JsonValue>& value = stored(key);                                           \
        return value && value->NAME();                                                       \
    }
VX_JSON_TESTS(VX_JSON_OBJECT_IS)
#undef VX_JSON_OBJECT_IS

bool JsonObject::has(const Ref<String>& key) const { return key && map->containsKey(key); }

// The null test comes first and keeps a null key away from the map.
bool JsonObject::remove(const Ref<String>& key) { return key && map->remove(key); }

Ref<String> JsonObject::toJsonString() const {
    VX_FRAME();
    JsonWriter writer;
    writer.writeObject(*this);
    return writer.finish();
}

}  // namespace Vx::Json
