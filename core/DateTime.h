#pragma once
// TDateTime: days since 1899-12-30 with the time of day as the fraction;
// 0 means "not set". Decoding rounds to the millisecond first, so 10:15:00
// never prints as 10:14:59.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

struct TDateTime {
    double Value = 0.0;
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}
    constexpr bool operator==(const TDateTime&) const = default;
    constexpr auto operator<=>(const TDateTime&) const = default;
    bool IsZero() const { return Value == 0.0; }
};

struct DateParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& out);
// Raise EConvertError on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec = 0);
DateParts DecodeDateTime(TDateTime dt);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
TDateTime DateOf(TDateTime dt);   // the date part (fraction dropped)
TDateTime TimeOf(TDateTime dt);
TDateTime IncDay(TDateTime dt, int days);

// Formats with the tokens d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh,
// n, nn, s, ss, z, zzz, am/pm, "c" (short date and long time), quoted
// literals ('...' or "..."), '/' (date separator) and ':' (time separator).
// Tokens are case-insensitive; m or mm right after h/hh means minutes.
std::string FormatDateTime(std::string_view format, TDateTime dt, char dateSep = '/', char timeSep = ':');

// The clock. Tests replace it to fix "now".
using ClockFunction = std::function<TDateTime()>;
TDateTime Now();
TDateTime Date();
void SetClock(ClockFunction clock);   // empty function restores the system clock
// Local time-zone bias of the machine at the given moment, in minutes east
// of UTC (-180 for Brasília standard time).
int LocalUtcOffsetMinutes(TDateTime local);

} // namespace core
