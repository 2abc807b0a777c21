// Vx::Json::JsonLexer: cuts one line of JSON text into tokens for syntax highlighting.
//
// It never fails and keeps nothing from one line to the next: a string still open at the
// end of the line ends there, and whatever is no recognised token is passed over. The
// escapes of a string follow its string token in the list and lie inside its span.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/json/JsonToken.h"
#include "foundation/lang/String.h"

namespace Vx::Json {

class JsonLexer : public Lang::Object {
    VX_OBJECT(JsonLexer, "Vx.Json.JsonLexer", Lang::Object)
public:
    JsonLexer() = default;

    // A null or empty line gives an empty list.
    static Ref<Collections::List<Ref<JsonToken>>> lexLine(const Ref<Lang::String>& line);

    static constexpr bool isDigit(uint16_t unit) noexcept { return unit >= '0' && unit <= '9'; }
    static constexpr bool isHexDigit(uint16_t unit) noexcept {
        return isDigit(unit) || (unit >= 'A' && unit <= 'F') || (unit >= 'a' && unit <= 'f');
    }
    static constexpr bool isIdentStart(uint16_t unit) noexcept {
        return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z');
    }
    static constexpr bool isIdentCont(uint16_t unit) noexcept { return isIdentStart(unit) || isDigit(unit); }
};

}  // namespace Vx::Json
