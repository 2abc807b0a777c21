// Date objects and the Date global, in fixed zones without summer time so that every local
// field is known: UTC and nine hours east of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/javascript/interpreter/JsScriptRunner.h"

namespace {

// Switches the time zone of the whole process for one scope and puts the old one back at its end.
// `tzset` has to follow each change of TZ so that the C library takes up the new value.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        // Copied before `setenv`, which may invalidate the pointer that `getenv` returned.
        if (old) oldZone_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadZone_) setenv("TZ", oldZone_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    // Tells a variable that was not set from one set to an empty text, so that the destructor
    // knows whether to restore or remove it.
    bool hadZone_ = false;
    std::string oldZone_;
};

struct Case {
    const char* source;
    const char* emitted;
};

void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(VxTest::runScript(c.source), c.emitted) << c.source;
}

// Fractions are cut toward zero (-1.9 becomes -1), NaN becomes 0, and arguments after the first
// are ignored, so (2020, 0, 1) is 2020 milliseconds. Months count from 0, which makes December 11.
// The lowest instant is -9223372036854775808 ms, and since its fields are floored, its
// milliseconds are 1000 - 808 = 192.
TEST(Dates, FieldsAndTextsInUtc) {
    ZoneScope zone("UTC0");
    expectAll({
        {"let d = new Date(0); emit(d.toISOString()); emit(d.toString()); emit(d.getDay()); emit(d.getTimezoneOffset())",
         "1970-01-01T00:00:00.000Z\nThu Jan 01 1970 00:00:00\n4\n0\n"},
        {"let d = new Date(1797289509123); emit(d.toString()); emit(d.toJSON()); emit(d.getFullYear()); emit(d.getMonth()); "
         "emit(d.getDate()); emit(d.getHours()); emit(d.getMinutes()); emit(d.getSeconds()); emit(d.getMilliseconds())",
         "Mon Dec 14 2026 23:05:09\n2026-12-14T23:05:09.123Z\n2026\n11\n14\n23\n5\n9\n123\n"},
        {"emit(new Date(1.9).getTime()); emit(new Date(-1.9).valueOf()); emit(new Date(0 / 0).getTime()); emit(new Date(2020, 0, 1).getTime())",
         "1\n-1\n0\n2020\n"},
        {"emit(new Date(253402300800000).toISOString()); emit(new Date(-86400000).toISOString())",
         "10000-01-01T00:00:00.000Z\n1969-12-31T00:00:00.000Z\n"},
        {"emit(new Date(1000000000000000).toISOString()); emit(new Date(1000000000000000).getMonth())", "33658-09-27T01:46:40.000Z\n8\n"},
        // Infinities saturate to the ends of the instant's range; years before 1 print padded.
        {"let lo = new Date(-1 / 0); let hi = new Date(1 / 0); emit(lo.toISOString()); emit(lo.getMilliseconds()); "
         "emit(lo.toString()); emit(hi.toISOString()); emit(new Date(-62198755200000).toISOString())",
         "000-292275055-05-16T16:47:04.192Z\n192\nSun May 16 -292275055 16:47:04\n292278994-08-17T07:12:55.807Z\n"
         "000-1-01-01T00:00:00.000Z\n"},
    });
}

TEST(Dates, LocalFieldsEastOfUtc) {
    // In a TZ value the offset is what must be added to local time to reach UTC, so -9 means nine
    // hours east. `getTimezoneOffset` has the same sign, in minutes: -9 * 60 = -540. The second
    // row crosses midnight, which moves the weekday and the date as well.
    ZoneScope zone("JST-9");
    expectAll({
        {"let d = new Date(0); emit(d.getHours()); emit(d.getTimezoneOffset()); emit(d.toString()); emit(d.toISOString())",
         "9\n-540\nThu Jan 01 1970 09:00:00\n1970-01-01T00:00:00.000Z\n"},
        {"let d = new Date(1797289509123); emit(d.toString()); emit(d.getDay()); emit(d.getDate())", "Tue Dec 15 2026 08:05:09\n2\n15\n"},
    });
}

// The clock cannot be fixed, so the rows compare readings with each other and with a lower bound.
// An argument that is a string, a boolean or undefined yields the current time, hence the
// comparison with `n`.
TEST(Dates, TheCurrentTime) {
    expectAll({
        {"let a = Date.now(); let b = new Date().getTime(); emit(b - a >= 0 && b - a < 60000); emit(a % 1 === 0); emit(a > 1700000000000)",
         "true\ntrue\ntrue\n"},
        {"let n = Date.now(); emit(new Date('2020-01-01').getTime() >= n); emit(new Date(true).getTime() >= n); "
         "emit(new Date(undefined).getTime() >= n)",
         "true\ntrue\ntrue\n"},
    });
}

// Reading an unknown property gives undefined and writing one is silently dropped, whereas calling
// an unknown method is an error. `Date` is an object here and not a function, so calling it
// without `new` fails.
TEST(Dates, UnknownNamesAndProperties) {
    expectAll({
        {"let d = new Date(0); emit(d.foo); d.foo = 1; emit(d.foo); emit(Date.foo); emit(typeof Date); emit(typeof d)",
         "undefined\nundefined\nundefined\nobject\nobject\n"},
        {"new Date(0).foo()", "error: Date has no method 'foo'"},
        {"Date.foo()", "error: Date has no static method 'foo'"},
        {"Date()", "error: at <script>:1: TypeError: tried to call non-function value (object)"},
    });
}

}  // namespace
