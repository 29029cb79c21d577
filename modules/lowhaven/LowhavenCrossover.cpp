/*
 * Splits a channel into a low and a high band, either through cascades of recursive sections or
 * through two FFT filters derived from them. Design chooses the sections and FilterBand runs them;
 * BuildLinearPhase samples FilterBand's impulse responses to make the kernels that
 * FilterBandLinear uses. The FFT filters therefore belong to the design that stood when they were
 * built, and keep its curve until BuildLinearPhase runs again. Coefficients live here, filter
 * memory in the caller's channel.
 */
#include "modules/lowhaven/LowhavenCrossover.h"

#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
// Butterworth pole qualities of order 2k in falling order, k = 1..5.
constexpr double kQualities[5][5] = {
    {0.7071067811865476},
    {1.3065629648763766, 0.5411961001461971},
    {1.9318516525781366, 0.7071067811865476, 0.5176380902050415},
    {2.5629154477415055, 0.8999762231364156, 0.6013448869350453, 0.5097955791041592},
    {3.1962266107498305, 1.1013446322680686, 0.7071067811865476, 0.5611631188183860, 0.5062325628712924}};

// MBiquad types of the first-order complementary pairs and the second-order pair.
constexpr int32_t kFirstOrderLow[2] = {14, 12};
constexpr int32_t kFirstOrderHigh[2] = {15, 13};
constexpr int32_t kLowPass = 4, kHighPass = 5;
} // namespace

void LowhavenCrossoverChannel::ClearIIR()
{
    for (auto& band : iir)
        for (MBiquadState& s : band)
            s = MBiquadState();
}

bool LowhavenCrossover::Design(double newSplit, double rate, int32_t newSlope)
{
    newSlope = std::clamp(newSlope, 0, kSlopeCount - 1);
    if (rate > 0)
        newSplit = std::min(newSplit, 0.499 * rate);
    // The limited values are compared, so asking for 30000 Hz at a rate of 48000 is stored as
    // 23952, and asking again returns false.
    if (newSplit == split && rate == sampleRate && newSlope == slope)
        return false;
    split = newSplit;
    sampleRate = rate;
    slope = newSlope;
    negateHigh = slope == 2;
    // Written as negated tests so that a NaN lands here too.
    if (!(rate > 0) || !(split > 0))
    {
        sectionCount[0] = sectionCount[1] = 0;
        return true;
    }
    if (slope <= 1)
    {
        sections[0][0].Setup(kFirstOrderLow[slope], 0, split, rate, 0.7071067811865476);
        sections[1][0].Setup(kFirstOrderHigh[slope], 0, split, rate, 0.7071067811865476);
        sectionCount[0] = sectionCount[1] = 1;
        return true;
    }
    // At the split these two bands are half a cycle apart and would cancel; with the upper one
    // negated they sum to an all-pass.
    if (slope == 2)
    {
        sections[0][0].Setup(kLowPass, 0, split, rate, 0.5);
        sections[1][0].Setup(kHighPass, 0, split, rate, 0.5);
        sectionCount[0] = sectionCount[1] = 1;
        return true;
    }
    // Each stage twice in a row squares it into the Linkwitz-Riley response.
    const int32_t k = slope - 2;
    // Slope 5 gives k = 3: sections 0 to 2 take the three qualities of row 2 and sections 3 to 5
    // repeat them. Slope 7 uses 2 * 5 = 10 sections, all that kMaxSections allows.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t j = 0; j < k; ++j)
        {
            sections[0][pass * k + j].Setup(kLowPass, 0, split, rate, kQualities[k - 1][j]);
            sections[1][pass * k + j].Setup(kHighPass, 0, split, rate, kQualities[k - 1][j]);
        }
    sectionCount[0] = sectionCount[1] = 2 * k;
    return true;
}

void LowhavenCrossover::FilterBand(int32_t band, LowhavenCrossoverChannel& channel, const float* input,
                                   float* output, int32_t n)
{
    if (n <= 0)
        return;
    // Sections one by one: a merged fourth-order pair loses its stability near Nyquist.
    ProcessBiquadCascade(sections[band], channel.iir[band], sectionCount[band], input, output, n, 0);
    if (band == 1 && negateHigh)
        NegateInPlace(output, n);
}

int32_t LowhavenCrossover::LinearPhaseLength(double rate)
{
    const int32_t m = int32_t(std::rint(rate * 0.17066666666666666));
    if (m < 3)
        return m;
    // 44100 Hz gives m = 7526 and p = 8192; 8192 is 666 away and 4096 is 3430 away, so the result
    // is 8192.
    int32_t p = 1;
    while (p < m)
        p <<= 1;
    return std::abs(p - m) < std::abs(p / 2 - m) ? p : p / 2;
}

void LowhavenCrossover::BuildLinearPhase(int32_t length)
{
    int32_t c = std::max(length, 1);
    if (c >= 3)
    {
        int32_t p = 1;
        while (p < c)
            p <<= 1;
        c = p;
    }
    firLength = c;
    ++firBuilds;
    designScratch.resize(size_t(c));
    float* kernel = designScratch.data();
    // Shorter kernels skip the transform and stay the plain, uncentred impulse response.
    const bool spectral = c >= 8;
    if (spectral)
        designTransform.SetSize(c);
    for (int32_t band = 0; band < 2; ++band)
    {
        // The band's impulse response from silence, then its magnitude with no phase, centred.
        LowhavenCrossoverChannel fresh;
        VectorZero(kernel, c);
        kernel[0] = 1.0f;
        FilterBand(band, fresh, kernel, kernel, c);
        if (spectral)
        {
            designTransform.Forward(kernel);
            // DC and Nyquist too: the negated upper band of 12 dB/oct would otherwise keep its
            // sign at Nyquist and the bands would no longer add up to a delay there.
            kernel[0] = std::fabs(kernel[0]);
            kernel[1] = std::fabs(kernel[1]);
            // Bins 1 to c / 2 - 1 are stored as real and imaginary pairs; the first two floats
            // hold the real DC and Nyquist bins.
            for (int32_t i = 1; i < c / 2; ++i)
            {
                kernel[2 * i] = std::hypot(kernel[2 * i], kernel[2 * i + 1]);
                kernel[2 * i + 1] = 0.0f;
            }
            designTransform.Inverse(kernel);
            // Without phase the response peaks at index 0 and wraps round the end. Turning it by
            // half moves the peak to c / 2, so the kernel is causal and delays by that much.
            std::rotate(kernel, kernel + c / 2, kernel + c);
        }
        fir[band].SetKernel(kernel, c);
        fir[band].PrepareResponse();
    }
}

void LowhavenCrossover::FilterBandLinear(int32_t band, LowhavenCrossoverChannel& channel, const float* input,
                                         float* output, int32_t n)
{
    fir[band].Process(channel.fir[band], input, output, n);
}

void LowhavenCrossover::ResetLinear(LowhavenCrossoverChannel& channel) const
{
    for (int32_t band = 0; band < 2; ++band)
        if (fir[band].fftSize >= 2)
            fir[band].ResetChannel(channel.fir[band]);
}

int32_t LowhavenCrossover::LinearPhaseLatency() const
{
    if (fir[0].fftSize < 2)
        return 0;
    return (fir[0].kernel.GetCount() + fir[0].fftSize) / 2;
}
