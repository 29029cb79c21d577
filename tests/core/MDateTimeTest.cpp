// Dates and times: texts, microsecond counts, and the seconds-to-date conversion checked for
// every day of years 1 to 9999 against an independent civil-date formula.

#include "TextTestUtil.h"

#include "core/errors/MException.h"
#include "core/time/MDateTime.h"

#include <gtest/gtest.h>

#include <cstdint>

using thrumwell::test::Readable;

namespace
{
// Sets the fields without checking them, so tests can build dates with month 0 or 13. Values must
// fit the narrow field types.
MDateTime Make(int y, int mo, int d, int h, int mi, int s, int us = 0)
{
    MDateTime t;
    t.date.year = int16_t(y);
    t.date.month = int8_t(mo);
    t.date.day = int8_t(d);
    t.time.hour = int8_t(h);
    t.time.minute = int8_t(mi);
    t.time.second = int8_t(s);
    t.time.microseconds = us;
    return t;
}

// Civil date of a day count from 1970-01-01 (the well-known era-based formula).
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d)
{
    // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its counted year.
    z += 719468;
    // An era is 400 years, or 146097 days. Taking 146096 off a negative count first makes the
    // division round down instead of towards zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March. For 1970-01-01 the day of the year is 306, so this gives (1530 + 2)
    // / 153 = 10, which becomes month 1, and the day comes out as 306 - 306 + 1 = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the counted year, so they belong to the next calendar year.
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Agrees with the shift in CivilFromDays: 719468 - 719162 = 306, the days from 1 March of year 0
// to 1 January of year 1.
constexpr int64_t kDaysFrom0001To1970 = 719162;
} // namespace

TEST(MDateTime, EveryDayOfYearsOneTo9999RoundTrips)
{
    const int64_t lastDay = MDateTime::MaxSeconds / 86400;
    for (int64_t day = 0; day <= lastDay; ++day)
    {
        int64_t y;
        int m, d;
        CivilFromDays(day - kDaysFrom0001To1970, y, m, d);
        // A different time of day each day, the last second of the range included.
        const int64_t second = day == lastDay ? 86399 : (day * 7919) % 86400;
        // Day 1 gets second 7919, which is 02:11:59. As 7919 shares no factor with 86400, the
        // times do not repeat until 86400 days have passed.
        MDateTime t;
        t.FromSeconds(day * 86400 + second);
        // A plain comparison keeps the loop over more than three million days fast and builds the
        // texts only for a mismatch, where FAIL ends the test.
        if (t.date.year != y || t.date.month != m || t.date.day != d)
            FAIL() << "day " << day << ": got " << Readable(t.ToString()) << ", expected " << y << "-" << m
                   << "-" << d;
        ASSERT_EQ(t.time.hour * 3600 + t.time.minute * 60 + t.time.second, second);
        ASSERT_EQ(t.ToMicroseconds(), (day * 86400 + second) * 1000000) << "day " << day;
    }
}

TEST(MDateTime, SecondsOutsideTheRangeThrow)
{
    MDateTime t;
    EXPECT_THROW(t.FromSeconds(-1), MException);
    // One second past the largest accepted value; together with -1 this tests both ends of the
    // range.
    EXPECT_THROW(t.FromSeconds(MDateTime::MaxSeconds + 1), MException);
    t.FromSeconds(0);
    EXPECT_EQ(Readable(t.ToString()), "0001-01-01 00:00:00");
    const int64_t to1970 = Make(1970, 1, 1, 23, 59, 59).ToMicroseconds() / 1000000;
    t.FromSeconds(to1970);
    EXPECT_EQ(Readable(t.ToString()), "1970-01-01 23:59:59");
}

