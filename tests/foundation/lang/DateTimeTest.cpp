/*
 * Pins down how DateTime converts between an instant, given as unsigned milliseconds since 1970 in
 * UTC, and calendar fields seen through an offset in minutes. The tests go both ways, from
 * milliseconds to fields and formatted text and from fields or parsed text to milliseconds, with
 * date arithmetic in between. Tests that depend on a time zone use a fixture that sets the TZ
 * variable of the process and puts it back afterwards. The last tests compare the clocks and check
 * Date, a plain millisecond value with identity equality.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/lang/Date.h"
#include "foundation/lang/DateTime.h"
#include "foundation/lang/Exception.h"

using namespace Vx;
using namespace Vx::Lang;

namespace {

constexpr uint64_t t20240105_030405 = 1704423845000;  // 2024-01-05 03:04:05 UTC, a Friday
constexpr uint64_t t20240105_233000 = 1704497400000;  // 2024-01-05 23:30:00 UTC

std::string text(const Ref<String>& s) { return s->toStdString(); }

// Runs each test in a fixed zone; POSIX zone strings need no zone database.
class DateTimeInZone : public ::testing::Test {
protected:
    // Remembers whether TZ was set at all, since an unset TZ and an empty one mean different
    // things to the C library. The value is copied because a later setenv may invalidate the
    // pointer from getenv.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (old) oldTz_ = old;
        useZone("UTC0");
    }
    // TZ belongs to the whole process, so a zone left behind would leak into later tests. A
    // variable that was unset is removed again, not set to empty.
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // tzset makes the C library read TZ again; without it, some time functions may go on with the
    // old zone. Tests call this midway to change zones.
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

// POSIX counts hours west of Greenwich, so CET-1 is one hour ahead of UTC. Summer time runs from
// the last Sunday in March (week 5 means the last) to the last Sunday in October at 03:00.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// Five hours behind UTC, with summer time from the second Sunday in March to the first Sunday in
// November.
constexpr const char* newYork = "EST5EDT,M3.2.0,M11.1.0";

TEST_F(DateTimeInZone, FormatReplacesTheFirstOfEachToken) {
    struct Case {
        uint64_t millis;
        int32_t offset;
        const char* pattern;
        const char* expected;
    };
    // Tokens are case-sensitive and replaced once, where they first occur: in "MMMM mmmm" the
    // first MM becomes 01, the first mm becomes 04, and the rest stays as literal text. The offset
    // is applied before the fields are taken, so 23:30 with 120 gives 01:30 on the next day, and 0
    // with -60 falls in 1969.
    const std::vector<Case> cases = {
        {t20240105_030405, 0, "yyyy-MM-dd HH:mm:ss", "2024-01-05 03:04:05"},
        {t20240105_030405, 0, "dd.MM.yyyy", "05.01.2024"},
        {t20240105_030405, 0, "yyyy/yyyy", "2024/yyyy"},
        {t20240105_030405, 0, "yy-M-d", "yy-M-d"},
        {t20240105_030405, 0, "MMMM mmmm", "01MM 04mm"},
        {t20240105_030405, 0, "HHmmss", "030405"},
        {t20240105_030405, 0, "Zeit: HH:mm \xE2\x80\x93 dd", "Zeit: 03:04 \xE2\x80\x93 05"},
        {t20240105_030405, 0, "", ""},
        {t20240105_233000, 120, "yyyy-MM-dd HH:mm:ss", "2024-01-06 01:30:00"},
        {t20240105_233000, -600, "yyyy-MM-dd HH:mm", "2024-01-05 13:30"},
        {0, 0, "yyyy-MM-dd HH:mm:ss", "1970-01-01 00:00:00"},
        {0, -60, "yyyy-MM-dd HH:mm:ss", "1969-12-31 23:00:00"},
        {253402300800000, 0, "yyyy-MM-dd", "1000-01-01"},  // year 10000 shows its first four digits
        {951782400000, 0, "dd.MM.yyyy", "29.02.2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(text(DateTime::formatDateTime(c.millis, c.offset, String::fromUtf8(c.pattern))), c.expected);
    }

    // Output stops at 255 bytes: four digits for yyyy and 251 of the 296 x characters that follow.
    std::string longPattern(300, 'x');
    longPattern.replace(0, 4, "yyyy");
    std::string cut = "2024" + std::string(251, 'x');
    EXPECT_EQ(text(DateTime::formatDateTime(t20240105_030405, 0, String::fromUtf8(longPattern))), cut);
    EXPECT_THROW(DateTime::formatDateTime(0, 0, nullptr), Raised<Exception>);
}

TEST_F(DateTimeInZone, FieldsAreThoseOfTheOffset) {
    struct Case {
        uint64_t millis;
        int32_t offset;
        int32_t year, month, day, hour, minute, second, millisecond, dayOfWeek;
    };
    // Friday is day 5 and Saturday day 6. Offset -1439 takes 23:30 back by 23 hours 59 minutes to
    // 23:31 on the day before, and an offset of 1 moves 23:59:59.999 into the next year.
    const std::vector<Case> cases = {
        {t20240105_030405 + 789, 0, 2024, 1, 5, 3, 4, 5, 789, 5},
        {t20240105_233000, 120, 2024, 1, 6, 1, 30, 0, 0, 6},
        {t20240105_233000, -1439, 2024, 1, 4, 23, 31, 0, 0, 4},
        {1735689599000 + 999, 0, 2024, 12, 31, 23, 59, 59, 999, 2},
        {1735689599000 + 999, 1, 2025, 1, 1, 0, 0, 59, 999, 3},
        {0, 0, 1970, 1, 1, 0, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millis);
        auto dt = DateTime::fromEpochMillis(c.millis);
        dt->setTimezoneOffset(c.offset);
        EXPECT_EQ(dt->getYear(), c.year);
        EXPECT_EQ(dt->getMonth(), c.month);
        EXPECT_EQ(dt->getDay(), c.day);
        EXPECT_EQ(dt->getHour(), c.hour);
        EXPECT_EQ(dt->getMinute(), c.minute);
        EXPECT_EQ(dt->getSecond(), c.second);
        EXPECT_EQ(dt->getMillisecond(), c.millisecond);
        EXPECT_EQ(dt->getDayOfWeek(), c.dayOfWeek);
        // Setting the offset must not move the instant.
        EXPECT_EQ(dt->getEpochMillis(), c.millis);
    }
}

TEST_F(DateTimeInZone, OffsetsChangeTheViewNotTheInstant) {
    // 01:30 at 120 minutes ahead of UTC is 23:30 UTC on the day before.
    auto local = DateTime::create(2024, 1, 6, 1, 30, 0, 120);
    EXPECT_EQ(local->getEpochMillis(), t20240105_233000);
    EXPECT_EQ(text(local->toString()), "2024-01-06 01:30:00");
    auto utc = local->toUtc();
    EXPECT_EQ(utc->getTimezoneOffsetMinutes(), 0);
    EXPECT_EQ(text(utc->toString()), "2024-01-05 23:30:00");
    // Equality and hash look at the instant and ignore the offset, so equal values hash alike. The
    // hash is the low 32 bits of the milliseconds.
    EXPECT_TRUE(local->equals(utc.get()));
    EXPECT_TRUE(local->isEqual(utc));
    EXPECT_EQ(local->hash(), utc->hash());
    EXPECT_EQ(local->hash(), static_cast<int32_t>(static_cast<uint32_t>(t20240105_233000)));
    EXPECT_EQ(local->getTimezoneOffsetMinutes(), 120);  // toUtc made a new one

    auto tokyo = utc->toTimezone(540);
    EXPECT_EQ(text(tokyo->toString()), "2024-01-06 08:30:00");
    EXPECT_FALSE(local->equals(nullptr));
    EXPECT_FALSE(local->equals(VX_STR("2024-01-06 01:30:00").get()));
    EXPECT_FALSE(local->equals(local->addSeconds(1).get()));

    auto later = local->addSeconds(1);
    EXPECT_TRUE(local->isBefore(later));
    EXPECT_FALSE(local->isAfter(later));
    EXPECT_TRUE(later->isAfter(local));
    // The comparison is strict: an instant is not before itself, even when the offsets differ.
    // Null raises here, while equals answers false for it.
    EXPECT_FALSE(local->isBefore(utc));
    EXPECT_THROW(local->isBefore(nullptr), Raised<Exception>);
}

TEST_F(DateTimeInZone, SettersReadFieldsInTheRightOffset) {
    auto dt = DateTime::fromEpochMillis(0);
    dt->setTimezoneOffset(-300);
    // Without an offset argument the fields are read in the current offset: 18:30 at -300 is 23:30
    // UTC.
    dt->setDateTime(2024, 1, 5, 18, 30, 0);
    EXPECT_EQ(dt->getEpochMillis(), t20240105_233000);
    EXPECT_EQ(dt->getTimezoneOffsetMinutes(), -300);
    // An offset argument replaces the stored one. setEpochMillis then leaves it alone, so 03:04:05
    // UTC shows as 05:04:05.
    dt->setDateTime(2024, 1, 6, 1, 30, 0, 120);
    EXPECT_EQ(dt->getEpochMillis(), t20240105_233000);
    EXPECT_EQ(dt->getTimezoneOffsetMinutes(), 120);
    dt->setEpochMillis(t20240105_030405);
    EXPECT_EQ(dt->getTimezoneOffsetMinutes(), 120);
    EXPECT_EQ(text(dt->toString()), "2024-01-05 05:04:05");
}

TEST_F(DateTimeInZone, FieldsCarryOverIntoTheInstant) {
    struct Case {
        int32_t year, month, day, hour, minute, second, offset;
        uint64_t expected;
    };
    // Out-of-range fields are carried over, not refused. 245 seconds are 4 minutes and 5 seconds,
    // and since month 0 is the December before, month -11 of 2025 is January 2024.
    const std::vector<Case> cases = {
        {2024, 1, 5, 3, 4, 5, 0, t20240105_030405},
        {2024, 1, 5, 5, 4, 5, 120, t20240105_030405},
        {2023, 13, 5, 3, 4, 5, 0, t20240105_030405},          // month 13: January of the next year
        {2024, 2, 0, 0, 0, 0, 0, 1706659200000},              // day 0: 31 January
        {2024, 1, 4, 27, 4, 5, 0, t20240105_030405},          // 27 o'clock: 3 on the next day
        {2024, 1, 5, 3, 0, 245, 0, t20240105_030405},         // 245 seconds
        {2025, -11, 5, 3, 4, 5, 0, t20240105_030405},         // month -11: January of the year before
        {2024, 12, 31, 23, 59, 59, 0, 1735689599000},
        {2000, 2, 29, 0, 0, 0, 0, 951782400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(DateTime::toEpochMillis(c.year, c.month, c.day, c.hour, c.minute, c.second, c.offset), c.expected);
    }
    // A year before 1970 wraps around and reads back unchanged.
    auto old = DateTime::create(1900, 3, 1, 0, 0, 0, 0);
    // Instants before 1970 are negative numbers held as unsigned, hence the cast.
    EXPECT_EQ(old->getEpochMillis(), static_cast<uint64_t>(-2203891200000LL));
    EXPECT_EQ(text(old->toString()), "1900-03-01 00:00:00");
}

TEST_F(DateTimeInZone, MonthAndYearArithmeticClampsTheDay) {
    struct Case {
        const char* name;
        int32_t year, month, day;
        // A member pointer lets one loop run methods that share this signature.
        Ref<DateTime> (DateTime::*op)(int32_t) const;
        int32_t n;
        const char* expected;
    };
    // Month steps clamp the day to the length of the target month, so 31 January 2024 plus one
    // month is 29 February. Year steps carry over instead: 29 February 2024 plus one year is 1
    // March 2025. 621 minutes are 10 hours 21 minutes, which takes 10:20:30 back to 23:59:30 on
    // the day before.
    const std::vector<Case> cases = {
        {"leap February", 2024, 1, 31, &DateTime::addMonths, 1, "2024-02-29 10:20:30"},
        {"common February", 2023, 1, 31, &DateTime::addMonths, 1, "2023-02-28 10:20:30"},
        {"back to February", 2023, 3, 31, &DateTime::addMonths, -1, "2023-02-28 10:20:30"},
        {"subtract a month", 2023, 3, 31, &DateTime::subtractMonths, 1, "2023-02-28 10:20:30"},
        {"over the year end", 2024, 11, 30, &DateTime::addMonths, 3, "2025-02-28 10:20:30"},
        {"back over the year", 2024, 1, 15, &DateTime::addMonths, -13, "2022-12-15 10:20:30"},
        {"29 February plus a year", 2024, 2, 29, &DateTime::addYears, 1, "2025-03-01 10:20:30"},
        {"29 February plus four years", 2024, 2, 29, &DateTime::addYears, 4, "2028-02-29 10:20:30"},
        {"subtract a year", 2024, 2, 29, &DateTime::subtractYears, 1, "2023-03-01 10:20:30"},
        {"days back", 2024, 3, 1, &DateTime::addDays, -1, "2024-02-29 10:20:30"},
        {"subtract days", 2024, 3, 1, &DateTime::subtractDays, 1, "2024-02-29 10:20:30"},
        {"hours", 2024, 12, 31, &DateTime::addHours, 14, "2025-01-01 00:20:30"},
        {"minutes back", 2024, 1, 1, &DateTime::subtractMinutes, 621, "2023-12-31 23:59:30"},
        {"seconds", 2024, 1, 1, &DateTime::addSeconds, 30, "2024-01-01 10:21:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = DateTime::create(c.year, c.month, c.day, 10, 20, 30, 60);
        uint64_t before = start->getEpochMillis();
        auto result = ((*start).*c.op)(c.n);
        // The step returns its result with the same offset and must leave the start object as it
        // was.
        EXPECT_EQ(text(result->toString()), c.expected);
        EXPECT_EQ(result->getTimezoneOffsetMinutes(), 60);
        EXPECT_EQ(start->getEpochMillis(), before);
    }
}

TEST_F(DateTimeInZone, CalendarArithmeticDropsMillisecondsAndFixedStepsKeepThem) {
    auto dt = DateTime::fromEpochMillis(t20240105_030405 + 250);
    // Year and month steps give whole seconds, so even a step of 0 loses the 250 ms. Day and hour
    // steps add a fixed span to the instant and keep them.
    EXPECT_EQ(dt->addYears(0)->getEpochMillis(), t20240105_030405);
    EXPECT_EQ(dt->addMonths(0)->getEpochMillis(), t20240105_030405);
    EXPECT_EQ(dt->addDays(0)->getEpochMillis(), t20240105_030405 + 250);
    EXPECT_EQ(dt->addDays(-1)->getEpochMillis(), dt->subtractDays(1)->getEpochMillis());
    EXPECT_EQ(dt->addHours(-24)->getEpochMillis(), t20240105_030405 + 250 - 86400000);
    // 36500 days in milliseconds do not fit 32 bits, so the factor is 64 bits wide.
    EXPECT_EQ(dt->addDays(36500)->getEpochMillis(), t20240105_030405 + 250 + 36500ull * 86400000);
}

TEST(DateTimeCalendar, LeapYearsAndMonthLengths) {
    struct Case {
        int32_t year, month, days;
    };
    // Century years are leap years when divisible by 400: 2000 is one, 1900 and 2100 are not. The
    // months outside 1 to 12 tried here count as 30 days.
    const std::vector<Case> cases = {
        {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2024, 1, 31},
        {2024, 4, 30}, {2024, 12, 31}, {2024, 13, 30}, {2024, 0, 30}, {2024, -1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
        EXPECT_EQ(DateTime::getDaysInMonth(c.year, c.month), c.days);
    }
    EXPECT_TRUE(DateTime::isLeapYear(2000));
    EXPECT_TRUE(DateTime::isLeapYear(2024));
    EXPECT_FALSE(DateTime::isLeapYear(1900));
    EXPECT_FALSE(DateTime::isLeapYear(2023));
}

TEST_F(DateTimeInZone, ParseReadsLocalTimeAndFallsBackToNow) {
    useZone(berlin);
    struct Case {
        const char* text;
        uint64_t expected;
    };
    // Text is taken as Berlin wall-clock time with summer time applied: midnight on 1 May is 22:00
    // UTC on 30 April. Missing time fields count as 0. In 27:64:05 the 64 minutes make 1:04 and
    // the 27 hours make 3 on the next day, which gives 04:04:05.
    const std::vector<Case> cases = {
        {"2024-05-01", 1714514400000},                    // midnight in summer time
        {"2024-05-01T10:20:30", 1714514400000},           // T ends the reading
        {"2024-05-01 10:20:30", 1714551630000},
        {"  2024-5-1   10:20:30 and more", 1714551630000},
        {"2024-05-01 10", 1714514400000 + 10 * 3600000},
        {"2024-01-05 04:04:05", t20240105_030405},        // winter time
        {"2024-01-04 27:64:05", t20240105_030405},        // fields carry over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto dt = DateTime::parse(String::fromUtf8(c.text));
        EXPECT_EQ(dt->getEpochMillis(), c.expected);
        // The stored offset is the standard one, 60, for the summer dates too.
        EXPECT_EQ(dt->getTimezoneOffsetMinutes(), 60);
    }
    // Text without a date in year-month-day form yields the current time, so the result must lie
    // between two clock readings taken around the call.
    for (const char* noDate : {"", "hello", "2024-05", "05/01/2024"}) {
        SCOPED_TRACE(noDate);
        uint64_t before = DateTime::getMillis();
        uint64_t parsed = DateTime::parseDateTime(String::fromUtf8(noDate));
        EXPECT_GE(parsed, before);
        EXPECT_LE(parsed, DateTime::getMillis());
    }
}

TEST_F(DateTimeInZone, LocalOffsetLeavesDaylightSavingOut) {
    EXPECT_EQ(DateTime::getLocalTimezoneOffset(), 0);
    useZone(berlin);
    // The answer follows useZone at once and is not kept from the first call.
    EXPECT_EQ(DateTime::getLocalTimezoneOffset(), 60);
    EXPECT_EQ(DateTime::now()->getTimezoneOffsetMinutes(), 60);
    EXPECT_EQ(make<DateTime>()->getTimezoneOffsetMinutes(), 60);
    EXPECT_EQ(DateTime::utcNow()->getTimezoneOffsetMinutes(), 0);
    // July lies in summer time, yet the default offset is the standard 60 minutes. The fields are
    // read and shown with the same offset, so the hour stays 12.
    EXPECT_EQ(DateTime::create(2024, 7, 1, 12, 0, 0)->getTimezoneOffsetMinutes(), 60);
    EXPECT_EQ(DateTime::create(2024, 7, 1, 12, 0, 0)->getHour(), 12);
    useZone(newYork);
    EXPECT_EQ(DateTime::getLocalTimezoneOffset(), -300);
    useZone("IST-5:30");
    // With the POSIX sign, -5:30 lies 330 minutes ahead of UTC.
    EXPECT_EQ(DateTime::getLocalTimezoneOffset(), 330);
}

TEST(DateTimeClock, DateAndDateTimeClocksAgree) {
    uint64_t a = Date::getMillis();
    uint64_t b = DateTime::getMillis();
    uint64_t c = Date::getMillis();
    // The two clocks may disagree by up to 5 ms. The difference c - a is unsigned, so it would
    // turn huge and fail if the clock went backwards in between.
    EXPECT_LE(a, b + 5);
    EXPECT_LE(b, c + 5);
    EXPECT_LT(c - a, 1000u);
    uint64_t d = DateTime::now()->getEpochMillis();
    EXPECT_LE(b, d + 5);
    EXPECT_GT(a, 1704067200000u);  // later than 2024
}

TEST(DateValue, PrintsHashesAndComparesByIdentity) {
    auto date = make<Date>();
    EXPECT_EQ(date->getValue(), 0u);
    EXPECT_EQ(text(date->toString()), "0");
    // The largest unsigned 64-bit value must print in full and without a sign.
    date->value = 18446744073709551615ull;
    EXPECT_EQ(text(date->toString()), "18446744073709551615");
    date->value = 0x123456789abcdef0ull;
    // The hash keeps the low 32 bits and drops the upper half.
    EXPECT_EQ(date->hash(), static_cast<int32_t>(0x9abcdef0u));
    auto same = make<Date>();
    same->value = date->value;
    // Unlike DateTime, two Date objects with the same value are not equal.
    EXPECT_FALSE(date->equals(same.get()));
    EXPECT_TRUE(date->equals(date.get()));
    auto now = Date::now();
    EXPECT_GT(now->getValue(), 1704067200000u);
}

}  // namespace
