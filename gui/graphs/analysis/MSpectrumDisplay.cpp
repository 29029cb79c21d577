/*
 * Turns a fetched block of linear magnitudes into heights of 0 to 1 and reads them back by
 * position. Update fills the spectrum and runs the linked settings over it in place. Normalize and
 * ComputeDisplayValues then prepare the display buffer, and ChooseSampler picks how Sample reads
 * it. The samplers are static functions that see only that buffer, so the window width they need
 * travels in its extra last element.
 */
#include "gui/graphs/analysis/MSpectrumDisplay.h"

#include "audio/analysis/MSpectrumAnalyzer.h"
#include "dsp/spectral/MFFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kN = MSpectrumDisplay::kPoints;

// Element 1024 holds the bits of an integer, not a float value, so it is copied out bytewise just
// as ChooseSampler copied it in.
int32_t HalfWidth(const float* buffer)
{
    int32_t h;
    std::memcpy(&h, &buffer[kN], sizeof h);
    return h;
}

// Splits a position into a point and the unclamped place t: x = 0.5 gives t = 511.5 and point 511.
// The point stops at 1022 so that i + 1 stays inside the values; x = 1 then reads point 1023
// through a fraction of 1. Non-finite input counts as 0, since converting it to an integer would
// be undefined.
int32_t Index(double x, double& t)
{
    t = std::isfinite(x) ? x * 1023.0 : 0.0;
    return int32_t(std::clamp(std::trunc(t), 0.0, 1022.0));
}
} // namespace

void MSpectrumSettingsLink::Process(float* s) const
{
    if (slope)
    {
        const double v = *slope;
        const double e = std::fabs(v) >= 1e-4 ? std::exp(v * 0.0011204639902226592) : 1.0;
        if (std::fabs(e - 1.0) >= 1e-10)
        {
            // The tilt grows by one constant factor per point, starting at 1, so point 0 keeps its
            // level. A slope of 3 raises the last point about 31 times, or 29.9 dB.
            double power = 1.0;
            for (int32_t i = 0; i < kN; ++i)
            {
                s[i] = float(s[i] * power);
                power *= e;
            }
        }
    }
    if (gain)
    {
        // The constant is ln(10) / 20, so a gain of 6 dB multiplies by about 1.995.
        const float factor = float(std::exp(*gain * 0.11512925464970228));
        for (int32_t i = 0; i < kN; ++i)
            s[i] *= factor;
    }
    if (smoothing)
    {
        if (maximizedSmoothing && *maximizedSmoothing)
            smoothing->ApplyMaximum(s, s, kN);
        else
            smoothing->Apply(s, s, kN, true);
    }
    // An explicit band count wins over the view type. The cap at 1024 leaves each band at least
    // one point.
    int32_t d = 0;
    if (bandCount && *bandCount > 0)
        d = *bandCount;
    else if (viewType)
        d = *viewType == 1 ? 30 : *viewType == 2 ? 10 : 0;
    d = std::min(d, kN);
    for (int32_t k = 1; k <= d; ++k)
    {
        const int32_t from = (k - 1) * kN / d, to = k * kN / d;
        if (to <= from)
            continue;
        // Each band becomes flat at its maximum, so a bar may read any point inside it. With 30
        // bands the first covers points 0 to 33 and the second 34 to 67.
        const float m = *std::max_element(s + from, s + to);
        std::fill(s + from, s + to, m);
    }
}

void SpectrumToDecibels(float* values)
{
    // 8.68588924 is 20 / ln(10); the lower limit gives -200 dB where zero would give minus
    // infinity.
    for (int32_t i = 0; i < kN; ++i)
        values[i] = std::log(std::max(values[i], 1e-10f)) * 8.68588924f;
}

MSpectrumDisplay::MSpectrumDisplay()
{
    colorIndex = 1;
    ownColor = MColor::FromWord(0x00FFFFFFu);
    layerFlags = uint8_t((layerFlags & 0x80) | 0x73);
}

MSpectrumDisplay::~MSpectrumDisplay() = default;

void MSpectrumDisplay::ProcessSpectrum()
{
    settings.Process(spectrum);
}

