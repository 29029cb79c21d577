/*
 * Smooths blocks of samples with a normalised bell-shaped kernel, and blends several such kernels
 * of different widths along a curve. A convolver copies the block into a padded work buffer, then
 * either sums shifted, scaled copies of it or multiplies spectra. The kernel set runs its
 * convolvers over the same source into separate blocks and interpolates between neighbouring
 * blocks point by point. Cached spectra and curve positions are tied to a size, so whatever
 * changes a kernel or the kernel count has to reset the matching size to 0.
 */
#include "dsp/spectral/MFFTConvolver.h"

#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <bit>
#include <cmath>

MFFTConvolver::MFFTConvolver(double w)
{
    fft.divideInverse = true;
    fft.scale = 1.0f;
    // width starts at 0, so the default width of 1 is not mistaken for an unchanged one. That
    // gives n = 1, which the convolutions treat as a plain copy.
    SetGaussianKernel(w, 0.0);
}

void MFFTConvolver::SetGaussianKernel(double w, double b)
{
    if (std::fabs(w - width) < 1e-10 && std::fabs(b - flatness) < 1e-10)
        return;
    width = w;
    flatness = b;
    // A width that is not a number gives no taps and keeps the kernel.
    const double taps = std::isfinite(w) ? std::ceil(w) : 0.0;
    // Written as a negated comparison so that zero and negative widths leave here too, before
    // halfLength and the taps are touched.
    if (!(taps >= 1.0) || taps > 1e6)
        return;
    const int32_t n = int32_t(taps);
    halfLength = n;
    // Emptied first so that a smaller kernel keeps the storage of a larger one.
    kernel.DeleteAll(false, false);
    kernel.SetCount(2 * n + 1);
    // The stored spectrum belongs to the old taps; 0 matches no padded length, so the next FFT
    // convolution transforms the new ones.
    preparedSize = 0;
    float* k = kernel.GetData();
    k[n] = 1.0f;
    const float scale = float(2.0 / w);
    for (int32_t m = 1; m <= n; ++m)
    {
        const float x = float(m) * scale;
        // Only the exponents of the left half are written here; the exponential below covers n
        // entries and so leaves the centre tap at 1. For w = 2 the exponents are -4 and -1, giving
        // 0.0183 and 0.3679.
        k[n - m] = -(x * x);
    }
    VectorExponential(k, k, n);
    if (std::fabs(b) >= 1e-10)
    {
        // Moves the side taps towards 1: with b = 0.5 a tap of 0.3679 becomes 0.6839. The centre
        // is 1 already and needs no change.
        const float keep = float(1.0 - b), add = float(b);
        for (int32_t i = 0; i < n; ++i)
            k[i] = k[i] * keep + add;
    }
    double side = 0.0;
    for (int32_t i = 0; i < n; ++i)
        side += double(k[i]);
    std::reverse_copy(k, k + n, k + n + 1);
    // Kept because ConvolveMaximum multiplies it back in. For w = 2 and no flatness it is 2 *
    // 0.3862 + 1 = 1.7724, so the centre tap ends up as 0.5642.
    rawTotal = 2.0 * side + 1.0;
    VectorMultiplyConstantInPlace(k, float(1.0 / rawTotal), 2 * n + 1);
}

int32_t MFFTConvolver::PrepareKernel(int32_t count, bool useFFT)
{
    const int32_t need = count + 2 * halfLength;
    if (!useFFT)
    {
        if (need > work.GetCount())
            work.SetCount(need);
        return need;
    }
    // Lengths 1 and 2 are powers of two already. A block of 512 with n = 31 needs 574 entries and
    // is padded to 1024.
    const int32_t n = need < 3 ? need : int32_t(std::bit_ceil(uint32_t(need)));
    if (n > work.GetCount())
        work.SetCount(n);
    // The spectrum depends on the taps and the padded size, not on count, so blocks of different
    // lengths that round to the same power of two share it.
    if (n != preparedSize)
    {
        if (n > kernelSpectrum.GetCount())
            kernelSpectrum.SetCount(n);
        const int32_t taps = 2 * halfLength + 1;
        float* spectrum = kernelSpectrum.GetData();
        // The taps reversed: the product of spectra convolves, the direct path correlates
        // (dst[i] = sum of tap[k] src[i + k]); both agree for kernels that do not mirror.
        const float* forward = kernel.GetData();
        for (int32_t k = 0; k < taps; ++k)
            spectrum[k] = forward[taps - 1 - k];
        VectorZero(spectrum + taps, n - taps);
        fft.SetSize(n);
        fft.Forward(spectrum);
        preparedSize = n;
    }
    return n;
}

