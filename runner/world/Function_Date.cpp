// The date built-ins. Dates are converted to whole seconds since 1970 and
// then to calendar records in the current mode; stepping always works in UTC.
#include "world/Function_Date.h"

#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "core/Function.h"
#include "core/Number_Checked.h"
#include "platform/time/Platform_Calendar.h"

// Implements the script-callable date functions on top of real day counts. Reading goes from the
// argument through Date_ToSeconds and CalendarOf to a small lambda given to Get, or to a format
// given to Text; creating goes the other way, from a filled std::tm through Create and
// Date_FromSeconds. Spans and comparisons work on the numbers themselves and build no calendar
// record. The shared state is g_DateUtcMode, consulted at each conversion by CalendarOf, Create
// and Date_NowCalendar, so switching it changes how an existing date value reads but not the
// value.
bool g_DateUtcMode = false;

namespace {

constexpr int32_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// month0 counts from 0 and indexes the table unchecked, so callers must keep it within 0 to 11.
// February is month 1: 29 for 2024, 28 from the table for 2023.
int32_t MonthLength(int32_t month0, int32_t year) {
    return (month0 == 1 && Date_IsLeapYear(year)) ? 29 : kMonthLength[month0];
}

bool Calendar(int64_t seconds, std::tm* out, bool utc) {
    return utc ? Platform_UtcCalendar(seconds, out) : Platform_LocalCalendar(seconds, out);
}

bool CalendarOf(double date, std::tm* out) { return Calendar(Date_ToSeconds(date), out, g_DateUtcMode); }

double Arg(TypedValue* args, int i) { return QBGetReal(args, i); }
int32_t Int(TypedValue* args, int i) { return QBGetInt32(args, i); }

// Takes a record whose fields may still be out of range and leaves carrying them over to the
// platform conversion. The negative tm_isdst marks daylight saving as unknown, so the conversion
// has to work it out for the date; the zero of a cleared record would claim standard time.
double Create(std::tm& calendar) {
    calendar.tm_isdst = -1;
    const int64_t seconds = g_DateUtcMode ? Platform_UtcSeconds(&calendar) : Platform_LocalSeconds(&calendar);
    // -1 is the conversion's failure value.
    if (seconds == -1) Error_RuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return Date_FromSeconds(seconds);
}

// Both ends are inclusive, so 23:59:59 passes while hour 24 and second 60 are refused.
bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Fields of a record that a step adds to.
enum class Field { Year, Month, Day, Hour, Minute, Second };

// Shared body of the date_inc functions: split the date into fields, add to one of them, and join
// them again. The joining conversion is relied on to carry an overfull field, so 31 January plus
// one month is handed over as 31 February. A date that cannot be split leaves the preset -1 as the
// result.
void Step(TypedValue& result, TypedValue* args, Field field, int32_t factor) {
    Builtin_SetReal(result, -1.0);
    std::tm c{};
    if (!Platform_UtcCalendar(Date_ToSeconds(Arg(args, 0)), &c)) return;
    // The factor turns the script's unit into the field's unit: 3 weeks arrive as 3 with factor 7
    // and add 21 days. Saturating here and in the additions below keeps huge amounts from
    // overflowing a signed integer.
    const int32_t amount = Int32_MulSaturate(Int(args, 1), factor);
    switch (field) {
        case Field::Year: c.tm_year = Int32_AddSaturate(c.tm_year, amount); break;
        case Field::Month: c.tm_mon = Int32_AddSaturate(c.tm_mon, amount); break;
        case Field::Day: c.tm_mday = Int32_AddSaturate(c.tm_mday, amount); break;
        case Field::Hour: c.tm_hour = Int32_AddSaturate(c.tm_hour, amount); break;
        case Field::Minute: c.tm_min = Int32_AddSaturate(c.tm_min, amount); break;
        case Field::Second: c.tm_sec = Int32_AddSaturate(c.tm_sec, amount); break;
    }
    // The back conversion is not tested: a date before 1970 reads as -1 seconds.
    Builtin_SetReal(result, Date_FromSeconds(Platform_UtcSeconds(&c)));
}

// A calendar field of the date, or the preset when the conversion fails.
template <typename F>
void Get(TypedValue& result, TypedValue* args, double preset, F field) {
    Builtin_SetReal(result, preset);
    std::tm c{};
    if (CalendarOf(Arg(args, 0), &c)) Builtin_SetReal(result, field(c));
}

// Date_SecondsOfYear takes the full year and a month from 1, while std::tm counts years from 1900
// and months from 0. dayOffset shifts the day before the sum, which lets the day-of-year function
// count from 1.
int32_t SecondsOfYear(const std::tm& c, int32_t dayOffset) {
    return Date_SecondsOfYear(c.tm_year + 1900, c.tm_mon + 1, c.tm_mday + dayOffset, c.tm_hour, c.tm_min, c.tm_sec);
}

// Gives 1, 0 or -1 for greater, equal or less; a NaN on either side fails both tests and ends up
// as -1.
double Compare(double a, double b) { return a > b ? 1.0 : (a == b ? 0.0 : -1.0); }

// modf keeps the sign, so 2.75 gives 0.75 and -2.75 gives -0.75.
double Fraction(double v) {
    double whole;
    return std::modf(v, &whole);
}

// A date that cannot be converted yields the text "invalid time" rather than an error, so scripts
// always get a string back.
void Text(TypedValue& result, TypedValue* args, const char* format) {
    std::tm c{};
    char buffer[1024];
    if (CalendarOf(Arg(args, 0), &c)) {
        Platform_FormatUserLocale(buffer, sizeof buffer, format, &c);
    } else {
        std::strcpy(buffer, "invalid time");
    }
    TypedValue_SetString(result, buffer);
}

// The absolute difference makes the order of the two dates irrelevant. The factor is units per
// day: dates 1.5 days apart give 36 with the hour factor 24. The half second that Date_FromSeconds
// adds to both dates cancels out.
void Span(TypedValue& result, TypedValue* args, double factor) {
    Builtin_SetReal(result, std::fabs(Arg(args, 0) - Arg(args, 1)) * factor);
}

}  // namespace

