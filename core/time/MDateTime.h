#pragma once

// Calendar date and time of day with microsecond resolution, in the proleptic Gregorian
// calendar, without time zone (file times are UTC). Texts have the fixed form
// "yyyy-mm-dd hh:mm:ss". Fields are not checked; any values may be stored.

#include "core/text/MString.h"

#include <cstdint>

struct MTime
{
    int8_t hour = 0;
    int8_t minute = 0;
    int8_t second = 0;
    int32_t microseconds = 0;

    // "hh:mm:ss", with fraction "hh:mm:ss.u" where u is the microsecond count unpadded.
    MString ToString(bool fraction) const;
    // Reads "hh:mm:ss.u"; fields the text does not reach stay 0.
    static MTime FromString(MTextRef text);
};

struct MDate
{
    int16_t year = 1980;
    int8_t month = 1;
    int8_t day = 1;

    // "yyyy-mm-dd".
    MString ToString() const;
    // Reads "yyyy-mm-dd" over 1980-01-01; fields the text does not reach keep those values.
    static MDate FromString(MTextRef text);
};

struct MDateTime
{
    MTime time;
    MDate date;

    // "yyyy-mm-dd hh:mm:ss".
    MString ToString() const;
    // Date, one blank, time (with an optional fraction); surrounding blanks are ignored.
    // Throws "Invalid datetime format." when there is no blank between them.
    static MDateTime FromString(MTextRef text);

    // Microseconds since 0001-01-01 00:00:00; months outside 1 to 12 count as 1 or 12.
    int64_t ToMicroseconds() const;
    // Sets the record from seconds since 0001-01-01 00:00:00, exact for every second up to
    // the last of 9999-12-31; other counts throw an MException (code 2).
    void FromSeconds(int64_t seconds);
    // -1, 0 or 1 by ToMicroseconds.
    int32_t Compare(const MDateTime& other) const;

    static constexpr int64_t MaxSeconds = 315537897599; // 9999-12-31 23:59:59
};

// Whether a year is a leap year; years 0 and below are common years.
bool MIsLeapYear(int32_t year);
