/*
 * Converts between millisecond time values and calendar fields in plain double arithmetic, in both
 * directions. JS_DayFromYear and JS_DaysInYear carry the leap-year rules for both: the readers
 * find the year by testing its first millisecond and count days from there, while the makers build
 * a day number, add the time of day and hand NaN on. JS_DateFromFields and JS_Date_ParseText sit
 * on the makers, JS_Date_ISOText on the readers. No state is kept between calls.
 */
#include "script/JS_DateMath.h"

#include <cmath>
#include <cstdio>

#include <limits>
#include "script/JS_Utf16.h"

namespace {

// First day of each month in a common year.
constexpr int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool DateMath_AllFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Reads exactly `count` decimal digits at *p (code points, so a multi-byte
// character never passes for a digit); false leaves *p alone.
bool DateMath_ReadDigits(const char** p, const char* end, int count, double* value) {
    const char* q = *p;
    double v = 0;
    for (int i = 0; i < count; ++i) {
        if (q >= end) return false;
        const uint32_t c = JS_Utf8Decode(&q, end);
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *p = q;
    *value = v;
    return true;
}

// Reads the character `expected` then `count` digits; false leaves *p alone.
bool DateMath_ReadField(const char** p, const char* end, char expected, int count, double* value) {
    const char* q = *p;
    if (q >= end || JS_Utf8Decode(&q, end) != static_cast<uint32_t>(expected)) return false;
    if (!DateMath_ReadDigits(&q, end, count, value)) return false;
    *p = q;
    return true;
}

}  // namespace

double JS_DaysInYear(double y) {
    const bool leap = std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
    return leap ? 366 : 365;
}

double JS_DayFromYear(double y) {
    // Each year counts 365 days, and the floors add the leap days that lie between 1970 and the
    // start of y. For 2001 that is 11315 + 8 - 1 + 1 = 11323, which is 366 more than the 10957 of
    // 2000.
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double JS_TimeFromYear(double y) { return JS_MS_PER_DAY * JS_DayFromYear(std::floor(y)); }

double JS_YearFromTime(double t) {
    // Dividing by the mean year length only estimates the year; the loops below then step to the
    // one whose first millisecond is at or before t and whose successor starts after it. The first
    // millisecond of 1971 is estimated as 1970 and stepped up.
    double y = std::floor(t / (JS_MS_PER_DAY * 365.2425)) + 1970;
    while (JS_TimeFromYear(y) > t) --y;
    while (JS_TimeFromYear(y + 1) <= t) ++y;
    return y;
}

bool JS_InLeapYear(double t) { return JS_DaysInYear(JS_YearFromTime(t)) == 366; }

int JS_MonthFromTime(double t) {
    const double year = JS_YearFromTime(t);
    // Floor, not truncation, keeps times before 1970 on the right day: -1 ms is day -1, the last
    // day of 1969, so d is 364.
    const int d = static_cast<int>(std::floor(t / JS_MS_PER_DAY) - JS_DayFromYear(year));
    const int l = JS_DaysInYear(year) == 366 ? 1 : 0;
    if (d < 31) return 0;
    // The first month start beyond d ends the search. Day 59 is below 59 + 1 in a leap year,
    // giving February (its 29th), but in a common year it passes on to March.
    for (int m = 2; m < 12; ++m)
        if (d < kMonthStart[m] + l) return m - 1;
    return 11;
}

int JS_DateFromTime(double t) {
    const double year = JS_YearFromTime(t);
    const int d = static_cast<int>(std::floor(t / JS_MS_PER_DAY) - JS_DayFromYear(year));
    const int l = JS_DaysInYear(year) == 366 ? 1 : 0;
    const int m = JS_MonthFromTime(t);
    if (m == 0) return d + 1;
    if (m == 1) return d - 30;
    // The table is for common years, so l takes the leap day back out from March on; January and
    // February are answered above without it.
    return d - kMonthStart[m] + 1 - l;
}

double JS_MakeTime(double h, double m, double s, double ms) {
    if (!DateMath_AllFinite({h, m, s, ms})) return std::numeric_limits<double>::quiet_NaN();
    // Units beyond their usual range simply carry: 1 hour and 90 minutes give 9000000 ms.
    return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

double JS_MakeDay(double year, double month, double date) {
    // This also guards the cast to an array index below, which has no defined result for NaN.
    if (!DateMath_AllFinite({year, month, date})) return std::numeric_limits<double>::quiet_NaN();
    const double m = std::floor(month);
    // Months outside 0 to 11 move the year: month 14 of 2019 becomes month 2 of 2020, and month -1
    // becomes December of the year before.
    const double ym = std::floor(year) + std::floor(m / 12);
    double mn = std::fmod(m, 12);
    // fmod keeps the sign of the month, so -1 has to be lifted to 11 before it can index the
    // table.
    if (mn < 0) mn += 12;
    const int monthIndex = static_cast<int>(mn);
    double day = JS_DayFromYear(ym) + kMonthStart[monthIndex];
    if (monthIndex >= 2 && JS_DaysInYear(ym) == 366) day += 1;
    return day + std::floor(date) - 1;
}

double JS_MakeDate(double day, double time) {
    if (!DateMath_AllFinite({day, time})) return std::numeric_limits<double>::quiet_NaN();
    return day * JS_MS_PER_DAY + time;
}

double JS_TimeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return std::numeric_limits<double>::quiet_NaN();
    return std::floor(t);
}

double JS_DateFromFields(const double* fields, int count) {
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < count && i < 7; ++i) f[i] = fields[i];
    // Runs after the defaults are in place, so a call without a year starts from 1900.
    if (!std::isnan(f[0]) && f[0] >= 0 && f[0] <= 99) f[0] += 1900;
    return JS_TimeClip(JS_MakeDate(JS_MakeDay(f[0], f[1], f[2]), JS_MakeTime(f[3], f[4], f[5], f[6])));
}

double JS_Date_ParseText(const char* text) {
    const char* p = text ? text : "";
    const char* end = p + std::char_traits<char>::length(p);
    double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
    double zoneSign = 1, zoneHours = 0, zoneMinutes = 0;
    if (!DateMath_ReadDigits(&p, end, 4, &year)) {
        // Nothing was read: no field of the pattern fits.
        return 0;
    }
    // The chain stops at the first field that does not fit, and the later ones keep their
    // defaults: "2020-03" is read as 1 March 2020 at midnight. A zone is looked for only after the
    // milliseconds.
    if (DateMath_ReadField(&p, end, '-', 2, &month) && DateMath_ReadField(&p, end, '-', 2, &day) &&
        DateMath_ReadField(&p, end, 'T', 2, &hours) && DateMath_ReadField(&p, end, ':', 2, &minutes) &&
        DateMath_ReadField(&p, end, ':', 2, &seconds) && DateMath_ReadField(&p, end, ':', 3, &ms)) {
        bool zone = false;
        if (DateMath_ReadField(&p, end, '+', 2, &zoneHours)) {
            zone = true;
        } else if (DateMath_ReadField(&p, end, '-', 2, &zoneHours)) {
            zone = true;
            zoneSign = -1;
        }
        if (zone) DateMath_ReadField(&p, end, ':', 2, &zoneMinutes);
    }
    // The text counts months from 1, JS_MakeDay from 0.
    const double t = JS_MakeDate(JS_MakeDay(year, month - 1, day), JS_MakeTime(hours, minutes, seconds, ms));
    if (std::isnan(t)) return std::numeric_limits<double>::quiet_NaN();
    // The zone offset is added with its own sign (so "+01:00" gives an hour later).
    return t + zoneSign * JS_MakeTime(zoneHours, zoneMinutes, 0, 0);
}

std::string JS_Date_ISOText(double t) {
    if (!std::isfinite(t)) return "Invalid Date";
    const int year = static_cast<int>(JS_YearFromTime(t));
    const int month = JS_MonthFromTime(t) + 1;
    const int date = JS_DateFromTime(t);
    // Whole-unit counts taken modulo their range, into 0 and above: a plain
    // fmod keeps the sign of t and wrote "T-1:-1:-1.-01" a millisecond before 1970.
    auto field = [](double count, double range) {
        const double m = std::fmod(count, range);
        return static_cast<int>(m < 0 ? m + range : m);
    };
    // Each count is floored before the remainder is taken, so -1 ms gives 23, 59, 59 and 999 on
    // 1969-12-31.
    const int hours = field(std::floor(t / 3600000.0), 24);
    const int minutes = field(std::floor(t / 60000.0), 60);
    const int seconds = field(std::floor(t / 1000.0), 60);
    const int ms = field(std::floor(t), 1000);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, date, hours, minutes,
                  seconds, ms);
    return buffer;
}