// The half second guards the way back, where Date_ToSeconds truncates. Second 0 becomes 25569 plus
// 0.5/86400, which reads back as about 0.5 and truncates to 0; without it, a rounding error just
// below a whole second would lose that second.
double Date_FromSeconds(int64_t seconds) {
    return (static_cast<double>(seconds) + 0.5) / 86400.0 + DATE_UNIX_EPOCH;
}

// Inverse of Date_FromSeconds for counts from 0 up. The range test is written negated so that NaN,
// which fails every comparison, is also turned away before the cast, whose result would be
// undefined for it.
int64_t Date_ToSeconds(double date) {
    const double seconds = (date - DATE_UNIX_EPOCH) * 86400.0;
    // Far outside the calendar's range: any out-of-range count fails alike.
    if (!(std::fabs(seconds) < 9.0e18)) return INT64_MIN;
    return static_cast<int64_t>(seconds);
}

bool Date_NowCalendar(std::tm* out) { return Calendar(Platform_NowSeconds(), out, g_DateUtcMode); }

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool Date_IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The parameters run day, month, year, the reverse of the script functions, whose callers
// therefore pass arguments 2, 1, 0. The month has to be checked before MonthLength uses it as an
// index.
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year) {
    if (year < 0 || month < 1 || month > 12) return false;
    return day >= 1 && day <= MonthLength(month - 1, year) && year >= 1970;
}

// Adds the lengths of the months before the given one, then the days, hours, minutes and seconds.
// For 1 March 2024 00:00 that is 31 + 29 = 60 days, or 5184000 seconds. The m < 12 bound keeps a
// month that is too large inside the table, and a negative year gives 0.
int32_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    if (year < 0) return 0;
    uint32_t days = 0;  // unsigned: wraps like the 32-bit original instead of overflowing
    for (int32_t m = 0; m < month - 1 && m < 12; ++m) days += static_cast<uint32_t>(MonthLength(m, year));
    const uint32_t total =
        static_cast<uint32_t>(second) +
        60u * (static_cast<uint32_t>(minute) +
               60u * (static_cast<uint32_t>(hour) + 24u * (days + static_cast<uint32_t>(day) - 1u)));
    return static_cast<int32_t>(total);
}

// ---- built-ins ------------------------------------------------------------------

BUILTIN_DEFINITION(date_current_datetime) { Builtin_SetReal(result, Date_FromSeconds(Platform_NowSeconds())); }