void MSpectrumDisplay::Normalize()
{
    const bool a = settings.GetNormalize();
    bool b = true;
    if (settings.normalizeAbove0)
    {
        b = *settings.normalizeAbove0;
        if (!a && !b)
            return;
    }
    float x;
    if (settings.peakMaximum && (!settings.usePeakMaximum || *settings.usePeakMaximum))
        x = *settings.peakMaximum;
    else
        x = *std::max_element(spectrum, spectrum + kN);
    if (a || (b && x > 1.0f))
    {
        // The limit of 1e-4 caps the boost of a near-silent spectrum at 10000 times.
        const float factor = float(1.0 / std::max(double(x), 1e-4));
        for (float& v : spectrum)
            v *= factor;
    }
}

float MSpectrumDisplay::Update()
{
    if (decay)
    {
        float fresh[kN] = {};
        GetSpectrum(fresh);
        if (analyzer)
            analyzer->ApplyPrefilter(fresh);
        // The square root makes decay a power ratio: 0.81 keeps 0.9 of the held magnitude per
        // call, so the fall speed depends on how often Update runs.
        const float keep = float(std::sqrt(std::max(*decay, 0.0)));
        for (int32_t i = 0; i < kN; ++i)
            hold[i] = std::max(hold[i] * keep, fresh[i]);
        // The hold keeps unprocessed values; processing works on a copy, so tilt and gain do not
        // pile up from call to call.
        std::copy(hold, hold + kN, spectrum);
    }
    else
    {
        GetSpectrum(spectrum);
        if (analyzer)
            analyzer->ApplyPrefilter(spectrum);
    }
    ProcessSpectrum();
    return *std::max_element(spectrum, spectrum + kN);
}

double MSpectrumDisplay::GetDecibelRange() const
{
    if (!analyzer)
        return -80.0;
    // A range of 0 dB or above would divide by zero; the settings refuse it, this keeps it so.
    return analyzer->resolutiondB < 0 ? double(analyzer->resolutiondB) : -60.0;
}

void MSpectrumDisplay::ComputeDisplayValues()
{
    std::copy(spectrum, spectrum + kN, displayBuffer);
    SpectrumToDecibels(displayBuffer);
    // With a range of -80 dB, -20 dB becomes (-20 + 80) / 80 = 0.75.
    const float range = float(-GetDecibelRange());
    const float scale = float(-1.0 / GetDecibelRange());
    for (int32_t i = 0; i < kN; ++i)
        displayBuffer[i] = std::clamp((displayBuffer[i] + range) * scale, 0.0f, 1.0f);
}

void MSpectrumDisplay::ChooseSampler(double x0, double x1, int32_t width)
{
    // Points per pixel decide the sampler. The full axis on 800 pixels gives 1.28 and the pair
    // maximum; on 200 pixels it gives 5.12, a half-width of 2 and a window of five points. The
    // negated test below also sends NaN to interpolation.
    const double p = width > 0 ? (x1 - x0) * kN / width : 1.0;
    int32_t half;
    if (!(p > 1.0))
    {
        sampler = &SampleInterpolated;
        half = -1;
    }
    else if (p <= 3.0)
    {
        sampler = &SamplePairMax;
        half = 0;
    }
    else
    {
        sampler = &SampleRangeMax;
        half = int32_t(std::min(std::trunc(p), 4096.0)) / 2;
    }
    std::memcpy(&displayBuffer[kN], &half, sizeof half);
}

double MSpectrumDisplay::SampleInterpolated(const float* b, double x)
{
    double t;
    const int32_t i = Index(x, t);
    return b[i] + (b[i + 1] - b[i]) * float(t - i);
}

double MSpectrumDisplay::SamplePairMax(const float* b, double x)
{
    double t;
    const int32_t i = Index(x, t);
    return std::max(b[i], b[i + 1]);
}

// Takes the maximum of the window rather than one point, so a narrow peak between two pixel
// columns still shows. The window is cut at both ends of the values.
double MSpectrumDisplay::SampleRangeMax(const float* b, double x)
{
    double t;
    const int32_t i = Index(x, t);
    const int32_t h = std::max(HalfWidth(b), 0);
    const int32_t from = std::max(i - h, 0), to = std::min(i + h, kN - 1);
    return *std::max_element(b + from, b + to + 1);
}
