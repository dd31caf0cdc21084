/*
 * Checks the date and time functions of core against tables of known values, where a TDateTime
 * counts days from 30/12/1899 and its fraction is the time of day. Most tests build a value with
 * the Encode functions and then decode it, format it or compare it with a literal. Two tests
 * change state shared by the whole process: one replaces the clock through SetClock, the other
 * sets the time zone through TzGuard. Both put it back before they end, since later tests in the
 * same program would otherwise see it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "core/Exceptions.h"

using namespace core;

namespace {

// Leaves the separators at their defaults, so the tables below expect '/' in dates and ':' in
// times.
std::string Fmt(std::string_view f, TDateTime dt) { return FormatDateTime(f, dt); }

// Sets TZ for the duration of a test and puts the old value back.
class TzGuard {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer hold after the environment changes.
    explicit TzGuard(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // The C library keeps its own copy of the zone rules, and localtime_r need not look at TZ
        // again by itself; tzset makes the new value count.
        tzset();
    }
    // Removes the variable when there was none before, since having TZ set and not having it are
    // different settings to the C library. The zone rules are then loaded again to match.
    ~TzGuard() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Holds no value when TZ was not set at all, which the destructor must tell apart from a set
    // one.
    std::optional<std::string> old_;
};

}  // namespace

// Centuries are leap years when 400 divides them: 2000 is, 1900 and 2100 are not. A month outside
// the year, such as 13, gives 0 days and no exception.
TEST(DateTime, CalendarRules) {
    struct Case { int y, m, days; bool leap; };
    const Case cases[] = {
        {2000, 2, 29, true}, {1900, 2, 28, false}, {2100, 2, 28, false}, {2024, 2, 29, true},
        {2023, 2, 28, false}, {2023, 4, 30, false}, {2023, 12, 31, false}, {2023, 13, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaysInMonth(c.y, c.m), c.days) << c.y << "-" << c.m;
        EXPECT_EQ(IsLeapYear(c.y), c.leap) << c.y;
    }
}

// Day 0 is 30/12/1899, so 31/12 is 1 and 01/01/1900 is 2; earlier dates are negative. The first
// and last rows are the ends of the calendar, years 1 and 9999. Whole days are exact in a double,
// so plain equality is enough.
TEST(DateTime, EncodeDateGivesDaysSince18991230) {
    struct Case { int y, m, d; double want; };
    const Case cases[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2017, 11, 19, 43058}, {2000, 2, 29, 36585},
        {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Value, c.want) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(TDateTime(c.want), y, m, d);
        // Packs the three parts into one number, 19/11/2017 into 20171119, so a single comparison
        // covers them all.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.want;
    }
}

// The Try functions report bad input with false and the Encode functions with EConvertError. Each
// row breaks one rule of range or calendar, and both forms must agree on it.
TEST(DateTime, InvalidDatesAndTimesAreRejected) {
    struct DateCase { int y, m, d; };
    const DateCase dates[] = {{2023, 2, 29}, {2023, 4, 31}, {2023, 0, 1}, {2023, 13, 1}, {2023, 1, 0},
                              {2023, 1, 32}, {0, 1, 1},     {10000, 1, 1}, {1900, 2, 29}, {-5, 1, 1}};
    for (const auto& c : dates) {
        // A value no row would produce, to show that a refused date leaves the output as it was.
        TDateTime out(123.0);
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(out.Value, 123.0);
        EXPECT_FALSE(IsValidDate(c.y, c.m, c.d));
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
        EXPECT_FALSE(TryEncodeDateTime(c.y, c.m, c.d, 0, 0, 0, 0, out));
    }
    struct TimeCase { int h, n, s, z; };
    const TimeCase times[] = {{24, 0, 0, 0}, {23, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, -1, 0, 0}};
    for (const auto& c : times) {
        TDateTime out;
        EXPECT_FALSE(TryEncodeTime(c.h, c.n, c.s, c.z, out)) << c.h << ":" << c.n << ":" << c.s << "." << c.z;
        EXPECT_THROW(EncodeTime(c.h, c.n, c.s, c.z), EConvertError);
        EXPECT_THROW(EncodeDateTime(2020, 1, 1, c.h, c.n, c.s, c.z), EConvertError);
    }
    // The message is part of what is checked, so the exception is caught by hand; FAIL ends the
    // test if nothing was thrown.
    try {
        EncodeDate(2023, 2, 29);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Argumento de codificação de data inválido");
    }
}

// Rounding must come before the value is split into parts. Otherwise 23:59:59.9996 could not carry
// into the next day, month and year, as 31/12/2017 does here by becoming 01/01/2018.
TEST(DateTime, DecodingRoundsToTheMillisecondFirst) {
    const double day = EncodeDate(2017, 11, 19).Value;
    struct Case { double value; const char* want; };
    const Case cases[] = {
        // 10:15:00 written as a sum of fractions lands a hair below the exact value.
        {day + 10.0 / 24 + 15.0 / 1440, "19/11/2017 10:15:00.000"},
        {EncodeDateTime(2017, 11, 19, 10, 15, 0).Value, "19/11/2017 10:15:00.000"},
        {day + 0.1 + 0.2, "19/11/2017 07:12:00.000"},
        // 23:59:59.9996 rounds to the next midnight; .9994 does not.
        {day + 86399.9996 / 86400, "20/11/2017 00:00:00.000"},
        {day + 86399.9994 / 86400, "19/11/2017 23:59:59.999"},
        {EncodeDate(2017, 12, 31).Value + 86399.9996 / 86400, "01/01/2018 00:00:00.000"},
        {day + 0.0000000058, "19/11/2017 00:00:00.001"},  // just over half a millisecond
        // Before day 0 the integer part is the date and the fraction counts forwards.
        {-1.25, "29/12/1899 06:00:00.000"},
        {-0.5, "30/12/1899 12:00:00.000"},
        {0, "30/12/1899 00:00:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fmt("dd/mm/yyyy hh:nn:ss.zzz", TDateTime(c.value)), c.want) << std::to_string(c.value);

    // Encoding mirrors decoding before day 0: the time is taken away from the negative day, so
    // 29/12/1899 06:00 is -1 - 0.25 and not -0.75.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0).Value, -1.25);
    DateParts p = DecodeDateTime(TDateTime(day + 86399.9996 / 86400));
    EXPECT_EQ(p.Day, 20);
    EXPECT_EQ(p.Hour, 0);
    EXPECT_EQ(p.MilliSecond, 0);
    int h, n, s, z;
    DecodeTime(EncodeDateTime(2020, 5, 6, 13, 14, 15, 16), h, n, s, z);
    // Hour, minute and second in one number: 13:14:15 becomes 13141500.
    EXPECT_EQ(h * 1000000 + n * 10000 + s * 100, 13141500);
    EXPECT_EQ(z, 16);
}

// Values too far out, NaN and infinity do not throw; their year, month and day are 0, which no
// real date has.
TEST(DateTime, ValuesOutsideTheCalendarDecodeToZeroParts) {
    for (double v : {1e10, -1e10, std::nan(""), HUGE_VAL}) {
        DateParts p = DecodeDateTime(TDateTime(v));
        EXPECT_EQ(p.Year, 0) << v;
        EXPECT_EQ(p.Month, 0) << v;
        EXPECT_EQ(p.Day, 0) << v;
        // The mask asks for the names of the day and the month, and month 0 has no name;
        // formatting must still return.
        EXPECT_NO_THROW(Fmt("dddd dd/mmmm/yyyy hh:nn", TDateTime(v)));
    }
}

// Days of the week run from 1 for Sunday to 7 for Saturday, and day 0 was a Saturday.
TEST(DateTime, DayOfWeekDateOfTimeOfIncDay) {
    EXPECT_EQ(DayOfWeek(EncodeDate(2017, 11, 19)), 1);  // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2017, 11, 18)), 7);  // Saturday
    EXPECT_EQ(DayOfWeek(TDateTime(0)), 7);
    EXPECT_EQ(DayOfWeek(EncodeDate(2018, 1, 1)), 2);
    const TDateTime dt = EncodeDateTime(2017, 11, 19, 18, 0, 0);
    EXPECT_EQ(DateOf(dt), EncodeDate(2017, 11, 19));
    // 18 hours are 18/24 = 0.75, exact in binary, so the fraction can be compared without a
    // tolerance.
    EXPECT_EQ(TimeOf(dt).Value, 0.75);
    // 19 + 13 is day 32 of a month with 30 days, hence 2 December; the time of day is kept.
    EXPECT_EQ(IncDay(dt, 13), EncodeDateTime(2017, 12, 2, 18, 0, 0));
    EXPECT_EQ(IncDay(dt, -1), EncodeDateTime(2017, 11, 18, 18, 0, 0));
    EXPECT_TRUE(TDateTime().IsZero());
    EXPECT_LT(EncodeDate(2017, 1, 1), EncodeDate(2017, 1, 2));
}

// The letter m is the month or the minutes depending on the token before it. An am/pm token turns
// the hours to the 12-hour clock, so 21:30 gives 09:30 pm, and "c" leaves the time out at
// midnight.
TEST(DateTime, FormatTokens) {
    const TDateTime morning = EncodeDateTime(2017, 11, 5, 9, 7, 3, 45);
    const TDateTime evening = EncodeDateTime(2017, 11, 4, 21, 30, 0, 0);
    const TDateTime midnight = EncodeDate(2017, 11, 5);
    struct Case { const char* format; TDateTime dt; const char* want; };
    const Case cases[] = {
        {"d/m/yy", morning, "5/11/17"},
        {"dd/mm/yyyy", morning, "05/11/2017"},
        {"DD/MM/YYYY hh:nn:ss", morning, "05/11/2017 09:07:03"},
        {"yyyymmddhhnnss", morning, "20171105090703"},
        {"yyyy-mm-dd hh:mm:ss", morning, "2017-11-05 09:07:03"},  // mm after hh: minutes
        {"hh'h'mm", morning, "09h07"},                           // a literal between keeps it minutes
        {"hh dd mm", morning, "09 05 11"},                        // another token in between: month
        {"h:n:s.z", morning, "9:7:3.45"},
        {"hh:nn:ss.zzz", morning, "09:07:03.045"},
        {"HH:NN:SS", morning, "09:07:03"},
        {"y", morning, "17"},
        {"yyy", morning, "2017"},
        {"ddd dddd", morning, "dom domingo"},
        {"ddd dddd", evening, "sáb sábado"},
        {"mmm mmmm", morning, "nov novembro"},
        {"ddddd", morning, "05/11/2017"},
        {"dddddd", morning, "domingo, 5 de novembro de 2017"},
        {"hh:nn am/pm", morning, "09:07 am"},
        {"hh:nn am/pm", evening, "09:30 pm"},
        {"h AM/PM", evening, "9 PM"},
        {"h a/p", evening, "9 p"},
        {"h ampm", morning, "9 AM"},
        {"h", evening, "21"},
        {"'Data:' dd", morning, "Data: 05"},
        {"\"hh\" hh", morning, "hh 09"},
        {"yyyy-mm-dd'T'hh:nn:ss", morning, "2017-11-05T09:07:03"},
        {"dd 'de' mmmm", morning, "05 de novembro"},
        {"dd º mm", morning, "05 º 11"},
        {"c", morning, "05/11/2017 09:07:03"},
        {"c", midnight, "05/11/2017"},
        {"", midnight, "05/11/2017"},
        {"t", morning, "09:07"},
        {"tt", morning, "09:07:03"},
        {"'unterminated", morning, "unterminated"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt(c.format, c.dt), c.want) << c.format;
}

// '/' and ':' in a mask are places for the separators passed in, also in the parts that "c"
// expands to. Quoted text keeps its own characters.
TEST(DateTime, FormatUsesTheGivenSeparators) {
    const TDateTime dt = EncodeDateTime(2017, 11, 5, 9, 7, 3);
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", dt, '-', '.'), "05-11-2017 09.07.03");
    EXPECT_EQ(FormatDateTime("c", dt, '.', '-'), "05.11.2017 09-07-03");
    EXPECT_EQ(FormatDateTime("'a/b:c' dd", dt, '-', '.'), "a/b:c 05");
}

TEST(DateTime, ClockCanBeReplaced) {
    const TDateTime fixed = EncodeDateTime(2017, 11, 19, 15, 30, 45);
    SetClock([fixed] { return fixed; });
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(Date(), EncodeDate(2017, 11, 19));
    // An empty function brings the system clock back.
    SetClock({});

    // The system clock again: the local wall time of this moment.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0. A leap second may show as 60, which
    // EncodeDateTime refuses, so it is held at 59.
    TDateTime expected = EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                        tm.tm_sec > 59 ? 59 : tm.tm_sec);
    // Five seconds written as a fraction of a day, for the time that passes between the two
    // readings.
    EXPECT_NEAR(Now().Value, expected.Value, 5.0 / 86400);
}

TEST(DateTime, LocalUtcOffsetFollowsTheZoneRules) {
    {
        // In a TZ string the number is what must be added to local time to reach UTC, so 3 means
        // three hours behind: -180 minutes.
        TzGuard tz("<-03>3");
        EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2017, 11, 19, 12, 0, 0)), -180);
    }
    {
        TzGuard tz("UTC0");
        EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2017, 11, 19, 12, 0, 0)), 0);
    }
    {
        // A zone with summer time from the third Sunday of October to the
        // third Sunday of February.
        TzGuard tz("<-03>3<-02>,M10.3.0/0,M2.3.0/0");
        // January falls inside summer time and July outside, so the offset must follow the date
        // passed in and not today's.
        EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2017, 1, 10, 12, 0, 0)), -120);
        EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2017, 7, 10, 12, 0, 0)), -180);
    }
    {
        TzGuard tz("<+0530>-5:30");
        EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2017, 7, 10, 12, 0, 0)), 330);
    }
}
