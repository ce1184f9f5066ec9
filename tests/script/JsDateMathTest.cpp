// Calendar arithmetic of script Date values (all in UTC).
#include <gtest/gtest.h>

#include <cmath>

#include "script/JS_DateMath.h"

namespace {

TEST(JsDateMath, UtcFromFields) {
    struct Case { std::vector<double> fields; double t; };
    const Case cases[] = {
        {{2000, 2, 1}, 951868800000.0},         // 1 March 2000
        {{2000, 1, 29}, 951782400000.0},        // a leap day
        {{99, 0}, 915148800000.0},              // two-digit years are 1900 + year
        {{100, 0}, -59011459200000.0},          // the year 100 itself
        {{1970, 0, 1, 0, 0, 0, -1.5}, -2},      // fields are floored (the standard truncates: -1)
        {{1970, 13}, 34214400000.0},            // month 13 is February of the next year
        {{1970, -1}, -2678400000.0},            // month -1 is December of the year before
        {{}, -2208988800000.0},                 // no fields: 1900-01-01
    };
    for (const Case& c : cases)
        EXPECT_EQ(JS_DateFromFields(c.fields.data(), static_cast<int>(c.fields.size())), c.t) << c.t;
    const double beyond[] = {275760, 8, 14};  // past the largest time value
    EXPECT_TRUE(std::isnan(JS_DateFromFields(beyond, 3)));
    const double nan[] = {2000, std::nan("")};
    EXPECT_TRUE(std::isnan(JS_DateFromFields(nan, 2)));
}

TEST(JsDateMath, ParseReadsAsFarAsThePatternFits) {
    // The zone offset is added with its sign (the standard subtracts it: 1494050889010).
    EXPECT_EQ(JS_Date_ParseText("2017-05-06T07:08:09:010+01:00"), 1494058089010.0);
    EXPECT_EQ(JS_Date_ParseText("2017-05-06T07:08:09:010-01:30"), 1494054489010.0 - 5400000.0);
    // A point before the milliseconds stops the reading there (the standard reads them and the zone).
    EXPECT_EQ(JS_Date_ParseText("2017-05-06T07:08:09.010+01:00"), 1494054489000.0);
    EXPECT_EQ(JS_Date_ParseText("2017-05-06"), 1494028800000.0);
    EXPECT_EQ(JS_Date_ParseText("2017"), 1483228800000.0);
    EXPECT_EQ(JS_Date_ParseText("2017-5"), 1483228800000.0);
    EXPECT_EQ(JS_Date_ParseText("May 2017"), 0);  // no leading digit (the standard gives NaN)
    EXPECT_EQ(JS_Date_ParseText(""), 0);
}

TEST(JsDateMath, IsoTextAndFieldsFromTime) {
    EXPECT_EQ(JS_Date_ISOText(946684800000.0), "2000-01-01T00:00:00.000Z");
    EXPECT_EQ(JS_Date_ISOText(951782400000.0 + 45296789.0), "2000-02-29T12:34:56.789Z");
    EXPECT_EQ(JS_Date_ISOText(1e12), "2001-09-09T01:46:40.000Z");
    // Before 1970 the time of day still counts up from midnight.
    EXPECT_EQ(JS_Date_ISOText(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(JS_Date_ISOText(-59011459200000.0 + 1.5), "0100-01-01T00:00:00.001Z");
    EXPECT_EQ(JS_YearFromTime(-1), 1969);
    EXPECT_EQ(JS_MonthFromTime(951782400000.0), 1);
    EXPECT_EQ(JS_DateFromTime(951782400000.0), 29);
    EXPECT_EQ(JS_DateFromTime(951868800000.0), 1);
    EXPECT_EQ(JS_MonthFromTime(951868800000.0), 2);
}

}  // namespace
