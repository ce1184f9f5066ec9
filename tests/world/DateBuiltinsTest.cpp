// The date built-ins under two time zones (UTC and a zone five and a half
// hours east without daylight saving), in local and UTC mode: creation,
// calendar fields, steps, spans, comparisons, texts and the range limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "BuiltinCall.h"
#include "world/Function_Date.h"
#include "world/Function_Event.h"

using builtincall::Real;
using builtincall::Text;

namespace {

// Dates count days, with 1 Jan 1970 at 25569, so 36526 is 10957 days later. The fraction is half a
// second, 0.5 / 86400, which keeps a whole second clear of rounding down into the one before.
constexpr double kMidnight2000 = 36526.000005787035;  // 1 Jan 2000 00:00:00 UTC, mid-second

// The arguments are year, month, day, hour, minute and second, read as local time or UTC according
// to the current mode.
double Date(std::vector<builtincall::Arg> args) { return Real("date_create_datetime", nullptr, nullptr, args); }
double Get(const char* name, double date) { return Real(name, nullptr, nullptr, {date}); }

// The C library keeps its own parsed copy of TZ, so tzset must follow the change for the new zone
// to take effect reliably.
void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// Runs each TEST_P once per zone. The zone belongs to the whole process, so the fixture saves it
// and puts it back for the tests that follow.
class DateBuiltinsTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string previousTz;
    // Tells an unset TZ from an empty one, since the two are restored differently.
    bool hadTz = false;

    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            hadTz = true;
            // Copied into a string, because the pointer from getenv may not survive the setenv in
            // SetZone.
            previousTz = tz;
        }
        SetZone(GetParam());
        // LC_ALL overrides the other locale variables, which gives the text test fixed formats
        // whatever the machine's settings.
        setenv("LC_ALL", "C", 1);
        Function_Clear();
        InitMiscFunctions();
        g_DateUtcMode = false;
    }
    void TearDown() override {
        g_DateUtcMode = false;
        Function_Clear();
        unsetenv("LC_ALL");
        if (hadTz) {
            SetZone(previousTz.c_str());
        } else {
            unsetenv("TZ");
            tzset();
        }
    }
    // Hours by which local time is ahead of UTC, for the zone of this run.
    static double ZoneHours() { return std::string(GetParam()) == "UTC" ? 0.0 : 5.5; }
    // Switches through the built-in itself rather than the global, so the tests also exercise that
    // path.
    static void Mode(bool utc) { Real("date_set_timezone", nullptr, nullptr, {utc ? 1.0 : 0.0}); }
};

TEST_P(DateBuiltinsTest, CalendarFieldsOfTheFirstOfJanuary2000InEitherMode) {
    for (bool utc : {true, false}) {
        Mode(utc);
        const double date = Date({2000.0, 1.0, 1.0, 0.0, 0.0, 0.0});
        // Local midnight comes earlier than UTC midnight in a zone ahead of it: 5.5 / 24 = 0.22917
        // of a day, giving about 36525.77084.
        const double expected = utc ? kMidnight2000 : kMidnight2000 - ZoneHours() / 24.0;
        EXPECT_NEAR(date, expected, 1e-9) << utc;
        struct Field {
            const char* name;
            double value;
        };
        // Day of the year counts from 1, while week, hour, minute and second of the year count
        // from 0. Weekday 6 is Saturday.
        const Field table[] = {
            {"date_get_year", 2000},        {"date_get_month", 1},          {"date_get_day", 1},
            {"date_get_hour", 0},           {"date_get_minute", 0},         {"date_get_second", 0},
            {"date_get_weekday", 6},        {"date_get_week", 0},           {"date_get_day_of_year", 1},
            {"date_get_hour_of_year", 0},   {"date_get_minute_of_year", 0}, {"date_get_second_of_year", 0},
            {"date_days_in_month", 31},     {"date_days_in_year", 366},     {"date_leap_year", 1},
        };
        for (const Field& f : table) EXPECT_EQ(Get(f.name, date), f.value) << f.name << " utc=" << utc;
        const double later = Date({2000.0, 3.0, 1.0, 13.0, 45.0, 30.0});
        EXPECT_EQ(Get("date_get_day_of_year", later), 61);  // 31 + 29 + 1
        EXPECT_EQ(Get("date_get_hour_of_year", later), (31 + 29) * 24 + 13);
        EXPECT_EQ(Get("date_get_second_of_year", later), ((31 + 29) * 24 + 13) * 3600 + 45 * 60 + 30);
        // Sixty whole days have passed by 1 March, and 60 / 7 leaves 8 full weeks.
        EXPECT_EQ(Get("date_get_week", later), 8);
    }
    // A moment made in local time and read in UTC.
    Mode(false);
    const double local = Date({2000.0, 1.0, 1.0, 0.0, 0.0, 0.0});
    Mode(true);
    // Midnight at five and a half hours east is 18:30 UTC on 31 December 1999.
    EXPECT_EQ(Get("date_get_year", local), ZoneHours() > 0 ? 1999 : 2000);
    EXPECT_EQ(Get("date_get_hour", local), ZoneHours() > 0 ? 18 : 0);
    EXPECT_EQ(Get("date_get_minute", local), ZoneHours() > 0 ? 30 : 0);
}

