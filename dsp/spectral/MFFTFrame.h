#pragma once
// MFFTFrame: turns the successive spectra of an overlapped block analysis into a fundamental
// frequency: per-bin magnitudes, phases and phase-vocoder frequencies, an optional harmonic
// product, a choice of fundamental bin by one of three methods, a harmonic median,
// confirmation over several frames and a limit on how fast the result may move. The result is
// frequencyResult (Hz, -1 until found).
//
// MPitchDetector drives a frame from a block analyzer (overlap 0.5) and adds an
// autocorrelation period estimate per block. SetUp / SetBlockSize take all memory; the
// analysis never allocates.

#include "core/containers/MArray.h"
#include "dsp/spectral/MBlockAnalyzer.h"
#include "dsp/spectral/MRealFFT.h"

#include <cstdint>

class MFFTFrame
{
public:
    MFFTFrame();

    void SetUp(double overlap, double sampleRate, int32_t n);
    // fs x confirmTime / hop, its rounded value stored in confirmFrames (fs itself when inactive).
    double GetFrameRate();
    void GetSmoothing();
    void UpdateBinRange();

    // Phases, phase-vocoder frequencies of the bins in [firstBin, endBin), magnitudes, peak and
    // the harmonic product.
    void AnalyzeSpectrum(const float* spectrum, int32_t firstBin, int32_t endBin);
    int32_t FollowPeak(int32_t low, int32_t high);
    int32_t FindFundamentalBin();
    void SetFundamental(int32_t bin);
    void DetectPitch();

    int32_t frameSize = 0; // N
    double overlap = 0.875;
    double overlapFraction = 0;
    double hopFraction = 0;
    int32_t overlapSamples = 0; // d
    double sampleRate = 0;      // below 1 the frame is inactive
    int32_t lowBin = 0;
    int32_t highBin = 0;
    double phaseStep = 0; // expected phase advance per hop for bin 1
    double binWidth = 0;  // fs/N
    double binsPerHz = 0;
    int32_t lastBin = -1;
    MRealFFT fft; // 2N, for the autocorrelation
    bool peakFollow = false;
    MArray<float, 0, true> magnitude, phase, work;
    MArray<double, 0, true> frequency, previousPhase;
    float peak = 0;
    double lastCandidate = 0;
    double confirmTime = 0;
    int32_t confirmFrames = 0;
    int32_t confirmCounter = 0;
    double smoothing = 1.0; // 1: no limit
    double maxStep = 0;     // largest change of log10(frequency) per result
    bool smoothingOn = false;
    int32_t method = 0; // 0 peak (following or harmonic product), 1 harmonic product, 2 largest magnitude
    double threshold = -1.0;
    double lowFrequency = 20.0;
    double highFrequency = 1000.0;
    int32_t selectedBin = -1;
    double frequencyResult = -1.0;
    int32_t harmonics = 0;
    int32_t productIterations = 0;
    MArray<float, 0, true> scratch;       // 2N: the autocorrelation
    MArray<double, 0, true> medianValues; // harmonic estimates

private:
    int32_t Half() const { return frameSize / 2; }
    int32_t LargestIn(const float* values, int32_t from, int32_t to) const;
    int32_t Climb(int32_t bin, int32_t low, int32_t high) const;
};

// Autocorrelation period of count samples (through fft at the power of two at or above
// 2 count, scratch of that size): the lag in samples, or -1 for silence; bin = count / lag.
int32_t EstimatePeriod(int32_t count, const float* samples, int32_t& bin, MRealFFT& fft, float* scratch);

class MPitchDetector : public MBlockAnalyzer
{
public:
    MPitchDetector() { overlap = 0.5; }

    // The analyzer's set-up plus the frame's for sampleRate.
    void SetBlockSize() override;
    void OnBlock(int32_t n, const float* block) override;
    void OnSpectrum(int32_t n, float* spectrum) override;

    double sampleRate = 44100.0;
    MFFTFrame frame;
};
