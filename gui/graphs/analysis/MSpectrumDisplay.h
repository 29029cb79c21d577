#pragma once

// The graph layers that show spectra: a 1024-point spectrum on the logarithmic frequency axis
// (point i at the position i / 1023 of 20 Hz .. 20 kHz) fetched from the owner, processed (tilt,
// gain, smoothing, bands, normalisation, peak hold), turned into display values 0..1 on a
// decibel scale and sampled per pixel column. The curve views and the sonogram derive from it.

#include "gui/framework/graph/MGraphLayer.h"

#include <cstdint>

class MSmoothingKernelSet;
class MSpectrumAnalyzer;

// Pointers into the owner's settings; any may be null (the step it drives is then skipped).
class MSpectrumSettingsLink
{
public:
    double GetSlope() const { return slope ? *slope : 0.0; }
    double GetGain() const { return gain ? *gain : 0.0; }
    double GetDeharmonize() const { return deharmonize ? *deharmonize : 0.0; }
    bool GetNormalize() const { return normalize ? *normalize : false; }
    // Tilt, gain, smoothing and bands on 1024 points in place.
    void Process(float* spectrum) const;

    double* slope = nullptr;       // dB per octave
    double* gain = nullptr;        // dB
    double* deharmonize = nullptr; // handed to the analyzer by the subclasses
    MSmoothingKernelSet* smoothing = nullptr;
    int32_t* bandCount = nullptr;
    int32_t* viewType = nullptr; // 0 continuous, 1 thirty bands, 2 ten bands
    bool* maximizedSmoothing = nullptr;
    bool* normalize = nullptr;
    bool* normalizeAbove0 = nullptr;
    float* peakMaximum = nullptr;
    bool* usePeakMaximum = nullptr;
};

// 1024 values in place: below 1e-10 raised to it, then 20 log10.
void SpectrumToDecibels(float* values);

class MSpectrumDisplay : public MGraphLayer
{
public:
    static constexpr int32_t kPoints = 1024;
    using Sampler = double (*)(const float* buffer, double x);

    MSpectrumDisplay();
    ~MSpectrumDisplay() override;

    virtual void ProcessSpectrum();
    virtual void Normalize();
    // Fills 1024 linear magnitudes.
    virtual void GetSpectrum(float* destination) = 0;
    // Fetch, prefilter, hold and process; the maximum of the result.
    virtual float Update();

    // The owner's decibel range of the display (-80 without an owner).
    double GetDecibelRange() const;
    // The spectrum buffer as display values 0..1 in the display buffer.
    void ComputeDisplayValues();
    // Chooses the sampler for a visible X range and plot width.
    void ChooseSampler(double x0, double x1, int32_t width);
    double Sample(double x) const { return sampler(displayBuffer, x); }

    static double SampleInterpolated(const float* buffer, double x);
    static double SamplePairMax(const float* buffer, double x);
    static double SampleRangeMax(const float* buffer, double x);

    MSpectrumSettingsLink settings;
    float spectrum[kPoints] = {};
    // The display values, then the sampler's half-width as element 1024 (read as an integer).
    float displayBuffer[kPoints + 1] = {};
    Sampler sampler = &SampleInterpolated;
    MSpectrumAnalyzer* analyzer = nullptr; // the owner; may be null
    bool ownPeaks = false;
    bool* peaks = &ownPeaks;
    bool showColorValues = true;
    bool showColorValuesAsFill = false;
    int32_t colorStripRow = 0;
    float hold[kPoints] = {};
    double* decay = nullptr;
};
