/*
 * Converts between a stored frequency and its text, switching between the plain and the expanded
 * reading on each call, so parsing must invert what the two text methods show.
 */
#include "params/kinds/MRangeFrequencyParameter.h"

#include "core/text/MUnitText.h"

#include <cmath>

namespace
{
constexpr double kLn20 = 2.995732273553991;
constexpr double kLn1000 = 6.907755278982137;
constexpr double kLn20TimesLn1000 = 20.69378542705974;
// 1 / ln 1000 and ln 20 / ln 1000: a frequency's position on the expanded 20 Hz .. 20 kHz axis.
constexpr double kInverseLn1000 = 0.14476482730108395;
constexpr double kLn20OverLn1000 = 0.4336766652213271;
} // namespace

// The quotient is 3 ln(v / 20), so 40 gives 160; a negative v gives NaN.
double ExpandRangeFrequency(double v)
{
    static const double kLn200 = std::log(200.0);
    return std::exp((std::log(v) * kLn1000 - kLn20TimesLn1000) / (kLn200 - kLn20) + kLn20);
}

MString MRangeFrequencyValue::TextOfValue(double v) const
{
    return FormatFrequency(Expanded() ? ExpandRangeFrequency(v) : v);
}

MString MRangeFrequencyValue::TextOfPosition(double x) const
{
    // Goes straight from position to shown hertz, without passing through the stored number.
    if (Expanded())
        return FormatFrequency(std::exp(x * kLn1000 + kLn20));
    return FormatFrequency(NormalizedToValue(x));
}

bool MRangeFrequencyValue::ParseUnit(const MString& text, double& v) const
{
    const double f = ParseFrequency(text);
    if (!std::isfinite(f))
    {
        // This refusal still overwrites v; the one for zero or negative input leaves it untouched.
        v = f;
        return false;
    }
    if (!Expanded())
    {
        v = f;
        return true;
    }
    if (!(f > 0))
        return false;
    // Typing 2500 gives position 0.69897, which is stored as 100 on the 20 .. 200 range.
    v = NormalizedToValue(std::log(f) * kInverseLn1000 - kLn20OverLn1000);
    return std::isfinite(v);
}