// The starting date is made and the result read in UTC, with only the step itself run in the mode
// under test, so a step that depended on the mode would show up.
TEST_P(DateBuiltinsTest, StepsWorkInUtcWhateverTheModeAndNormaliseOverflow) {
    for (bool utc : {true, false}) {
        Mode(true);
        const double jan31 = Date({2001.0, 1.0, 31.0, 0.0, 0.0, 0.0});
        Mode(utc);
        // One month on from 31 January 2001 is 31 February. That month has 28 days, so the extra
        // three carry over to 3 March.
        const double stepped = Real("date_inc_month", nullptr, nullptr, {jan31, 1.0});
        Mode(true);
        EXPECT_EQ(Get("date_get_month", stepped), 3) << utc;
        EXPECT_EQ(Get("date_get_day", stepped), 3) << utc;
        EXPECT_EQ(Get("date_get_hour", stepped), 0) << utc;
        Mode(utc);
        EXPECT_NEAR(Real("date_inc_week", nullptr, nullptr, {jan31, -1.0}), jan31 - 7, 1e-9);
        EXPECT_NEAR(Real("date_inc_day", nullptr, nullptr, {jan31, 1.0}), jan31 + 1, 1e-9);
        EXPECT_NEAR(Real("date_inc_hour", nullptr, nullptr, {jan31, 36.0}), jan31 + 1.5, 1e-9);
        // Ninety minutes are 90 / 1440 = 1/16 of a day.
        EXPECT_NEAR(Real("date_inc_minute", nullptr, nullptr, {jan31, -90.0}), jan31 - 1.0 / 16, 1e-9);
        EXPECT_NEAR(Real("date_inc_second", nullptr, nullptr, {jan31, 86400.0}), jan31 + 1, 1e-9);
        // The year from 31 January 2001 holds no 29 February, hence 365 days.
        EXPECT_NEAR(Real("date_inc_year", nullptr, nullptr, {jan31, 1.0}), jan31 + 365, 1e-9);
        // Stepped before 1970: the date of -1 seconds.
        EXPECT_NEAR(Real("date_inc_year", nullptr, nullptr, {jan31, -40.0}), 25568.99999421296, 1e-9);
        // A date the calendar cannot take steps to -1.
        EXPECT_EQ(Real("date_inc_day", nullptr, nullptr, {1000.0, 1.0}), -1);
    }
}

TEST_P(DateBuiltinsTest, DatesBeforeTheCalendarRangeAnswerTheirPresets) {
    Mode(true);
    const double beforeNoon = 25568.4;  // 31 Dec 1969 09:36 UTC
    // The two dates lie 14.4 and 9.6 hours before 1970. In UTC mode the calendar refuses the first
    // and accepts the second.
    const double afterNoon = 25568.6;
    EXPECT_EQ(Get("date_get_year", beforeNoon), -1);
    // The answer for a refused date differs by field: -1 for the year, 365 for the days in a year,
    // 0 for the day of the year and the days in a month.
    EXPECT_EQ(Get("date_days_in_year", beforeNoon), 365);
    EXPECT_EQ(Get("date_get_day_of_year", beforeNoon), 0);
    EXPECT_EQ(Get("date_days_in_month", beforeNoon), 0);
    EXPECT_EQ(Text("date_datetime_string", {beforeNoon}), "invalid time");
    EXPECT_EQ(Get("date_get_year", afterNoon), 1969);
    Mode(false);
    // Local mode refuses the date that UTC mode has just accepted, in both zones. The next check,
    // less than a second after the start of 1970, is accepted.
    EXPECT_EQ(Get("date_get_year", afterNoon), -1);
    EXPECT_EQ(Get("date_get_year", 25569.00001), 1970);
    EXPECT_EQ(Get("date_get_year", 500000.0), -1);  // past the year 3000
}

