/*
 * Reads, steps and positions integers of 16 or 64 bits without letting any intermediate result
 * wrap. Text goes through ParsePlain, which stops at the limits of T; steps are summed in 128 bits
 * and cut to 64 by Saturated; positions become an unsigned offset from min. Steps and positions
 * then end in SetNumber, while definitions and stored texts write the number directly and call
 * Clamp.
 */
#include "gui/elements/values/MWideIntegerValues.h"

#include "core/text/MScanner.h"
#include "params/values/MNumericDefinition.h"
#include "params/values/MValueText.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>
#include <limits>

namespace
{
// Sums and products of steps are formed in 128 bits (an int64 number plus a count times a
// step cannot leave them), then pulled back into 64 bits; SetNumber clamps into the range.
int64_t Saturated(__int128 v)
{
    if (v > __int128(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    if (v < __int128(std::numeric_limits<int64_t>::min()))
        return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

// For int16, 40000 becomes 32767 rather than wrapping to a negative number. For int64 neither test
// can be true.
template <typename T> T Narrowed(int64_t v)
{
    if (v > int64_t(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v < int64_t(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(v);
}
} // namespace

template <typename T> int64_t MWideIntegerValue<T>::ParsePlain(MTextRef text)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == '-';
    if (negative)
        ++i;
    // Accumulated toward the sign, so the most negative number of the width is reachable.
    const int64_t limit =
        negative ? int64_t(std::numeric_limits<T>::min()) : int64_t(std::numeric_limits<T>::max());
    int64_t n = 0;
    for (; i < text.Length() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const int64_t digit = text[i] - '0';
        // Tests before multiplying, so n never leaves the range of T. For int16 "32768", n is 3276
        // at the last digit and (32767 - 8) / 10 is 3275, so the limit is returned; with a last
        // digit of 7 the bound is 3276 and 32767 is reached.
        if (negative ? n < (limit + digit) / 10 : n > (limit - digit) / 10)
            return limit;
        n = n * 10 + (negative ? -digit : digit);
    }
    return n;
}

template <typename T> void MWideIntegerValue<T>::ReadDefinition(const MXMLItem& item)
{
    MTypedValue::ReadDefinition(item);
    auto read = [&](const char* name, T& out) {
        const MXMLAttribute* a = item.FindAttribute(MXMLKey(MString::FromCString(name)));
        if (!a)
            return false;
        out = Narrowed<T>(a->value.ToInt64());
        return true;
    };
    ReadNumericDefinition(item, read, this->min, this->max, this->defaultValue, *this->number,
                          this->binding.changed, this->format);
    this->UpdateRange();
    // Explicit steps come after UpdateRange so that they override the derived ones. If only "inc"
    // is given, as 50 against a derived maxinc of 10, maxinc is raised to 50; a "maxinc" that is
    // given stays as written.
    read("inc", this->inc);
    if (!read("maxinc", this->maxinc) && this->maxinc < this->inc)
        this->maxinc = this->inc;
    this->Clamp();
}

template <typename T> void MWideIntegerValue<T>::SetStoredText(const MString& text)
{
    int64_t v = ParsePlain(text);
    if (v > int64_t(this->max))
        v = this->max;
    if (v < int64_t(this->min))
        v = this->min;
    *this->number = T(v);
    this->Clamp();
}

// Without a format any text is accepted, and one without leading digits gives 0. With "{0} bpm",
// "120 bpm" gives 120.
template <typename T> bool MWideIntegerValue<T>::ParseText(const MString& text, int64_t& v) const
{
    if (this->format.IsEmpty())
    {
        v = ParsePlain(text);
        return true;
    }
    // The whole format must be met: "90" does not match "{0} bpm".
    MScanner scanner(this->format, text);
    if (!scanner.IsComplete() || scanner.GetMatched() < 1 || !MValueText::HoldsNumber(scanner.GetField(0)))
        return false;
    v = ParsePlain(scanner.GetField(0));
    return true;
}

template <typename T> bool MWideIntegerValue<T>::StepCoarse(int32_t count, int32_t shift)
{
    // With inc 1 and maxinc 10, a shift of 3 steps by 8, and a shift of 4 would be 16 but is cut
    // to 10. The sign comes from count.
    __int128 step = __int128(this->inc) << (shift & 31);
    if (step > __int128(this->maxinc))
        step = this->maxinc;
    return this->SetNumber(Saturated(__int128(*this->number) + step * count));
}

template <typename T> bool MWideIntegerValue<T>::StepFine(int32_t count)
{
    if (count == 0)
        return false;
    // A count of 9 moves by 2 inc and -3 by -1 inc. Widening before abs keeps the most negative
    // count representable.
    int64_t k = std::abs(int64_t(count)) / 4;
    if (k < 1)
        k = 1;
    return this->SetNumber(Saturated(__int128(*this->number) + __int128(count < 0 ? -k : k) * this->inc));
}

// For -10 to 10 the span is 20; if ShapeInverse gives 0.25, 5.5 is cut to 5 and the result is -5.
// The span is unsigned because max - min may not fit in int64_t. For the full 64-bit range
// double(span) rounds up to 2^64, which no uint64_t holds, so r is compared with it before being
// converted.
template <typename T> int64_t MWideIntegerValue<T>::NumberOfPosition(double x) const
{
    // The offset from min is found in double precision, then added in 64-bit integers so that
    // the ends of a 64-bit range are met exactly and never overshot.
    const uint64_t span = uint64_t(int64_t(this->max)) - uint64_t(int64_t(this->min));
    if (int64_t(this->max) <= int64_t(this->min))
        return this->min;
    const double r = std::trunc(double(span) * this->ShapeInverse(x) + 0.5);
    uint64_t offset = 0;
    if (r >= double(span))
        offset = span;
    else if (r > 0)
        offset = uint64_t(r);
    return int64_t(uint64_t(int64_t(this->min)) + offset);
}

template <typename T> bool MWideIntegerValue<T>::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    return this->SetNumber(NumberOfPosition(x));
}

template <typename T> MString MWideIntegerValue<T>::NormalizedToText(double x) const
{
    // A non-finite position is shown as position 0 here, whereas SetNormalized refuses it.
    return this->FormatNumber(NumberOfPosition(std::isfinite(x) ? x : 0));
}

// The header declares these two as extern templates and the bodies are only here, so another width
// needs its own line in both places.
template class MWideIntegerValue<int64_t>;
template class MWideIntegerValue<int16_t>;
