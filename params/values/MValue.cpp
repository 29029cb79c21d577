/*
 * Converts a parameter's number to and from display text, stored text and a position 0..1, and
 * clamps it to its range. Typed texts, positions and steps all end in SetNumber, which marks the
 * value changed and clamps; stored texts bypass it and clamp for themselves. A position becomes a
 * number through ShapeInverse and then the range, and ShapeForward leads back, so the two must
 * stay exact opposites. The number sits in the value itself or in an outside field, and both cases
 * are reached through one pointer. After a change of min or max, UpdateRange has to run to clamp
 * the number and derive the steps again.
 */
#include "params/values/MValue.h"
#include "params/values/MNumericDefinition.h"

#include "core/text/MFormatter.h"
#include "core/text/MScanner.h"
#include "kernels/small/DoubleVectorOps.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "params/values/MValueText.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
// MValue

MValue::~MValue() = default;

void MValue::Store(const MStoreContext& context)
{
    const MXMLKey name{MString(key)};
    if (context.IsSaving())
    {
        // A value at its default leaves no attribute, and the loading branch answers a missing one
        // with Reset. Changing a default therefore also changes what settings saved at the old
        // default load.
        if (!IsDefault())
            context.Item->SetAttributeText(name, GetStoredText());
        return;
    }
    if (const MXMLAttribute* stored = context.Item->FindAttribute(name))
        SetStoredText(stored->value.ToString());
    else
        Reset();
}

// ---------------------------------------------------------------------------------------------
// MTypedValue

void MTypedValue::ReadDefinition(const MXMLItem& item)
{
    ReadIdAttribute(item, key);
}

// Spreads n steps evenly over 0..1: with n = 5, index 2 gives 2 / 4 = 0.5. Fewer than two steps
// give position 0, which avoids a division by zero. SetStep uses the same rule, so text and number
// agree.
MString MTypedValue::GetStepText(int32_t index) const
{
    const int32_t n = GetStepCount();
    return NormalizedToText(n < 2 ? 0.0 : double(index) / double(n - 1));
}

bool MTypedValue::SetStep(int32_t index)
{
    const int32_t n = GetStepCount();
    return SetNormalized(n < 2 ? 0.0 : double(index) / double(n - 1));
}

// ---------------------------------------------------------------------------------------------
// Number texts shared by the value kinds

bool MValueText::HoldsNumber(const MString& text)
{
    int32_t i = 0;
    const int32_t n = text.Length();
    while (i < n && text[i] <= 32)
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i < n && (text[i] == '.' || text[i] == ','))
        ++i;
    return i < n && text[i] >= '0' && text[i] <= '9';
}

bool MValueText::ReadReal(const MString& text, double& v)
{
    // v is written even on refusal, and TextToNormalized relies on that: a non-finite v after
    // false means the text named such a number.
    v = text.ToDouble();
    return std::isfinite(v);
}

bool MValueText::ScanReal(const MString4& format, const MString& text, double& v)
{
    if (format.IsEmpty())
        return ReadReal(text, v);
    MScanner scanner(format, text);
    // A mismatch leaves v as the caller set it, so a caller must start with a finite v to tell the
    // two refusals apart.
    if (scanner.GetMatched() < 1 || !HoldsNumber(scanner.GetField(0)))
        return false;
    return ReadReal(scanner.GetField(0), v);
}

// ---------------------------------------------------------------------------------------------
// MRealValueOf

template <typename T>
MRealValueOf<T>::MRealValueOf() : binding(MValueBinding<T>::Own(0)), number(&binding.value)
{}

template <typename T>
MRealValueOf<T>::MRealValueOf(const MValueBinding<T>& b, T lo, T hi)
    : binding(b), number(b.target ? b.target : &binding.value)
{
    binding.target = b.target;
    min = lo;
    max = hi;
    // A binding that holds no finite number has none to offer as default.
    defaultValue = std::isfinite(double(Num())) ? Num() : lo;
    Clamp();
    // One step is 1/4000 of the range: 0 to 20000 gives inc 5 and maxinc 50. An empty or reversed
    // range gets inc 1.
    const double span = (double(max) - double(min)) * 2.5e-4;
    inc = T(span > 0 ? span : 1.0);
    maxinc = T(10.0 * double(inc));
}