BUILTIN_DEFINITION(date_create_datetime) {
    std::tm c{};
    c.tm_year = Int32_SubSaturate(Int(args, 0), 1900);
    // Years before 1900 are taken as 1900 here.
    if (c.tm_year < 0) c.tm_year = 0;
    c.tm_mon = Int32_SubSaturate(Int(args, 1), 1);
    c.tm_mday = Int(args, 2);
    c.tm_hour = Int(args, 3);
    c.tm_min = Int(args, 4);
    c.tm_sec = Int(args, 5);
    Builtin_SetReal(result, Create(c));
}

BUILTIN_DEFINITION(date_create_date) {
    std::tm c{};
    c.tm_year = Int32_SubSaturate(Int(args, 0), 1900);
    c.tm_mon = Int32_SubSaturate(Int(args, 1), 1);
    c.tm_mday = Int(args, 2);
    Builtin_SetReal(result, Create(c));
}

// A time of day on its own is the fraction of the day it names, so that it
// adds to a date made with date_create_date.
BUILTIN_DEFINITION(date_create_time) {
    const double seconds = static_cast<double>(Int(args, 0)) * 3600.0 + static_cast<double>(Int(args, 1)) * 60.0 +
                           static_cast<double>(Int(args, 2));
    Builtin_SetReal(result, seconds / 86400.0);
}

BUILTIN_DEFINITION(date_valid_datetime) {
    const bool valid = Date_IsValidDate(Int(args, 2), Int(args, 1), Int(args, 0)) &&
                       ValidTime(Int(args, 3), Int(args, 4), Int(args, 5));
    Builtin_SetReal(result, valid ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(date_valid_date) {
    Builtin_SetReal(result, Date_IsValidDate(Int(args, 2), Int(args, 1), Int(args, 0)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(date_valid_time) {
    Builtin_SetReal(result, ValidTime(Int(args, 0), Int(args, 1), Int(args, 2)) ? 1.0 : 0.0);
}

BUILTIN_DEFINITION(date_inc_year) { Step(result, args, Field::Year, 1); }
BUILTIN_DEFINITION(date_inc_month) { Step(result, args, Field::Month, 1); }
// A week has no field in the record, so it is stepped as 7 days.
BUILTIN_DEFINITION(date_inc_week) { Step(result, args, Field::Day, 7); }
BUILTIN_DEFINITION(date_inc_day) { Step(result, args, Field::Day, 1); }
BUILTIN_DEFINITION(date_inc_hour) { Step(result, args, Field::Hour, 1); }
BUILTIN_DEFINITION(date_inc_minute) { Step(result, args, Field::Minute, 1); }
BUILTIN_DEFINITION(date_inc_second) { Step(result, args, Field::Second, 1); }

BUILTIN_DEFINITION(date_get_year) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_year + 1900; }); }
BUILTIN_DEFINITION(date_get_month) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_mon + 1; }); }
// Counts blocks of seven days from 1 January, starting at 0, whatever the weekday: 7 January is in
// week 0, 8 January in week 1.
BUILTIN_DEFINITION(date_get_week) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_yday / 7; }); }
BUILTIN_DEFINITION(date_get_day) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_mday; }); }
BUILTIN_DEFINITION(date_get_hour) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_hour; }); }
BUILTIN_DEFINITION(date_get_minute) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_min; }); }
BUILTIN_DEFINITION(date_get_second) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_sec; }); }
// std::tm counts weekdays from Sunday as 0 to Saturday as 6.
BUILTIN_DEFINITION(date_get_weekday) { Get(result, args, -1.0, [](const std::tm& c) { return c.tm_wday; }); }

// The offset of 1 makes the count start at 1: 1 January 15:00 gives (86400 + 54000) / 86400 = 1.
// The hour, minute and second versions below pass 0 and count from 0, so the same moment is hour
// 15.
BUILTIN_DEFINITION(date_get_day_of_year) {
    Get(result, args, 0.0, [](const std::tm& c) { return SecondsOfYear(c, 1) / 86400; });
}
BUILTIN_DEFINITION(date_get_hour_of_year) {
    Get(result, args, 0.0, [](const std::tm& c) { return SecondsOfYear(c, 0) / 3600; });
}
BUILTIN_DEFINITION(date_get_minute_of_year) {
    Get(result, args, 0.0, [](const std::tm& c) { return SecondsOfYear(c, 0) / 60; });
}
BUILTIN_DEFINITION(date_get_second_of_year) {
    Get(result, args, 0.0, [](const std::tm& c) { return SecondsOfYear(c, 0); });
}

