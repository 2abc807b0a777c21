/*
 * Turns text and JSON numbers into integers, telling success by the return value and leaving the
 * caller's variable alone on failure. Parsing happens in one place, read, which works in 64 bits;
 * the JSON and field readers end up there. Narrowing to 32 bits comes last, after a range test or
 * clamp.
 */
#include "ide/settings/WholeNumber.h"

namespace RiDir {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Past this the value is beyond every bound a setting has; adding digits would only wrap it.
constexpr uint64_t saturation = uint64_t(1) << 62;

}  // namespace

bool WholeNumber::read(const Vx::Ref<Vx::Lang::String>& text, int64_t& value) {
    if (!text) return false;
    std::string_view view = text->view();
    size_t at = 0;
    while (at < view.size() && blank(view[at])) ++at;
    bool negative = false;
    if (at < view.size() && (view[at] == '+' || view[at] == '-')) negative = view[at++] == '-';
    // At least one digit must follow the sign, so "-", "+ 5" and "" are refused.
    if (at >= view.size() || view[at] < '0' || view[at] > '9') return false;
    uint64_t magnitude = 0;
    for (; at < view.size() && view[at] >= '0' && view[at] <= '9'; ++at)
        if (magnitude < saturation) magnitude = magnitude * 10 + static_cast<uint64_t>(view[at] - '0');
    if (magnitude > saturation) magnitude = saturation;
    // The magnitude is at most 2^62 here, so neither the cast nor the negation can overflow.
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool WholeNumber::readWithin(const Vx::Ref<Vx::Lang::String>& text, int32_t low, int32_t high, int32_t& value) {
    int64_t read = 0;
    // The local hides the method of the same name, hence the qualified call. Both bounds are
    // inclusive.
    if (!WholeNumber::read(text, read) || read < low || read > high) return false;
    value = static_cast<int32_t>(read);
    return true;
}

bool WholeNumber::readJson(const Vx::Ref<Vx::Json::JsonValue>& json, int64_t& value) {
    // Goes through the number's text, where read stops at a decimal point: the text 12.9 gives 12.
    return json && json->isNumber() && read(json->toString(), value);
}

bool WholeNumber::readField(const Vx::Json::JsonFields& fields, const Vx::Ref<Vx::Lang::String>& key, int64_t& value) {
    Vx::Ref<Vx::Json::JsonValue> number = fields.number(key);
    if (!number) return false;
    if (readJson(number, value)) return true;
    // A bare word the parser took for a number ("fast", "-").
    fields.refuse(key, "a whole number");
    return false;
}

bool WholeNumber::readClamped(const Vx::Json::JsonFields& fields, const Vx::Ref<Vx::Lang::String>& key, int32_t low,
                              int32_t high, int32_t& field) {
    int64_t value = 0;
    if (!readField(fields, key, value)) return false;
    field = clamp(value, low, high);
    return true;
}

int32_t WholeNumber::clamp(int64_t value, int32_t low, int32_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int32_t>(value);
}

}  // namespace RiDir
