/*
 * Fits a row of equalizer bands to a level curve by greedy least squares. Prepare builds the
 * frequency grid, the unit delays and a bank of templates for one sample rate; Fit then runs one
 * round per band, scores the admitted templates by scan or by transform, and takes the winner's
 * response off the curve. Both scorers use the same closed-form gain scale, so their errors mean
 * the same thing. The work buffers belong to the object, so one matcher serves one Fit at a time.
 */
#include "modules/equalizer/MFilterMatcher.h"

#include "core/errors/MException.h"
#include "dsp/filters/MBiquad.h"
#include "dsp/spectral/MComplex.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kPoints = MFilterMatcher::kPoints;
constexpr int32_t kHalf = 512;
constexpr int32_t kMaxFittedBands = 64;

struct TypeRow
{
    bool hasGain;
    double qLimit; // templates at 0.1 x 1.1^k below this; 0: one template at Q 0.7071
};
// Indexed by filter type. A limit of 10 gives 49 templates, k = 0 to 48, since 0.1 x 1.1^49 is
// about 10.7. The whole table makes 276 templates, which bounds the evaluations per fitted band.
const TypeRow kTypes[10] = {{true, 10},   {true, 10}, {true, 1.2}, {true, 1.2},  {false, 1.2},
                            {false, 1.2}, {false, 0}, {false, 0},  {false, 2.5}, {false, 2.5}};

// Numerator over denominator at one frequency, with z[0] = e^-jw and z[1] = e^-2jw. The
// denominator subtracts c1 and c2, so a design must supply its feedback terms with that sign.
MComplex Response(const MBiquad& f, const std::complex<double>* z)
{
    MComplex h{f.b0 + f.b1 * z[0].real() + f.b2 * z[1].real(), f.b1 * z[0].imag() + f.b2 * z[1].imag()};
    const MComplex d{1 - f.c1 * z[0].real() - f.c2 * z[1].real(), -f.c1 * z[0].imag() - f.c2 * z[1].imag()};
    h.Divide(d);
    return h;
}

// Et and L of the template shifted by h, whose ends repeat the template's edge values.
void ShiftedSums(const float* r, const float* c, int32_t h, double& et, double& l)
{
    et = 0;
    l = 0;
    for (int32_t n = 0; n < kPoints; ++n)
    {
        const double t = r[std::clamp(n + h, 0, 1023)];
        et += t * t;
        l += double(c[n]) * t;
    }
}
} // namespace

void MFilterMatcher::ThrowInvalidSource()
{
    throw MException(MString(), MString("Invalid source data. Please perform analysis."), 0);
}

void MFilterTemplate::Build(MRealFFT& fft, double rate, int32_t filterType, double quality,
                            const std::complex<double>* unitDelays)
{
    type = filterType;
    q = quality;
    hasGain = kTypes[filterType].hasGain;
    MBiquad f;
    f.Setup(filterType, kGain, kCentre, rate, quality);
    response.SetCount(kPoints);
    float* r = response.GetData();
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const MComplex h = Response(f, unitDelays + 2 * i);
        // The floor keeps the logarithm finite where a response reaches zero: 1e-15 becomes -300
        // dB. The factor 8.68588924 below is 20 / ln 10, from natural logarithm to dB.
        r[i] = std::max(float(std::hypot(h.real, h.imag)), 1e-15f);
    }
    VectorNaturalLog(r, r, kPoints);
    VectorMultiplyConstantInPlace(r, 8.68588924f, kPoints);

    spectrum.SetCount(2 * kPoints);
    float* s = spectrum.GetData();
    double sum = 0;
    for (int32_t i = 0; i < kPoints; ++i)
        sum += std::fabs(r[i]);
    VectorMultiplyConstant(s, r, sum > 0 ? float(1.0 / sum) : 0.0f, kPoints);
    VectorZero(s + kPoints, kPoints);
    fft.Forward(s);

    if (rate >= 50000)
        reach = kHalf;
    else
        reach = std::clamp(
            int32_t(std::trunc(std::log10(quality * 8000 + 200) * 341.3333333333333 - 956.0849051866389)), 0,
            kHalf);
}