TEST(MDateTime, Texts)
{
    const MDateTime t = Make(2024, 5, 17, 9, 3, 7, 123);
    // The 123 microseconds do not appear in the default text.
    EXPECT_EQ(Readable(t.ToString()), "2024-05-17 09:03:07");
    EXPECT_EQ(Readable(Make(12, 1, 2, 0, 0, 0).ToString()), "0012-01-02 00:00:00");
    // The digits after the point are the microsecond count without leading zeros, so 5 prints as
    // ".5" and 500000 as ".500000".
    EXPECT_EQ(Readable(Make(2024, 1, 1, 12, 0, 0, 5).time.ToString(true)), "12:00:00.5");
    EXPECT_EQ(Readable(Make(2024, 1, 1, 12, 0, 0, 500000).time.ToString(true)), "12:00:00.500000");

    const MDateTime read = MDateTime::FromString("  2024-05-17 09:03:07  ");
    EXPECT_EQ(read.Compare(Make(2024, 5, 17, 9, 3, 7)), 0);
    const MDateTime withFraction = MDateTime::FromString("2024-05-17 09:03:07.250");
    // Reading follows the same convention: ".250" means 250 microseconds, not a quarter of a
    // second.
    EXPECT_EQ(withFraction.time.microseconds, 250);

    for (const char* bad : {"2024-05-17", "", "   "})
    {
        try
        {
            MDateTime::FromString(MTextRef::Narrow(bad, MTextLength(bad)));
            ADD_FAILURE() << "no exception for '" << bad << "'";
        }
        catch (const MException& e)
        {
            EXPECT_EQ(Readable(e.GetMessage()), "Invalid datetime format.");
            EXPECT_EQ(e.GetCode(), 0);
        }
    }

    // Parts that the text does not give become zero.
    const MTime partial = MTime::FromString("12:34");
    EXPECT_EQ(partial.hour, 12);
    EXPECT_EQ(partial.minute, 34);
    EXPECT_EQ(partial.second, 0);
    EXPECT_EQ(partial.microseconds, 0);
    EXPECT_EQ(MTime::FromString("07:08:09.250").microseconds, 250);
    // An empty text gives the same date as a freshly made MDateTime, 1980-01-01.
    const MDate empty = MDate::FromString("");
    EXPECT_EQ(empty.year, 1980);
    EXPECT_EQ(empty.month, 1);
    EXPECT_EQ(empty.day, 1);
    const MDate noDigits = MDate::FromString("2024-xx-05");
    EXPECT_EQ(noDigits.year, 2024);
    // The part without digits gives 0, and the day stays at 1 although "05" follows.
    EXPECT_EQ(noDigits.month, 0);
    EXPECT_EQ(noDigits.day, 1);
}

TEST(MDateTime, MicrosecondsAndCompare)
{
    EXPECT_EQ(Make(1, 1, 1, 0, 0, 0).ToMicroseconds(), 0);
    EXPECT_EQ(Make(1, 1, 2, 0, 0, 0).ToMicroseconds(), 86400000000LL);
    // Months outside 1 to 12 are taken to the nearest valid one: 13 counts as 12, and 0 as 1.
    EXPECT_EQ(Make(2020, 13, 5, 1, 2, 3).ToMicroseconds(), Make(2020, 12, 5, 1, 2, 3).ToMicroseconds());
    EXPECT_EQ(Make(2020, 0, 5, 1, 2, 3).ToMicroseconds(), Make(2020, 1, 5, 1, 2, 3).ToMicroseconds());
    // 2000 is a leap year, so 29 February is one day before 1 March. In 1900, which is not, 28
    // February is.
    EXPECT_EQ(Make(2000, 3, 1, 0, 0, 0).ToMicroseconds() - Make(2000, 2, 29, 0, 0, 0).ToMicroseconds(),
              86400000000LL);
    EXPECT_EQ(Make(1900, 3, 1, 0, 0, 0).ToMicroseconds() - Make(1900, 2, 28, 0, 0, 0).ToMicroseconds(),
              86400000000LL);
    const MDateTime a = Make(2024, 1, 1, 0, 0, 0);
    EXPECT_EQ(a.Compare(a), 0);
    EXPECT_EQ(a.Compare(Make(2024, 1, 1, 0, 0, 1)), -1);
    EXPECT_EQ(Make(2024, 1, 1, 0, 0, 1).Compare(a), 1);
    MDateTime fresh;
    EXPECT_EQ(Readable(fresh.ToString()), "1980-01-01 00:00:00");
    // Year 0 is not counted as a leap year, although 400 divides it.
    EXPECT_FALSE(MIsLeapYear(0));
    EXPECT_FALSE(MIsLeapYear(1900));
    EXPECT_TRUE(MIsLeapYear(2000));
}
