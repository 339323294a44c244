#import <Foundation/Foundation.h>

#include "XpDateTime.h"
#include "XpString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// Local time is pinned for C and for GNUstep, which ignores TZ.
class XpDateTimeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Berlin", 1);
        setenv("GNUSTEP_TZ", "Europe/Berlin", 1);
        tzset();
    }
};

struct Fields {
    int y, mo, d, h, mi, s;
};

void ExpectFields(const XpDateTime& dt, const Fields& f) {
    int y, mo, d, h, mi, s, wd;
    ASSERT_EQ(dt.GetAsFields(&y, &mo, &d, &h, &mi, &s, &wd), 1);
    EXPECT_EQ(y, f.y);
    EXPECT_EQ(mo, f.mo);
    EXPECT_EQ(d, f.d);
    EXPECT_EQ(h, f.h);
    EXPECT_EQ(mi, f.mi);
    EXPECT_EQ(s, f.s);
}

void ExpectUnreadable(const XpDateTime& dt) {
    EXPECT_EQ(dt.GetYear(), -1);
    EXPECT_EQ(dt.GetMonth(), -1);
    EXPECT_EQ(dt.GetDay(), -1);
    EXPECT_EQ(dt.GetHour(), -1);
    EXPECT_EQ(dt.GetMinute(), -1);
    EXPECT_EQ(dt.GetSecond(), -1);
    EXPECT_EQ(dt.GetDayOfWeek(), -1);
    EXPECT_EQ(dt.GetDayOfYear(), -1);
    int y = 77;
    EXPECT_EQ(dt.GetAsFields(&y, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(dt.FormatDate(true).c_str(), "");
    EXPECT_STREQ(dt.FormatDate(false).c_str(), "");
    EXPECT_STREQ(dt.FormatTime().c_str(), "");
    EXPECT_STREQ(dt.FormatDateTime().c_str(), "");
}

XpDateTime FromValue(double v) {
    XpDateTime dt;
    dt.m_value = v;
    dt.m_valid = 1;
    return dt;
}

TEST_F(XpDateTimeTest, FieldsToValue) {
    struct Case {
        Fields f;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 12, 0, 0}, 2.5},
        {{1899, 12, 29, 6, 0, 0}, -1.25},
        {{2000, 2, 29, 0, 0, 0}, 36585.0},
        {{100, 1, 1, 0, 0, 0}, -657434.0},
        {{9999, 12, 31, 0, 0, 0}, 2958465.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        XpDateTime dt(c.f.y, c.f.mo, c.f.d, c.f.h, c.f.mi, c.f.s);
        EXPECT_TRUE(dt.IsValid());
        EXPECT_DOUBLE_EQ(dt.m_value, c.value);
        ExpectFields(dt, c.f);
    }
}

TEST_F(XpDateTimeTest, InvalidFieldsLeaveValueAndReadNothing) {
    const Fields bad[] = {
        {1900, 2, 29, 0, 0, 0}, {2005, 13, 1, 0, 0, 0}, {2005, 0, 1, 0, 0, 0}, {2005, 4, 31, 0, 0, 0},
        {2005, 1, 0, 0, 0, 0},  {2005, 1, 1, 24, 0, 0}, {2005, 1, 1, 0, 60, 0}, {2005, 1, 1, 0, 0, 60},
        {2005, 1, 1, -1, 0, 0}, {10000, 1, 1, 0, 0, 0},
    };
    for (const Fields& f : bad) {
        SCOPED_TRACE(testing::Message() << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi << ":" << f.s);
        XpDateTime fresh(f.y, f.mo, f.d, f.h, f.mi, f.s);
        EXPECT_FALSE(fresh.IsValid());
        EXPECT_EQ(fresh.m_value, 0.0);
        ExpectUnreadable(fresh);

        XpDateTime dt(2005, 6, 7, 8, 9, 10);
        const double before = dt.m_value;
        EXPECT_EQ(dt.SetDateTime(f.y, f.mo, f.d, f.h, f.mi, f.s), 0);
        EXPECT_FALSE(dt.IsValid());
        EXPECT_EQ(dt.m_value, before);
    }
}

TEST_F(XpDateTimeTest, ValueToFieldsEdges) {
    EXPECT_EQ(FromValue(0.0).GetDayOfWeek(), 6);  // Saturday
    EXPECT_EQ(FromValue(1.0).GetDayOfWeek(), 0);
    EXPECT_EQ(FromValue(-1.25).GetDayOfWeek(), 5);
    ExpectFields(FromValue(-1.25), {1899, 12, 29, 6, 0, 0});
    ExpectFields(FromValue(2958465.0), {9999, 12, 31, 0, 0, 0});
    ExpectFields(FromValue(-657434.0), {100, 1, 1, 0, 0, 0});
    ExpectUnreadable(FromValue(2958465.5));
    ExpectUnreadable(FromValue(-657435.0));
    // a value that never was valid reads nothing
    XpDateTime invalid;
    invalid.m_value = 100.0;
    ExpectUnreadable(invalid);
    // half a second before midnight rounds into the next day, not back to
    // the start of the same day
    ExpectFields(FromValue(1.0 - 0.4 / 86400), {1899, 12, 31, 0, 0, 0});
    ExpectFields(FromValue(-2.0 + 0.1 / 86400), {1899, 12, 30, 0, 0, 0});
    ExpectFields(FromValue(1.0 - 0.6 / 86400), {1899, 12, 30, 23, 59, 59});
}

TEST_F(XpDateTimeTest, CalendarHelpers) {
    EXPECT_EQ(XpDateTime(2004, 3, 1, 0, 0, 0).GetDayOfYear(), 61);
    EXPECT_EQ(XpDateTime(2005, 3, 1, 0, 0, 0).GetDayOfYear(), 60);
    EXPECT_EQ(XpDateTime(2004, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
    EXPECT_EQ(XpDateTime::GetDaysInMonth(2004, 2), 29);
    EXPECT_EQ(XpDateTime::GetDaysInMonth(1900, 2), 28);
    EXPECT_EQ(XpDateTime::GetDaysInMonth(2000, 2), 29);
    EXPECT_EQ(XpDateTime::GetDaysInMonth(2005, 4), 30);
    EXPECT_TRUE(XpDateTime::IsLeapYear(2000));
    EXPECT_FALSE(XpDateTime::IsLeapYear(2100));
    EXPECT_EQ(XpDateTime(2005, 6, 7, 0, 0, 0).GetDayOfWeek(), 2);  // Tuesday
}

TEST_F(XpDateTimeTest, ParseExifTexts) {
    const char* exif = "%04d:%02d:%02d %02d:%02d:%02d";
    XpDateTime dt;
    EXPECT_EQ(dt.Parse("2005:06:07 08:09:10", exif), 1);
    ExpectFields(dt, {2005, 6, 7, 8, 9, 10});

    EXPECT_EQ(dt.Parse("2005:06:07", exif), 1);
    ExpectFields(dt, {2005, 6, 7, 0, 0, 0});

    EXPECT_EQ(dt.Parse("2005:06:07 08", exif), 1);
    ExpectFields(dt, {2005, 6, 7, 8, 0, 0});

    // the all-zero date cameras write when the clock is unset
    EXPECT_EQ(dt.Parse("0000:00:00 00:00:00", exif), 0);
    EXPECT_FALSE(dt.IsValid());

    for (const char* text : {"2005:06", "", "garbage", "    "}) {
        SCOPED_TRACE(text);
        XpDateTime keep(2001, 2, 3, 4, 5, 6);
        const double before = keep.m_value;
        EXPECT_EQ(keep.Parse(text, exif), 0);
        EXPECT_TRUE(keep.IsValid());
        EXPECT_EQ(keep.m_value, before);
    }
}

TEST_F(XpDateTimeTest, ComparisonsFollowTimeOrder) {
    // in time order: day -2 noon, day -1 00:00, day -1 06:00, day -1 18:00, day 0, day 0 noon
    const double ordered[] = {-2.5, -1.0, -1.25, -1.75, 0.0, 0.5, 2.5};
    for (size_t i = 0; i < sizeof ordered / sizeof ordered[0]; ++i) {
        for (size_t j = 0; j < sizeof ordered / sizeof ordered[0]; ++j) {
            const XpDateTime a = FromValue(ordered[i]);
            const XpDateTime b = FromValue(ordered[j]);
            SCOPED_TRACE(testing::Message() << ordered[i] << " vs " << ordered[j]);
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a >= b, i >= j);
            EXPECT_EQ(a == b, i == j);
            EXPECT_EQ(a != b, i != j);
        }
    }
    // any fraction of a second counts; the valid flag does not
    XpDateTime a = FromValue(10.0);
    XpDateTime b = FromValue(10.0 + 1e-9);
    EXPECT_TRUE(a != b);
    b.m_value = 10.0;
    b.m_valid = 0;
    EXPECT_TRUE(a == b);
}

TEST_F(XpDateTimeTest, TimeTRoundTrip) {
    // winter, summer, the hour after the spring change, 1970 and 2037
    const time_t times[] = {0, 1104537600, 1118131750, 1111885200, 1111888800, 1130633999, 2114380800};
    for (time_t t : times) {
        SCOPED_TRACE(t);
        XpDateTime dt(t);
        ASSERT_TRUE(dt.IsValid());
        struct tm local;
        ASSERT_NE(localtime_r(&t, &local), nullptr);
        ExpectFields(dt, {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec});
        EXPECT_EQ(dt.ToTimeT(), t);

        XpDateTime assigned;
        assigned = t;
        EXPECT_TRUE(assigned == dt);
        EXPECT_TRUE(assigned.IsValid());
    }
    // 2005-06-07 08:09:10 is summer time in Berlin: UTC 06:09:10
    EXPECT_EQ(XpDateTime(2005, 6, 7, 8, 9, 10).ToTimeT(), time_t(1118124550));
    EXPECT_EQ(XpDateTime().ToTimeT(), time_t(-1));

    XpDateTime now = XpDateTime::GetCurrentTime();
    EXPECT_TRUE(now.IsValid());
    EXPECT_GE(now.GetYear(), 2024);
}

TEST_F(XpDateTimeTest, FieldsRoundTripRandom) {
    std::mt19937 rng(99);
    for (int i = 0; i < 20000; ++i) {
        const int y = 100 + int(rng() % 9900);
        const int mo = 1 + int(rng() % 12);
        const int d = 1 + int(rng() % XpDateTime::GetDaysInMonth(y, mo));
        const Fields f = {y, mo, d, int(rng() % 24), int(rng() % 60), int(rng() % 60)};
        XpDateTime dt(f.y, f.mo, f.d, f.h, f.mi, f.s);
        ASSERT_TRUE(dt.IsValid());
        int g[7];
        ASSERT_EQ(dt.GetAsFields(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6]), 1);
        ASSERT_TRUE(g[0] == f.y && g[1] == f.mo && g[2] == f.d && g[3] == f.h && g[4] == f.mi && g[5] == f.s)
            << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi << ":" << f.s << " read "
            << g[0] << "-" << g[1] << "-" << g[2] << " " << g[3] << ":" << g[4] << ":" << g[5];
        ASSERT_EQ(dt.GetDayOfYear(), XpDateTime::CalcDayOfYear(y, mo, d));
    }
}

TEST_F(XpDateTimeTest, TextsUseUserFormatsWithFourDigitYears) {
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    [defaults setObject:@"%d.%m.%y" forKey:@"NSShortDateFormatString"];
    [defaults setObject:@"%y/%m/%d (%A)" forKey:@"NSDateFormatString"];
    [defaults setObject:@"%H-%M-%S %y" forKey:@"NSTimeFormatString"];
    [defaults setObject:@"%y-%m-%d %H:%M" forKey:@"NSShortTimeDateFormatString"];

    XpDateTime dt(2005, 6, 7, 8, 9, 10);
    EXPECT_STREQ(dt.FormatDate(true).c_str(), "07.06.2005");
    EXPECT_STREQ(dt.FormatDate(false).c_str(), "2005/06/07 (Tuesday)");
    // the time format keeps its own two-digit year
    EXPECT_STREQ(dt.FormatTime().c_str(), "08-09-10 05");
    EXPECT_STREQ(dt.FormatDateTime().c_str(), "2005-06-07 08:09");

    // a winter date and one before 1899-12-30
    EXPECT_STREQ(XpDateTime(2005, 1, 2, 3, 4, 5).FormatDateTime().c_str(), "2005-01-02 03:04");
    EXPECT_STREQ(XpDateTime(1850, 3, 4, 0, 0, 0).FormatDate(true).c_str(), "04.03.1850");
}

TEST_F(XpDateTimeTest, TextsWithPlatformDefaultFormats) {
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    const char* keys[] = {"NSShortDateFormatString", "NSDateFormatString", "NSTimeFormatString",
                          "NSShortTimeDateFormatString"};
    for (const char* key : keys) [defaults removeObjectForKey:[NSString stringWithUTF8String:key]];

    XpDateTime dt(2005, 6, 7, 8, 9, 10);
    EXPECT_STREQ(dt.FormatDate(true).c_str(), "06/07/2005");
    EXPECT_STREQ(dt.FormatDate(false).c_str(), "Tuesday, June 07, 2005");
    EXPECT_STREQ(dt.FormatTime().c_str(), "08:09:10");
    EXPECT_STREQ(dt.FormatDateTime().c_str(), "07 Jun, 2005 08:09");
}

} // namespace
