/*
 * Gives real numbers their units: the kinds show a number as percent, pan, milliseconds, hertz,
 * decibels or a ratio and read typed text back into the number's own unit. Where a kind overrides
 * both TextOfValue and ParseUnit, the two have to stay inverse to each other. Constructors pick
 * curve and stepping after the base class has set its own. The logarithmic kind also caches the
 * logs of its range, and the linked kind can hand its texts to another parameter under a lock. The
 * factory at the end builds a kind from a type name and then applies the definition.
 */
#include "params/values/MUnitValues.h"

#include "core/text/MFormatter.h"
#include "core/text/MScanner.h"
#include "core/text/MUnitText.h"
#include "core/threads/MLock.h"
#include "kernels/small/DoubleVectorOps.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "params/values/MIntegerValues.h"
#include "params/MParameter.h"
#include "params/values/MValueText.h"

#include <cmath>

namespace
{
// The leading number of a typed text times a unit factor; false when not finite.
bool ReadScaled(const MString& text, double factor, double& v)
{
    if (!MValueText::ReadReal(text, v))
        return false;
    // On failure v may already hold a scaled non-finite number, so callers must not use it.
    v *= factor;
    return std::isfinite(v);
}
} // namespace

// The whole trimmed text has to match, regardless of case, so "Offset" does not count as "Off". An
// empty word matches nothing, not even an empty entry.
bool MFixedText::Matches(const MString& typed) const
{
    if (text.IsEmpty())
        return false;
    MString t = typed;
    t.TrimLeft();
    t.TrimRight();
    return t.Length() == text.Length() && CompareNoCase(t, text) == 0;
}

// --- Percent, pan ---

MString MPercentValue::TextOfValue(double v) const
{
    return FormatPercent(v);
}
bool MPercentValue::ParseUnit(const MString& text, double& v) const
{
    return ReadScaled(text, 0.01, v);
}

MCurvedPercentValue::MCurvedPercentValue()
{
    curve = MValueCurve::Square;
    positionStep = true;
}

MCurvedPercentValue::MCurvedPercentValue(const MValueBinding<double>& b, double lo, double hi)
    : MPercentValue(b, lo, hi)
{
    curve = MValueCurve::Square;
    positionStep = true;
}

MPanValue::MPanValue()
{
    // A position, not a number: on a linear range of -1 to 1 the middle is 0.
    centre = 0.5;
}

MPanValue::MPanValue(const MValueBinding<double>& b, double lo, double hi) : MRealValue(b, lo, hi)
{
    centre = 0.5;
}

MString MPanValue::TextOfValue(double v) const
{
    return FormatPan(v);
}
MString MPanValue::TextOfPosition(double x) const
{
    return FormatPan(double(float(NormalizedToValue(x))));
}
bool MPanValue::ParseUnit(const MString& text, double& v) const
{
    // The pan texts put the side after the number ("25% left"), so the side gives the sign.
    if (!ReadScaled(text, 0.01, v))
        return false;
    // "25% left" is read as 0.25 and becomes -0.25. The side overrides a typed sign; without a
    // side the sign stands, so "-25" also gives -0.25.
    if (text.FindNoCase("left", 0) >= 0)
        v = -std::fabs(v);
    else if (text.FindNoCase("right", 0) >= 0)
        v = std::fabs(v);
    return true;
}

// --- Times ---

MTimeValue::MTimeValue()
{
    curve = MValueCurve::FourthPower;
    positionStep = true;
}

MTimeValue::MTimeValue(const MValueBinding<double>& b, double lo, double hi) : MRealValue(b, lo, hi)
{
    curve = MValueCurve::FourthPower;
    positionStep = true;
}

bool MTimeValue::SetFromSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return false;
    SetNumber(seconds);
    return true;
}

MString MTimeValue::TextOfValue(double v) const
{
    return FormatMilliseconds(v);
}
bool MTimeValue::ParseUnit(const MString& text, double& v) const
{
    return ReadScaled(text, 0.001, v);
}

