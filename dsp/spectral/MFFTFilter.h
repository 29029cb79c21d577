#pragma once
// MFFTFilter: a linear FIR filter run by fast convolution. The filter holds the kernel, its
// spectrum (FFT size N, kernel of at most N/2 + 1 taps zero-padded, divided by N so that the
// inverse transform need not divide) and the transform; each channel through it keeps an
// MFFTFilterChannel. Blocks of N/2 samples are transformed, multiplied by the response, transformed
// back and overlap-added, so the output lags the input by N/2 samples plus the kernel's own delay.
//
// All memory is taken at set-up: PrepareResponse sizes the filter's working block and
// ResetChannel a channel's buffers (again whenever a new response changes N). Process then
// never allocates, locks or depends on the host's block size, and one filter may serve any
// number of channels in turn (not from two threads at once: the working block is shared).

#include "core/containers/MArray.h"
#include "dsp/buffers/MOwnedList.h"
#include "dsp/crossovers/MBandBuffer.h"
#include "dsp/spectral/MRealFFT.h"
#include "dsp/spectral/MSignalWindow.h"

#include <cstdint>

struct MFFTFilterChannel
{
    MArray<float, 0, true> input;  // the block being gathered, N/2 samples
    MArray<float, 0, true> output; // the filtered block being read out, N/2 samples
    MArray<float, 0, true> tail;   // overlap carried into the next block, N/2 samples
    int32_t position = 0;          // samples gathered into input (and read from output)
};

class MFFTFilter
{
public:
    MFFTFilter();
    MFFTFilter(const MFFTFilter&) = delete;
    MFFTFilter& operator=(const MFFTFilter&) = delete;

    // Windowed-sinc low-pass: L = length with its lowest bit set; effectiveLength = L, or with a
    // positive transition width (Hz) min(L, int(180 rate / (width 14.357...)) | 1) non-zero
    // centre taps. With windowOn the centre taps get a Kaiser window.
    void DesignLowPass(double cutoff, double sampleRate, int32_t length, double transitionWidth,
                       bool windowOn);
    // Multiplies the effectiveLength centre taps of the kernel by the window of that type.
    void ApplyKernelWindow(int32_t windowType);
    // Resizes the kernel to n taps: new taps are zero, the existing ones stay where they are.
    void SetImpulseLength(int32_t n);
    // Spectral inversion of a low-pass: the effectiveLength centre taps are negated and 1 is
    // added at the centre (count / 2); returns the new centre tap.
    float InvertToHighPass();
    // Multiplies the prepared response by the spectrum of other's complement (a unit impulse at
    // other's centre minus other's kernel), zero-padded to this filter's N: this band passes
    // what it passed and other stops. Set-up only (it takes a block of N floats).
    void MultiplyByComplement(const MFFTFilter& other);
    // This filter becomes a copy of other's kernel and design (not its response).
    void CopyDesign(const MFFTFilter& other);
    // Any kernel of the owner's design (effectiveLength = count).
    void SetKernel(const float* taps, int32_t count);
    // N = the power of two at or above 2L - 2 (at least minimumSize and 2); transforms the
    // zero-padded kernel into the response and sizes the working block. Set-up only.
    void PrepareResponse(int32_t minimumSize = 0);

    // Sizes a channel's buffers for the current N and clears its history (set-up only).
    void ResetChannel(MFFTFilterChannel& channel) const;
    // Filters n samples; input and output may be the same buffer. Never allocates: without a
    // response, or on a channel not reset for this N, the output is silent.
    void Process(MFFTFilterChannel& channel, const float* input, float* output, int32_t n);

    // The same through a channel's queues (any block length; the first call puts the N/2
    // samples of latency in the output queue). Allocates only when the buffer's queues have to
    // grow beyond MBandBuffer::Reserve.
    void Process(MBandBuffer& buffer, const float* input, float* output, int32_t n);

    // Delay in samples: N/2 plus the kernel's centre (count / 2, as the designs place it).
    int32_t GetLatency() const;
    // Frees everything; the filter needs a new design before use.
    void Release();

    MArray<float, 0, true> kernel;    // impulse response, L taps
    MArray<float, 0, true> auxiliary; // spare array for owners' designs
    int32_t effectiveLength = 0;      // non-zero centre taps
    MSignalWindow window;             // the design window
    MArray<float, 0, true> response;  // spectrum of the kernel divided by N, packed, N floats
    int32_t fftSize = 0;              // N; 0 until a response is prepared
    MRealFFT fft;

private:
    // false when a Process call has nothing to filter: n <= 0, or no response (then the n
    // output samples are silence).
    bool ReadyToFilter(float* output, int32_t n) const;
    // One hop: hop = N/2 samples of input filtered into out, with the overlap tail added and
    // renewed (out may be in).
    void FilterHop(const float* in, float* out, float* tail);

    MArray<float, 0, true> m_work; // N floats, shared by the channels
};

// The filters of a crossover, one per band.
using MFFTFilterList = MOwnedList<MFFTFilter>;
