// Vx::Json::JsonToken: one coloured span of a JSON line, in UTF-16 units.
#pragma once

#include <cstdint>

#include "foundation/json/JsonTokenKind.h"

namespace Vx::Json {

class JsonToken : public Lang::Object {
    VX_OBJECT(JsonToken, "Vx.Json.JsonToken", Lang::Object)
public:
    JsonToken(int32_t start, int32_t length, int32_t kind) noexcept : start(start), length(length), kind(kind) {}

    const int32_t start;
    const int32_t length;
    const int32_t kind;
};

}  // namespace Vx::Json