TEST_P(DateBuiltinsTest, TextsUseTheUserLocale) {
    Mode(true);
    // Single-digit day, minute and second show the padding: the day gets a blank in the long text,
    // the others a zero.
    const double date = Date({2000.0, 1.0, 1.0, 13.0, 5.0, 9.0});
    EXPECT_EQ(Text("date_datetime_string", {date}), "Sat Jan  1 13:05:09 2000");
    EXPECT_EQ(Text("date_date_string", {date}), "01/01/00");
    EXPECT_EQ(Text("date_time_string", {date}), "13:05:09");
}

TEST_P(DateBuiltinsTest, CurrentDateAndToday) {
    // The clock is read before and after the calls, so the results must fall between the readings.
    // The lower bound gives one second of slack.
    const double before = Date_FromSeconds(static_cast<int64_t>(std::time(nullptr))) - 1.0 / 86400;
    const double now = Real("date_current_datetime", nullptr, nullptr, {});
    const double date = Real("date_current_date", nullptr, nullptr, {});
    const double time = Real("date_current_time", nullptr, nullptr, {});
    const double after = Date_FromSeconds(static_cast<int64_t>(std::time(nullptr)));
    // All three built-ins must lie in the same narrow range. A current date cut to midnight, or a
    // current time without its day, would normally fall below it.
    for (double d : {now, date, time}) {
        EXPECT_GE(d, before);
        EXPECT_LE(d, after);
    }
    for (bool utc : {true, false}) {
        Mode(utc);
        EXPECT_EQ(Get("date_is_today", now), 1);
        EXPECT_EQ(Get("date_is_today", now - 1.0), 0);
        // A span of 366 days can land on the same day and month a year later, as from 1 January
        // 2000 to 1 January 2001, so the year has to be compared too.
        EXPECT_EQ(Get("date_is_today", now + 366.0), 0);
    }
}

// In a POSIX TZ string the sign counts westwards, so IST-5:30 is ahead of UTC. The lambda supplies
// the names because GoogleTest does not accept the minus and colon of the zone string in a test
// name.
INSTANTIATE_TEST_SUITE_P(Zones, DateBuiltinsTest, ::testing::Values("UTC", "IST-5:30"),
                         [](const auto& info) { return std::string(info.param[0] == 'U' ? "Utc" : "PlusFiveThirty"); });

// Pure arithmetic, independent of the zone.
class DateArithmeticTest : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        InitMiscFunctions();
    }
    void TearDown() override {
        // Tests below switch the global mode to UTC, and SetUp does not reset it, so it has to be
        // put back here.
        g_DateUtcMode = false;
        Function_Clear();
    }
};