void MFFTConvolver::Reserve(int32_t count, bool useFFT)
{
    const int32_t need = count + 2 * halfLength;
    // Must follow the same size rule as PrepareKernel, or the memory reserved here would not fit
    // the later request.
    const int32_t n = !useFFT || need < 3 ? need : int32_t(std::bit_ceil(uint32_t(need)));
    const auto reserve = [n](MArray<float, 0, true>& array) {
        const int32_t wanted = MArrayPreferredCapacity(n, 0);
        if (array.GetCapacity() < wanted)
            array.SetCapacity(wanted);
    };
    reserve(work);
    if (!useFFT)
        return;
    reserve(kernelSpectrum);
    fft.SetSize(n);
}

void MFFTConvolver::ConvolvePadded(float* dst, int32_t count, int32_t padded, bool useFFT)
{
    float* x = work.GetData();
    const int32_t n2 = 2 * halfLength;
    const float* taps = kernel.GetData();
    if (useFFT)
    {
        const float* spectrum = kernelSpectrum.GetData();
        fft.Forward(x);
        // In the packed spectrum the first two floats are separate real values, so they are
        // multiplied one by one; the remaining padded / 2 - 1 bins are complex.
        x[0] *= spectrum[0];
        x[1] *= spectrum[1];
        VectorComplexMultiply(x + 2, x + 2, spectrum + 2, padded / 2 - 1);
        fft.Inverse(x);
        if (std::fabs(double(fft.scale) - 1.0) >= 1e-10)
            VectorMultiplyConstantInPlace(x, fft.scale, padded);
        // With the taps reversed, the result for dst[i] lands at i + 2n. The first 2n entries mix
        // in values wrapped round from the end of the transform and are dropped.
        VectorMove(dst, x + n2, count);
        return;
    }
    // Tap 0 overwrites dst and the others add to it. The samples are read from the work buffer, so
    // dst may be the caller's source.
    VectorMultiplyConstant(dst, x, taps[0], count);
    for (int32_t k = 1; k <= n2; ++k)
        AddScaled(dst, x + k, count, taps[k]);
}

void MFFTConvolver::ConvolveBlock(const float* src, float* dst, int32_t count, bool allowFFT, bool circular)
{
    const int32_t n = halfLength;
    // A kernel of up to three taps counts as the identity.
    if (n <= 1)
    {
        if (src != dst)
            VectorMove(dst, src, count);
        return;
    }
    const bool useFFT = allowFFT && n >= 31;
    // Has to come before the work pointer is taken, since it may enlarge the buffer and move it.
    const int32_t padded = PrepareKernel(count, useFFT);
    float* x = work.GetData();
    VectorMove(x + n, src, count);
    if (!circular)
    {
        VectorSet(x, src[0], n);
        // Fills up to padded, not just n entries: leftovers from an earlier block would go through
        // the FFT as well, and a single NaN there would spread over the whole result.
        VectorSet(x + n + count, src[count - 1], padded - n - count);
    }
    else
    {
        // The period extended on both sides: its last n entries before it, then the period
        // again (as often as the padding needs) after it.
        for (int32_t i = 0; i < n; ++i)
            x[i] = src[((i - n) % count + count) % count];
        // Example: count = 4, n = 6 and padded = 16 start at 10 and append runs of 4 and 2.
        for (int32_t at = n + count; at < padded;)
        {
            const int32_t run = std::min(count, padded - at);
            VectorMove(x + at, src, run);
            at += run;
        }
    }
    ConvolvePadded(dst, count, padded, useFFT);
}

void MFFTConvolver::Convolve(const float* src, float* dst, int32_t count, bool allowFFT)
{
    ConvolveBlock(src, dst, count, allowFFT, false);
}

void MFFTConvolver::SmoothCircular(const float* src, float* dst, int32_t count, bool allowFFT)
{
    ConvolveBlock(src, dst, count, allowFFT, true);
}

void MFFTConvolver::ConvolveMaximum(const float* src, float* dst, int32_t count)
{
    const int32_t n = halfLength;
    if (n <= 1)
    {
        if (src != dst)
            VectorMove(dst, src, count);
        return;
    }
    // The first count floats hold one tap's products, followed by the block with n held samples on
    // either side.
    const int32_t need = 2 * count + 2 * n;
    if (need > work.GetCount())
        work.SetCount(need);
    float* scratch = work.GetData();
    float* x = scratch + count;
    VectorSet(x, src[0], n);
    VectorMove(x + n, src, count);
    VectorSet(x + n + count, src[count - 1], n);
    const float* taps = kernel.GetData();
    VectorMultiplyConstant(dst, x, taps[0], count);
    for (int32_t k = 1; k <= 2 * n; ++k)
    {
        VectorMultiplyConstant(scratch, x + k, taps[k], count);
        for (int32_t i = 0; i < count; ++i)
            dst[i] = std::max(dst[i], scratch[i]);
    }
    // Undoes the normalisation once at the end, which is enough because a common positive factor
    // does not change which product is largest.
    VectorMultiplyConstantInPlace(dst, float(rawTotal), count);
}