MTimeMinTextSquareValue::MTimeMinTextSquareValue()
{
    curve = MValueCurve::Square;
}

MTimeMinTextSquareValue::MTimeMinTextSquareValue(const MValueBinding<double>& b, double lo, double hi)
    : MEndTextValue(b, lo, hi)
{
    curve = MValueCurve::Square;
}

MLinearTimeValue::MLinearTimeValue()
{
    // The base constructor has already chosen the fourth-power curve and position steps, so both
    // have to be set back.
    curve = MValueCurve::Linear;
    positionStep = false;
}

MLinearTimeValue::MLinearTimeValue(const MValueBinding<double>& b, double lo, double hi)
    : MTimeValue(b, lo, hi)
{
    curve = MValueCurve::Linear;
    positionStep = false;
}

// --- Frequencies ---

bool MLinearFrequencyValue::SetFromSeconds(double seconds)
{
    // Takes a period: 0.002 s sets 500 Hz. The negated comparison also rejects NaN, and the lower
    // bound keeps zero and negative periods out of the division.
    if (!(seconds > 1e-10) || !std::isfinite(seconds))
        return false;
    SetNumber(1.0 / seconds);
    return true;
}

MString MLinearFrequencyValue::TextOfValue(double v) const
{
    return FormatFrequency(v);
}

bool MLinearFrequencyValue::ParseUnit(const MString& text, double& v) const
{
    v = ParseFrequency(text);
    return std::isfinite(v);
}

MLogValue::MLogValue()
{
    CacheLogs();
}

MLogValue::MLogValue(const MValueBinding<double>& b, double lo, double hi) : MLinearFrequencyValue(b, lo, hi)
{
    // The base constructor cannot reach this override, so without this call both logs would stay 0
    // and NormalizedToValue would give exp(0) = 1 at every position.
    MLogValue::UpdateRange();
}

void MLogValue::CacheLogs()
{
    logMin = std::log(min);
    logMax = std::log(max);
}

// The logs are derived from min and max, so a range change has to come through here before the
// next conversion.
void MLogValue::UpdateRange()
{
    MRealValue::UpdateRange();
    CacheLogs();
}

double MLogValue::ValueToNormalized(double v) const
{
    // For 20 to 20000, 200 gives ln 10 / ln 1000 = 1/3. Raising v to such a min first keeps zero
    // and negative numbers away from the logarithm.
    const double x = (std::log(std::max(v, min)) - logMin) / (logMax - logMin);
    // A range that does not start above zero has no logarithmic scale: position 0.
    if (!(x > 0))
        return 0;
    return x < 1 ? x : 1;
}

double MLogValue::NormalizedToValue(double x) const
{
    // x is not limited here, so a position outside 0 to 1 gives a number outside the range.
    return std::exp(logMin + x * (logMax - logMin));
}

void MLogValue::NormalizedToValueBlock(double* x, int32_t count) const
{
    if (count <= 0)
        return;
    ScaleOffsetDouble(x, x, count, logMax - logMin, logMin);
    for (int32_t i = 0; i < count; ++i)
        x[i] = std::exp(x[i]);
}

void MLogValue::NormalizedToValueBlock(float* x, int32_t count) const
{
    if (count <= 0)
        return;
    ScaleOffset(x, x, count, float(logMax - logMin), float(logMin));
    VectorExponential(x, x, count);
}

// --- Gains and ratios ---

MString MSquareGainValue::TextOfValue(double v) const
{
    return FormatDecibel(v * v);
}

bool MSquareGainValue::ParseUnit(const MString& text, double& v) const
{
    double d = 0;
    if (!MValueText::ReadReal(text, d))
        return false;
    // Undoes the squaring: -20 dB gives a squared amplitude of 0.1 and so a number of about 0.316.
    // A power too large for a double becomes infinite and is refused.
    v = std::sqrt(std::pow(10.0, d / 20.0));
    return std::isfinite(v);
}