// The factor is 1 / 365.25, an average year, so 1461 days count as 4 years. The month factor below
// is twelve times that. Neither looks at the calendar, so results are seldom whole numbers.
BUILTIN_DEFINITION(date_year_span) { Span(result, args, 0.0027378507871321013); }
BUILTIN_DEFINITION(date_month_span) { Span(result, args, 0.03285420944558522); }
BUILTIN_DEFINITION(date_week_span) { Span(result, args, 0.14285714285714285); }
BUILTIN_DEFINITION(date_day_span) { Span(result, args, 1.0); }
BUILTIN_DEFINITION(date_hour_span) { Span(result, args, 24.0); }
BUILTIN_DEFINITION(date_minute_span) { Span(result, args, 1440.0); }
BUILTIN_DEFINITION(date_second_span) { Span(result, args, 86400.0); }

BUILTIN_DEFINITION(date_compare_datetime) { Builtin_SetReal(result, Compare(Arg(args, 0), Arg(args, 1))); }
BUILTIN_DEFINITION(date_compare_date) { Builtin_SetReal(result, Compare(Int(args, 0), Int(args, 1))); }
// Drops the day part first: 25569.75 against 30000.25 compares 0.75 with 0.25 and gives 1.
BUILTIN_DEFINITION(date_compare_time) {
    Builtin_SetReal(result, Compare(Fraction(Arg(args, 0)), Fraction(Arg(args, 1))));
}

// Takes the same integer reading of the argument as date_compare_date, so the two agree on which
// day a value belongs to.
BUILTIN_DEFINITION(date_date_of) { Builtin_SetReal(result, Int(args, 0)); }
BUILTIN_DEFINITION(date_time_of) { Builtin_SetReal(result, Fraction(Arg(args, 0))); }

BUILTIN_DEFINITION(date_datetime_string) { Text(result, args, "%c"); }
BUILTIN_DEFINITION(date_date_string) { Text(result, args, "%x"); }
BUILTIN_DEFINITION(date_time_string) { Text(result, args, "%X"); }

BUILTIN_DEFINITION(date_days_in_month) {
    Get(result, args, 0.0, [](const std::tm& c) { return MonthLength(c.tm_mon, c.tm_year + 1900); });
}
// An unconvertible date falls back to 365, an ordinary year, where the neighbouring functions fall
// back to 0.
BUILTIN_DEFINITION(date_days_in_year) {
    Get(result, args, 365.0, [](const std::tm& c) { return Date_IsLeapYear(c.tm_year + 1900) ? 366 : 365; });
}
BUILTIN_DEFINITION(date_leap_year) {
    Get(result, args, 0.0, [](const std::tm& c) { return Date_IsLeapYear(c.tm_year + 1900) ? 1 : 0; });
}

// Both records are made in the current mode, so the day changes at midnight of that zone. If the
// current time cannot be converted, the answer is 0.
BUILTIN_DEFINITION(date_is_today) {
    Get(result, args, 0.0, [](const std::tm& c) {
        std::tm now{};
        if (!Date_NowCalendar(&now)) return 0;
        return (c.tm_year == now.tm_year && c.tm_mon == now.tm_mon && c.tm_yday == now.tm_yday) ? 1 : 0;
    });
}

// Any nonzero argument selects UTC. The date_inc functions are unaffected, as Step does not
// consult the mode.
BUILTIN_DEFINITION(date_set_timezone) {
    g_DateUtcMode = Int(args, 0) != 0;
    Builtin_SetReal(result, 0.0);
}

BUILTIN_DEFINITION(date_get_timezone) { Builtin_SetReal(result, g_DateUtcMode ? 1.0 : 0.0); }

