#pragma once
// MBlockAnalyzer: cuts a sample stream into overlapping blocks of N samples, windows each full
// block (Hann), transforms it and hands the block and its spectrum to the hooks of a derived
// class, once per hop of N - d samples, in the order OnBlock, OnWindowedBlock, OnSpectrum.
// SetBlockSize takes all memory; Process never allocates.

#include "core/containers/MArray.h"
#include "dsp/spectral/MRealFFT.h"
#include "dsp/spectral/MSignalWindow.h"

#include <cstdint>

class MBlockAnalyzer
{
public:
    MBlockAnalyzer() = default;
    MBlockAnalyzer(const MBlockAnalyzer&) = delete;
    MBlockAnalyzer& operator=(const MBlockAnalyzer&) = delete;
    virtual ~MBlockAnalyzer() = default;

    // Applies blockSize and overlap (set by the owner): window, hop, buffers, transform.
    // At most N buffered samples are kept.
    virtual void SetBlockSize();
    // Forgets the buffered samples.
    virtual void Reset();
    // Feeds n samples.
    void Process(const float* samples, int32_t n);

    virtual void OnBlock(int32_t /*n*/, const float* /*block*/) {}
    virtual void OnWindowedBlock(int32_t /*n*/, float* /*windowed*/) {}
    virtual void OnSpectrum(int32_t /*n*/, float* /*spectrum*/) {}

    int32_t blockSize = 0; // N
    double overlap = 0.875;
    double overlapFraction = 0;
    double hopFraction = 0;
    int32_t overlapSamples = 0; // d
    MArray<float, 0, true> block;
    MArray<float, 0, true> spectrum;
    int32_t fillPosition = 0;
    MSignalWindow window;
    MRealFFT fft;
};
