// Calendar arithmetic of script Date values: milliseconds since
// 1970-01-01T00:00:00 UTC held in a double, all in UTC (no local time zone).
#pragma once

#include <string>

constexpr double JS_MS_PER_DAY = 86400000.0;

double JS_DaysInYear(double year);
double JS_DayFromYear(double year);
double JS_TimeFromYear(double year);
double JS_YearFromTime(double t);
bool JS_InLeapYear(double t);
int JS_MonthFromTime(double t);
int JS_DateFromTime(double t);
// NaN when an argument is not finite; fields are floored (not truncated).
double JS_MakeTime(double hours, double minutes, double seconds, double ms);
double JS_MakeDay(double year, double month, double date);
double JS_MakeDate(double day, double time);
// NaN when not finite or beyond 8.64e15 in magnitude; else floored.
double JS_TimeClip(double t);

// Date.UTC and new Date(y, m, ...): `count` fields of year, month, date,
// hours, minutes, seconds and ms (missing: year 0, date 1, the rest 0); a
// year from 0 to 99 means 1900 + year. Clipped.
double JS_DateFromFields(const double* fields, int count);

// Date.parse: "YYYY-MM-DDTHH:MM:SS:mmm+HH:MM", read as far as it fits (the
// milliseconds follow a colon); the zone offset is added with its sign. A
// text that does not start with a digit gives 0.
double JS_Date_ParseText(const char* text);

// toISOString's text of a time value: "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
// for finite times within the clip range (the caller refuses others).
std::string JS_Date_ISOText(double t);
