/*
 * Converts between calendar fields and TDateTime, renders moments as text and supplies the current
 * time. Decoding rounds the value once to whole milliseconds, splits it into a day number and a
 * time of day, and then turns each half into fields; encoding checks ranges and joins the halves
 * again. Before day 0 the time is subtracted from the day number, and encoder and decoder must
 * agree on that. Formatter decodes one moment when built and then expands a format string, calling
 * itself for the composite tokens. The replaceable clock is the only state shared between calls,
 * and a mutex guards it.
 */
#include "core/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

#include "core/Exceptions.h"
#include "core/Numbers.h"

namespace core {

namespace {

using namespace std::chrono;

constexpr int64_t MsPerDay = 86400000;
// Days from 1970-01-01 to 1899-12-30, the day 0 of TDateTime.
constexpr sys_days Epoch = sys_days{year{1899} / December / 30};
// These two bounds match the years 1 to 9999 that IsValidDate accepts, so what can be encoded can
// also be decoded.
constexpr sys_days FirstDay = sys_days{year{1} / January / 1};
constexpr sys_days LastDay = sys_days{year{9999} / December / 31};

// Brazilian Portuguese names, as the system's fixed format settings give them.
constexpr const char* ShortDayNames[7] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
constexpr const char* LongDayNames[7] = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                         "quinta-feira", "sexta-feira",   "sábado"};
constexpr const char* ShortMonthNames[12] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                             "jul", "ago", "set", "out", "nov", "dez"};
constexpr const char* LongMonthNames[12] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                            "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
constexpr std::string_view ShortDateFormat = "dd/mm/yyyy";
constexpr std::string_view LongDateFormat = "dddd, d 'de' mmmm 'de' yyyy";
constexpr std::string_view ShortTimeFormat = "hh:nn";
constexpr std::string_view LongTimeFormat = "hh:nn:ss";
constexpr std::string_view TimeAMString = "AM";
constexpr std::string_view TimePMString = "PM";

// The moment split into whole days (truncated toward zero, as the encoding
// adds a negative day's time backwards) and milliseconds of the day.
struct Split {
    int64_t Days = 0;
    int64_t Ms = 0;
};

// Rounds before dividing, so a value a fraction of a millisecond short of midnight carries into
// the next day as a whole. For -1.25 the total is -108000000 ms, which gives day -1 and, once the
// sign is dropped, 21600000 ms, or 06:00.
Split SplitMs(TDateTime dt) {
    Split s;
    if (!std::isfinite(dt.Value)) {
        // DaysToDate rejects this day number, so infinities and NaN decode as "no date" with a
        // time of 00:00.
        s.Days = std::numeric_limits<int64_t>::max();  // no calendar day
        return s;
    }
    const int64_t total = RoundHalfEvenToInt(dt.Value * static_cast<double>(MsPerDay));
    s.Days = total / MsPerDay;
    s.Ms = total % MsPerDay;
    if (s.Ms < 0) s.Ms = -s.Ms;
    return s;
}

// Returns false and sets all three fields to 0 when the day lies outside years 1 to 9999. Callers
// use year 0 as the sign of an undecodable date.
bool DaysToDate(int64_t days, int& y, int& m, int& d) {
    const int64_t limit = 4000000;  // far beyond year 9999 either way, avoids overflow
    if (days < -limit || days > limit) {
        y = m = d = 0;
        return false;
    }
    sys_days sd = Epoch + std::chrono::days{days};
    if (sd < FirstDay || sd > LastDay) {
        y = m = d = 0;
        return false;
    }
    year_month_day ymd{sd};
    y = static_cast<int>(ymd.year());
    m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    return true;
}

// Expects 0 to 86399999, which SplitMs guarantees. For example, 36900000 ms gives hour 10 and 615
// whole minutes, and 615 % 60 leaves minute 15.
void MsToTime(int64_t ms, int& h, int& mi, int& s, int& z) {
    h = static_cast<int>(ms / 3600000);
    mi = static_cast<int>(ms / 60000 % 60);
    s = static_cast<int>(ms / 1000 % 60);
    z = static_cast<int>(ms % 1000);
}

// Pads with zeros to the width but never cuts a longer number. The sign goes in after the padding
// and does not count towards the width, so -5 at width 2 gives "-05".
std::string Number(int value, int width) {
    std::string s = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    if (value < 0) s.insert(s.begin(), '-');
    return s;
}