MCompressionRatioValue::MCompressionRatioValue()
{
    curve = MValueCurve::Square;
    positionStep = true;
}

MCompressionRatioValue::MCompressionRatioValue(const MValueBinding<double>& b, double lo, double hi)
    : MRealValue(b, lo, hi)
{
    curve = MValueCurve::Square;
    positionStep = true;
}

MString MCompressionRatioValue::TextOfValue(double) const
{
    return TextOfPosition(GetNormalized());
}

MString MCompressionRatioValue::TextOfPosition(double x) const
{
    const double b = NormalizedToValue(x);
    // The tolerance absorbs rounding from the trip through the curve, so the top still shows its
    // word.
    if (std::fabs(b - 20) < 1e-10)
        return "Infinity";
    if (b >= 1 - 1e-10)
    {
        MFormatter f("{0.2} : 1");
        f.Arg(b);
        return f.GetResult();
    }
    MFormatter f("1 : {0.2}");
    // A number of -2 shows the ratio 1 to 4. Both forms agree at 1, so the scale has no jump
    // there.
    f.Arg(2 - b);
    return f.GetResult();
}

bool MCompressionRatioValue::ParseUnit(const MString& text, double& v) const
{
    // Its own word for the top of the scale reads back as 20.
    if (MFixedText{"Infinity"}.Matches(text))
    {
        v = 20;
        return true;
    }
    // Tried before the plain number, which would read "1 : 4" as 1. Here it gives 2 - 4 = -2,
    // while "4 : 1" is left to the last line and gives 4.
    MScanner scanner("1 : {0}", text);
    if (scanner.GetMatched() >= 1 && MValueText::HoldsNumber(scanner.GetField(0)))
    {
        if (!MValueText::ReadReal(scanner.GetField(0), v))
            return false;
        v = 2 - v;
        return true;
    }
    return MValueText::ReadReal(text, v);
}

MRealMaxTextValue::MRealMaxTextValue()
{
    curve = MValueCurve::FourthPower;
    positionStep = true;
}

MRealMaxTextValue::MRealMaxTextValue(const MValueBinding<double>& b, double lo, double hi)
    : MEndTextValue(b, lo, hi)
{
    curve = MValueCurve::FourthPower;
    positionStep = true;
}

// --- Signed offsets ---

MSignedRealValue::MSignedRealValue()
{
    format = "{0;+.02}";
    centre = 0.5;
}

MSignedRealValue::MSignedRealValue(const MValueBinding<double>& b, double lo, double hi)
    : MRealValue(b, lo, hi)
{
    format = "{0;+.02}";
    centre = 0.5;
}

MString MSignedRealValue::TextOfValue(double v) const
{
    // A rounding remainder such as -1e-17 shows as a bare 0, without any sign the format might
    // add.
    return std::fabs(v) < 1e-10 ? MString("0") : MRealValue::TextOfValue(v);
}

MString MSignedRealValue::TextOfPosition(double x) const
{
    return TextOfValue(NormalizedToValue(x));
}

// --- Linked percent ---

namespace
{
// Holds the re-entry flag for one conversion; a call that comes back through the delegate
// finds it taken.
class ReentryGuard
{
public:
    explicit ReentryGuard(std::atomic<int32_t>& flag) : flag(flag)
    {
        int32_t expected = 0;
        entered = flag.compare_exchange_strong(expected, 1);
    }
    ~ReentryGuard()
    {
        // Only the guard that took the flag clears it; otherwise a refused inner one would open it
        // while the outer conversion still runs.
        if (entered)
            flag.store(0);
    }
    bool Entered() const { return entered; }

private:
    std::atomic<int32_t>& flag;
    bool entered;
};
} // namespace

