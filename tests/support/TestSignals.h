#pragma once
// Signals the tests share: uniform noise from a fixed seed, the same values in every run.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace thrumwell::test
{
// n samples uniform in -amplitude..amplitude.
inline std::vector<float> Noise(size_t n, uint32_t seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}
} // namespace thrumwell::test