// The functions read args without looking at argc, so the argument count in a row must cover the
// highest index its function uses: date_create_datetime reads 0 to 5 and has 6. date_set_timezone
// alone lacks READS_ONLY, because it changes g_DateUtcMode.
void InitDateFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"date_current_datetime", F_date_current_datetime, 0, 0, READS_ONLY},
        {"date_current_date", F_date_current_datetime, 0, 0, READS_ONLY},
        {"date_current_time", F_date_current_datetime, 0, 0, READS_ONLY},
        {"date_create_datetime", F_date_create_datetime, 6, 0, READS_ONLY},
        {"date_create_date", F_date_create_date, 3, 0, READS_ONLY},
        {"date_create_time", F_date_create_time, 3, 0, READS_ONLY},
        {"date_valid_datetime", F_date_valid_datetime, 6, 0, READS_ONLY},
        {"date_valid_date", F_date_valid_date, 3, 0, READS_ONLY},
        {"date_valid_time", F_date_valid_time, 3, 0, READS_ONLY},
        {"date_inc_year", F_date_inc_year, 2, 0, READS_ONLY},
        {"date_inc_month", F_date_inc_month, 2, 0, READS_ONLY},
        {"date_inc_week", F_date_inc_week, 2, 0, READS_ONLY},
        {"date_inc_day", F_date_inc_day, 2, 0, READS_ONLY},
        {"date_inc_hour", F_date_inc_hour, 2, 0, READS_ONLY},
        {"date_inc_minute", F_date_inc_minute, 2, 0, READS_ONLY},
        {"date_inc_second", F_date_inc_second, 2, 0, READS_ONLY},
        {"date_get_year", F_date_get_year, 1, 0, READS_ONLY},
        {"date_get_month", F_date_get_month, 1, 0, READS_ONLY},
        {"date_get_week", F_date_get_week, 1, 0, READS_ONLY},
        {"date_get_day", F_date_get_day, 1, 0, READS_ONLY},
        {"date_get_hour", F_date_get_hour, 1, 0, READS_ONLY},
        {"date_get_minute", F_date_get_minute, 1, 0, READS_ONLY},
        {"date_get_second", F_date_get_second, 1, 0, READS_ONLY},
        {"date_get_weekday", F_date_get_weekday, 1, 0, READS_ONLY},
        {"date_get_day_of_year", F_date_get_day_of_year, 1, 0, READS_ONLY},
        {"date_get_hour_of_year", F_date_get_hour_of_year, 1, 0, READS_ONLY},
        {"date_get_minute_of_year", F_date_get_minute_of_year, 1, 0, READS_ONLY},
        {"date_get_second_of_year", F_date_get_second_of_year, 1, 0, READS_ONLY},
        {"date_year_span", F_date_year_span, 2, 0, READS_ONLY},
        {"date_month_span", F_date_month_span, 2, 0, READS_ONLY},
        {"date_week_span", F_date_week_span, 2, 0, READS_ONLY},
        {"date_day_span", F_date_day_span, 2, 0, READS_ONLY},
        {"date_hour_span", F_date_hour_span, 2, 0, READS_ONLY},
        {"date_minute_span", F_date_minute_span, 2, 0, READS_ONLY},
        {"date_second_span", F_date_second_span, 2, 0, READS_ONLY},
        {"date_compare_datetime", F_date_compare_datetime, 2, 0, READS_ONLY},
        {"date_compare_date", F_date_compare_date, 2, 0, READS_ONLY},
        {"date_compare_time", F_date_compare_time, 2, 0, READS_ONLY},
        {"date_date_of", F_date_date_of, 1, 0, READS_ONLY},
        {"date_time_of", F_date_time_of, 1, 0, READS_ONLY},
        {"date_datetime_string", F_date_datetime_string, 1, 0, READS_ONLY},
        {"date_date_string", F_date_date_string, 1, 0, READS_ONLY},
        {"date_time_string", F_date_time_string, 1, 0, READS_ONLY},
        {"date_days_in_month", F_date_days_in_month, 1, 0, READS_ONLY},
        {"date_days_in_year", F_date_days_in_year, 1, 0, READS_ONLY},
        {"date_leap_year", F_date_leap_year, 1, 0, READS_ONLY},
        {"date_is_today", F_date_is_today, 1, 0, READS_ONLY},
        {"date_set_timezone", F_date_set_timezone, 1, 0},
        {"date_get_timezone", F_date_get_timezone, 0, 0, READS_ONLY},
    };
    Function_AddTable(kRows);
}
