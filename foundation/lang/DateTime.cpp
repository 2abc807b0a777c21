/*
 * Converts between an unsigned millisecond instant and calendar fields seen at a fixed offset, and
 * builds date arithmetic, formatting and parsing on that. Reading goes through breakDown, which
 * shifts the instant by the offset and lets gmtime_r split it; writing goes through toEpochMillis,
 * which counts days itself and takes the offset off again. Days and smaller units are added
 * straight to the instant, while months and years are changed as fields and converted back. The
 * add and subtract methods return new objects; only the setters change an existing one.
 */
#include "foundation/lang/DateTime.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

namespace {

constexpr uint64_t millisPerSecond = 1000;
constexpr uint64_t millisPerMinute = 60000;
constexpr uint64_t millisPerHour = 3600000;
constexpr uint64_t millisPerDay = 86400000;

// n × unit, sign-extended and wrapping like the unsigned instant it is added to.
uint64_t scaled(int64_t n, uint64_t unit) noexcept { return static_cast<uint64_t>(n) * unit; }

// −n as the language negates an Int: the smallest Int stays itself.
int32_t negated(int32_t n) noexcept { return static_cast<int32_t>(0u - static_cast<uint32_t>(n)); }

// Rounds towards minus infinity where plain division rounds towards zero: floorDiv(-1, 1000) is
// -1, not 0. Instants before 1970 and months below 1 depend on this. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b) noexcept {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The local time of the instant in the offset, as signed milliseconds.
int64_t localMillis(uint64_t millis, int32_t offsetMinutes) noexcept {
    // The sum is formed unsigned, so it wraps instead of overflowing, and only then read as
    // signed: instant 0 at offset -60 becomes -3600000, an hour before 1970.
    return static_cast<int64_t>(millis + scaled(offsetMinutes, millisPerMinute));
}

struct Fields {
    int32_t year, month, day, hour, minute, second, dayOfWeek;
};

Fields breakDown(uint64_t millis, int32_t offsetMinutes) noexcept {
    // Flooring puts -1 ms into second -1, which is 23:59:59 on 31 December 1969. The offset is
    // already added here, so the UTC breakdown yields local fields without consulting the system's
    // zone.
    time_t seconds = static_cast<time_t>(floorDiv(localMillis(millis, offsetMinutes), 1000));
    tm parts{};
    gmtime_r(&seconds, &parts);
    // The C library counts years from 1900 and months from 0.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

// Days from 1970-01-01 to the first of the month, proleptic Gregorian, month 1 to 12.
int64_t daysFromCivil(int64_t year, int64_t month) noexcept {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of its year.
    year -= month <= 2;
    int64_t era = floorDiv(year, 400);
    int64_t yearOfEra = year - era * 400;
    // Days from 1 March to the first of the month: April gives (153 * 1 + 2) / 5 = 31, January
    // (153 * 10 + 2) / 5 = 306.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A 400-year era has 146097 days, and the last constant moves day 0 to 1970-01-01. For January
    // 1970 the year becomes 1969, era 4 and year 369 of it: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// Replaces the first `token` in the NUL-terminated buffer by as many bytes of `text`.
void replaceFirst(char* buffer, const char* token, const char* text) noexcept {
    // The buffer keeps its length, since exactly the token's bytes are overwritten. The text must
    // be at least as long as the token, or the copy would read past it.
    char* at = std::strstr(buffer, token);
    if (at) std::memcpy(at, text, std::strlen(token));
}

}  // namespace

DateTime::DateTime() : epochMillis(getMillis()), timezoneOffsetMinutes(getLocalTimezoneOffset()) {}

Ref<String> DateTime::toString() const {
    // A failure while formatting falls back to the class name instead of leaving toString.
    try {
        return formatDateTime(epochMillis, timezoneOffsetMinutes, VX_STR("yyyy-MM-dd HH:mm:ss"));
    } catch (RaisedBase&) {
        return VX_STR("DateTime");
    }
}

bool DateTime::equals(const Object* other) const {
    // The cast gives null for a null argument or an object of another class, so both compare
    // unequal. The hash is taken from the same instant, which keeps equal objects on equal hashes.
    auto* that = dynamic_cast<const DateTime*>(other);
    return that && that->epochMillis == epochMillis;
}

void DateTime::setDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second) {
    // The fields are read in the offset the object already has; the other overload converts with
    // the given offset and then stores it.
    epochMillis = toEpochMillis(year, month, day, hour, minute, second, timezoneOffsetMinutes);
}

void DateTime::setDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second, int32_t offsetMinutes) {
    epochMillis = toEpochMillis(year, month, day, hour, minute, second, offsetMinutes);
    timezoneOffsetMinutes = offsetMinutes;
}

