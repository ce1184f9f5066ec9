/*
 * Converts between seconds since 1970 and calendar records by handing the work to the C library,
 * with a range test before the forward conversions and after the inverse ones.
 */
#include "platform/time/Platform_Calendar.h"

#include <locale.h>
#include <time.h>

namespace {

// 3000-12-31 23:59:59 UTC.
constexpr int64_t kLastSecond = 32535215999;
// Noon of 31 December 1969: the earliest moment the UTC conversion takes.
constexpr int64_t kFirstUtcSecond = -43200;

}  // namespace

bool Platform_UtcCalendar(int64_t seconds, std::tm* out) {
    if (seconds < kFirstUtcSecond || seconds > kLastSecond) return false;
    const time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, out) != nullptr;
}

bool Platform_LocalCalendar(int64_t seconds, std::tm* out) {
    // The range is tested before the zone offset applies.
    if (seconds < 0 || seconds > kLastSecond) return false;
    const time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, out) != nullptr;
}

int64_t Platform_UtcSeconds(std::tm* calendar) {
    // timegm also rewrites the caller's record into its normal form: 32 January comes back as 1
    // February.
    const time_t t = timegm(calendar);
    // Negative results are folded into -1, so the failure value cannot be mistaken for an accepted
    // moment; 0, the first second of 1970, still counts as success.
    if (t == static_cast<time_t>(-1) || t < 0 || t > kLastSecond) return -1;
    return static_cast<int64_t>(t);
}

int64_t Platform_LocalSeconds(std::tm* calendar) {
    const time_t t = mktime(calendar);
    if (t == static_cast<time_t>(-1) || t < 0 || t > kLastSecond) return -1;
    return static_cast<int64_t>(t);
}

int64_t Platform_NowSeconds() { return static_cast<int64_t>(time(nullptr)); }

size_t Platform_FormatUserLocale(char* buffer, size_t size, const char* format, const std::tm* calendar) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    // An unknown locale in the environment falls back to the C locale.
    if (user == static_cast<locale_t>(0)) user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return 0;
    const size_t n = strftime_l(buffer, size, format, calendar, user);
    freelocale(user);
    // strftime_l leaves the buffer's contents undefined when the text does not fit, so the empty
    // string is put back.
    if (n == 0) buffer[0] = '\0';
    return n;
}
