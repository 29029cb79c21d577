#pragma once
// The analyzer's log-domain frame as a plain program would write it, the anchor that does the
// same work as MSpectrumAnalyzerBase::ProcessFrame: samples kept in a ring of N, the window
// multiplied in, FFTW's r2c, the bins' powers times the window gain squared raised to 1e-20,
// half their natural logarithm (glibc's vector logf), then the accumulators' updates with the
// analyzer's formulas (moving sum over a ring of frames; with allKinds also the average that
// leaves out frames whose loudest bin is below ln 1e-4, the peak falling by decayStep a frame
// and the peak hold). Built for AVX2 (bench/spectrumFrameAnchor_avx2.cpp); the interface is
// plain functions, so no inline code is shared with the baseline build.

#include <cstdint>

struct SpectrumFrameAnchor;

struct SpectrumFrameAnchorSetup
{
    int32_t size = 0; // N
    const float* window = nullptr;
    int32_t windowLength = 0;  // the frame's first windowLength samples are windowed, the rest 0
    float windowGain = 1.0f;   // magnitudes are |z| windowGain
    int32_t overlap = 0;       // samples a frame keeps for the next
    int32_t averageFrames = 1; // frames of the moving average
    float decayStep = 0.0f;    // added to the falling peak each frame
    bool allKinds = false;     // only the moving average, or all four kinds
};

// Only on a processor that runs the kernels' AVX2 build (bench/BenchBuilds.h, build 1).
SpectrumFrameAnchor* MakeSpectrumFrameAnchor(const SpectrumFrameAnchorSetup& setup);
void FreeSpectrumFrameAnchor(SpectrumFrameAnchor* anchor);
// Samples into the ring, a frame each time it holds N new and kept ones (as FeedChannel).
void FeedSpectrumFrameAnchor(SpectrumFrameAnchor* anchor, const float* samples, int32_t count);
// One frame of the ring as it stands, then the ring moves on by N - overlap (no copy).
void RunSpectrumFrameAnchor(SpectrumFrameAnchor* anchor);
// N/2 values of accumulator kind 0 to 3 as the analyzer's give them (means for 0 and 1, the
// empty value before a frame); false for a kind the anchor does not keep.
bool GetSpectrumFrameAnchor(const SpectrumFrameAnchor* anchor, int32_t kind, float* out);