// Changes ASCII letters only, so the bytes of accented UTF-8 text in a format pass through
// untouched.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The position must not lie beyond the end of s, or the unsigned subtraction would wrap around.
bool StartsNoCase(std::string_view s, size_t at, std::string_view what) {
    if (s.size() - at < what.size()) return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (Upper(s[at + i]) != Upper(what[i])) return false;
    return true;
}

// Whether an am/pm token follows (outside quotes): hours are then 12-hour.
bool TwelveHourAhead(std::string_view f, size_t from) {
    // Holds the quote character that opened the current literal. Only the same character closes
    // it, so an apostrophe inside double quotes is plain text.
    char quote = 0;
    for (size_t i = from; i < f.size(); ++i) {
        char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (Upper(c) == 'A' &&
                   (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") || StartsNoCase(f, i, "ampm"))) {
            return true;
        }
    }
    return false;
}

// Decodes the moment once in the constructor, so all tokens of one format see the same rounded
// fields. Append adds to out_, also from its nested calls, and Result hands the text over.
class Formatter {
public:
    Formatter(TDateTime dt, char dateSep, char timeSep) : dateSep_(dateSep), timeSep_(timeSep) {
        Split s = SplitMs(dt);
        // When the date cannot be decoded, the date fields stay 0 and numeric tokens print zeros,
        // while the name tokens print nothing. The time fields are filled either way.
        dateValid_ = DaysToDate(s.Days, y_, m_, d_);
        MsToTime(s.Ms, h_, n_, s_, z_);
        if (dateValid_) {
            weekday wd{Epoch + std::chrono::days{s.Days}};
            dow_ = static_cast<int>(wd.c_encoding());  // 0 = Sunday
        }
    }

    void Append(std::string_view f, int depth) {
        if (depth > 2) return;  // 'c' inside 'c' and the like cannot recurse forever
        // Remembers the last letter token so that m after h means minutes. Separators and quoted
        // literals leave it alone, so "hh:mm" works; the converted token is stored as N, so a
        // further m is a month again.
        char lastToken = ' ';
        size_t i = 0;
        while (i < f.size()) {
            char start = f[i];
            char token = Upper(start);
            if (token >= 'A' && token <= 'Z') {
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            size_t count = 1;
            // Extends count over a run of the same letter in either case. Tokens that don't call
            // it, such as c, are handled one character at a time.
            auto countRun = [&]() {
                while (i + count < f.size() && Upper(f[i + count]) == Upper(start)) ++count;
            };
            switch (token) {
            case 'Y':
                countRun();
                // One or two letters give the year's last two digits, three or more the full year:
                // 2024 prints as "24" or "2024".
                out_ += count <= 2 ? Number(y_ % 100, 2) : Number(y_, 4);
                break;
            case 'M':
                countRun();
                if (count <= 2)
                    out_ += Number(m_, static_cast<int>(count));
                else if (m_ >= 1)
                    out_ += count == 3 ? ShortMonthNames[m_ - 1] : LongMonthNames[m_ - 1];
                break;
            case 'D':
                countRun();
                // One or two letters give the number, three or four the weekday name, five the
                // short date, and six or more the long date.
                if (count <= 2)
                    out_ += Number(d_, static_cast<int>(count));
                else if (count == 3 && dateValid_)
                    out_ += ShortDayNames[dow_];
                else if (count == 4 && dateValid_)
                    out_ += LongDayNames[dow_];
                else if (count == 5)
                    Append(ShortDateFormat, depth + 1);
                else if (count >= 6)
                    Append(LongDateFormat, depth + 1);
                break;
            case 'H': {
                countRun();
                int hour = h_;
                // Looks ahead because the hour is printed before the am/pm marker is reached. On
                // the 12-hour clock 13 becomes 1, and 0 and 12 both become 12.
                if (TwelveHourAhead(f, i + count)) {
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                out_ += Number(hour, count == 1 ? 1 : 2);
                break;
            }
            case 'N':
                countRun();
                out_ += Number(n_, count == 1 ? 1 : 2);
                break;
            case 'S':
                countRun();
                out_ += Number(s_, count == 1 ? 1 : 2);
                break;
            case 'Z':
                countRun();
                // One or two letters print the milliseconds unpadded, three or more with three
                // digits: 7 ms gives "7" or "007".
                out_ += Number(z_, count <= 2 ? 1 : 3);
                break;
            case 'T':
                countRun();
                Append(count == 1 ? ShortTimeFormat : LongTimeFormat, depth + 1);
                break;
            case 'C':
                Append(ShortDateFormat, depth + 1);
                // At exact midnight only the date is printed.
                if (h_ != 0 || n_ != 0 || s_ != 0 || z_ != 0) {
                    out_ += ' ';
                    Append(LongTimeFormat, depth + 1);
                }
                break;
            case 'A':
                if (StartsNoCase(f, i, "am/pm")) {
                    // Copies the marker from the format itself and so keeps its case: at 14:00
                    // "am/pm" gives "pm" and "AM/PM" gives "PM". The "ampm" form uses the fixed
                    // strings instead.
                    out_ += f.substr(h_ >= 12 ? i + 3 : i, 2);
                    count = 5;
                } else if (StartsNoCase(f, i, "a/p")) {
                    out_ += f.substr(h_ >= 12 ? i + 2 : i, 1);
                    count = 3;
                } else if (StartsNoCase(f, i, "ampm")) {
                    out_ += h_ >= 12 ? TimePMString : TimeAMString;
                    count = 4;
                } else {
                    out_ += start;
                }
                break;
            case '/':
                out_ += dateSep_;
                break;
            case ':':
                out_ += timeSep_;
                break;
            case '\'':
            case '"': {
                size_t end = f.find(start, i + 1);
                // A literal without its closing quote runs to the end of the format. The count
                // below includes the closing quote only when there is one.
                if (end == std::string_view::npos) end = f.size();
                out_ += f.substr(i + 1, end - i - 1);
                count = end - i + (end < f.size() ? 1 : 0);
                break;
            }
            default:
                out_ += start;
                break;
            }
            i += count;
        }
    }

    // Moves the text out, so call it once, after the last Append.
    std::string Result() { return std::move(out_); }

private:
    char dateSep_, timeSep_;
    bool dateValid_ = false;
    int y_ = 0, m_ = 0, d_ = 0, h_ = 0, n_ = 0, s_ = 0, z_ = 0, dow_ = 0;
    std::string out_;
};

// A static inside a function is built on first use, so the clock can already be used while other
// static objects are being initialised.
std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}

// Callers must hold ClockMutex while they use the returned reference.
ClockFunction& ClockSlot() {
    static ClockFunction clock;
    return clock;
}

TDateTime SystemNow() {
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    int msec = static_cast<int>(ms % 1000);
    // Before 1970 the remainder is negative: -1 ms gives second 0 and -1, which becomes second -1
    // and 999 ms.
    if (msec < 0) {
        msec += 1000;
        --t;
    }
    std::tm tm{};
    localtime_r(&t, &tm);
    TDateTime out;
    // A leap second (tm_sec 60) is folded into the last regular second.
    TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec > 59 ? 59 : tm.tm_sec, msec, out);
    return out;
}

}  // namespace

