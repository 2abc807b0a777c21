// Vx::Json::JsonObject: the members of a JSON object, kept in a HashMap<String, JsonValue>.
//
// The member order (keys, and the written text) is the map's key order, not the order of
// insertion. Values are shared: putting a value stores that very object. A missing key
// raises KeyNotFoundException; only has and remove answer for it.
#pragma once

#include "foundation/json/JsonAccessors.h"

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/json/JsonValue.h"

namespace Vx::Json {

class JsonArray;

class JsonObject : public Lang::Object {
    VX_OBJECT(JsonObject, "Vx.Json.JsonObject", Lang::Object)
public:
    using Map = Collections::HashMap<Ref<Lang::String>, Ref<JsonValue>>;

    JsonObject();
    // A copy shares the members (the map), as the field's copy does, but is an object of its
    // own, never part of the original's slab.
    JsonObject(const JsonObject& other) noexcept : Object(other), map(other.map) {}

    void putString(const Ref<Lang::String>& key, Ref<Lang::String> value);
    void putInt(const Ref<Lang::String>& key, int32_t value);
    void putLong(const Ref<Lang::String>& key, int64_t value);
    void putByte(const Ref<Lang::String>& key, int8_t value);
    void putShort(const Ref<Lang::String>& key, int16_t value);
    void putUInt(const Ref<Lang::String>& key, uint32_t value);
    void putULong(const Ref<Lang::String>& key, uint64_t value);
    void putUByte(const Ref<Lang::String>& key, uint8_t value);
    void putUShort(const Ref<Lang::String>& key, uint16_t value);
    void putNumber(const Ref<Lang::String>& key, Ref<Lang::String> text);
    void putBool(const Ref<Lang::String>& key, bool value);
    void putObject(const Ref<Lang::String>& key, Ref<JsonObject> value);
    void putArray(const Ref<Lang::String>& key, Ref<JsonArray> value);
    void putNull(const Ref<Lang::String>& key);
    // Stores the reference itself, a null one included.
    void putValue(const Ref<Lang::String>& key, Ref<JsonValue> value);

    Ref<JsonValue> getValue(const Ref<Lang::String>& key) const;
#define VX_JSON_DECLARE_GETTER(NAME, RESULT, CONVERSION) RESULT NAME(const Ref<Lang::String>& key) const;
    VX_JSON_GETTERS(VX_JSON_DECLARE_GETTER)
#undef VX_JSON_DECLARE_GETTER
    Ref<JsonObject> getObject(const Ref<Lang::String>& key) const { return getJsonObject(key); }
    Ref<JsonArray> getArray(const Ref<Lang::String>& key) const { return getJsonArray(key); }

#define VX_JSON_DECLARE_TEST(NAME) bool NAME(const Ref<Lang::String>& key) const;
    VX_JSON_TESTS(VX_JSON_DECLARE_TEST)
#undef VX_JSON_DECLARE_TEST

    bool has(const Ref<Lang::String>& key) const;
    bool remove(const Ref<Lang::String>& key);
    Ref<Collections::List<Ref<Lang::String>>> keys() const { return map->buildKeys(); }
    int32_t size() const noexcept { return map->getSize(); }
    bool isEmpty() const noexcept { return map->isEmpty(); }
    Ref<Lang::String> toJsonString() const;

    static void operator delete(void* p) noexcept { ::operator delete(p); }
    // Objects the parser placed in a slab give their storage back to it.
    static void operator delete(JsonObject* p, std::destroying_delete_t) noexcept {
        JsonSlab::destroy(p, p->slabOffset_);
    }

    const Ref<Map> map;

private:
    friend class JsonParser;
    JsonObject(Ref<Map> map, uint32_t slabOffset) noexcept : map(std::move(map)), slabOffset_(slabOffset) {}

    const uint32_t slabOffset_ = 0;

    // The stored value for the get family: a missing key raises KeyNotFoundException, a
    // stored null reference "Key '<key>' not found".
    const JsonValue& present(const Ref<Lang::String>& key) const;
    // The stored reference (possibly null); a missing key raises KeyNotFoundException.
    const Ref<JsonValue>& stored(const Ref<Lang::String>& key) const;
};

}  // namespace Vx::Json

// getArray hands out arrays by reference, so every user of an object needs the array class
// complete; it needs nothing of this file's class to be complete itself.
#include "foundation/json/JsonArray.h"
