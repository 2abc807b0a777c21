// Vx::Json::JsonArray: the elements of a JSON array, in the order they were added.
//
// Elements are shared references; indexes outside 0 to size - 1 raise the list's
// "Index out of bounds: " failure. indexOf compares display texts, contains identities.
#pragma once

#include "foundation/json/JsonAccessors.h"

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/json/JsonValue.h"

namespace Vx::Json {

class JsonObject;

class JsonArray : public Lang::Object {
    VX_OBJECT(JsonArray, "Vx.Json.JsonArray", Lang::Object)
public:
    using Elements = Collections::List<Ref<JsonValue>>;

    JsonArray();
    // A copy shares the elements (the list), as the field's copy does, but is an object of its
    // own, never part of the original's slab.
    JsonArray(const JsonArray& other) noexcept : Object(other), list(other.list) {}

    void addString(Ref<Lang::String> value);
    void addInt(int32_t value);
    void addLong(int64_t value);
    void addByte(int8_t value);
    void addShort(int16_t value);
    void addUInt(uint32_t value);
    void addULong(uint64_t value);
    void addUByte(uint8_t value);
    void addUShort(uint16_t value);
    void addNumber(Ref<Lang::String> text);
    void addBool(bool value);
    void addObject(Ref<JsonObject> value);
    void addArray(Ref<JsonArray> value);
    void addNull();
    // Stores the reference itself, a null one included.
    void addValue(Ref<JsonValue> value) { list->add(std::move(value)); }

    Ref<JsonValue> getValue(int32_t index) const { return list->get(index); }
#define VX_JSON_DECLARE_GETTER(NAME, RESULT, CONVERSION) RESULT NAME(int32_t index) const;
    VX_JSON_GETTERS(VX_JSON_DECLARE_GETTER)
#undef VX_JSON_DECLARE_GETTER

#define VX_JSON_DECLARE_TEST(NAME) bool NAME(int32_t index) const;
    VX_JSON_TESTS(VX_JSON_DECLARE_TEST)
#undef VX_JSON_DECLARE_TEST

    void set(int32_t index, Ref<JsonValue> value) { list->set(index, std::move(value)); }
    Ref<JsonValue> remove(int32_t index) { return list->removeAt(index); }
    int32_t size() const noexcept { return list->getSize(); }
    bool isEmpty() const noexcept { return list->isEmpty(); }
    int32_t indexOf(const Ref<JsonValue>& value) const;
    bool contains(const Ref<JsonValue>& value) const { return list->contains(value); }
    Ref<Lang::String> toJsonString() const;

    static void operator delete(void* p) noexcept { ::operator delete(p); }
    // Arrays the parser placed in a slab give their storage back to it.
    static void operator delete(JsonArray* p, std::destroying_delete_t) noexcept {
        JsonSlab::destroy(p, p->slabOffset_);
    }

    const Ref<Elements> list;

private:
    friend class JsonParser;
    JsonArray(Ref<Elements> list, uint32_t slabOffset) noexcept : list(std::move(list)), slabOffset_(slabOffset) {}

    const uint32_t slabOffset_ = 0;

    // The element for the get family; a stored null reference raises "Null reference: element".
    const JsonValue& present(int32_t index) const;
};

}  // namespace Vx::Json
