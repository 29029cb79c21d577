/*
 * Converts one EQ band into filter sections. Build reads the band's smoothed values, limits them,
 * and passes each stage to a Writer, which either fills existing sections or has a section set
 * make them. A fundamental comes first, followed by equal cascade stages for filter kinds or by
 * fading harmonics for peaks and shelves; audition takes a separate path and returns early. The
 * result is the new used count, so calls for several bands can be chained.
 */
#include "dsp/filters/MEqBandStages.h"

#include "dsp/filters/MEqShape.h"

#include <algorithm>
#include <cmath>

namespace
{
// Kinds 1 and 2 have no name here, but the range tests from Peak to HighShelf cover them.
enum Kind : int32_t
{
    Peak = 0,
    HighShelf = 3,
    LowPass = 4,
    HighPass = 5,
    LowPass6 = 6,
    HighPass6 = 7,
    BandPass = 8,
    Notch = 9,
    AllPass = 10,
};

double Fourth(double w)
{
    return std::sqrt(std::sqrt(std::clamp(w, 0.0, 1.0)));
}

struct Writer
{
    const MEqBandSet& band;
    double sampleRate;
    MEqBandSection* sections;
    int32_t used, capacity;
    MEqSectionSet* set = nullptr; // makes the sections in its room; else they exist

    MEqBandSection* Add(int32_t kind, double gain, double hz, double q)
    {
        // A full list drops the stage and gives null, so a caller that goes on to change the
        // filter has to test the result.
        if (used >= capacity)
            return nullptr;
        MEqBandSection& s = set ? set->Make(used) : sections[used];
        ++used;
        s.filter.Setup(kind, gain, hz, sampleRate, q);
        s.evenChannels = band.left;
        s.oddChannels = band.right;
        s.band = &band;
        return &s;
    }
};

// In audition a low-pass band is heard through a high-pass, which lets through what the band
// removes. BandPass maps to itself.
int32_t Complement(int32_t kind)
{
    switch (kind)
    {
    case LowPass:
        return HighPass;
    case HighPass:
        return LowPass;
    case LowPass6:
        return HighPass6;
    case HighPass6:
        return LowPass6;
    default:
        return kind;
    }
}
} // namespace

double BendEqGain(double g, double c)
{
    if (c == 0)
        return g;
    const double t = std::fabs(g) / 24.0;
    const double t2 = t * t, t4 = t2 * t2;
    // Works on t = |g| / 24 and restores the sign afterwards. At 12 dB, t is 0.5: c = 1 gives t^4
    // = 0.0625, so 1.5 dB, and c = -1 gives 0.9375, so 22.5 dB.
    const double s = c > 0 ? (1 - c) * t + c * t4 : (1 - 3 * c) * t + 6 * c * t2 - 4 * c * t2 * t + c * t4;
    return g >= 0 ? 24.0 * s : -24.0 * s;
}