MString MLinkedPercentValue::TextOfValue(double) const
{
    // Works from the current position, not the argument, because the delegate converts positions.
    return TextOfPosition(GetNormalized());
}

MString MLinkedPercentValue::TextOfPosition(double x) const
{
    // Taken before the lock, so a call that comes back returns without locking again. Locals are
    // destroyed in reverse order, so the lock guard goes before the flag is cleared.
    ReentryGuard guard(reentry);
    if (!guard.Entered())
        return MString();
    MLockGuard lockGuard(GetLock());
    if (MParameter* d = GetDelegate())
        return d->NormalizedToText(x);
    return FormatPercent(NormalizedToValue(x));
}

bool MLinkedPercentValue::ParseUnit(const MString& text, double& v) const
{
    ReentryGuard guard(reentry);
    if (!guard.Entered())
    {
        // A call that comes back gets the number at position 0 and counts as read, which ends the
        // recursion.
        v = NormalizedToValue(0);
        return true;
    }
    MLockGuard lockGuard(GetLock());
    double x = 0;
    if (MParameter* d = GetDelegate())
        x = d->TextToNormalized(text);
    else
    {
        double typed = 0;
        if (!ReadScaled(text, 0.01, typed))
            return false;
        x = ValueToNormalized(typed);
    }
    if (!std::isfinite(x))
        return false;
    v = NormalizedToValue(x);
    return true;
}

// --- Values of GUI definitions ---

namespace
{
// Takes over the new value: if reading throws, it is deleted here and the exception goes on;
// otherwise the caller owns it.
template <class V> V* Define(V* value, const MXMLItem& definition)
{
    try
    {
        value->ReadDefinition(definition);
    }
    catch (...)
    {
        delete value;
        throw;
    }
    return value;
}

// The steps are written after SetRange, so they replace any that it may derive.
MRealValue* WithNumbers(MRealValue* v, double lo, double hi, double def, double inc, double maxinc)
{
    v->SetRange(lo, hi);
    v->SetDefault(def);
    v->Number() = def;
    v->inc = inc;
    v->maxinc = maxinc;
    return v;
}

bool Is(MTextRef name, const char* literal)
{
    const int32_t n = MTextLength(literal);
    return name.Length() == n && CompareNoCase(name, MTextRef::Narrow(literal, n)) == 0;
}
} // namespace

// Returns a new value that the caller owns, or null for an unknown name. Presets are made before
// Define reads the definition, so its attributes can override them.
MTypedValue* MCreateValueByTypeName(MTextRef name, const MXMLItem& definition)
{
    if (Is(name, "int") || Is(name, "int32"))
        return Define(new MInt32Value(), definition);
    if (Is(name, "float"))
        return Define(new MFloatValue(), definition);
    if (Is(name, "double"))
    {
        MRealValue* v = new MRealValue();
        v->format = MString4();
        return Define(v, definition);
    }
    if (Is(name, "percents"))
        return Define(new MPercentValue(), definition);
    if (Is(name, "frequency"))
        return Define(new MLogValue(MValueBinding<double>::Own(0), 20, 20000), definition);
    if (Is(name, "frequencylinear"))
    {
        auto* v = new MLinearFrequencyValue(MValueBinding<double>::Own(1000), 20, 20000);
        v->inc = 1;
        v->maxinc = 100;
        return Define(v, definition);
    }
    if (Is(name, "panorama"))
        return Define(WithNumbers(new MPanValue(), -1, 1, 0, 0.0005, 0.005), definition);
    if (Is(name, "pitch"))
        return Define(new MSignedRealValue(MValueBinding<double>::Own(0), -12, 12), definition);
    // The numbers are seconds although the texts are milliseconds: 0 to 1 s, default 1 s, with an
    // inc of 0.25 ms.
    if (Is(name, "timems"))
        return Define(WithNumbers(new MLinearTimeValue(), 0, 1, 1, 2.5e-4, 0.0025), definition);
    return nullptr;
}