TEST_F(DateArithmeticTest, Validity) {
    struct Case {
        const char* name;
        std::vector<builtincall::Arg> args;
        double expected;
    };
    // 2000 is a leap year, being divisible by 400, and 2100 is not. Real dates before 1970 are
    // refused as well, and a sixtieth second is not accepted.
    const Case cases[] = {
        {"date_valid_date", {2000.0, 2.0, 29.0}, 1},      {"date_valid_date", {2100.0, 2.0, 29.0}, 0},
        {"date_valid_date", {1969.0, 12.0, 31.0}, 0},     {"date_valid_date", {2017.0, 13.0, 1.0}, 0},
        {"date_valid_date", {2017.0, 4.0, 31.0}, 0},      {"date_valid_date", {-5.0, 1.0, 1.0}, 0},
        {"date_valid_time", {24.0, 0.0, 0.0}, 0},         {"date_valid_time", {-1.0, 0.0, 0.0}, 0},
        {"date_valid_time", {23.0, 59.0, 59.0}, 1},       {"date_valid_time", {0.0, 60.0, 0.0}, 0},
        {"date_valid_datetime", {2000.0, 2.0, 29.0, 23.0, 59.0, 59.0}, 1},
        {"date_valid_datetime", {2000.0, 2.0, 29.0, 23.0, 59.0, 60.0}, 0},
        {"date_valid_datetime", {2001.0, 2.0, 29.0, 0.0, 0.0, 0.0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.name, nullptr, nullptr, c.args), c.expected) << c.name;
}

TEST_F(DateArithmeticTest, SpansComparisonsAndParts) {
    struct Case {
        const char* name;
        double a, b, expected;
    };
    // Spans are distances, so swapping the dates gives the same result. A year counts as 365.25
    // days and a month as a twelfth of that. Comparing dates ignores the fraction and comparing
    // times ignores the whole days: 36526.9 and 36526.1 are the same date, but the first is the
    // later time. NaN compares as earlier.
    const Case cases[] = {
        {"date_year_span", 36526.0, 36526.0 + 365.25, 1.0},
        {"date_year_span", 36526.0 + 365.25, 36526.0, 1.0},
        {"date_month_span", 0.0, 365.25, 12.0},
        {"date_week_span", 10.0, 3.0, 1.0},
        {"date_day_span", 1.5, 4.0, 2.5},
        {"date_hour_span", 0.0, 0.5, 12.0},
        {"date_minute_span", 0.0, 1.0, 1440.0},
        {"date_second_span", 0.0, -1.0, 86400.0},
        {"date_compare_date", 36526.9, 36526.1, 0.0},
        {"date_compare_time", 36526.9, 36526.1, 1.0},
        {"date_compare_datetime", 36526.1, 36526.9, -1.0},
        {"date_compare_datetime", 5.0, 5.0, 0.0},
        {"date_compare_datetime", std::nan(""), 5.0, -1.0},
        {"date_compare_date", 36527.1, 36526.9, 1.0},
        {"date_compare_time", -0.25, 0.0, -1.0},  // a negative value has a negative fraction
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Real(c.name, nullptr, nullptr, {c.a, c.b}), c.expected, 1e-12) << c.name << " " << c.a;
    }
    EXPECT_EQ(Real("date_date_of", nullptr, nullptr, {36526.75}), 36526);
    EXPECT_DOUBLE_EQ(Real("date_time_of", nullptr, nullptr, {36526.75}), 0.75);
    // A time alone is a plain fraction of a day, 12:30 being 0.5208333, without the half second
    // that full dates carry.
    EXPECT_DOUBLE_EQ(Real("date_create_time", nullptr, nullptr, {12.0, 30.0, 0.0}), 0.5 + 30.0 / 1440);
    EXPECT_EQ(Real("date_get_timezone", nullptr, nullptr, {}), 0);
    // The setter returns 0 even when it turns UTC mode on, and the 2 passed in is read back as 1.
    EXPECT_EQ(Real("date_set_timezone", nullptr, nullptr, {2.0}), 0);
    EXPECT_EQ(Real("date_get_timezone", nullptr, nullptr, {}), 1);
    Real("date_set_timezone", nullptr, nullptr, {0.0});
    EXPECT_EQ(Real("date_get_timezone", nullptr, nullptr, {}), 0);
}

TEST_F(DateArithmeticTest, YearsBefore1900CountAs1900AndMonthThirteenIsNextJanuary) {
    // UTC mode makes the year and month read back independent of the machine's zone.
    Real("date_set_timezone", nullptr, nullptr, {1.0});
    const double next = Date({2017.0, 13.0, 1.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(Get("date_get_year", next), 2018);
    EXPECT_EQ(Get("date_get_month", next), 1);
    // Year -1 is what date_get_year gives for a date it refuses. It yields 0 here even for 1
    // March, which in 2001 is 59 days into the year.
    EXPECT_EQ(Date_SecondsOfYear(-1, 3, 1, 0, 0, 0), 0);
    EXPECT_EQ(Date_SecondsOfYear(2001, 3, 1, 0, 0, 1), (31 + 28) * 86400 + 1);
}

using DateDeathTest = DateArithmeticTest;

// EXPECT_EXIT runs its statement in a child process, so the exit does not end the test program,
// and it requires exit code 1. Creating such a date is stricter than stepping to one, which
// returns the date of -1 seconds.
TEST_F(DateDeathTest, CreatingADateBefore1970EndsTheRun) {
    Real("date_set_timezone", nullptr, nullptr, {1.0});
    EXPECT_EXIT(Date({1850.0, 1.0, 1.0, 0.0, 0.0, 0.0}), ::testing::ExitedWithCode(1), "");
    // 31 December 1969 is the last day before the limit, and date_create_date has to enforce it as
    // well.
    EXPECT_EXIT(Real("date_create_date", nullptr, nullptr, {1969.0, 12.0, 31.0}), ::testing::ExitedWithCode(1), "");
}

}  // namespace
