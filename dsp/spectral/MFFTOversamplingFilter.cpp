#include "dsp/spectral/MFFTOversamplingFilter.h"

#include "dsp/spectral/MFFTFilter.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <complex>
#include <numbers>

// Notation: N the filter's transform length, F the factor, M = N/F, R the response (with the
// inverse's 1/N), r = exp(2 pi i/N). A real transform of length L runs as a complex one of L/2
// points over the samples taken in pairs (x[2n] + i x[2n+1]): with U that spectrum and
// W = exp(-2 pi i k/L), X[k] = U[k] (1 - i W)/2 + conj(U[-k]) (1 + i W)/2. Its inverse reads
// every output pair y[2n] + i y[2n+1] from the L/2-point inverse of
// Y[k] (1 + i r^k) + Y[k + L/2] (1 - i r^k), here with r = exp(2 pi i/L).
//
// Up: a hop of M/2 host samples, zero-stuffed, has X[k mod M] F as its N-point spectrum, so the
// long inverse's input at k < N/2 is X[k mod M] S[k] with S[k] = F (R[k] (1 + i r^k) +
// R[k + N/2] (1 - i r^k)) (X repeats with period M and N/2 is a multiple of it). X comes from
// the short transform's V: the pair (D1, D2) = ((1 - i W_M)/2, (1 + i W_M)/2) S.
//
// Down: a hop of N/2 high-rate samples gives U over N/2 points. Every F-th output sample, taken
// in pairs, is the M/2-point inverse of G[k] = sum over j = k mod M/2 (j < N/2) of
// (Y[j] + Y[j + N/2]) (1 + i exp(2 pi i j/M)), and Y[j] + Y[j + N/2] = U[j] C + conj(U[-j]) C'
// with the halves' split factors swapping places at j + N/2.

namespace
{
using Complex = std::complex<double>;
const Complex kI(0.0, 1.0);

// Bin k (any integer) of the packed real spectrum of length n, conjugate-symmetric beyond n/2.
Complex Bin(const float* packed, int32_t n, int64_t k)
{
    k %= n;
    if (k < 0)
        k += n;
    if (k == 0)
        return packed[0];
    if (k == n / 2)
        return packed[1];
    if (k < n / 2)
        return Complex(packed[2 * k], packed[2 * k + 1]);
    return Complex(packed[2 * (n - k)], -packed[2 * (n - k) + 1]);
}

Complex Root(int64_t k, int64_t n)
{
    return std::polar(1.0, 2.0 * std::numbers::pi * double(k % n) / double(n));
}

void Store(float* pair, Complex value)
{
    pair[0] = float(value.real());
    pair[1] = float(value.imag());
}

// dst[j] = conj(src[-j mod n]), n complex values.
void MirrorConjugate(float* dst, const float* src, int32_t n)
{
    dst[0] = src[0];
    dst[1] = -src[1];
    VectorComplexConjugateReverse(dst + 2, src + 2, n - 1);
}

void SizeZeroed(MArray<float, 0, true>& array, int32_t n)
{
    array.SetCount(n);
    VectorZero(array.GetData(), n);
}
} // namespace

bool MFFTOversamplingFilter::Prepare(const MFFTFilter& filter, int32_t factor)
{
    const int32_t n = filter.fftSize;
    if (factor < 2 || (factor & (factor - 1)) != 0 || n < 4 * factor || filter.response.GetCount() != n)
    {
        Release();
        return false;
    }
    const int32_t m = n / factor;
    const int32_t half = n / 2;
    m_shortFFT.SetSize(m / 2);
    m_longFFT.SetSize(half);
    for (auto* arrays : {m_up, m_down})
        for (int32_t i = 0; i < 2; ++i)
            arrays[i].SetCount(n);
    m_mirror.SetCount(n);

    const float* r = filter.response.GetData();
    for (int32_t k = 0; k < half; ++k)
    {
        const Complex low = Bin(r, n, k), high = Bin(r, n, k + half);
        const Complex rk = Root(k, n);
        const Complex s = double(factor) * (low * (1.0 + kI * rk) + high * (1.0 - kI * rk));
        const Complex w = std::conj(Root(k % m, m));
        Store(m_up[0].GetData() + 2 * k, 0.5 * (1.0 - kI * w) * s);
        Store(m_up[1].GetData() + 2 * k, 0.5 * (1.0 + kI * w) * s);

        const Complex wn = std::conj(rk);
        const Complex a = 0.5 * (1.0 - kI * wn), b = 0.5 * (1.0 + kI * wn);
        const Complex t = 1.0 + kI * Root(k, m);
        Store(m_down[0].GetData() + 2 * k, t * (a * low + b * high));
        Store(m_down[1].GetData() + 2 * k, t * (b * low + a * high));
    }
    m_factor = factor;
    m_short = m / 2;
    m_long = half;
    return true;
}