template <typename T> void MRealValueOf<T>::Bind(T* field)
{
    // The number is neither copied nor clamped here and the changed flag stays as it is. Null
    // returns to the number kept inside the value.
    binding.target = field;
    number = field ? field : &binding.value;
}

template <typename T> bool MRealValueOf<T>::Assign(double v)
{
    // Compared after conversion to T, so a difference lost in float rounding counts as no change.
    const T t = T(v);
    if (t == Num())
        return false;
    Put(t);
    return true;
}

template <typename T> bool MRealValueOf<T>::SetNumber(double v)
{
    if (!std::isfinite(v))
        return false;
    const T before = Num();
    Assign(v);
    // Raised even when the number stays the same, whereas the result compares numbers after
    // clamping: at a max of 1, setting 5 returns false.
    binding.changed = true;
    Clamp();
    return Num() != before;
}

template <typename T> MString MRealValueOf<T>::GetStoredText() const
{
    return MString::FromDouble(double(Num()), 10);
}

template <typename T> void MRealValueOf<T>::SetStoredText(const MString& text)
{
    double v = 0;
    // A stored text that names no finite number falls back to the default.
    Put(MValueText::ReadReal(text, v) ? T(v) : defaultValue);
    // Put does not raise the flag, so a loaded text leaves it alone unless Clamp has to move the
    // number. Reset, which Store uses for a missing attribute, does raise it.
    const bool changed = binding.changed;
    Clamp();
    binding.changed = changed || binding.changed;
}

template <typename T> bool MRealValueOf<T>::Reset()
{
    const T before = Num();
    Assign(double(defaultValue));
    binding.changed = true;
    Clamp();
    return Num() != before;
}

template <typename T> bool MRealValueOf<T>::IsDefault() const
{
    // The tolerance is absolute, whatever the range; a number this close to the default is not
    // saved.
    const T difference = T(Num() - defaultValue);
    return std::fabs(double(difference)) < 1e-10;
}

template <typename T> void MRealValueOf<T>::Store(const MStoreContext& context)
{
    MValue::Store(context);
    Clamp();
}

template <typename T> void MRealValueOf<T>::ReadDefinition(const MXMLItem& item)
{
    MTypedValue::ReadDefinition(item);
    // A missing or non-finite attribute leaves out untouched.
    auto read = [&](const char* name, T& out) {
        const MXMLAttribute* a = item.FindAttribute(MXMLKey(MString::FromCString(name)));
        if (!a)
            return false;
        const double v = a->value.ToDouble();
        if (!std::isfinite(v))
            return false;
        out = T(v);
        return true;
    };
    ReadNumericDefinition(item, read, min, max, defaultValue, *number, binding.changed, format);
    // The new limits may exclude the number and outdate the steps, so both are redone. This
    // replaces any inc or maxinc set earlier.
    UpdateRange();
}

template <typename T> const MCharFilter& MRealValueOf<T>::GetCharacterFilter() const
{
    return MFilterDecimal;
}

template <typename T> MString MRealValueOf<T>::FormatNumber(double v) const
{
    if (format.IsEmpty())
        return MString::FromDouble(v, 4);
    MFormatter f(format);
    f.Arg(v);
    return f.GetResult();
}

template <typename T> bool MRealValueOf<T>::ParseNumber(const MString& text, double& v) const
{
    if (!MValueText::ScanReal(format, text, v))
        return false;
    if constexpr (sizeof(T) == sizeof(float))
    {
        // Read as a 32-bit float; numbers beyond its range are refused, not made infinite.
        if (std::fabs(v) > 3.4028234663852886e38)
            return false;
        // Rounds as storing does, so v is already the number SetNumber will hold.
        v = double(float(v));
    }
    return true;
}

