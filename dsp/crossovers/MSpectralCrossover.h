#pragma once
// MSpectralCrossover: splits each channel into bands in the short-time Fourier domain. The
// bands are not frequency ranges: every bin goes to the bands by its own value, its level in dB
// (mode 0) or a per-bin transient measure (mode 1), with soft edges of `slope` dB per dB around
// each split point (-6 dB in both neighbours at the point). The engine is a weighted
// overlap-add STFT with a complementary Hann window; one band with unit gains returns the
// input delayed by N samples.
//
// Configure (and Setup, Reset) are set-up calls that size every buffer, the band output table
// for settings.maxBlockSize samples included; Process never allocates for blocks up to that
// size and takes no locks.

#include "core/containers/MArray.h"
#include "dsp/spectral/MRealFFT.h"
#include "dsp/spectral/MSignalWindow.h"

#include <cstdint>
#include <vector>

struct MSpectralCrossoverSettings
{
    int32_t mode = 1; // 0 level split, 1 transient split
    int32_t channels = 1;
    int32_t maxChannels = 2;
    int32_t fftSize = 2048;
    int32_t bandCount = 0;
    double sampleRate = 0;
    double overlap = 0.75;
    std::vector<double> splitPoints; // dB, bandCount - 1 values
    double slope = 0;
    double tilt = 0;          // dB per octave above 20 Hz
    int32_t binSmoothing = 0; // width in bins of the smoothing across bins; 0 none
    double riseTime = 0.05;   // seconds
    double releaseTime = 0.01;
    int32_t maxBlockSize = 4096; // longest block Process is called with (room taken at set-up)
};

// The transient measure of every bin of one channel: the rise of a moving average of the bin's
// magnitude from frame to frame, held with a release.
struct MBinSmoother
{
    int32_t bins = 0;
    int32_t ringLength = 1;
    double inverseLength = 1.0;
    double riseScale = 0;  // h: frame rate / 44100
    double normaliser = 1; // P
    double releaseCoefficient = 0;
    MArray<float, 0, true> rings; // ringLength values per bin
    MArray<double, 0, true> sums;
    MArray<int32_t, 0, true> indices;
    MArray<float, 0, true> held;

    void Configure(int32_t binCount, double riseTime, double releaseTime, double frameRate);
    void Clear();
    // M[k] becomes the bin's held transient measure, 0 .. 1.
    void Process(float* magnitudes);
};

// Frame bookkeeping shared by the overlapped spectral engines.
class MSpectralFrame
{
public:
    virtual ~MSpectralFrame() = default;

    int32_t frameSize = 0; // N
    double overlap = 0.875;
    double overlapFraction = 0;
    double hopFraction = 0;
    int32_t overlapSamples = 0; // d
    int32_t readPosition = 0;
    int32_t fillPosition = 0;
    MRealFFT fft;
    MSignalWindow window;

protected:
    // d, d/N and the hop from N and overlap; true when d changed.
    bool UpdateOverlap();
};

class MSpectralCrossover : public MSpectralFrame
{
public:
    MSpectralCrossover();

    // Copies the record (maxChannels is raised to channels, also in the caller's record), lays
    // out the storage, sets the split points and in mode 1 the smoothers.
    void Configure(MSpectralCrossoverSettings& settings);
    // count bands, count - 1 points; edges at p +- 6/|slope|.
    void SetSplitPoints(int32_t count, const double* points, double slope);
    // Frame set-up and buffer layout.
    virtual void Setup();
    // Clears the signal history (not the smoothers).
    virtual void ResetFrames();
    // ResetFrames plus the smoothers.
    void Reset();
    // Band 0 runs the analysis and synthesis for all bands; every call copies band k of the
    // last band-0 call into outputs (channel pointers).
    void Process(int32_t band, const float* const* inputs, float* const* outputs, int32_t n);
    // The frame engine; outputs[band * stride + channel], or null to analyse only.
    void ProcessFrames(const float* const* inputs, float* const* outputs, int32_t n);
    // The band split of one frame: input spectra by channel, band spectra by band x stride +
    // channel, packed layout.
    virtual void ProcessSpectra(float* const* inputSpectra, float* const* bandSpectra, int32_t n);

    bool synthesisWindow = false;
    int32_t channels = 1;
    int32_t stride = 1;
    int32_t groups = 1;
    int32_t bands = 1;
    MSpectralCrossoverSettings settings;
    std::vector<double> upperEdges;
    std::vector<double> lowerEdges;
    double slope = 0; // g = |slope|

private:
    void PrepareOutputTable(int32_t n);

    MArray<float, 0, true> m_inputFrames;  // channels x N
    MArray<float, 0, true> m_inputSpectra; // channels x N
    MArray<float, 0, true> m_accumulators; // bands x channels x 2N
    MArray<float, 0, true> m_bandSpectra;  // bands x channels x N
    MArray<float, 0, true> m_scratch;      // 2N: magnitude, phase, level, spare
    std::vector<float*> m_inputFramePointers, m_inputSpectrumPointers;
    std::vector<float*> m_accumulatorPointers, m_bandSpectrumPointers;
    std::vector<MBinSmoother> m_smoothers; // per channel, mode 1
    MArray<float, 0, true> m_outputBlock;  // bands x channels x n of the last band-0 call
    std::vector<float*> m_outputPointers;  // bands x stride
    int32_t m_outputCount = 0;
};
