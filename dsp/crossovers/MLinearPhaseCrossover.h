#pragma once
// MLinearPhaseCrossover: one FFT filter per band (filter k passes band k) for the linear-phase
// crossovers. Two designs:
//   BuildFromIIR  ("Analog LP") each band's kernel has the magnitude response of the IIR band
//                 path of an MIIRCrossover (its truncated impulse response made zero-phase and
//                 centred); latency 1.5 c for kernel length c.
//   Design        ("Linear-phase", "Hybrid") Kaiser-windowed sinc low-passes; the middle bands
//                 are a low-pass times the complement of the low-pass below, the top band the
//                 inverted last low-pass; latency 1.5 length.
// Both are set-up work (they plan transforms and allocate); the caller reads GetLatency after
// building. Filtering runs through MFFTFilter::Process with one MFFTFilterChannel per channel
// and band. The filter list keeps its filters when the band count shrinks.

#include "dsp/spectral/MFFTFilter.h"
#include "dsp/crossovers/MIIRCrossover.h"
#include "dsp/spectral/MRealFFT.h"

#include <cstdint>

class MLinearPhaseCrossover
{
public:
    // Kernels from a bank designed by MIIRCrossover::Design with the same band count; the
    // kernel length is raised to a power of two (at least 2).
    void BuildFromIIR(int32_t bandCount, MIIRCrossover& bank, int32_t kernelLength);
    // Windowed-sinc bands at bandCount - 1 ascending splits (each limited by
    // MIIRCrossover::LimitSplit); length is raised to a power of two (at least 4). With hybrid the transition
    // width of every low-pass is its own cut-off, which shortens the kernels of the higher splits.
    void Design(int32_t bandCount, const double* splitHz, double sampleRate, int32_t length, bool hybrid);

    // (kernel length + FFT size) / 2 of the first filter; 0 with fewer than two bands.
    int32_t GetLatency() const;

    int32_t bandCount = 0;
    MFFTFilterList filters;
    MRealFFT transform; // scratch transform for building the kernels
    bool enabled = true;
    float gain = 1.0f; // the kernels are scaled by it when it differs from 1

private:
    MBandSplitState m_impulseState;
};