void MSmoothingKernelSet::SetRange(double minimum, double maximum)
{
    MLockGuard hold(lock);
    minimum = std::max(minimum, 1.0);
    maximum = std::max(maximum, minimum);
    if (std::fabs(minimum - minimumWidth) < 1e-10 && std::fabs(maximum - maximumWidth) < 1e-10)
        return;
    minimumWidth = minimum;
    maximumWidth = maximum;
    // Example: a range of 1 to 100 gives log2 = 6.64, so g = 7 and eight kernels, with widths 1,
    // 3.02, 9.08 and so on up to 100.
    const int32_t g = int32_t(std::ceil(std::log2(maximum / minimum)));
    if (g > 0)
    {
        SetCount(g + 1, true);
        for (int32_t i = 0; i <= g; ++i)
            kernels[i]->SetGaussianKernel(minimum + (maximum - minimum) * double(i * i) / double(g * g), 0.0);
    }
    else if (minimum > 1.0)
    {
        SetCount(1, true);
        kernels[0]->SetGaussianKernel(minimum, 0.0);
    }
    else
        SetCount(0, true);
    // Positions are scaled by the number of kernels, so the cached ones no longer fit; both resets
    // make the next Apply evaluate the curve again.
    smoothnessTable.Clear();
    positionCount = 0;
}

void MSmoothingKernelSet::ClearKernels()
{
    MLockGuard hold(lock);
    kernels.Clear(false, true);
    positionCount = 0;
}

void MSmoothingKernelSet::Apply(const float* src, float* dst, int32_t count, bool allowFFT)
{
    ApplyKernels(src, dst, count, allowFFT, false);
}

void MSmoothingKernelSet::ApplyMaximum(const float* src, float* dst, int32_t count)
{
    ApplyKernels(src, dst, count, false, true);
}

void MSmoothingKernelSet::UpdatePositions(int32_t count)
{
    // Runs before the length is compared, so that an edited curve is noticed even when the block
    // length stays the same.
    const bool rebuilt = smoothnessTable.Build(smoothness, true, false);
    if (!rebuilt && count == positionCount)
        return;
    // Rounding the storage up to a power of two keeps slowly growing block lengths from
    // reallocating at each step.
    if (count > positions.GetCount())
        positions.SetCount(int32_t(std::bit_ceil(uint32_t(count))));
    // The curve sampled at k / (count - 1), squared and spread over the kernel indices.
    const double u = count < 3 ? 1.0 : double(count - 1);
    float* p = positions.GetData();
    VectorZero(p, count); // a curve without points selects the narrowest kernel
    smoothnessTable.EvaluateRamp(p, 0.0, 1.0 / u, count);
    VectorSquareInPlace(p, count);
    // Example: with eight kernels a curve value of 0.5 becomes 0.25 and then position 1.75,
    // between kernels 1 and 2.
    VectorMultiplyConstantInPlace(p, float(kernels.GetCount() - 1), count);
    positionCount = count;
    ++evaluations;
}

void MSmoothingKernelSet::ApplyKernels(const float* src, float* dst, int32_t count, bool allowFFT, bool maximum)
{
    if (count < 1)
        return;
    MLockGuard hold(lock);
    const int32_t k = kernels.GetCount();
    const auto run = [&](MFFTConvolver& c, const float* from, float* to) {
        if (maximum)
            c.ConvolveMaximum(from, to, count);
        else
            c.Convolve(from, to, count, allowFFT);
    };
    if (k == 0)
    {
        if (src != dst)
            VectorMove(dst, src, count);
        return;
    }
    if (k == 1)
    {
        run(*kernels[0], src, dst);
        return;
    }
    UpdatePositions(count);
    const int64_t need = int64_t(k) * count;
    if (need > m_outputs.GetCount())
        m_outputs.SetCount(int32_t(need));
    float* out = m_outputs.GetData();
    // dst is not written until the kernels have finished reading src, which is what lets the two
    // be the same buffer.
    for (int32_t i = 0; i < k; ++i)
        run(*kernels[i], src, out + int64_t(i) * count);
    const float* p = positions.GetData();
    for (int32_t j = 0; j < count; ++j)
    {
        const float v = p[j];
        const int32_t i = int32_t(v);
        if (i < 0)
            dst[j] = out[j];
        else if (i < k - 1)
        {
            const float a = out[int64_t(i) * count + j], b = out[int64_t(i + 1) * count + j];
            // At position 1.75 this takes a quarter of kernel 1 and three quarters of kernel 2.
            // The last kernel has no neighbour above it and is copied by the branch below.
            dst[j] = a + (v - float(i)) * (b - a);
        }
        else
            dst[j] = out[int64_t(k - 1) * count + j];
    }
}