bool IsLeapYear(int y) { return year{y}.is_leap(); }

// Gives 0 for a month outside 1 to 12. February follows the year: 29 for 2024, 28 for 2023.
int DaysInMonth(int y, int m) {
    if (m < 1 || m > 12) return 0;
    return static_cast<int>(static_cast<unsigned>(
        year_month_day_last{year{y}, month_day_last{month{static_cast<unsigned>(m)}}}.day()));
}

bool IsValidDate(int y, int m, int d) {
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool IsValidTime(int h, int mi, int s, int ms) {
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// Counts the days from day 0, so 1900-01-01 gives 2. On failure out keeps its old value.
bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
    if (!IsValidDate(y, m, d)) return false;
    sys_days sd{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
    out = TDateTime(static_cast<double>((sd - Epoch).count()));
    return true;
}

// Stores the time as a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
bool TryEncodeTime(int h, int mi, int s, int ms, TDateTime& out) {
    if (!IsValidTime(h, mi, s, ms)) return false;
    const int64_t total = ((static_cast<int64_t>(h) * 60 + mi) * 60 + s) * 1000 + ms;
    out = TDateTime(static_cast<double>(total) / static_cast<double>(MsPerDay));
    return true;
}

// Writes out only when both halves are valid. Day -1 at 06:00 becomes -1.25, which SplitMs takes
// apart again.
bool TryEncodeDateTime(int y, int m, int d, int h, int mi, int s, int ms, TDateTime& out) {
    TDateTime date, time;
    if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, mi, s, ms, time)) return false;
    // Before day 0 the time runs backwards from the (negative) day number,
    // so that the integer part stays the date.
    out = TDateTime(date.Value < 0 ? date.Value - time.Value : date.Value + time.Value);
    return true;
}

