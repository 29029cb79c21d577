#include "dsp/spectral/MFFTConvolver.h"

#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

MFFTConvolver::MFFTConvolver(double w)
{
    fft.divideInverse = true;
    fft.scale = 1.0f;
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
    if (!(taps >= 1.0) || taps > 1e6)
        return;
    const int32_t n = int32_t(taps);
    halfLength = n;
    kernel.SetCount(2 * n + 1);
    preparedSize = 0;
    float* k = kernel.GetData();
    k[n] = 1.0f;
    const float scale = float(2.0 / w);
    for (int32_t m = 1; m <= n; ++m)
    {
        const float x = float(m) * scale;
        k[n - m] = -(x * x);
    }
    VectorExponential(k, k, n);
    if (std::fabs(b) >= 1e-10)
    {
        const float keep = float(1.0 - b), add = float(b);
        for (int32_t i = 0; i < n; ++i)
            k[i] = k[i] * keep + add;
    }
    double side = 0.0;
    for (int32_t i = 0; i < n; ++i)
        side += double(k[i]);
    std::reverse_copy(k, k + n, k + n + 1);
    rawTotal = 2.0 * side + 1.0;
    VectorMultiplyConstantInPlace(k, float(1.0 / rawTotal), 2 * n + 1);
}

void MSmoothingKernelSet::SetRange(double minimum, double maximum)
{
    minimum = std::max(minimum, 1.0);
    maximum = std::max(maximum, minimum);
    if (std::fabs(minimum - minimumWidth) < 1e-10 && std::fabs(maximum - maximumWidth) < 1e-10)
        return;
    minimumWidth = minimum;
    maximumWidth = maximum;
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
    smoothnessTable.Clear();
}