void MFFTOversamplingFilter::Release()
{
    m_factor = 0;
    m_short = m_long = 0;
    m_shortFFT.Release();
    m_longFFT.Release();
    for (auto* arrays : {m_up, m_down})
        for (int32_t i = 0; i < 2; ++i)
            arrays[i].Free();
    m_mirror.Free();
}

void MFFTOversamplingFilter::ResetUp(MFFTFilterChannel& channel) const
{
    SizeZeroed(channel.input, m_short);
    SizeZeroed(channel.output, m_long);
    SizeZeroed(channel.tail, m_long);
    channel.position = 0;
}

void MFFTOversamplingFilter::ResetDown(MFFTFilterChannel& channel) const
{
    SizeZeroed(channel.input, m_long);
    SizeZeroed(channel.output, m_short);
    SizeZeroed(channel.tail, m_short);
    channel.position = 0;
}

bool MFFTOversamplingFilter::SizedFor(const MFFTFilterChannel& channel, int32_t inputCount,
                                      int32_t outputCount) const
{
    return m_factor > 1 && channel.input.GetCount() == inputCount &&
           channel.output.GetCount() == outputCount && channel.tail.GetCount() == outputCount;
}

void MFFTOversamplingFilter::Upsample(MFFTFilterChannel& channel, const float* input, float* output,
                                      int32_t n)
{
    if (n <= 0)
        return;
    // A channel not reset for this filter stays silent rather than sizing itself here.
    if (!SizedFor(channel, m_short, m_long))
    {
        VectorZero(output, n * std::max(m_factor, 1));
        return;
    }
    const int32_t f = m_factor;
    for (int32_t done = 0; done < n;)
    {
        const int32_t count = std::min(n - done, m_short - channel.position);
        VectorCopy(channel.input.GetData() + channel.position, input + done, count);
        VectorCopy(output + done * f, channel.output.GetData() + channel.position * f, count * f);
        channel.position += count;
        done += count;
        if (channel.position == m_short)
        {
            Hop(channel, m_shortFFT, m_longFFT, m_up);
            channel.position = 0;
        }
    }
}

void MFFTOversamplingFilter::Downsample(MFFTFilterChannel& channel, const float* input, float* output,
                                        int32_t n, bool add)
{
    if (n <= 0)
        return;
    if (!SizedFor(channel, m_long, m_short))
    {
        if (!add)
            VectorZero(output, n);
        return;
    }
    const int32_t f = m_factor;
    for (int32_t done = 0; done < n;)
    {
        // Positions stay multiples of the factor: blocks come in whole host samples.
        const int32_t count = std::min(n - done, (m_long - channel.position) / f);
        VectorCopy(channel.input.GetData() + channel.position, input + done * f, count * f);
        const float* ready = channel.output.GetData() + channel.position / f;
        if (add)
            VectorAddInPlace(output + done, ready, count);
        else
            VectorCopy(output + done, ready, count);
        channel.position += count * f;
        done += count;
        if (channel.position == m_long)
        {
            Hop(channel, m_longFFT, m_shortFFT, m_down);
            channel.position = 0;
        }
    }
}

void MFFTOversamplingFilter::Hop(MFFTFilterChannel& channel, MComplexFFT& from, MComplexFFT& to,
                                 const MArray<float, 0, true> (&pair)[2])
{
    const int32_t in = from.size, out = to.size;
    float* samples = from.GetInput();
    VectorCopy(samples, channel.input.GetData(), in);
    VectorZero(samples + in, in);
    from.Forward();
    const float* spectrum = from.GetOutput();
    float* mirror = m_mirror.GetData();
    MirrorConjugate(mirror, spectrum, in);
    // Up, the short spectrum repeats along the long one; down, the long one folds onto the short.
    const bool repeat = in < out;
    float* merged = to.GetInput();
    VectorZero(merged, 2 * out);
    for (int32_t s = 0; s < m_long; s += m_short)
    {
        const int32_t read = repeat ? 0 : 2 * s, write = repeat ? 2 * s : 0;
        VectorComplexMultiplyAddPair(merged + write, spectrum + read, pair[0].GetData() + 2 * s,
                                     mirror + read, pair[1].GetData() + 2 * s, m_short);
    }
    to.Backward();
    // The output's pairs are the filtered samples in order: the first half completes this hop,
    // the second is the next hop's overlap.
    const float* filtered = to.GetOutput();
    VectorAdd(channel.output.GetData(), filtered, channel.tail.GetData(), out);
    VectorCopy(channel.tail.GetData(), filtered + out, out);
}
