#pragma once
// MFFTOversamplingFilter: an MFFTFilter's low-pass run at a power-of-two rate change, giving the
// plain road's output (zero stuffing and the filter for upsampling, the filter and every factor-th
// sample for downsampling, the same hop and delay) within rounding at a fraction of its
// transforms. A zero-stuffed hop's spectrum is the short spectrum of its host samples repeated,
// and a decimated hop needs only the spectrum folded onto the decimated length; both real
// transforms are run as complex ones of half the length, with the repeat, the fold, the real
// transforms' split and the response merged into two coefficient arrays per direction.
//
// Prepare is set-up (it allocates); so are the channel resets. Upsample and Downsample never
// allocate; one filter serves any number of channels in turn (not from two threads at once).
// Channels keep MFFTFilterChannel's fields: the gathered input, the filtered hop being read out,
// its overlap tail and the position in the input.

#include "core/containers/MArray.h"
#include "dsp/spectral/MComplexFFT.h"

#include <cstdint>

class MFFTFilter;
struct MFFTFilterChannel;

class MFFTOversamplingFilter
{
public:
    // Takes over filter's prepared response for a rate change by factor. False (and inactive)
    // unless factor is a power of two from 2 with at least 4 points of the filter's transform
    // to each factor: the owner then takes the plain road.
    bool Prepare(const MFFTFilter& filter, int32_t factor);
    bool IsActive() const { return m_factor > 1; }
    void Release();

    // Size a channel for Upsample or Downsample and clear its history.
    void ResetUp(MFFTFilterChannel& channel) const;
    void ResetDown(MFFTFilterChannel& channel) const;
    // n host samples in, n x factor filtered high-rate samples out (no overlap of the two).
    void Upsample(MFFTFilterChannel& channel, const float* input, float* output, int32_t n);
    // n x factor high-rate samples in, n filtered host samples written (or added) out.
    void Downsample(MFFTFilterChannel& channel, const float* input, float* output, int32_t n, bool add);

private:
    bool SizedFor(const MFFTFilterChannel& channel, int32_t inputCount, int32_t outputCount) const;
    // One hop: the gathered input's transform, the coefficient pair applied to it and to its
    // mirrored conjugate, the other transform back, the overlap-add.
    void Hop(MFFTFilterChannel& channel, MComplexFFT& from, MComplexFFT& to,
             const MArray<float, 0, true> (&pair)[2]);

    int32_t m_factor = 0;
    int32_t m_short = 0; // complex points of the short transform: host samples a hop
    int32_t m_long = 0;  // complex points of the long one: N/2, high-rate samples a hop
    MComplexFFT m_shortFFT;
    MComplexFFT m_longFFT;
    // m_long complex coefficients each: the spectrum and its mirrored conjugate are multiplied
    // by the first and second of a pair and summed.
    MArray<float, 0, true> m_up[2];
    MArray<float, 0, true> m_down[2];
    MArray<float, 0, true> m_mirror; // a spectrum's mirrored conjugate, m_long complex
};
