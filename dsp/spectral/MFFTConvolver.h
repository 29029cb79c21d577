#pragma once
// MFFTConvolver: fast convolution with a fixed, normalised smoothing kernel of 2n + 1 taps.
// SetGaussianKernel shapes the kernel: a Gaussian exp(-(2m/w)^2) of width w samples on either
// side of a centre tap of 1, flattened towards a box by the flatness b (0 pure Gaussian, 1 box),
// then scaled so that the taps sum to 1. A change of shape clears preparedSize, so the kernel's
// spectrum is prepared again before the next convolution.
//
// Convolution runs directly for short kernels (n < 31) and through the FFT above, with the
// kernel's spectrum kept from call to call. The taps, the work buffer and the spectrum only
// grow, so once a convolver has served its largest kernel and block, later calls (other widths
// included) allocate nothing. One thread at a time: the owner serialises its use.
//
// MSmoothingKernelSet: the spectrum analyzer's kernels, one per octave between a minimum and a
// maximum width, the widths growing quadratically from octave to octave; with the smoothness
// curve that picks, per point of a block, how wide the smoothing is there. Apply runs every
// kernel over the block and blends, point by point, the two whose widths bracket the curve's
// value (0 the narrowest, 1 the widest, quadratic between). Its lock serialises Apply with
// SetRange; the positions of a block length are cached until the length or the curve changes.

#include "core/containers/MArray.h"
#include "core/threads/MLock.h"
#include "dsp/buffers/MOwnedList.h"
#include "dsp/spectral/MRealFFT.h"
#include "params/curves/MEnvelope.h"
#include "params/curves/MEnvelopeSegments.h"

#include <cstdint>

class MFFTConvolver
{
public:
    explicit MFFTConvolver(double width = 1.0);
    MFFTConvolver(const MFFTConvolver&) = delete;
    MFFTConvolver& operator=(const MFFTConvolver&) = delete;

    // Nothing when both values are within 1e-10 of the current ones. A width below 1 tap on
    // each side (ceil(w) < 1), above a million or not a number keeps the old kernel.
    void SetGaussianKernel(double width, double flatness);

    // Readies the work buffer (and with useFFT the kernel spectrum) for count samples; returns
    // the padded length: count + 2n, or with the FFT the power of two at or above it.
    int32_t PrepareKernel(int32_t count, bool useFFT);
    // The storage and the FFT plan that PrepareKernel needs for count samples with the current
    // kernel, without the spectrum: a later PrepareKernel of that size or below allocates
    // nothing, and the memory stays untouched until a convolution first uses it.
    void Reserve(int32_t count, bool useFFT);
    // dst[i] = sum over j of tap[n + j] src[i + j], reading src[0] before the block and
    // src[count - 1] after it. dst may be src; count >= 1.
    void Convolve(const float* src, float* dst, int32_t count, bool allowFFT);
    // The same with the block taken as one period: the indices wrap around, so a periodic
    // shape stays periodic. dst may be src; count >= 1.
    void SmoothCircular(const float* src, float* dst, int32_t count, bool allowFFT);
    // dst[i] = max over j of w[j] src[i + j] with the unnormalised kernel w (centre 1), edges
    // held as in Convolve: no output falls below its own input. Direct only; dst may be src.
    void ConvolveMaximum(const float* src, float* dst, int32_t count);

    int32_t halfLength = 0; // n
    double width = 0.0;
    double flatness = 0.0;
    MArray<float, 0, true> kernel; // 2n + 1 taps summing to 1
    int32_t preparedSize = 0;      // FFT size the kernel spectrum was prepared for; 0: none
    MRealFFT fft;
    double rawTotal = 0.0;                 // sum of the taps before normalisation
    MArray<float, 0, true> work;           // the padded block
    MArray<float, 0, true> kernelSpectrum; // packed spectrum of the zero-padded taps

private:
    // Pads the block into work (edges repeated, or the period wrapped) and convolves it.
    void ConvolveBlock(const float* src, float* dst, int32_t count, bool allowFFT, bool circular);
    // Convolves the padded block in work (length padded) and writes count results to dst.
    void ConvolvePadded(float* dst, int32_t count, int32_t padded, bool useFFT);
};

class MSmoothingKernelSet
{
public:
    // minimum at least 1, maximum at least minimum; nothing when both are unchanged (1e-10).
    // g = ceil(log2(maximum / minimum)) octaves: g + 1 kernels of widths
    // minimum + (maximum - minimum) i^2 / g^2; with g = 0 one kernel of the minimum width when
    // it is above 1, else none.
    // Under the lock.
    void SetRange(double minimum, double maximum);
    // Grows to n kernels of width 1; a smaller n shrinks only when shrink is set.
    void SetCount(int32_t n, bool shrink) { kernels.SetCount(n, shrink); }
    void Shrink(int32_t n, bool keep) { kernels.Shrink(n, keep); }
    // Deletes every kernel (under the lock).
    void ClearKernels();

    // Smooths count values of src into dst (dst may be src) with the kernels' Convolve, or with
    // their ConvolveMaximum. No kernel copies; one kernel runs alone, without the curve. Later
    // calls with the same length allocate nothing. Throws what building the curve throws.
    void Apply(const float* src, float* dst, int32_t count, bool allowFFT);
    void ApplyMaximum(const float* src, float* dst, int32_t count);

    MOwnedList<MFFTConvolver> kernels;
    double maximumWidth = 0.0;
    double minimumWidth = 0.0;
    MEnvelopeSegments smoothnessTable;
    MEnvelope smoothness; // stored by the analyzer under "SmoothnessEnv"
    MArray<float, 0, true> positions; // fractional kernel index of each point
    int32_t positionCount = 0;        // the block length the positions were made for; 0: none
    int32_t evaluations = 0;          // how often the curve was evaluated (a cache check)
    MCriticalSection lock;

private:
    void ApplyKernels(const float* src, float* dst, int32_t count, bool allowFFT, bool maximum);
    void UpdatePositions(int32_t count);

    MArray<float, 0, true> m_outputs; // one block per kernel
};
