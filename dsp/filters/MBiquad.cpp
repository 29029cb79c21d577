/*
 * Turns a filter type and its settings into coefficients for the recurrence y = b0 x + b1 x1 + b2
 * x2 + c1 y1 + c2 y2. Setup works out the first-order types 6, 7 and 11 to 15 itself and returns;
 * for the others it stores cosW, alpha and gain and hands over to DesignSecondOrder, which reads
 * its inputs from the record. The feedback terms c1 and c2 are stored with their sign turned, so
 * they are added.
 */
#include "dsp/filters/MBiquad.h"

#include "core/errors/MException.h"

#include <algorithm>
#include <cmath>

namespace
{
[[noreturn]] void RaiseInvalidFilterType()
{
    throw MException(MString(), "Invalid filter type.", MException::InvalidArgument);
}

constexpr double kTwoPi = 6.283185307179586;
constexpr double kLn10Over40 = 0.05756462732485114; // exp(g * this) == 10^(g/40)
constexpr double kPiSquared = 9.869604401089358;

// Square root that is 0 for arguments not above 0 (the peaking design takes roots of
// differences that rounding can push just below 0).
double RootOrZero(double x)
{
    // A NaN also gives 0, as it fails the comparison.
    return x > 0.0 ? std::sqrt(x) : 0.0;
}
} // namespace

void MBiquad::Setup(int32_t filterType, double gainDb, double frequencyHz, double sampleRateHz, double q)
{
    type = filterType;
    frequency = frequencyHz;
    sampleRate = sampleRateHz;
    quality = q;
    // Angle per sample in radians: 12000 Hz at a rate of 48000 Hz gives pi/2, about 1.571.
    const double w = frequencyHz * kTwoPi / sampleRateHz;
    omega = w;

    switch (filterType)
    {
    case 6:
    case 7:
    case 11:
    case 12:
    case 13: {
        // The single pole, about 0.208 for w = pi/2. Gain and q play no part in these types.
        const double p = std::exp(-w);
        double nb0 = 0, nb1 = 0;
        // The gain at zero frequency is b0 / (1 - p), so this b0 makes it 1.
        if (filterType == 6)
            nb0 = 1.0 - p;
        else if (filterType == 7)
        {
            nb0 = 0.5 * p + 0.5;
            nb1 = -nb0;
        }
        else if (filterType == 11)
        {
            // Numerator p - z^-1 over denominator 1 - p z^-1 has magnitude 1 at every frequency;
            // the phase alone changes.
            nb0 = p;
            nb1 = -1.0;
        }
        else
        {
            // lowB0 + lowB1 comes to 1 - p, which holds the gain at zero frequency at 1. Type 13
            // is one minus this response over the same pole, so types 12 and 13 add up to the
            // input.
            const double lowB0 = 0.8848307453347383 - 0.8848307453347383 * p;
            const double lowB1 = lowB0 * 0.13015964383300485;
            if (filterType == 12)
            {
                nb0 = lowB0;
                nb1 = lowB1;
            }
            else
            {
                nb0 = 0.8848307453347383 * p + 0.11516925466526173;
                nb1 = -(lowB1 + p);
            }
        }
        b0 = nb0;
        c1 = p;
        b1 = nb1;
        c2 = 0.0;
        b2 = 0.0;
        changed = true;
        return;
    }
    case 14:
    case 15: {
        const double s = std::sin(w), c = std::cos(w);
        // Equals t / (1 + t) with t = tan(w/2), written without the tangent. Type 15 is again one
        // minus type 14.
        const double lowB0 = s / (1.0 + s + c);
        const double pole = (1.0 - s + c) / (1.0 + s + c);
        if (filterType == 14)
        {
            b0 = lowB0;
            b1 = lowB0;
        }
        else
        {
            b0 = 1.0 - lowB0;
            b1 = -(pole + lowB0);
        }
        c1 = pole;
        c2 = 0.0;
        b2 = 0.0;
        changed = true;
        return;
    }
    default:
        break;
    }

    cosW = std::cos(w);
    alpha = std::sin(w) / (2.0 * q);
    gain = gainDb;
    DesignSecondOrder(std::exp(gainDb * kLn10Over40));
}