// Shared last step of the day, hour, minute and second arithmetic: the offset is carried over and
// this object stays unchanged.
Ref<DateTime> DateTime::withMillis(uint64_t millis) const {
    return make<DateTime>(Raw{millis, timezoneOffsetMinutes});
}

Ref<DateTime> DateTime::addYears(int32_t n) const {
    VX_FRAME();
    Fields f = breakDown(epochMillis, timezoneOffsetMinutes);
    int32_t year = static_cast<int32_t>(static_cast<uint32_t>(f.year) + static_cast<uint32_t>(n));
    // The day is not limited to the month's length but carries over in toEpochMillis: 2024-02-29
    // plus one year gives 2025-03-01.
    return create(year, f.month, f.day, f.hour, f.minute, f.second, timezoneOffsetMinutes);
}

Ref<DateTime> DateTime::addMonths(int32_t n) const {
    VX_FRAME();
    Fields f = breakDown(epochMillis, timezoneOffsetMinutes);
    // 32-bit like the fields, wrapping instead of overflowing.
    int32_t total = static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(f.year) * 12u +
                                         static_cast<uint32_t>(f.month) - 1u);
    // The total counts months from year 0 with January as 0. January 2024 plus 13 is 24288 + 13 =
    // 24301, which gives year 2025 and remainder 1, so February.
    int32_t year = total / 12;
    int32_t month = total % 12 + 1;
    int32_t days = calculateDaysInMonth(year, month);
    // A day the target month lacks becomes its last day: 31 January 2024 plus one month is 29
    // February, not 2 March.
    int32_t day = f.day < days ? f.day : days;
    return create(year, month, day, f.hour, f.minute, f.second, timezoneOffsetMinutes);
}

// A day is a fixed 24 hours, which keeps the local clock time because the offset is fixed too. A
// negative count works by wrapping: adding 2^64 - 86400000 goes back one day.
Ref<DateTime> DateTime::addDays(int32_t n) const { return withMillis(epochMillis + scaled(n, millisPerDay)); }
Ref<DateTime> DateTime::addHours(int32_t n) const { return withMillis(epochMillis + scaled(n, millisPerHour)); }
Ref<DateTime> DateTime::addMinutes(int32_t n) const {
    return withMillis(epochMillis + scaled(n, millisPerMinute));
}
Ref<DateTime> DateTime::addSeconds(int32_t n) const {
    return withMillis(epochMillis + scaled(n, millisPerSecond));
}

Ref<DateTime> DateTime::subtractYears(int32_t n) const {
    VX_FRAME();
    return addYears(negated(n));
}
// Subtraction follows the rules of addition, so 31 March 2024 minus one month is also limited to
// 29 February.
Ref<DateTime> DateTime::subtractMonths(int32_t n) const {
    VX_FRAME();
    return addMonths(negated(n));
}
Ref<DateTime> DateTime::subtractDays(int32_t n) const { return addDays(negated(n)); }
Ref<DateTime> DateTime::subtractHours(int32_t n) const { return addHours(negated(n)); }
Ref<DateTime> DateTime::subtractMinutes(int32_t n) const { return addMinutes(negated(n)); }
Ref<DateTime> DateTime::subtractSeconds(int32_t n) const { return addSeconds(negated(n)); }

bool DateTime::isBefore(const Ref<DateTime>& other) const {
    VX_FRAME();
    if (!other) VX_FAIL("Null reference: other");
    return epochMillis < other->epochMillis;
}

bool DateTime::isAfter(const Ref<DateTime>& other) const {
    VX_FRAME();
    if (!other) VX_FAIL("Null reference: other");
    return epochMillis > other->epochMillis;
}

