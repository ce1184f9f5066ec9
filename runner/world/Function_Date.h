// Calendar dates and times as reals counting days since 30 December 1899
// 00:00 (the fraction is the time of day), in the local zone or in UTC.
#pragma once

#include <cstdint>
#include <ctime>

constexpr double DATE_UNIX_EPOCH = 25569.0;  // 1 January 1970 00:00

// The time-zone mode: false local (the initial mode), true UTC.
extern bool g_DateUtcMode;

// The date value of a count of seconds since 1970, in the middle of its second.
double Date_FromSeconds(int64_t seconds);
int64_t Date_ToSeconds(double date);
// The calendar record of now in the current mode; false when it fails.
bool Date_NowCalendar(std::tm* out);
bool Date_IsLeapYear(int32_t year);
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year);
// Seconds from the start of the year to the given moment (month 1 to 12).
int32_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// Registers the 49 date built-ins in their fixed order (part of the
// miscellaneous group).
void InitDateFunctions();
