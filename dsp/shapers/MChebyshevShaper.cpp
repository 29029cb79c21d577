#include "dsp/shapers/MChebyshevShaper.h"

#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr int32_t kChunk = 1024;
constexpr double kDcCornerHz = 5.0;
} // namespace

void MChebyshevShaper::ChangeSampleRate(double sampleRate)
{
    coefficientRate = sampleRate;
    dcCoefficient = sampleRate > 0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * kDcCornerHz / sampleRate) : 0.0;
}

void MChebyshevShaper::Process(State& state, float* x, int32_t n) const
{
    if (n <= 0)
        return;
    const int32_t highest = Highest();
    if (highest == 0)
    {
        VectorZero(x, n);
        return;
    }
    if (highest == 1)
    {
        // Only the first harmonic: the input times its weight, which is mostly exactly 1.
        const float g = float(drive * weights[0]);
        if (g != 1.0f)
            VectorMultiplyConstantInPlace(x, g, n);
        return;
    }
    ProcessHarmonics(state, x, n, highest);
}

// Apart from Process: its work buffers make a large stack frame that the first-harmonic road
// does not pay for.
[[gnu::noinline]] void MChebyshevShaper::ProcessHarmonics(State& state, float* x, int32_t n,
                                                          int32_t highest) const
{
    alignas(32) float u[kChunk], odd[kChunk], even[kChunk], previous[kChunk], current[kChunk];
    for (int32_t done = 0; done < n; done += kChunk)
    {
        const int32_t m = std::min(kChunk, n - done);
        float* block = x + done;
        VectorMultiplyConstant(u, block, float(drive), m);
        VectorMultiplyConstant(odd, u, float(weights[0]), m); // the first harmonic is not limited
        ClampBlock(u, u, m, -1.0f, 1.0f);
        VectorZero(even, m);
        // T2 = 2u^2 - 1; its weight goes on T2 + 1 = 2u^2, which is 0 at silence.
        VectorMultiply(current, u, u, m);
        VectorAddInPlace(current, current, m);
        AddScaled(even, current, m, float(weights[1]));
        VectorAddConstant(current, current, -1.0f, m);
        VectorCopy(previous, u, m); // T1
        float* older = previous;
        float* newer = current;
        for (int32_t k = 3; k <= highest; ++k)
        {
            for (int32_t i = 0; i < m; ++i) // T_k = 2u T_(k-1) - T_(k-2), over T_(k-2)
                older[i] = 2.0f * u[i] * newer[i] - older[i];
            std::swap(older, newer);
            const float w = float(weights[k - 1]);
            if (!Present(weights[k - 1]))
                continue;
            if (k % 2)
                AddScaled(odd, newer, m, w);
            else
                for (int32_t i = 0; i < m; ++i) // T4 - 1: 0 at silence
                    even[i] += w * (newer[i] - 1.0f);
        }
        // The even part's DC follows the signal's level: track and remove it.
        double mean = state.evenMean;
        const double a = dcCoefficient;
        for (int32_t i = 0; i < m; ++i)
        {
            mean += a * (double(even[i]) - mean);
            block[i] = odd[i] + float(double(even[i]) - mean);
        }
        state.evenMean = mean;
    }
}
