#pragma once

// Fits equalizer bands to a difference curve of 1024 levels (dB) on the logarithmic grid from
// 20 Hz to 20 kHz. A bank of templates holds the dB response of every band type at a range of
// Q values, all centred at the grid's middle; moving a template along the grid moves its
// centre. Each fitted band is the template, centre and gain scale of least squared error
// against what is left of the curve, whose response is then taken off before the next band.
// "Default" tries every shift of every template; "Optimized" takes the shift from the peak of
// one fast convolution per template and evaluates that shift only.
//
// THREADS. Everything here runs on the caller's thread (never the audio thread) and touches
// nothing but the matcher: Fit builds the bank on first use and again when the rate changes.

#include "core/containers/MArray.h"
#include "dsp/spectral/MLogFrequencyScale.h"
#include "dsp/spectral/MRealFFT.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

struct MFittedBand
{
    double frequency = 0; // Hz
    double gain = 0;      // dB
    double q = 0;
    int32_t type = 0;
};

class MFilterTemplate
{
public:
    static constexpr int32_t kPoints = 1024;
    static constexpr double kGain = -24;
    static constexpr double kCentre = 632.4555320336765; // geometric middle of 20 Hz and 20 kHz

    // The response of type at Q for rate, its normalised spectrum (through the 2048-point
    // transform) and its reach.
    void Build(MRealFFT& transform, double rate, int32_t filterType, double quality,
               const std::complex<double>* unitDelays);

    int32_t type = 0;
    double q = 0;
    bool hasGain = false;
    MArray<float, 0, true> response; // dB at each grid point
    MArray<float, 0, true> spectrum; // packed transform of the unit-sum response, zero-padded
    int32_t reach = 0;               // grid points the centre may move above the middle
};

// The result of evaluating one template: the centre index, the gain scale and the squared error.
struct MTemplateMatch
{
    int32_t centre = 0;
    double scale = 0;
    double error = double(3.4e38f);
};

class MFilterMatcher
{
public:
    static constexpr int32_t kPoints = 1024;
    static constexpr int32_t kTransformSize = 2048;
    static constexpr double kNoError = double(3.4e38f);

    enum Algorithm : int32_t
    {
        Default = 0,
        Optimized = 1,
    };

    // MException "Invalid source data. Please perform analysis.", code 0: nothing to fit.
    [[noreturn]] static void ThrowInvalidSource();

    // The template bank for rate; nothing when one exists for a rate within 1e-10.
    void Prepare(double rate);
    // Up to maxBands bands (capped at 64) fitted to curve, which is consumed: each band's
    // response is taken off it. passNotch allows the templates without gain (pass, band-pass,
    // notch); templates above max(qLimit, 0.1) are skipped. Throws MException "Invalid source
    // data. Please perform analysis." when no template fits (empty bank, a non-finite curve).
    std::vector<MFittedBand> Fit(float* curve, double rate, int32_t maxBands, bool passNotch,
                                 int32_t algorithm, double qLimit);

    MTemplateMatch EvaluateByScan(const MFilterTemplate& t, const float* curve, double lo, double hi,
                                  int32_t step) const;
    // transformed: the forward transform of [512 zeros, curve, 512 zeros].
    MTemplateMatch EvaluateByTransform(const MFilterTemplate& t, const float* curve, const float* transformed,
                                       double lo, double hi);

    // |H| of a band at every grid point, with the unit-delay table of the prepared rate.
    void Magnitudes(int32_t type, double gain, double frequency, double q, double* out) const;

    MLogFrequencyScale grid;
    std::vector<std::complex<double>> unitDelays; // e^-jw, e^-2jw per grid point
    std::vector<std::unique_ptr<MFilterTemplate>> templates;
    double sampleRate = 0;
    MRealFFT transform;

private:
    MArray<float, 0, true> work, padded;
};
