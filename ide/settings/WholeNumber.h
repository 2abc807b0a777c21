// RiDir::WholeNumber: the one reading of a whole number that the settings take from a field
// of the Settings window or from a configuration file.
//
// The text, after leading blanks, is an optional sign and decimal digits; what follows the
// digits is not looked at. The digits are read in 64 bits, saturating far beyond any bound,
// and the bounds are checked in that width, so a number too large for a setting is out of
// range instead of wrapping into it: "4294967301" is far above every bound, not 5.
#pragma once

#include <cstdint>

#include "foundation/json/JsonFields.h"
#include "foundation/json/JsonValue.h"
#include "foundation/lang/String.h"

namespace RiDir {

class WholeNumber {
public:
    // Whether the text starts with a number; its value goes to `value`.
    static bool read(const Vx::Ref<Vx::Lang::String>& text, int64_t& value);
    // Whether the text starts with a number within low..high.
    static bool readWithin(const Vx::Ref<Vx::Lang::String>& text, int32_t low, int32_t high, int32_t& value);
    // Whether the JSON value is a number; its whole part goes to `value`.
    static bool readJson(const Vx::Ref<Vx::Json::JsonValue>& json, int64_t& value);
    // The member of a configuration file as a whole number: false for an absent key, and for a
    // value that is no number (noted in the reading as not taken).
    static bool readField(const Vx::Json::JsonFields& fields, const Vx::Ref<Vx::Lang::String>& key, int64_t& value);
    // The same, clamped into low..high and stored in the field.
    static bool readClamped(const Vx::Json::JsonFields& fields, const Vx::Ref<Vx::Lang::String>& key, int32_t low,
                            int32_t high, int32_t& field);
    static int32_t clamp(int64_t value, int32_t low, int32_t high);
};

}  // namespace RiDir