void MBiquad::DesignSecondOrder(double a)
{
    changed = true;
    // Tested before a coefficient is written. Setup finishes types 11 to 15 by itself, so they are
    // invalid here.
    if (type < 0 || type > 10 || type == 6 || type == 7)
        RaiseInvalidFilterType();

    const double c = cosW;
    const double al = alpha;
    double nb0, nb1, nb2, a0, a1, a2;
    int32_t design = type;
    // Near 0 dB the differences that design 1 divides by shrink towards zero. Design 0 has equal
    // numerator and denominator at a = 1 and so passes the signal unchanged. The tolerance
    // corresponds to about 0.00017 dB.
    if (design == 1 && std::fabs(a - 1.0) <= 1e-5)
        design = 0;

    switch (design)
    {
    case 0:
        nb0 = 1.0 + al * a;
        nb1 = -2.0 * c;
        nb2 = 1.0 - al * a;
        a0 = 1.0 + al / a;
        a1 = -2.0 * c;
        a2 = 1.0 - al / a;
        break;
    case 1: {
        // Peaking filter whose gain at the Nyquist frequency matches the analog prototype
        // (prescribed Nyquist gain design, reference gain 1).
        const double g = a * a;
        const double w = omega;
        const double q = quality;
        const double w2pi2 = w * w * kPiSquared;
        const double k = (w * w - kPiSquared) * (w * w - kPiSquared);
        const double num = k + w2pi2 * g / (q * q);
        const double den = k + w2pi2 / (q * q * g);
        // The squared gain of the analog filter at Nyquist.
        const double r = num / den;
        const double g1 = RootOrZero(r);
        // The squared gain at the band edges: peak gain times Nyquist gain, which lies halfway
        // between the two in dB.
        const double p = std::max(g * g1, 0.0);
        const double rPlus = std::max(r, 0.0);
        const double g2 = g * g;
        // The added 1e-8 keeps f, f11 and g00 above zero, as they are divisors further down.
        const double f = std::fabs(g2 - p) + 1e-8;
        const double f00 = std::fabs(p - 1.0) + 1e-8;
        const double f01 = std::fabs(p - g1) + 1e-8;
        const double f11 = std::fabs(p - rPlus) + 1e-8;
        const double g00 = std::fabs(g2 - 1.0) + 1e-8;
        const double g01 = std::fabs(g2 - g1) + 1e-8;
        const double g11 = std::fabs(g2 - rPlus) + 1e-8;
        const double t = std::tan(w / 2.0);
        const double bigW2 = RootOrZero(g11 / g00) * t * t;
        const double halfBand = RootOrZero((p - g2) / (1.0 - p)) * (w / 2.0) / (q * a);
        const double dw = (1.0 + RootOrZero(f00 / f11) * bigW2) * std::tan(halfBand);
        const double cc = f11 * dw * dw - 2.0 * bigW2 * (f01 - RootOrZero(f00 * f11));
        const double dd = 2.0 * bigW2 * (g01 - RootOrZero(g00 * g11));
        const double ac = RootOrZero((cc + dd) / f);
        const double bc = RootOrZero((g2 * cc + p * dd) / f);
        nb0 = g1 + bigW2 + bc;
        nb1 = -2.0 * (g1 - bigW2);
        nb2 = g1 + bigW2 - bc;
        a0 = 1.0 + bigW2 + ac;
        a1 = -2.0 * (1.0 - bigW2);
        a2 = 1.0 + bigW2 - ac;
        break;
    }
    case 2:
    case 3: {
        const double s = 2.0 * std::sqrt(a) * al;
        const double sign = design == 2 ? 1.0 : -1.0; // high shelf mirrors the cos terms
        const double cs = sign * c;
        // For design 2 the gain works out to a * a, that is 10^(gain/20), at zero frequency and to
        // 1 at Nyquist; design 3 swaps the two ends.
        nb0 = a * ((a + 1.0) - (a - 1.0) * cs + s);
        nb1 = sign * 2.0 * a * ((a - 1.0) - (a + 1.0) * cs);
        nb2 = a * ((a + 1.0) - (a - 1.0) * cs - s);
        a0 = (a + 1.0) + (a - 1.0) * cs + s;
        a1 = -sign * 2.0 * ((a - 1.0) + (a + 1.0) * cs);
        a2 = (a + 1.0) + (a - 1.0) * cs - s;
        break;
    }
    case 4:
        nb0 = (1.0 - c) / 2.0;
        nb1 = 1.0 - c;
        nb2 = (1.0 - c) / 2.0;
        a0 = 1.0 + al;
        a1 = -2.0 * c;
        a2 = 1.0 - al;
        break;
    case 5:
        nb0 = (1.0 + c) / 2.0;
        nb1 = -(1.0 + c);
        nb2 = (1.0 + c) / 2.0;
        a0 = 1.0 + al;
        a1 = -2.0 * c;
        a2 = 1.0 - al;
        break;
    case 8:
        nb0 = al;
        nb1 = 0.0;
        nb2 = -al;
        a0 = 1.0 + al;
        a1 = -2.0 * c;
        a2 = 1.0 - al;
        break;
    case 9:
        nb0 = 1.0;
        nb1 = -2.0 * c;
        nb2 = 1.0;
        a0 = 1.0 + al;
        a1 = -2.0 * c;
        a2 = 1.0 - al;
        break;
    default: // 10
        // The numerator is the denominator in reverse order, which gives magnitude 1 at every
        // frequency.
        nb0 = 1.0 - al;
        nb1 = -2.0 * c;
        nb2 = 1.0 + al;
        a0 = 1.0 + al;
        a1 = -2.0 * c;
        a2 = 1.0 - al;
        break;
    }

    const double r = 1.0 / a0;
    b0 = nb0 * r;
    c1 = -a1 * r;
    b1 = nb1 * r;
    c2 = -a2 * r;
    b2 = nb2 * r;
}
