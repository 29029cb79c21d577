#include "dsp/crossovers/MLinearPhaseCrossover.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
// Rotates the kernel by half its length.
void SwapHalves(float* k, int32_t c)
{
    std::rotate(k, k + c / 2, k + c);
}

// Moves the kernel `shift` samples later inside its count (the first `shift` become zero).
void DelayKernel(MFFTFilter& f, int32_t shift)
{
    float* k = f.kernel.GetData();
    const int32_t n = f.kernel.GetCount();
    shift = std::min(shift, n);
    VectorMove(k + shift, k, n - shift);
    VectorZero(k, shift);
}
} // namespace

void MLinearPhaseCrossover::BuildFromIIR(int32_t k, MIIRCrossover& bank, int32_t kernelLength)
{
    bandCount = k;
    if (k < 2)
        return;
    int32_t c = std::clamp(kernelLength, 2, 1 << 26);
    if (c >= 3)
        c = int32_t(std::bit_ceil(uint32_t(c)));
    filters.SetCount(k, false);
    transform.SetSize(c);
    const bool scaled = std::fabs(double(gain) - 1.0) >= 1e-10;
    for (int32_t band = 0; band < k; ++band)
    {
        MFFTFilter& f = *filters[band];
        f.SetImpulseLength(c);
        f.effectiveLength = c;
        float* taps = f.kernel.GetData();
        VectorZero(taps, c);
        taps[0] = 1.0f;
        m_impulseState.Clear(); // a fresh state for every band's impulse response
        bank.ProcessBandUncompensated(m_impulseState, band, taps, taps, c);
        transform.Forward(taps);
        if (c > 7)
        {
            // Keep the magnitude only: a real, even spectrum is a zero-phase kernel. DC and
            // Nyquist too: a band whose sign is negated there (the upper band at 12 dB/oct)
            // would keep that sign, and the bands would no longer sum to a delay.
            taps[0] = std::fabs(taps[0]);
            taps[1] = std::fabs(taps[1]);
            for (int32_t i = 1; i < c / 2; ++i)
            {
                taps[2 * i] = std::hypot(taps[2 * i], taps[2 * i + 1]);
                taps[2 * i + 1] = 0.0f;
            }
        }
        transform.Inverse(taps);
        if (scaled)
            VectorMultiplyConstantInPlace(taps, gain, c);
        SwapHalves(taps, c); // centre the zero-phase response at c / 2
        f.PrepareResponse();
    }
}

void MLinearPhaseCrossover::Design(int32_t k, const double* splitHz, double sampleRate, int32_t length,
                                   bool hybrid)
{
    bandCount = k;
    if (k < 2)
        return;
    length = int32_t(std::bit_ceil(uint32_t(std::clamp(length, 4, 1 << 26))));
    filters.SetCount(k, false);
    const int32_t c = length / 2;
    const double rate = double(float(sampleRate));
    for (int32_t j = 0; j + 1 < k; ++j)
    {
        const double hz = double(float(MIIRCrossover::LimitSplit(splitHz[j], sampleRate)));
        filters[j]->DesignLowPass(hz, rate, c, hybrid ? hz : -1.0, true);
    }
    MFFTFilter& top = *filters[k - 1];
    top.CopyDesign(*filters[k - 2]);
    top.InvertToHighPass();
    // Downwards, so that filter j - 1 still holds its plain low-pass.
    for (int32_t j = k - 2; j >= 1; --j)
    {
        filters[j]->SetImpulseLength(length);
        filters[j]->PrepareResponse();
        filters[j]->MultiplyByComplement(*filters[j - 1]);
    }
    // The plain low-pass and high-pass are centred at c / 2: move them to c like the products.
    for (MFFTFilter* f : {&top, filters[0]})
    {
        f->SetImpulseLength(length);
        DelayKernel(*f, length / 4);
        f->PrepareResponse();
    }
}

int32_t MLinearPhaseCrossover::GetLatency() const
{
    if (bandCount < 2 || filters.IsEmpty())
        return 0;
    const MFFTFilter& f = *filters[0];
    return (f.kernel.GetCount() + f.fftSize) / 2;
}
