#pragma once

// The 64-bit and 16-bit integer values of GUI descriptions ("int64", "int16"). They share the
// integer value of the parameters and differ in width, in the text they accept (an optional
// "-" and digits; no "+", no blanks) and in arithmetic that cannot wrap: typed and stored
// texts saturate at the width's limits, steps saturate, and every number is clamped into the
// range before it is narrowed to the width.

#include "params/values/MIntegerValues.h"

template <typename T> class MWideIntegerValue : public MIntegerValueOf<T>
{
public:
    // Value 0, range 0 to 1, inc 1, maxinc 10, default 0, empty format.
    MWideIntegerValue() = default;

    // "id", "min", "max", "default", "value", then the steps derived from the range, then
    // "inc" and "maxinc" (maxinc at least inc when absent), "format"; the value is clamped.
    void ReadDefinition(const MXMLItem& item) override;
    void SetStoredText(const MString& text) override;
    bool ParseText(const MString& text, int64_t& v) const override;
    // By inc times 2^(shift mod 32), at most maxinc, count times.
    bool StepCoarse(int32_t count, int32_t shift) override;
    // By inc times max(|count| / 4, 1) in the direction of count.
    bool StepFine(int32_t count) override;
    bool SetNormalized(double x) override;
    MString NormalizedToText(double x) const override;

    // The number of a position: min + round(x (max - min)), halves upward, within the range.
    int64_t NumberOfPosition(double x) const;
    // An optional "-" and decimal digits up to the first other character, saturating at the
    // limits of T; no digits give 0.
    static int64_t ParsePlain(MTextRef text);
};

extern template class MWideIntegerValue<int64_t>;
extern template class MWideIntegerValue<int16_t>;

class MInt64Value : public MWideIntegerValue<int64_t>
{};

class MInt16Value : public MWideIntegerValue<int16_t>
{};