void MFilterMatcher::Prepare(double rate)
{
    if (!templates.empty() && std::fabs(rate - sampleRate) < 1e-10)
        return;
    grid.Setup(kPoints, 20, 20000);
    unitDelays.resize(2 * kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const double w = 2 * M_PI * grid.frequencies[i] / rate;
        MComplex one{1, 0}, two{1, 0};
        one.Divide(MComplex{std::cos(w), std::sin(w)});
        two.Divide(MComplex{std::cos(2 * w), std::sin(2 * w)});
        unitDelays[size_t(2 * i)] = {one.real, one.imag};
        unitDelays[size_t(2 * i + 1)] = {two.real, two.imag};
    }
    // The transform needs its size before the first Build, which runs it for the template's
    // spectrum.
    transform.SetSize(kTransformSize);
    sampleRate = rate;
    templates.clear();
    for (int32_t type = 0; type < 10; ++type)
    {
        std::vector<double> qs;
        if (kTypes[type].qLimit == 0)
            qs.push_back(0.7071067811865476);
        else
            for (double q = 0.1; qs.empty() || q < kTypes[type].qLimit; q *= 1.1)
                qs.push_back(q);
        for (double q : qs)
        {
            auto t = std::make_unique<MFilterTemplate>();
            t->Build(transform, rate, type, q, unitDelays.data());
            templates.push_back(std::move(t));
        }
    }
}

// Gives linear magnitudes, not dB. Prepare must have run, since the filter design and the delay
// table have to share its rate.
void MFilterMatcher::Magnitudes(int32_t type, double gain, double frequency, double q, double* out) const
{
    MBiquad f;
    f.Setup(type, gain, frequency, sampleRate, q);
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const MComplex h = Response(f, unitDelays.data() + 2 * i);
        out[i] = std::hypot(h.real, h.imag);
    }
}

MTemplateMatch MFilterMatcher::EvaluateByScan(const MFilterTemplate& t, const float* c, double lo, double hi,
                                              int32_t step) const
{
    const float* r = t.response.GetData();
    const int32_t reach = t.reach;
    MTemplateMatch best;
    int32_t bestShift = 0;
    bool found = false;
    const double ec = VectorDotProduct(c, c, kPoints);
    // Energy of the template at the first shift, -reach: its first reach points repeat r[0], the
    // rest are r from its start.
    double et = double(reach) * r[0] * r[0] + VectorDotProduct(r, r, kPoints - reach);
    for (int32_t h = -reach; h < kHalf + 1 - step; h += step)
    {
        double l;
        if (h < 0)
            l = double(r[0]) * VectorSum(c, -h) + VectorDotProduct(c - h, r, kPoints + h);
        else if (h == 0)
            l = VectorDotProduct(c, r, kPoints);
        else
            l = double(r[1023]) * VectorSum(c + kPoints - h, h) + VectorDotProduct(c, r + h, kPoints - h);
        // The error g*g*et - 2*g*l + ec is a parabola in g with its minimum at l / et; clamping g
        // gives the best scale within the bounds.
        const double g = std::max(std::min(l / et, hi), lo);
        const double e = g * g * et - 2 * g * l + ec;
        // Written so that a NaN error also enters, but best.error then stays at its start value,
        // by which Fit recognises a curve it cannot use.
        if (!(e >= best.error))
        {
            bestShift = h;
            best.scale = g;
            found = true;
        }
        if (e < best.error)
            best.error = e;
        // Moves the energy on without a new sum: one more shift drops the first value of the
        // window and adds a new last one. At k = -3 that is r[0] out and r[1021] in; at k = 5,
        // r[5] out and r[1023] in.
        for (int32_t k = h; k < h + step; ++k)
        {
            const double add = r[kPoints + std::min(k, -1)], drop = r[std::max(k, 0)];
            et += add * add - drop * drop;
        }
    }
    if (!found)
        best.scale = 0;
    best.centre = kHalf - bestShift;
    return best;
}