template <typename T> MString MRealValueOf<T>::ValueToText() const
{
    return FormatNumber(double(Num()));
}

template <typename T> bool MRealValueOf<T>::SetText(const MString& text)
{
    double v = 0;
    if (!ParseNumber(text, v))
        return false;
    return SetNumber(v);
}

template <typename T> void MRealValueOf<T>::Clamp()
{
    // Must come first: a NaN compares false with both limits and would pass the tests below. The
    // fallback still runs through them, so a default outside the range ends at a limit.
    if (!std::isfinite(double(Num())))
    {
        // Only a number written through an outside binding can get here.
        Put(std::isfinite(double(defaultValue)) ? defaultValue : min);
        binding.changed = true;
    }
    if (Num() > max)
    {
        Put(max);
        binding.changed = true;
    }
    if (Num() < min)
    {
        Put(min);
        binding.changed = true;
    }
}

template <typename T> bool MRealValueOf<T>::StepCoarse(int32_t count, int32_t shift)
{
    // Each shift doubles the step up to maxinc: with inc 0.00025 and maxinc 0.0025, shift 3 gives
    // 0.002 and shift 4 is cut from 0.004 to 0.0025.
    const double step = std::min(std::ldexp(double(inc), shift), double(maxinc));
    return SetNumber(double(Num()) + double(count) * step);
}

template <typename T> bool MRealValueOf<T>::StepFine(int32_t count)
{
    return SetNumber(double(Num()) + double(count) * double(inc));
}

template <typename T> double MRealValueOf<T>::ValueToNormalized(double v) const
{
    return ShapeForward(LinearFraction(v));
}

template <typename T> double MRealValueOf<T>::GetNormalized() const
{
    if (max == min)
        return 0;
    return ValueToNormalized(double(Num()));
}

template <typename T> double MRealValueOf<T>::GetNormalizedQuantized() const
{
    const double p = GetNormalized();
    if (stepCount < 2)
        return p;
    const double n1 = double(stepCount - 1);
    // Snaps to the nearest step: with 5 steps, 0.3 x 4 = 1.2 rounds to 1 and gives 0.25.
    return std::nearbyint(p * n1) / n1;
}

template <typename T> bool MRealValueOf<T>::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    return SetNumber(NormalizedToValue(x));
}

template <typename T> MString MRealValueOf<T>::NormalizedToText(double x) const
{
    return FormatNumber(NormalizedToValue(x));
}

template <typename T> double MRealValueOf<T>::TextToNormalized(const MString& text) const
{
    double v = 0;
    if (!MValueText::ScanReal(format, text, v))
        return std::isfinite(v) ? 0.0 : GetNormalized();
    return ValueToNormalized(v);
}

template <typename T> void MRealValueOf<T>::UpdateRange()
{
    Clamp();
    const double span = (double(max) - double(min)) * 2.5e-4;
    inc = T(span > 0 ? span : 1.0);
    maxinc = T(10.0 * double(inc));
}

template <typename T> double MRealValueOf<T>::NormalizedToValue(double x) const
{
    // With a Square curve and a range of 20 to 20000, position 0.5 gives 20 + 19980 x 0.25 = 5015.
    return double(min) + (double(max) - double(min)) * ShapeInverse(x);
}

template <typename T> void MRealValueOf<T>::NormalizedToValueBlock(double* x, int32_t count) const
{
    if (count <= 0)
        return;
    // The curve must run before the range is applied, since it works on positions. A kind with its
    // own ShapeInverse needs matching block forms too, or blocks and single positions disagree.
    ShapeInverseBlock(x, count);
    ScaleOffsetDouble(x, x, count, double(max) - double(min), double(min));
}

