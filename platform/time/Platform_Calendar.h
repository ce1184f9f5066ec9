// Calendar conversions of seconds since 1 January 1970 00:00 UTC, in UTC or
// in the local time zone, over the C library's 64-bit conversions. Both
// directions answer failure outside the range the runner's dates accept:
// from 31 December 1969 12:00 UTC (UTC) or 1 January 1970 00:00 UTC (local)
// to the end of the year 3000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

bool Platform_UtcCalendar(int64_t seconds, std::tm* out);
bool Platform_LocalCalendar(int64_t seconds, std::tm* out);
// The inverse conversions; out-of-range fields are normalised. -1 when the
// moment lies outside the accepted range.
int64_t Platform_UtcSeconds(std::tm* calendar);
int64_t Platform_LocalSeconds(std::tm* calendar);
// The current time in whole seconds.
int64_t Platform_NowSeconds();
// Formats the record with the user's default locale (from the environment),
// leaving the process locale untouched; the text's length, 0 on failure.
size_t Platform_FormatUserLocale(char* buffer, size_t size, const char* format, const std::tm* calendar);
