// The typed accessors of the two JSON containers, listed once: JsonObject (by key) and
// JsonArray (by index) expand these lists into their declarations and definitions.
#pragma once

// VX_JSON_GETTER(name, result type, the JsonValue conversion it reads through)
#define VX_JSON_GETTERS(VX_JSON_GETTER)                                                      \
    VX_JSON_GETTER(getString, Ref<Lang::String>, asString)                                   \
    VX_JSON_GETTER(getInt, int32_t, asInteger)                                               \
    VX_JSON_GETTER(getLong, int64_t, asLong)                                                 \
    VX_JSON_GETTER(getByte, int8_t, asByte)                                                  \
    VX_JSON_GETTER(getShort, int16_t, asShort)                                               \
    VX_JSON_GETTER(getUInt, uint32_t, asUInteger)                                            \
    VX_JSON_GETTER(getULong, uint64_t, asULong)                                              \
    VX_JSON_GETTER(getUByte, uint8_t, asUByte)                                               \
    VX_JSON_GETTER(getUShort, uint16_t, asUShort)                                            \
    VX_JSON_GETTER(getFloat, float, asFloat)                                                 \
    VX_JSON_GETTER(getBool, bool, asBool)                                                    \
    VX_JSON_GETTER(getJsonObject, Ref<JsonObject>, asObject)                                 \
    VX_JSON_GETTER(getJsonArray, Ref<JsonArray>, asArray)                                    \
    VX_JSON_GETTER(getType, int32_t, getType)

// VX_JSON_TEST(name): the kind tests, named as JsonValue names them.
#define VX_JSON_TESTS(VX_JSON_TEST)                                                          \
    VX_JSON_TEST(isString)                                                                   \
    VX_JSON_TEST(isNumber)                                                                   \
    VX_JSON_TEST(isBool)                                                                     \
    VX_JSON_TEST(isNull)                                                                     \
    VX_JSON_TEST(isObject)                                                                   \
    VX_JSON_TEST(isArray)
