// Vx::Lang::DateTime: an instant in milliseconds since 1970 (UTC) viewed in a fixed zone
// offset, given in minutes east of UTC.
//
// The calendar fields are the proleptic Gregorian breakdown of the instant shifted by the
// offset; no zone database is consulted beyond the C library's local time, and the offset
// of a DateTime never follows daylight-saving changes. The instant is unsigned: arithmetic
// wraps modulo 2^64, and the breakdown reads the value as signed so that an instant moved
// before 1970 still shows its calendar fields. Comparisons stay unsigned.
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace Vx::Lang {

class DateTime : public Object {
    VX_OBJECT(DateTime, "Vx.Lang.DateTime", Object)
    struct Raw {
        uint64_t millis;
        int32_t offsetMinutes;
    };

public:
    // The current time in the local offset.
    DateTime();
    explicit DateTime(Raw raw) noexcept : epochMillis(raw.millis), timezoneOffsetMinutes(raw.offsetMinutes) {}

    Ref<String> toString() const override;
    int32_t hash() const override { return static_cast<int32_t>(static_cast<uint32_t>(epochMillis)); }
    // The same instant, whatever the offsets.
    bool equals(const Object* other) const override;

    int32_t getYear() const { return extractYear(epochMillis, timezoneOffsetMinutes); }
    int32_t getMonth() const { return extractMonth(epochMillis, timezoneOffsetMinutes); }
    int32_t getDay() const { return extractDay(epochMillis, timezoneOffsetMinutes); }
    int32_t getHour() const { return extractHour(epochMillis, timezoneOffsetMinutes); }
    int32_t getMinute() const { return extractMinute(epochMillis, timezoneOffsetMinutes); }
    int32_t getSecond() const { return extractSecond(epochMillis, timezoneOffsetMinutes); }
    int32_t getMillisecond() const { return extractMillisecond(epochMillis, timezoneOffsetMinutes); }
    int32_t getDayOfWeek() const { return extractDayOfWeek(epochMillis, timezoneOffsetMinutes); }
    uint64_t getEpochMillis() const noexcept { return epochMillis; }
    int32_t getTimezoneOffsetMinutes() const noexcept { return timezoneOffsetMinutes; }

    void setEpochMillis(uint64_t millis) noexcept { epochMillis = millis; }
    void setTimezoneOffset(int32_t offsetMinutes) noexcept { timezoneOffsetMinutes = offsetMinutes; }
    void setDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    void setDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t offsetMinutes);

    Ref<DateTime> addYears(int32_t n) const;
    Ref<DateTime> addMonths(int32_t n) const;
    Ref<DateTime> addDays(int32_t n) const;
    Ref<DateTime> addHours(int32_t n) const;
    Ref<DateTime> addMinutes(int32_t n) const;
    Ref<DateTime> addSeconds(int32_t n) const;
    Ref<DateTime> subtractYears(int32_t n) const;
    Ref<DateTime> subtractMonths(int32_t n) const;
    Ref<DateTime> subtractDays(int32_t n) const;
    Ref<DateTime> subtractHours(int32_t n) const;
    Ref<DateTime> subtractMinutes(int32_t n) const;
    Ref<DateTime> subtractSeconds(int32_t n) const;

    bool isBefore(const Ref<DateTime>& other) const;
    bool isAfter(const Ref<DateTime>& other) const;
    bool isEqual(const Ref<DateTime>& other) const;

    Ref<DateTime> toUtc() const;
    Ref<DateTime> toTimezone(int32_t offsetMinutes) const;
    Ref<String> format(const Ref<String>& pattern) const;

    static Ref<DateTime> now();
    static Ref<DateTime> utcNow();
    static Ref<DateTime> fromEpochMillis(uint64_t millis);
    static Ref<DateTime> create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                int32_t second);
    static Ref<DateTime> create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                int32_t second, int32_t offsetMinutes);
    static Ref<DateTime> parse(const Ref<String>& text);
    static bool isLeapYear(int32_t year) noexcept { return checkLeapYear(year); }
    static int32_t getDaysInMonth(int32_t year, int32_t month) noexcept { return calculateDaysInMonth(year, month); }
    static uint64_t getMillis() noexcept;
    // The zone's standard offset: daylight saving is not included.
    static int32_t getLocalTimezoneOffset() noexcept;
    static uint64_t toEpochMillis(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                  int32_t second, int32_t offsetMinutes) noexcept;

    static int32_t extractYear(uint64_t millis, int32_t offsetMinutes) noexcept;
    static int32_t extractMonth(uint64_t millis, int32_t offsetMinutes) noexcept;
    static int32_t extractDay(uint64_t millis, int32_t offsetMinutes) noexcept;
    static int32_t extractHour(uint64_t millis, int32_t offsetMinutes) noexcept;
    static int32_t extractMinute(uint64_t millis, int32_t offsetMinutes) noexcept;
    static int32_t extractSecond(uint64_t millis, int32_t offsetMinutes) noexcept;
    static int32_t extractMillisecond(uint64_t millis, int32_t offsetMinutes) noexcept;
    static int32_t extractDayOfWeek(uint64_t millis, int32_t offsetMinutes) noexcept;

    static bool checkLeapYear(int32_t year) noexcept {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }
    static int32_t calculateDaysInMonth(int32_t year, int32_t month) noexcept;
    static Ref<String> formatDateTime(uint64_t millis, int32_t offsetMinutes, const Ref<String>& pattern);
    // Lenient: text without a date in front gives the current time.
    static uint64_t parseDateTime(const Ref<String>& text);

    uint64_t epochMillis;
    int32_t timezoneOffsetMinutes;

private:
    Ref<DateTime> withMillis(uint64_t millis) const;
};

}  // namespace Vx::Lang