template <typename T> void MRealValueOf<T>::NormalizedToValueBlock(float* x, int32_t count) const
{
    if (count <= 0)
        return;
    ShapeInverseBlock(x, count);
    // The span is taken in double and narrowed once; limits narrowed first could lose a small span
    // between large numbers.
    ScaleOffset(x, x, count, float(double(max) - double(min)), float(min));
}

// The bodies live in this file and the header declares these two as extern, so another number type
// needs its own line in both places.
template class MRealValueOf<double>;
template class MRealValueOf<float>;

// ---------------------------------------------------------------------------------------------
// MFrequencyBaseValue, MFloatValue

// ---------------------------------------------------------------------------------------------
// MRealValue

bool MRealValue::SetText(const MString& text)
{
    double v = 0;
    if (!ParseUnit(text, v))
        return false;
    return SetNumber(v);
}

double MRealValue::TextToNormalized(const MString& text) const
{
    double v = 0;
    // An override of ParseUnit must leave v finite on a mismatch and non-finite for a non-finite
    // number, because v alone picks the result here.
    if (!ParseUnit(text, v))
        return std::isfinite(v) ? 0.0 : GetNormalized();
    return ValueToNormalized(v);
}

bool MRealValue::StepPosition(int32_t count)
{
    double p = GetNormalized() + double(count) * 2.5e-4;
    // Limited before the curve: Square would turn -0.1 into +0.01 and move the number up from min.
    p = p < 0 ? 0 : p > 1 ? 1 : p;
    return SetNormalized(p);
}

bool MRealValue::StepFine(int32_t count)
{
    if (positionStep)
        return StepPosition(count);
    return MRealValueOf<double>::StepFine(count);
}

double MRealValue::ShapeForward(double f) const
{
    // Undoes ShapeInverse: a fraction of 0.25 gives position 0.5 under Square, and 0.0625 gives
    // 0.5 under FourthPower.
    switch (curve)
    {
    case MValueCurve::Square:
        return f > 0 ? std::sqrt(f) : 0.0;
    case MValueCurve::FourthPower:
        return f > 0 ? std::sqrt(std::sqrt(f)) : 0.0;
    default:
        return f;
    }
}

double MRealValue::ShapeInverse(double x) const
{
    switch (curve)
    {
    case MValueCurve::Square:
        return x * x;
    case MValueCurve::FourthPower:
        return (x * x) * (x * x);
    default:
        return x;
    }
}

void MRealValue::ShapeInverseBlock(double* x, int32_t count) const
{
    if (count <= 0)
        return;
    // Has to give the same results as ShapeInverse; Linear matches neither test and leaves the
    // block as it is.
    if (curve == MValueCurve::Square)
    {
        for (int32_t i = 0; i < count; ++i)
            x[i] *= x[i];
    }
    else if (curve == MValueCurve::FourthPower)
        FourthPowerDouble(x, x, count);
}

void MRealValue::ShapeInverseBlock(float* x, int32_t count) const
{
    if (count <= 0)
        return;
    if (curve == MValueCurve::Square)
        VectorSquareInPlace(x, count);
    else if (curve == MValueCurve::FourthPower)
        FourthPower(x, x, count);
}

MFrequencyBaseValue::MFrequencyBaseValue(const MValueBinding<double>& b, double lo, double hi)
    : MRealValue(b, lo, hi)
{
    positionStep = true;
    // Replaces the steps of the base constructor: 0 to 50 gives inc 0.5 and maxinc 5, while 20 to
    // 20000 gives 1 and 100. StepCoarse uses them; the fine step moves the position instead.
    const double hundredth = 0.01 * (hi - lo);
    if (hundredth < 1)
    {
        inc = hundredth;
        maxinc = 0.1 * (hi - lo);
    }
    else
    {
        inc = 1;
        maxinc = 100;
    }
}

MFloatValue::MFloatValue()
{
    // Sends FormatNumber and ScanReal down their paths without a format. The constructor with a
    // binding keeps the base's "{0.2}".
    format = MString4();
}

MString MFloatValue::GetStoredText() const
{
    return MString::FromDouble(double(Num()), 8);
}
