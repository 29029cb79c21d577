// Circular smoothing of a table shorter than the kernel's half length: the period is extended
// by indices taken modulo the table's length, so the direct and the FFT paths agree with the
// wrapped sum for an asymmetric kernel even when L > n and the padding spans several periods.
#include "dsp/spectral/MFFTConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MFFTConvolver, ShortPeriodsWrapForAsymmetricKernels)
{
    for (int32_t n : {1, 3, 10, 37})
    {
        const int32_t L = 40; // above n, and on the FFT path (31 or more)
        MFFTConvolver c(1.0);
        c.halfLength = L;
        c.kernel.SetCount(2 * L + 1);
        for (int32_t k = 0; k <= 2 * L; ++k)
            c.kernel[k] = float(0.01 * (k + 1) + (k == 7 ? 0.5 : 0.0)); // nothing mirrors
        c.preparedSize = 0;
        std::vector<float> table(static_cast<size_t>(n)), reference(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            table[size_t(i)] = float(std::sin(0.7 * i) + 0.1 * i);
        for (int32_t i = 0; i < n; ++i)
        {
            double sum = 0;
            for (int32_t j = -L; j <= L; ++j)
                sum += double(c.kernel[L + j]) * table[size_t(((i + j) % n + n) % n)];
            reference[size_t(i)] = float(sum);
        }
        for (bool fft : {false, true})
        {
            std::vector<float> out(static_cast<size_t>(n), -99.0f);
            c.SmoothCircular(table.data(), out.data(), n, fft);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_NEAR(out[size_t(i)], reference[size_t(i)], 2e-4)
                    << "n " << n << " fft " << fft << " i " << i;
        }
    }
}
