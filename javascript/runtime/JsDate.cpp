/*
 * Provides script dates, each a count of milliseconds since the epoch, and the built-in object
 * that constructs them. Scripts reach both through invokeMethod, which compares names in turn;
 * property reads find nothing and property writes are ignored. Calendar getters and the plain text
 * form share a DateTime built on first use, while the ISO form makes its own at offset zero. That
 * shared view is not rebuilt, so millis must not change once a calendar field has been read.
 */
#include "javascript/runtime/JsDate.h"

#include <cmath>
#include <string>

#include "foundation/lang/Date.h"
#include "foundation/lang/Exception.h"

namespace Vx::Js {

using Lang::String;

namespace {

// A null name matches nothing, so it falls through to the caller's error.
bool isName(const Ref<String>& text, std::string_view wanted) noexcept { return text && text->view() == wanted; }

// Converting a NaN or out-of-range double to an integer is undefined in C++, so those cases are
// settled before the cast. NaN becomes 0, values too large or small take the nearest limit, and
// fractions drop toward zero: 1.9 gives 1 and -1.9 gives -1.
int64_t dateMillisOf(double x) noexcept {
    if (std::isnan(x)) return 0;
    // The literal rounds to 2^63 as a double, one more than INT64_MAX, so equality has to be
    // caught as well.
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

int64_t currentMillis() { return static_cast<int64_t>(Lang::Date::now()->getValue()); }

JsValue number(int32_t n) { return JsValue::fromInt(n); }

}  // namespace

// ---- JsDate ----

std::optional<JsValue> JsDate::getProperty(const Ref<String>&) { return std::nullopt; }

void JsDate::setProperty(const Ref<String>&, const JsValue&) {}

Ref<Collections::List<Ref<String>>> JsDate::listPropertyNames() { return make<Collections::List<Ref<String>>>(); }

const Lang::DateTime& JsDate::datetime() {
    if (!cachedDateTime_) {
        cachedDateTime_ = make<Lang::DateTime>();
        cachedDateTime_->setEpochMillis(static_cast<uint64_t>(millis));
    }
    return *cachedDateTime_;
}

// An unknown name raises an exception instead of returning nullopt. Arguments are not read by any
// of these methods.
std::optional<JsValue> JsDate::invokeMethod(const Ref<String>& name, const std::vector<JsValue>&) {
    if (isName(name, "getTime") || isName(name, "valueOf")) return JsValue::fromNumber(static_cast<double>(millis));
    if (isName(name, "toString")) return JsValue::fromString(formatString());
    if (isName(name, "toISOString") || isName(name, "toJSON")) return JsValue::fromString(formatIsoString());
    if (isName(name, "getFullYear")) return number(datetime().getYear());
    // DateTime counts months from 1 and scripts from 0, so January is returned as 0.
    if (isName(name, "getMonth")) return number(datetime().getMonth() - 1);
    if (isName(name, "getDate")) return number(datetime().getDay());
    if (isName(name, "getDay")) return number(datetime().getDayOfWeek());
    if (isName(name, "getHours")) return number(datetime().getHour());
    if (isName(name, "getMinutes")) return number(datetime().getMinute());
    if (isName(name, "getSeconds")) return number(datetime().getSecond());
    if (isName(name, "getMilliseconds")) return number(datetime().getMillisecond());
    // Scripts expect UTC minus local time, the opposite sign to DateTime: an offset of 120 minutes
    // is returned as -120.
    if (isName(name, "getTimezoneOffset")) return number(-datetime().getTimezoneOffsetMinutes());
    VX_FAIL(String::concat({VX_STR("Date has no method '").get(), name.get(), VX_STR("'").get()}));
}

Ref<String> JsDate::formatString() {
    const Lang::DateTime& view = datetime();
    std::string text = std::string(dayName(view.getDayOfWeek())) + " " + monthName(view.getMonth()) + " " + pad2(view.getDay()) +
                       " " + std::to_string(view.getYear()) + " " + pad2(view.getHour()) + ":" + pad2(view.getMinute()) + ":" +
                       pad2(view.getSecond());
    return String::fromUtf8(text);
}

// Uses a separate view because setting the offset on the cached one would change what the calendar
// getters and formatString return afterwards.
Ref<String> JsDate::formatIsoString() const {
    auto view = make<Lang::DateTime>();
    view->setEpochMillis(static_cast<uint64_t>(millis));
    view->setTimezoneOffset(0);
    std::string text = pad4(view->getYear()) + "-" + pad2(view->getMonth()) + "-" + pad2(view->getDay()) + "T" +
                       pad2(view->getHour()) + ":" + pad2(view->getMinute()) + ":" + pad2(view->getSecond()) + "." +
                       pad3(view->getMillisecond()) + "Z";
    return String::fromUtf8(text);
}

// Day 0 is Sunday. Saturday is the fallback, so 6 and any number outside the table give "Sat"
// without reading past the array.
const char* JsDate::dayName(int32_t dayOfWeek) noexcept {
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
    return dayOfWeek >= 0 && dayOfWeek <= 5 ? names[dayOfWeek] : "Sat";
}

// Takes months from 1, as DateTime gives them, not the zero-based number getMonth returns to
// scripts. 12 and anything out of range give "Dec".
const char* JsDate::monthName(int32_t month) noexcept {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov"};
    return month >= 1 && month <= 11 ? names[month - 1] : "Dec";
}

std::string JsDate::pad2(int32_t n) { return (n >= 0 && n <= 9 ? "0" : "") + std::to_string(n); }

// Pads to three digits, so 7 becomes "007" and 42 becomes "042"; the ISO fraction would otherwise
// read 7 ms as seven tenths.
std::string JsDate::pad3(int32_t n) { return (n <= 9 ? "00" : n <= 99 ? "0" : "") + std::to_string(n); }

// A year such as 987 becomes "0987", while longer years are left at full length.
std::string JsDate::pad4(int32_t n) { return (n <= 9 ? "000" : n <= 99 ? "00" : n <= 999 ? "0" : "") + std::to_string(n); }

// ---- JsDateBuiltin ----

std::optional<JsValue> JsDateBuiltin::getProperty(const Ref<String>&) { return std::nullopt; }

void JsDateBuiltin::setProperty(const Ref<String>&, const JsValue&) {}

std::optional<JsValue> JsDateBuiltin::invokeMethod(const Ref<String>& name, const std::vector<JsValue>&) {
    if (isName(name, "now")) return JsValue::fromNumber(static_cast<double>(currentMillis()));
    VX_FAIL(String::concat({VX_STR("Date has no static method '").get(), name.get(), VX_STR("'").get()}));
}

// Lists the one name that invokeMethod answers, so the two must be changed together.
Ref<Collections::List<Ref<String>>> JsDateBuiltin::listPropertyNames() {
    auto names = make<Collections::List<Ref<String>>>();
    names->add(VX_STR("now"));
    return names;
}

JsValue JsDateBuiltin::construct(const std::vector<JsValue>& arguments) {
    // The emptiness test has to come first, since arguments[0] must not be read from an empty
    // list.
    int64_t millis = !arguments.empty() && arguments[0].isNumber() ? dateMillisOf(arguments[0].numberValue) : currentMillis();
    // The date is made through the runtime's heap, not as a counted reference like the DateTime
    // views.
    return JsValue::fromHostObject(heap_.make<JsDate>(millis));
}

}  // namespace Vx::Js
