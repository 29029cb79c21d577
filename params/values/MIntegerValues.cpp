/*
 * Converts whole numbers and list indices to display text, stored text and positions from 0 to 1,
 * and back. Each value writes through a pointer to a bound outside field or to its own binding, so
 * outside code can move the number and Clamp brings it back into range. Typed text normally passes
 * through ParseText, and positions through NormalizedToValue, into SetNumber, which limits the
 * number and marks it changed; lists use FindItem and IndexOfPosition instead. After min or max
 * change, UpdateRange has to run, because it clamps the number and derives the step sizes.
 */
#include "params/values/MIntegerValues.h"
#include "params/values/MNumericDefinition.h"

#include "core/text/MFormatter.h"
#include "core/text/MScanner.h"
#include "core/text/MUnitText.h"
#include "params/values/MValueText.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>
#include <limits>

namespace
{
// An optional "-" (or "+") and decimal digits up to the first other character, accumulated
// with 32-bit wrap-around; no digits give 0.
int32_t ParseInteger(const MString& text)
{
    int32_t i = 0;
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+')
        ++i;
    // Unsigned arithmetic makes overflow wrap instead of being undefined. For "-2147483648" n is
    // 2^31, and 0u - n is again 2^31, which converts to the lowest int32_t.
    uint32_t n = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10u + uint32_t(text[i] - '0');
    return int32_t(negative ? 0u - n : n);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MIntegerValueOf

template <typename T>
MIntegerValueOf<T>::MIntegerValueOf() : binding(MValueBinding<T>::Own(0)), number(&binding.value)
{
    discrete = true;
}

// Uses the target field if the binding has one, else the value kept in the binding. The number
// found there becomes the default before it is clamped, and inc and maxinc stay at 1 and 10 until
// UpdateRange runs.
template <typename T>
MIntegerValueOf<T>::MIntegerValueOf(const MValueBinding<T>& b, T lo, T hi)
    : binding(b), number(b.target ? b.target : &binding.value)
{
    discrete = true;
    min = lo;
    max = hi;
    defaultValue = *number;
    Clamp();
}

template <typename T> bool MIntegerValueOf<T>::SetNumber(int64_t v)
{
    const T before = *number;
    // Limiting happens in 64 bits, before the cast to T. With one byte and a range of 0 to 1, 256
    // becomes 1, while casting first would give 0.
    if (v < int64_t(min))
        v = min;
    if (v > int64_t(max))
        v = max;
    *number = T(v);
    // Set even when the number stays the same; only the return value tells whether it moved.
    binding.changed = true;
    Clamp();
    return *number != before;
}

template <typename T> MString MIntegerValueOf<T>::GetStoredText() const
{
    return MString::FromInteger(*number, 10, 0, ' ');
}

template <typename T> void MIntegerValueOf<T>::SetStoredText(const MString& text)
{
    *number = T(ParseInteger(text));
    Clamp();
}

template <typename T> bool MIntegerValueOf<T>::Reset()
{
    const T before = *number;
    *number = defaultValue;
    binding.changed = true;
    // UpdateRange limits the number but not defaultValue, so the copy has to be clamped.
    Clamp();
    return *number != before;
}

template <typename T> bool MIntegerValueOf<T>::IsDefault() const
{
    return *number == defaultValue;
}

template <typename T> void MIntegerValueOf<T>::Store(const MStoreContext& context)
{
    MValue::Store(context);
    Clamp();
}

template <typename T> void MIntegerValueOf<T>::ReadDefinition(const MXMLItem& item)
{
    MTypedValue::ReadDefinition(item);
    auto read = [&](const char* name, T& out) {
        const MXMLAttribute* a = item.FindAttribute(MXMLKey(MString::FromCString(name)));
        if (!a)
            return false;
        // One-byte values keep only zero or non-zero, so an attribute of 256 becomes 1 instead of
        // being cut to 0.
        out = sizeof(T) == 1 ? T(a->value.ToInt() != 0) : T(a->value.ToInt());
        return true;
    };
    ReadNumericDefinition(item, read, min, max, defaultValue, *number, binding.changed, format);
    UpdateRange();
}

template <typename T> const MCharFilter& MIntegerValueOf<T>::GetCharacterFilter() const
{
    return MFilterInteger;
}

template <typename T> MString MIntegerValueOf<T>::FormatNumber(int64_t v) const
{
    if (format.IsEmpty())
        return MString::FromInteger(v, 10, 0, ' ');
    MFormatter f(format);
    f.Arg(v);
    return f.GetResult();
}

template <typename T> bool MIntegerValueOf<T>::ParseText(const MString& text, int64_t& v) const
{
    if (format.IsEmpty())
    {
        // Without a format any text is accepted, and one without leading digits reads as 0.
        v = ParseInteger(text);
        return true;
    }
    MScanner scanner(format, text);
    // A field without digits matches nothing, so the value keeps its number.
    if (scanner.GetMatched() < 1 || !MValueText::HoldsNumber(scanner.GetField(0)))
        return false;
    v = sizeof(T) == 1 ? int64_t(int8_t(ParseInteger(scanner.GetField(0))))
                       : ParseInteger(scanner.GetField(0));
    return true;
}

template <typename T> MString MIntegerValueOf<T>::ValueToText() const
{
    return FormatNumber(*number);
}

// False means either that the text did not match or that it gave the number already held.
template <typename T> bool MIntegerValueOf<T>::SetText(const MString& text)
{
    int64_t v = 0;
    if (!ParseText(text, v))
        return false;
    return SetNumber(v);
}

// The lower limit is tested last, so min wins if the range is reversed.
template <typename T> void MIntegerValueOf<T>::Clamp()
{
    if (*number > max)
    {
        *number = max;
        binding.changed = true;
    }
    if (*number < min)
    {
        *number = min;
        binding.changed = true;
    }
}

// Moves by inc times 2^shift, capped at maxinc, times count. With inc 1 and maxinc 10, shift 5
// gives 32, capped to 10, so a count of -2 moves by -20. A negative shift can reduce the step to
// 0, which leaves the number and its changed flag alone.
template <typename T> bool MIntegerValueOf<T>::StepCoarse(int32_t count, int32_t shift)
{
    const int64_t shifted = shift >= 0
                                ? (shift < 32 ? int64_t(inc) << shift : std::numeric_limits<int32_t>::max())
                                : int64_t(inc) >> std::min(-int64_t(shift), int64_t(62));
    const int64_t step = std::min(shifted, int64_t(maxinc)) * count;
    if (step == 0)
        return false;
    return SetNumber(int64_t(*number) + step);
}

template <typename T> bool MIntegerValueOf<T>::StepFine(int32_t count)
{
    if (count == 0)
        return false;
    // A quarter of the count, at least one: -10 moves by -2 inc. Widening before abs keeps the
    // lowest int32_t from overflowing.
    const int64_t magnitude = std::max<int64_t>(std::abs(int64_t(count)) / 4, 1);
    return SetNumber(int64_t(*number) + (count < 0 ? -magnitude : magnitude) * int64_t(inc));
}

template <typename T> double MIntegerValueOf<T>::ValueToNormalized(double v) const
{
    // With max equal to min this divides by zero; the comparisons below turn NaN into 0 and an
    // infinity into 0 or 1.
    double f = (v - double(min)) / (double(max) - double(min));
    f = f > 0 ? (f < 1 ? f : 1) : 0;
    return ShapeForward(f);
}

template <typename T> double MIntegerValueOf<T>::GetNormalized() const
{
    if (max == min)
        return 0;
    return ValueToNormalized(double(*number));
}

template <typename T> bool MIntegerValueOf<T>::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    return SetNumber(int64_t(NormalizedToValue(x)));
}

template <typename T> MString MIntegerValueOf<T>::NormalizedToText(double x) const
{
    return FormatNumber(int64_t(NormalizedToValue(x)));
}

template <typename T> double MIntegerValueOf<T>::TextToNormalized(const MString& text) const
{
    int64_t v = 0;
    if (!ParseText(text, v))
        return 0;
    return ValueToNormalized(double(v));
}

template <typename T> int32_t MIntegerValueOf<T>::GetStepCount() const
{
    // The span of two 64-bit numbers needs 65 bits.
    const __int128 steps = __int128(max) - __int128(min) + 1;
    if (steps < 1)
        return 1;
    return steps > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(steps);
}

// Derives inc as 1/4000 of the span, at least 1, and maxinc as ten times that, limited to what T
// holds. A range of 0 to 1000 gives 1 and 10; 0 to 100000 gives 25 and 250. Steps set earlier are
// overwritten.
template <typename T> void MIntegerValueOf<T>::UpdateRange()
{
    Clamp();
    const double span = (double(max) - double(min)) * 2.5e-4;
    const int64_t step = span < 2 ? 1 : int64_t(span);
    inc = T(step);
    maxinc = T(std::min<int64_t>(10 * step, std::numeric_limits<T>::max()));
}

template <typename T> double MIntegerValueOf<T>::NormalizedToValue(double x) const
{
    const double span = double(max) - double(min);
    // Adding 0.5 and truncating rounds to the nearest step. For 10 to 14 and a shaped position of
    // 0.4, 1.6 + 0.5 gives 2, so the number is 12.
    double r = std::trunc(span * ShapeInverse(x) + 0.5);
    // Positions outside 0..1 (and NaN) must not reach the integer conversion unbounded.
    if (!(r >= 0))
        r = 0;
    if (r > span)
        r = span;
    return double(min) + r;
}

// Converts in place without the rounding and limiting of the single conversion: the shaped
// position 0.4 in 10 to 14 gives 11.6 here, not 12.
template <typename T> void MIntegerValueOf<T>::NormalizedToValueBlock(double* x, int32_t count) const
{
    ShapeInverseBlock(x, count);
    const double span = double(max) - double(min);
    for (int32_t i = 0; i < count; ++i)
        x[i] = x[i] * span + double(min);
}

template <typename T> void MIntegerValueOf<T>::NormalizedToValueBlock(float* x, int32_t count) const
{
    ShapeInverseBlock(x, count);
    const float span = float(double(max) - double(min));
    for (int32_t i = 0; i < count; ++i)
        x[i] = x[i] * span + float(min);
}

// The member bodies are defined here and the header declares these instances extern, so another T
// needs a line in both places to link.
template class MIntegerValueOf<int32_t>;
template class MIntegerValueOf<int8_t>;
template class MIntegerValueOf<int64_t>;
template class MIntegerValueOf<int16_t>;

// ---------------------------------------------------------------------------------------------
// MPowerOfTwoValue

int32_t MPowerOfTwoValue::ExponentOf(const MString& text)
{
    const int32_t n = ParseInteger(text);
    // Rounds down to a power of two: 1000 has a log2 of about 9.97 and gives 9, shown as 512.
    // Numbers below 2 give 0 and never reach the logarithm.
    return n >= 2 ? int32_t(std::floor(std::log2(double(n)))) : 0;
}

MString MPowerOfTwoValue::PowerText(int32_t exponent) const
{
    // The mask keeps the shift within 0 to 31, and the 64-bit 1 keeps 2^31 positive.
    return FormatNumber(int64_t(1) << (exponent & 31));
}

MString MPowerOfTwoValue::ValueToText() const
{
    return PowerText(*number);
}

bool MPowerOfTwoValue::SetText(const MString& text)
{
    return SetNumber(ExponentOf(text));
}

MString MPowerOfTwoValue::NormalizedToText(double x) const
{
    // Rounds to a whole exponent before raising: with 0 to 10 and x 0.52, 5.2 becomes 5 and the
    // text shows 32. The negated test below also sends NaN to min.
    double e = std::nearbyint(double(min) + (double(max) - double(min)) * x);
    if (!(e >= double(min)))
        e = min;
    if (e > double(max))
        e = max;
    return PowerText(int32_t(e));
}

double MPowerOfTwoValue::TextToNormalized(const MString& text) const
{
    return ValueToNormalized(double(ExponentOf(text)));
}

// ---------------------------------------------------------------------------------------------
// MBoolValue

void MBoolValue::SetStoredText(const MString& text)
{
    *number = int8_t(!text.IsEmpty() && text[0] != '0');
    Clamp();
}

bool MBoolValue::IsDefault() const
{
    // Compares on with off, not the numbers, since a bound byte may hold a non-zero value other
    // than 1.
    return (*number != 0) == (defaultValue != 0);
}

bool MBoolValue::ParseText(const MString& text, int64_t& v) const
{
    if (format.IsEmpty())
    {
        v = !text.IsEmpty() && text[0] != '0';
        return true;
    }
    return MIntegerValueOf<int8_t>::ParseText(text, v);
}

// ---------------------------------------------------------------------------------------------
// MListValue

MListValue::MListValue(const char* const* table, int32_t count, int32_t initial)
{
    // The table comes first, because Clamp limits the index by itemCount.
    SetItems(table, count);
    *index = initial;
    defaultIndex = initial;
    Clamp();
}

// Keeps only the pointer, so the table has to outlive the value. The index is not limited here, so
// a shorter table needs a Clamp afterwards.
void MListValue::SetItems(const char* const* table, int32_t count)
{
    items = table;
    itemCount = table && count > 0 ? count : 0;
}

const char* MListValue::GetItemName(int32_t i) const
{
    if (i < 0 || i >= itemCount || !items[i])
        return "";
    return items[i];
}

// With duplicate names the first one wins, so a later duplicate stored by name loads as the first.
int32_t MListValue::FindItem(const MString& text) const
{
    for (int32_t i = 0; i < itemCount; ++i)
    {
        const char* name = GetItemName(i);
        const int32_t n = MTextLength(name);
        if (n == text.Length() && CompareNoCase(text, MTextRef::Narrow(name, n)) == 0)
            return i;
    }
    return -1;
}

int32_t MListValue::IndexOfPosition(double x) const
{
    if (itemCount <= 0 || !std::isfinite(x))
        return 0;
    // Equal bands, each boundary belonging to the band above it.
    const double r = std::floor(double(itemCount) * x);
    if (!(r > 0))
        return 0;
    // With four items, 0.25 gives 1, and 1.0 gives 4, which is cut to 3. Comparing as double keeps
    // a huge x out of the cast.
    return r >= double(itemCount - 1) ? itemCount - 1 : int32_t(r);
}

double MListValue::PositionOfIndex(int32_t i) const
{
    // A list of one item has no second position to divide by: it sits at 0.
    if (itemCount < 2)
        return 0;
    i = std::max(std::min(i, itemCount - 1), 0);
    // IndexOfPosition maps this back to the same index: item 1 of 4 sits at 1/3, and floor(4/3) is
    // 1.
    return double(i) / double(itemCount - 1);
}

MString MListValue::GetStoredText() const
{
    return MString::FromCString(GetItemName(*index));
}

void MListValue::SetStoredText(const MString& text)
{
    SetText(text);
    Clamp();
}

bool MListValue::Reset()
{
    const int32_t before = *index;
    *index = defaultIndex;
    binding.changed = true;
    Clamp();
    return *index != before;
}

void MListValue::Store(const MStoreContext& context)
{
    MValue::Store(context);
    Clamp();
}

MString MListValue::ValueToText() const
{
    if (itemCount == 0)
        return MString();
    return MString::FromCString(GetItemName(*index));
}

bool MListValue::SetText(const MString& text)
{
    const int32_t found = FindItem(text);
    if (found < 0)
        return false;
    const int32_t before = *index;
    *index = found;
    binding.changed = true;
    return *index != before;
}

void MListValue::Clamp()
{
    if (itemCount == 0)
    {
        *index = 0;
        binding.changed = true;
        return;
    }
    if (*index < 0)
    {
        *index = 0;
        binding.changed = true;
    }
    if (*index >= itemCount)
    {
        *index = itemCount - 1;
        binding.changed = true;
    }
}

// Lists ignore the shift. The sum is taken in 64 bits and cut to one place beyond either end, so
// it fits the index; Clamp then settles it on the first or last item without wrapping round.
bool MListValue::StepCoarse(int32_t count, int32_t)
{
    const int32_t before = *index;
    *index = int32_t(std::max<int64_t>(std::min<int64_t>(int64_t(*index) + count, itemCount), -1));
    binding.changed = true;
    Clamp();
    return *index != before;
}

bool MListValue::StepFine(int32_t count)
{
    if (count == 0)
        return false;
    const int32_t magnitude = std::max(std::abs(count / 4), 1);
    return StepCoarse(count < 0 ? -magnitude : magnitude, 0);
}

bool MListValue::SetNormalized(double x)
{
    // IndexOfPosition would answer 0 for NaN and so select the first item.
    if (!std::isfinite(x))
        return false;
    const int32_t before = *index;
    *index = IndexOfPosition(x);
    binding.changed = true;
    Clamp();
    return *index != before;
}

MString MListValue::NormalizedToText(double x) const
{
    if (itemCount == 0)
        return MString();
    return MString::FromCString(GetItemName(IndexOfPosition(x)));
}

double MListValue::TextToNormalized(const MString& text) const
{
    const int32_t found = FindItem(text);
    return found < 0 ? 0.0 : PositionOfIndex(found);
}

MString MListValue::GetStepText(int32_t i) const
{
    return MString::FromCString(GetItemName(i));
}

bool MListValue::SetStep(int32_t i)
{
    const int32_t before = *index;
    *index = i;
    binding.changed = true;
    // An index from outside the table would make every later text read past it.
    Clamp();
    return *index != before;
}

MString MNoteNumberText(int32_t note)
{
    if (note < 0)
        return MString("Off");
    MFormatter f(MString("{0} ({1})"));
    f.Arg(note).Arg(FormatNoteName(note));
    return f.GetResult();
}

MString MNoteNumberItemCaption(int32_t index)
{
    return index >= 128 ? MString("Off") : MNoteNumberText(index);
}

bool MNoteNumberValue::ParseText(const MString& text, int64_t& v) const
{
    MString trimmed = text;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (CompareNoCase(trimmed, MTextRef("Off")) == 0)
    {
        // SetNumber limits this afterwards, so "no note" survives only if min is -1 or lower.
        v = -1;
        return true;
    }
    // With no format set, the shown text "69 (A4)" reads back as 69, because parsing stops at the
    // space.
    return MInt32Value::ParseText(text, v);
}