// Same test as equals, except that a null argument raises here instead of answering false.
bool DateTime::isEqual(const Ref<DateTime>& other) const {
    VX_FRAME();
    if (!other) VX_FAIL("Null reference: other");
    return epochMillis == other->epochMillis;
}

// Only the offset changes, so the result is equal to this object but shows different fields.
Ref<DateTime> DateTime::toUtc() const { return make<DateTime>(Raw{epochMillis, 0}); }

Ref<DateTime> DateTime::toTimezone(int32_t offsetMinutes) const {
    return make<DateTime>(Raw{epochMillis, offsetMinutes});
}

Ref<String> DateTime::format(const Ref<String>& pattern) const {
    VX_FRAME();
    return formatDateTime(epochMillis, timezoneOffsetMinutes, pattern);
}

Ref<DateTime> DateTime::now() { return make<DateTime>(); }

Ref<DateTime> DateTime::utcNow() {
    VX_FRAME();
    return now()->toUtc();
}

Ref<DateTime> DateTime::fromEpochMillis(uint64_t millis) {
    return make<DateTime>(Raw{millis, getLocalTimezoneOffset()});
}

Ref<DateTime> DateTime::create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second) {
    VX_FRAME();
    return create(year, month, day, hour, minute, second, getLocalTimezoneOffset());
}

Ref<DateTime> DateTime::create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second, int32_t offsetMinutes) {
    // The offset serves twice, to convert the fields to an instant and to view it afterwards, so
    // in-range fields read back as they were given.
    return make<DateTime>(Raw{toEpochMillis(year, month, day, hour, minute, second, offsetMinutes), offsetMinutes});
}

Ref<DateTime> DateTime::parse(const Ref<String>& text) {
    VX_FRAME();
    return make<DateTime>(Raw{parseDateTime(text), getLocalTimezoneOffset()});
}

int32_t DateTime::calculateDaysInMonth(int32_t year, int32_t month) noexcept {
    static constexpr int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Answers 30 for a month outside 1 to 12, and keeps the table index below in range.
    if (month < 1 || month > 12) return 30;
    if (month == 2 && checkLeapYear(year)) return 29;
    return days[month - 1];
}

uint64_t DateTime::getMillis() noexcept {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
}

int32_t DateTime::getLocalTimezoneOffset() noexcept {
    time_t t = time(nullptr);
    tm local{};
    tm utc{};
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    // Both read back as local time; the UTC breakdown has its daylight-saving flag clear,
    // so the difference is the standard offset.
    time_t localSeconds = mktime(&local);
    // Reading the UTC fields as local time shifts them by the zone's offset, which the subtraction
    // then isolates. Two hours east, the difference is 7200 seconds, giving 120.
    time_t utcSeconds = mktime(&utc);
    return static_cast<int32_t>((localSeconds - utcSeconds) / 60);
}

uint64_t DateTime::toEpochMillis(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                 int32_t second, int32_t offsetMinutes) noexcept {
    // Out-of-range fields carry over: month 13 is January of the next year, day 0 the last
    // day of the month before.
    int64_t monthIndex = static_cast<int64_t>(month) - 1;
    // Flooring also handles months below 1: month 0 has index -1, which gives the year before and
    // month -1 + 12 + 1 = 12, December.
    int64_t fullYear = static_cast<int64_t>(year) + floorDiv(monthIndex, 12);
    int64_t monthOfYear = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    // The day counts from 1, hence the -1. All fields are widened to 64 bits first, so large hours
    // or minutes carry into later days without overflowing.
    int64_t days = daysFromCivil(fullYear, monthOfYear) + static_cast<int64_t>(day) - 1;
    int64_t seconds = days * 86400 + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 +
                      static_cast<int64_t>(second);
    // The fields are local, so the offset is taken off to reach UTC: 02:00 on 1970-01-01 at offset
    // 120 is 7200000 - 7200000 = 0. The result is always a whole second.
    return static_cast<uint64_t>(seconds) * millisPerSecond - scaled(offsetMinutes, millisPerMinute);
}