TDateTime EncodeDate(int y, int m, int d) {
    TDateTime out;
    if (!TryEncodeDate(y, m, d, out)) throw EConvertError("Argumento de codificação de data inválido");
    return out;
}

TDateTime EncodeTime(int h, int mi, int s, int ms) {
    TDateTime out;
    if (!TryEncodeTime(h, mi, s, ms, out)) throw EConvertError("Argumento de codificação de hora inválido");
    return out;
}

// Must join the halves by the same sign rule as TryEncodeDateTime. With both halves invalid, the
// date's error is the one raised.
TDateTime EncodeDateTime(int y, int m, int d, int h, int mi, int s, int ms) {
    TDateTime date = EncodeDate(y, m, d);
    TDateTime time = EncodeTime(h, mi, s, ms);
    return TDateTime(date.Value < 0 ? date.Value - time.Value : date.Value + time.Value);
}

// Date and time come from one rounding, so they cannot disagree around midnight. An undecodable
// date leaves year, month and day at 0.
DateParts DecodeDateTime(TDateTime dt) {
    DateParts p;
    Split s = SplitMs(dt);
    DaysToDate(s.Days, p.Year, p.Month, p.Day);
    MsToTime(s.Ms, p.Hour, p.Minute, p.Second, p.MilliSecond);
    return p;
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
    DateParts p = DecodeDateTime(dt);
    y = p.Year;
    m = p.Month;
    d = p.Day;
}

void DecodeTime(TDateTime dt, int& h, int& mi, int& s, int& ms) {
    DateParts p = DecodeDateTime(dt);
    h = p.Hour;
    mi = p.Minute;
    s = p.Second;
    ms = p.MilliSecond;
}

// Gives 0 when the date cannot be decoded. Day 0 itself was a Saturday and gives 7.
int DayOfWeek(TDateTime dt) {
    Split s = SplitMs(dt);
    int y, m, d;
    if (!DaysToDate(s.Days, y, m, d)) return 0;
    weekday wd{Epoch + std::chrono::days{s.Days}};
    return static_cast<int>(wd.c_encoding()) + 1;
}

// Truncates toward zero, as the encoding requires: -1.25 belongs to day -1, where rounding down
// would give -2. The raw value is cut without rounding to the millisecond first.
TDateTime DateOf(TDateTime dt) { return TDateTime(std::trunc(dt.Value)); }

// The fraction is negative before day 0, so its size is taken: -1.25 gives 0.25, or 06:00.
TDateTime TimeOf(TDateTime dt) { return TDateTime(std::fabs(dt.Value - std::trunc(dt.Value))); }

TDateTime IncDay(TDateTime dt, int days) { return TDateTime(dt.Value + days); }

// An empty format counts as "c".
std::string FormatDateTime(std::string_view format, TDateTime dt, char dateSep, char timeSep) {
    Formatter f(dt, dateSep, timeSep);
    f.Append(format.empty() ? std::string_view("c") : format, 0);
    return f.Result();
}

TDateTime Now() {
    ClockFunction clock;
    {
        std::lock_guard<std::mutex> lock(ClockMutex());
        // Copies the function and calls it after the lock is released, so a replacement clock may
        // itself call Now or SetClock without a deadlock.
        clock = ClockSlot();
    }
    return clock ? clock() : SystemNow();
}

TDateTime Date() { return DateOf(Now()); }

void SetClock(ClockFunction clock) {
    std::lock_guard<std::mutex> lock(ClockMutex());
    ClockSlot() = std::move(clock);
}

int LocalUtcOffsetMinutes(TDateTime local) {
    DateParts p = DecodeDateTime(local);
    // Year 0 marks a date that could not be decoded; the offset is then 0.
    if (p.Year == 0) return 0;
    std::tm tm{};
    tm.tm_year = p.Year - 1900;
    tm.tm_mon = p.Month - 1;
    tm.tm_mday = p.Day;
    tm.tm_hour = p.Hour;
    tm.tm_min = p.Minute;
    tm.tm_sec = p.Second;
    tm.tm_isdst = -1;  // let the zone rules say whether summer time applies
    // Turns the local fields into an instant; converting it back yields the offset in force at
    // that moment. An offset of -10800 seconds gives -180 minutes.
    std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (!localtime_r(&t, &back)) return 0;
    return static_cast<int>(back.tm_gmtoff / 60);
}

}  // namespace core