namespace
{
int32_t Build(const MEqBandSet& band, const MEqStageSettings& settings, Writer out)
{
    const double sr = settings.sampleRate;
    double q = 20.0 - 19.95 * Fourth(band.smoothedQuality);
    double f = 20.0;
    // Below 42 Hz the upper limit sr / 2 - 1 would fall under the lower limit of 20.
    if (sr >= 42)
    {
        const double hz = std::pow(10.0, band.smoothedFrequency) * settings.frequencyFactor;
        f = std::isfinite(hz) ? std::max(20.0, std::min(sr / 2 - 1, hz)) : 20.0;
    }
    const double y = std::isfinite(band.smoothedGain) ? std::clamp(band.smoothedGain, -96.0, 96.0) : 0.0;
    double g = BendEqGain(y, settings.gainCurve) * settings.mix;

    const int32_t kind = band.type;
    int32_t n = 0;
    // n counts the fundamental too: order 15 gives 16 stages and 16 harmonics give 17. Kinds
    // outside both ranges leave n at 0 and build nothing.
    if (kind >= LowPass && kind <= AllPass)
        n = std::clamp(band.order, 0, kMaxBandOrder) + 1;
    else if (kind >= Peak && kind <= HighShelf)
        n = std::min(band.harmonicsMaxCount, MEqBandSet::kHarmonics) + 1;

    if (settings.audition)
    {
        if (kind < Peak || kind > AllPass)
            return out.used;
        if (kind <= HighShelf || kind == Notch || kind == AllPass)
        {
            // What the band adds to the signal: its response minus one.
            const double added =
                std::fabs(std::log(std::exp(g * 0.11512925464970228) + 1) * 8.685889638065037);
            // added is the linear gain plus one, in dB: 6 dB is about 2, so it becomes 3, or 9.5
            // dB. Taking one away again leaves a peak of 2 at the centre.
            if (MEqBandSection* s = out.Add(kind, added, f, q))
            {
                // The denominator is 1 - c1 z^-1 - c2 z^-2, so subtracting it from the numerator
                // adds c1 and c2.
                s->filter.b0 -= 1;
                s->filter.b1 += s->filter.c1;
                s->filter.b2 += s->filter.c2;
            }
            return out.used;
        }
        for (int32_t i = 0; i < n; ++i)
            out.Add(Complement(kind), std::fabs(g), f, q);
        return out.used;
    }

    if (n < 1)
        return out.used;
    out.Add(kind, g, f, q);
    const double semitones = band.harmonicsSemitones;
    const bool octave = std::fabs(semitones - 12) < 1e-10;
    const double ratio = std::pow(2.0, semitones / 12);
    const double depth = band.harmonicsDepth;
    // The series ends past the range; folded harmonics end when they come back to the band.
    auto inRange = [&](double& hz) {
        if (settings.foldHarmonics)
        {
            // Keeps the place within the octave but moves it to 32 to 64 Hz: 30000 Hz becomes
            // about 58.6 Hz. hz is a reference, so the series goes on from there.
            if (hz >= 22050)
            {
                const double l = std::log2(hz);
                hz = std::pow(2.0, 5 + (l - std::floor(l)));
            }
            if (std::fabs(hz - f) < 10)
                return false;
        }
        // Also with folding: a stage at or past Nyquist would not be stable.
        return hz < sr / 2;
    };
    double F = f;
    const bool filterKind = kind >= LowPass;
    if (!filterKind)
    {
        // With g = 12 and depth 0.5 the copies get 6, 3, 1.5 dB and so on, until less than 0.001
        // dB is left.
        g *= depth;
        if (std::fabs(g) < 0.001)
            return out.used;
        if (band.harmonicsLinear)
        {
            F = octave ? 2 * f : f * std::pow(2.0, ratio / 2);
            q = 0.9 * q + 2;
        }
        else
            F = octave ? 2 * f : f * ratio;
        if (!inRange(F))
            return out.used;
    }
    for (int32_t i = 0; i <= n - 2; ++i)
    {
        // A switched-off harmonic leaves out its section, while gain and frequency still move on
        // for the next one.
        if (band.harmonicSwitches[i])
            out.Add(kind, g, F, q);
        if (filterKind)
            continue;
        g *= depth;
        if (std::fabs(g) < 0.001)
            break;
        if (band.harmonicsLinear)
        {
            // At 12 semitones and f = 100 the linear series is 200, 300, 400 Hz; the other one
            // doubles to 200, 400, 800 Hz. Here q also climbs towards 20, the value that 0.9 q + 2
            // leaves unchanged.
            const double h = i + 3;
            F = octave ? f * h : f * std::pow(h, ratio / 2);
            q = 0.9 * q + 2;
        }
        else
            F = octave ? 2 * F : F * ratio;
        if (!inRange(F))
            break;
    }
    return out.used;
}
} // namespace

int32_t BuildBandStages(const MEqBandSet& band, const MEqStageSettings& settings, MEqBandSection* sections,
                        int32_t used, int32_t capacity)
{
    return Build(band, settings, Writer{band, settings.sampleRate, sections, used, capacity});
}

int32_t BuildBandStages(const MEqBandSet& band, const MEqStageSettings& settings, MEqSectionSet& set,
                        int32_t used)
{
    return Build(band, settings, Writer{band, settings.sampleRate, set.sections, used, set.capacity, &set});
}