MTemplateMatch MFilterMatcher::EvaluateByTransform(const MFilterTemplate& t, const float* c,
                                                   const float* transformed, double lo, double hi)
{
    work.SetCount(kTransformSize);
    float* p = work.GetData();
    const float* s = t.spectrum.GetData();
    // The packed format keeps two purely real bins in the first two slots, so they are multiplied
    // on their own and the other 1023 as complex pairs.
    p[0] = transformed[0] * s[0];
    p[1] = transformed[1] * s[1];
    VectorComplexMultiply(p + 2, transformed + 2, s + 2, kTransformSize / 2 - 1);
    transform.Inverse(p);
    if (std::fabs(transform.scale - 1.0) >= 1e-10)
        VectorMultiplyConstantInPlace(p, transform.scale, kTransformSize);
    int32_t minIndex = 0, maxIndex = 0;
    for (int32_t i = 1; i < kTransformSize; ++i)
    {
        if (p[i] < p[minIndex])
            minIndex = i;
        if (p[i] > p[maxIndex])
            maxIndex = i;
    }
    // Both signs count: the templates with gain are cuts, so a boost in the curve shows up as a
    // negative extreme.
    const int32_t index = std::fabs(p[maxIndex]) > std::fabs(p[minIndex]) ? maxIndex : minIndex;
    MTemplateMatch match;
    // The curve starts 512 into the padded block and the template's middle is at 512, so a match
    // at grid point n peaks at n + 1024.
    match.centre = std::max(0, std::min(t.reach + kHalf - 1, index - kPoints));
    double et, l;
    ShiftedSums(t.response.GetData(), c, kHalf - match.centre, et, l);
    double ec = 0;
    for (int32_t n = 0; n < kPoints; ++n)
        ec += double(c[n]) * c[n];
    match.scale = std::max(std::min(l / et, hi), lo);
    match.error = (et * match.scale - 2 * l) * match.scale + ec;
    return match;
}

std::vector<MFittedBand> MFilterMatcher::Fit(float* c, double rate, int32_t maxBands, bool passNotch,
                                             int32_t algorithm, double qLimit)
{
    Prepare(rate);
    std::vector<MFittedBand> bands;
    // The count comes from stored settings: more bands than an equalizer holds cannot be used.
    maxBands = std::min(maxBands, kMaxFittedBands);
    if (maxBands < 1)
        return bands;
    const double qBound = std::max(qLimit, 0.1) + 1e-10;
    padded.SetCount(kTransformSize);
    std::vector<double> magnitudes(kPoints);
    for (int32_t k = 0; k < maxBands; ++k)
    {
        if (algorithm == Optimized)
        {
            float* x = padded.GetData();
            VectorZero(x, kTransformSize);
            VectorCopy(x + kHalf, c, kPoints);
            // The curve changes after each band, so it is transformed once per round and that
            // result is shared by the templates.
            transform.Forward(x);
        }
        const MFilterTemplate* kept = nullptr;
        MTemplateMatch keptMatch;
        for (const auto& t : templates)
        {
            if (t->q > qBound || (!passNotch && !t->hasGain))
                continue;
            // A gain template scales from -1 to 1, which means +24 to -24 dB. The others have
            // nothing to scale and are held at 1.
            const double lo = t->hasGain ? -1 : 1;
            const MTemplateMatch m = algorithm == Optimized
                                         ? EvaluateByTransform(*t, c, padded.GetData(), lo, 1)
                                         : EvaluateByScan(*t, c, lo, 1, 1);
            // On equal errors the earlier template stays. A NaN error is taken over and then fails
            // the test after the loop, which throws.
            if (!(m.error >= keptMatch.error))
            {
                kept = t.get();
                keptMatch = m;
            }
        }
        if (!kept || !(keptMatch.error < kNoError))
            ThrowInvalidSource();
        MFittedBand band;
        // A scan at full reach can return centre 1024, one past the last grid point.
        band.frequency = grid.frequencies[std::clamp(keptMatch.centre, 0, kPoints - 1)];
        band.gain = kept->hasGain ? MFilterTemplate::kGain * keptMatch.scale : 0.0;
        band.q = kept->q;
        band.type = kept->type;
        bands.push_back(band);
        if (k == maxBands - 1)
            break;
        // A band with gain is the identity at 0 dB: its designed response is 1 only to rounding,
        // which must not leave a residue for the next band to fit.
        if (kept->hasGain && band.gain == 0)
            continue;
        Magnitudes(band.type, band.gain, band.frequency, band.q, magnitudes.data());
        // Subtracts the band's level in dB; the floor limits a notch's zero to -200 dB.
        for (int32_t i = 0; i < kPoints; ++i)
            c[i] = float(c[i] + -8.685889638065037 * std::log(std::max(magnitudes[size_t(i)], 1e-10)));
    }
    return bands;
}
