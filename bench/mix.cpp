// Stereo pan of a 512-sample block in each build the processor runs, the balance stage's
// per-block work (fixed and gliding balance, overwrite and add).
#include "bench/BenchBuilds.h"
#include "kernels/mix/MixKernels.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int32_t kBlock = 512;

// Two input and two output channels of kBlock samples each. The outputs start at zero.
struct Stereo
{
    std::vector<float> in0 = std::vector<float>(kBlock), in1 = std::vector<float>(kBlock),
                       out0 = std::vector<float>(kBlock), out1 = std::vector<float>(kBlock);
    Stereo()
    {
        // in0 runs from -0.4 to 0.4 and in1 from 0.3 down to -0.42. Their periods, 17 and 13,
        // share no factor, so a pair of values repeats only after 221 samples.
        for (int32_t i = 0; i < kBlock; ++i)
        {
            in0[i] = float(i % 17) * 0.05f - 0.4f;
            in1[i] = float(i % 13) * -0.06f + 0.3f;
        }
    }
};

void BM_PanMix(benchmark::State& state)
{
    const auto build = KernelBuild(state.range(0));
    if (!BuildRunnable(int(build)))
    {
        state.SkipWithError("build not supported by this processor");
        return;
    }
    const auto kernel = PanMix.Build(build);
    const uint8_t add = uint8_t(state.range(1));
    // The outputs are not cleared between iterations, so with add set each call adds to the sums
    // left by the one before.
    Stereo s;
    for (auto _ : state)
    {
        kernel(s.out0.data(), s.out1.data(), s.in0.data(), s.in1.data(), kBlock, 0.8f, 0.3f, add, nullptr);
        benchmark::DoNotOptimize(s.out0.data());
        // Makes the compiler treat memory as read here, so the stores of the block count as used.
        benchmark::ClobberMemory();
    }
    // An item is one stereo frame: 512 per call, not 1024 samples.
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_PanMixRamped(benchmark::State& state)
{
    const auto build = KernelBuild(state.range(0));
    if (!BuildRunnable(int(build)))
    {
        state.SkipWithError("build not supported by this processor");
        return;
    }
    const auto kernel = PanMixRamped.Build(build);
    Stereo s;
    for (auto _ : state)
    {
        // The same constants go in on each call, so a glide does not carry on from one block to
        // the next.
        kernel(s.out0.data(), s.out1.data(), s.in0.data(), s.in1.data(), kBlock, 0.8f, 1e-4f, -0.2f, 1e-3f, 0,
               nullptr);
        benchmark::DoNotOptimize(s.out0.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
} // namespace

// Arguments: build (0 SSE2, 1 AVX2, 2 AVX-512), add flag.
BENCHMARK(BM_PanMix)->ArgsProduct({{0, 1, 2}, {0, 1}});
// Only the build varies here, giving three runs against the six of BM_PanMix.
BENCHMARK(BM_PanMixRamped)->Arg(0)->Arg(1)->Arg(2);
