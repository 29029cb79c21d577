#pragma once
// Test signals the benchmarks share: the same values in every run.

#include <cstddef>
#include <random>
#include <vector>

// n samples of uniform noise in -0.5..0.5 from a fixed seed.
inline std::vector<float> Noise(size_t n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}