int32_t DateTime::extractYear(uint64_t millis, int32_t offsetMinutes) noexcept {
    return breakDown(millis, offsetMinutes).year;
}
int32_t DateTime::extractMonth(uint64_t millis, int32_t offsetMinutes) noexcept {
    return breakDown(millis, offsetMinutes).month;
}
int32_t DateTime::extractDay(uint64_t millis, int32_t offsetMinutes) noexcept {
    return breakDown(millis, offsetMinutes).day;
}
int32_t DateTime::extractHour(uint64_t millis, int32_t offsetMinutes) noexcept {
    return breakDown(millis, offsetMinutes).hour;
}
int32_t DateTime::extractMinute(uint64_t millis, int32_t offsetMinutes) noexcept {
    return breakDown(millis, offsetMinutes).minute;
}
int32_t DateTime::extractSecond(uint64_t millis, int32_t offsetMinutes) noexcept {
    return breakDown(millis, offsetMinutes).second;
}
// The offset is ignored because whole minutes cannot change the milliseconds.
int32_t DateTime::extractMillisecond(uint64_t millis, int32_t) noexcept {
    // The remainder itself: multiplying the quotient back overflows at the ends of the range.
    int64_t remainder = static_cast<int64_t>(millis) % 1000;
    // For instant -1 this gives 999, in step with breakDown, which places it in the second before
    // 1970.
    return static_cast<int32_t>(remainder < 0 ? remainder + 1000 : remainder);
}
int32_t DateTime::extractDayOfWeek(uint64_t millis, int32_t offsetMinutes) noexcept {
    // Sunday is 0 and Saturday 6; 1970-01-01 gives 4, a Thursday.
    return breakDown(millis, offsetMinutes).dayOfWeek;
}

Ref<String> DateTime::formatDateTime(uint64_t millis, int32_t offsetMinutes, const Ref<String>& pattern) {
    VX_FRAME();
    if (!pattern) VX_FAIL("Null reference: pattern");
    Fields f = breakDown(millis, offsetMinutes);
    char buffer[256];
    size_t length = static_cast<size_t>(pattern->byteLength());
    // A longer pattern is cut to 255 bytes, leaving room for the terminator that the token search
    // needs.
    if (length > sizeof buffer - 1) length = sizeof buffer - 1;
    std::memcpy(buffer, pattern->bytes(), length);
    buffer[length] = '\0';

    // Sixteen bytes hold any 32-bit number with its sign and terminator.
    char year[16], month[16], day[16], hour[16], minute[16], second[16];
    std::snprintf(year, sizeof year, "%04d", f.year);
    std::snprintf(month, sizeof month, "%02d", f.month);
    std::snprintf(day, sizeof day, "%02d", f.day);
    std::snprintf(hour, sizeof hour, "%02d", f.hour);
    std::snprintf(minute, sizeof minute, "%02d", f.minute);
    std::snprintf(second, sizeof second, "%02d", f.second);
    // Each token is replaced once, at its first occurrence, and case tells the month MM from the
    // minute mm. Other text in the pattern stays as it is.
    replaceFirst(buffer, "yyyy", year);
    replaceFirst(buffer, "MM", month);
    replaceFirst(buffer, "dd", day);
    replaceFirst(buffer, "HH", hour);
    replaceFirst(buffer, "mm", minute);
    replaceFirst(buffer, "ss", second);
    return String::fromUtf8(std::string_view(buffer, std::strlen(buffer)));
}

uint64_t DateTime::parseDateTime(const Ref<String>& text) {
    VX_FRAME();
    if (!text) VX_FAIL("Null reference: text");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int read = std::sscanf(text->cString(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    // Year, month and day are enough: "2024-03-05" reads three fields and leaves the time at
    // midnight. Anything less falls back to the current time.
    if (read < 3) return getMillis();
    tm parts{};
    // Subtracting unsigned keeps an extreme year or month from overflowing.
    parts.tm_year = static_cast<int>(static_cast<unsigned>(year) - 1900u);
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(month) - 1u);
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative flag lets mktime work out whether daylight saving applies on that date; the text
    // is read as system local time.
    parts.tm_isdst = -1;
    time_t seconds = mktime(&parts);
    return static_cast<uint64_t>(static_cast<int64_t>(seconds)) * millisPerSecond;
}

}  // namespace Vx::Lang
