// The saturation shaper's block with a ramping mix beside the same block at a constant mix
// (the block kernel alone), 512 samples, for plain, knee, fold and anti-aliased set-ups.
#include "AnchorTiming.h"
#include "dsp/shapers/MSaturationShaper.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kBlock = 512;

void MixRampBesideConstantMix(benchmark::State& state)
{
    const int32_t type = int32_t(state.range(0));
    const double amount = state.range(1) != 0 ? 0.3 : 0.0;
    const bool antiAlias = state.range(2) != 0;
    SetSaturationAntialiasing(true);
    MSaturationShaper shaper;
    shaper.Setup(type, amount, true, antiAlias);
    shaper.bias = 0.2f;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.2f, 1.2f);
    std::vector<float> input(kBlock), output(kBlock);
    for (float& v : input)
        v = dist(rng);
    MSaturationShaper::State history;
    TimeBesideAnchor(
        state, [&] { shaper.ProcessBlock(history, input.data(), output.data(), kBlock, 0.2, 0.001); },
        [&] { shaper.ProcessBlock(history, input.data(), output.data(), kBlock, 0.7, 0.0); }, kBlock);
    state.SetLabel("type " + std::to_string(type) + (amount > 0.0 ? " knee" : "") +
                   (shaper.antiAliased ? " anti-aliased" : ""));
}

} // namespace

// Arguments: shape type, knee (0 or 1), anti-aliasing request (0 or 1).
BENCHMARK(MixRampBesideConstantMix)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({4, 0, 0})
    ->Args({5, 1, 0})
    ->Args({7, 0, 0})
    ->Args({0, 0, 1})
    ->Args({4, 0, 1})
    ->UseManualTime();
