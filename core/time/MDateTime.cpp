/*
 * Converts between calendar fields, fixed-form text and a linear count from 0001-01-01.
 * ToMicroseconds and FromSeconds both rest on DaysBeforeYear and g_daysBefore, so the two
 * directions agree on leap years. Compare orders values through that count, and the MDateTime text
 * methods hand each half to MDate and MTime.
 */
#include "core/time/MDateTime.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MScanner.h"

namespace
{
const int32_t g_daysBefore[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// Days from 0001-01-01 to the first day of year y.
int64_t DaysBeforeYear(int64_t y)
{
    // Counts the c full years before y, with the leap days among them: for year 5, c is 4 and the
    // result 1460 + 1 = 1461.
    const int64_t c = y - 1;
    return c * 365 + c / 4 - c / 100 + c / 400;
}
} // namespace

bool MIsLeapYear(int32_t year)
{
    return year > 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

MString MTime::ToString(bool fraction) const
{
    MFormatter f(fraction ? MTextRef("{0:02}:{1:02}:{2:02}.{3}") : MTextRef("{0:02}:{1:02}:{2:02}"));
    f.Arg(int64_t(hour)).Arg(int64_t(minute)).Arg(int64_t(second));
    if (fraction)
        f.Arg(int64_t(microseconds));
    return f.result;
}

MTime MTime::FromString(MTextRef text)
{
    MTime t;
    t.hour = 0;
    t.minute = 0;
    t.second = 0;
    t.microseconds = 0;
    MScanner("{0:02}:{1:02}:{2:02}.{3}", text).Get(t.hour).Get(t.minute).Get(t.second).Get(t.microseconds);
    return t;
}

MString MDate::ToString() const
{
    MFormatter f("{0:04}-{1:02}-{2:02}");
    f.Arg(int64_t(year)).Arg(int64_t(month)).Arg(int64_t(day));
    return f.result;
}

MDate MDate::FromString(MTextRef text)
{
    MDate d;
    MScanner("{0:04}-{1:02}-{2:02}", text).Get(d.year).Get(d.month).Get(d.day);
    return d;
}

MString MDateTime::ToString() const
{
    MString text = date.ToString();
    text.Append(" ");
    // Microseconds are dropped here, so they do not survive a round trip through text.
    text.Append(time.ToString(false));
    return text;
}

MDateTime MDateTime::FromString(MTextRef text)
{
    MDateTime result;
    // Trimmed first, so that the first blank found is the separator and not a leading one.
    MString trimmed = MString::FromText(text);
    trimmed.TrimLeft();
    trimmed.TrimRight();
    int32_t blank = -1;
    for (int32_t i = 0; i < trimmed.Length() && blank < 0; ++i)
    {
        if (trimmed[i] == u' ')
            blank = i;
    }
    if (blank < 0)
        throw MException(MString(), "Invalid datetime format.", MException::General);
    result.date = MDate::FromString(trimmed.Mid(0, blank));
    result.time = MTime::FromString(trimmed.Mid(blank + 1, trimmed.Length() - blank - 1));
    return result;
}

int64_t MDateTime::ToMicroseconds() const
{
    const int64_t y = date.year;
    // Keeps the index m - 1 inside the twelve table columns.
    const int32_t m = date.month > 12 ? 12 : (date.month < 1 ? 1 : date.month);
    const int64_t days =
        DaysBeforeYear(y) + g_daysBefore[MIsLeapYear(int32_t(y)) ? 1 : 0][m - 1] + date.day - 1;
    // Time fields are not limited: 24:00:00 counts the same as midnight of the next day, and
    // Compare calls the two equal.
    return days * 86400000000LL +
           ((int64_t(time.hour) * 3600 + int64_t(time.minute) * 60 + time.second) * 1000000 +
            time.microseconds);
}

void MDateTime::FromSeconds(int64_t seconds)
{
    // With no negative count the divisions below round down, and the upper limit keeps the year
    // within int16_t.
    if (seconds < 0 || seconds > MaxSeconds)
        throw MException(MString(), "Invalid date and time value.", MException::InvalidArgument);
    const int64_t days = seconds / 86400;
    const int64_t r = seconds - days * 86400;
    time.microseconds = 0;
    time.second = int8_t(r % 60);
    time.minute = int8_t(r / 60 % 60);
    time.hour = int8_t(r / 3600);

    // An estimate from the mean year length, then corrected: exact for every year, where a
    // single closed formula drifts outside a few centuries.
    int64_t y = days * 400 / 146097 + 1;
    while (y > 1 && DaysBeforeYear(y) > days)
        --y;
    // Day 365 is first estimated as year 1, since 146000 / 146097 is 0; DaysBeforeYear(2) is 365,
    // so this loop moves on to year 2.
    while (DaysBeforeYear(y + 1) <= days)
        ++y;
    const int64_t a = days - DaysBeforeYear(y);
    const int32_t* table = g_daysBefore[MIsLeapYear(int32_t(y)) ? 1 : 0];
    int32_t m = 1;
    // table[m] is the first day of month m + 1. Day 59 stops at m = 2 in a leap year (29 February)
    // and at m = 3 in a common one (1 March).
    while (m < 12 && table[m] <= a)
        ++m;
    date.year = int16_t(y);
    date.month = int8_t(m);
    date.day = int8_t(a - table[m - 1] + 1);
}

int32_t MDateTime::Compare(const MDateTime& other) const
{
    const int64_t a = ToMicroseconds();
    const int64_t b = other.ToMicroseconds();
    return a < b ? -1 : (a > b ? 1 : 0);
}
