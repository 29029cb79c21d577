// Small vector operations per build against memcpy of the same bytes, the vector exponential
// against expf per element, and the stereo peak scan against a PeakAbs call per channel.
#include "kernels/common/VectorMathBlocks.h"
#include "kernels/small/SmallVectorOps.h"

#include "bench/AnchorRatio.h"
#include "bench/BenchBuilds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// 1024 floats are 4096 bytes, a whole number of 4-, 8- or 16-float vectors.
constexpr int32_t kCount = 1024;

// One row of function pointers per build, so a benchmark body is written once and picks its kernel
// by index at run time.
struct Builds
{
    void (*addScaled)(float*, const float*, int32_t, float);
    double (*scaleByRamp)(float*, const float*, int32_t, double, double);
    void (*exp)(float*, const float*, int32_t);
};
// The rows are indexed by the benchmark's argument, the same number that goes to BuildRunnable and
// kBuildNames, so their order must stay SSE2, AVX2, AVX-512.
const Builds kBuilds[] = {
    {kernel_sse2::AddScaled, kernel_sse2::MultiplyGainRamp, kernel_sse2::VectorExpBlocks},
    {kernel_avx2::AddScaled, kernel_avx2::MultiplyGainRamp, kernel_avx2::VectorExpBlocks},
    {kernel_avx512::AddScaled, kernel_avx512::MultiplyGainRamp, kernel_avx512::VectorExpBlocks},
};

void AddScaled(benchmark::State& state)
{
    const int build = int(state.range(0));
    // This must come before the kernel call, since a processor without the instruction set would
    // fault on it. The message has to keep its "build not supported" beginning: BenchMain.cpp
    // matches that prefix to list the run without failing the program.
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(kBuildNames[build]);
    // y is set once and not restored, so each iteration works on what the previous call left in
    // it.
    std::vector<float> y(kCount, 1.0f), x(kCount, 0.5f);
    for (auto _ : state)
    {
        kBuilds[build].addScaled(y.data(), x.data(), kCount, 1e-6f);
        benchmark::DoNotOptimize(y.data());
    }
    // 1024 * 4 = 4096 bytes per iteration, counting one array only. MemcpySameBytes counts the
    // same way, so the bytes per second compare directly.
    state.SetBytesProcessed(state.iterations() * kCount * 4);
}
// DenseRange includes both ends: arguments 0, 1 and 2, one for each row of kBuilds. A higher end
// would index past the table.
BENCHMARK(AddScaled)->DenseRange(0, 2);

void ScaleByRamp(benchmark::State& state)
{
    const int build = int(state.range(0));
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(kBuildNames[build]);
    std::vector<float> y(kCount), x(kCount, 0.5f);
    for (auto _ : state)
    {
        // The kernel also returns a double, which is kept alive here along with the buffer.
        benchmark::DoNotOptimize(kBuilds[build].scaleByRamp(y.data(), x.data(), kCount, 0.25, 1e-4));
        benchmark::DoNotOptimize(y.data());
    }
    state.SetBytesProcessed(state.iterations() * kCount * 4);
}
BENCHMARK(ScaleByRamp)->DenseRange(0, 2);

void MemcpySameBytes(benchmark::State& state)
{
    std::vector<float> y(kCount), x(kCount, 0.5f);
    for (auto _ : state)
    {
        std::memcpy(y.data(), x.data(), kCount * sizeof(float));
        benchmark::DoNotOptimize(y.data());
    }
    state.SetBytesProcessed(state.iterations() * kCount * 4);
}
BENCHMARK(MemcpySameBytes);

void VectorExp(benchmark::State& state)
{
    const int build = int(state.range(0));
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(kBuildNames[build]);
    std::vector<float> y(kCount), x(kCount);
    // The inputs rise evenly from -10 (i = 0) through 0 (i = 512) to about 9.98 (i = 1023), so
    // negative and positive exponents are both timed.
    for (int32_t i = 0; i < kCount; ++i)
        x[i] = float(i) / kCount * 20.0f - 10.0f;
    for (auto _ : state)
    {
        kBuilds[build].exp(y.data(), x.data(), kCount);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(VectorExp)->DenseRange(0, 2);

void ExpfPerElement(benchmark::State& state)
{
    std::vector<float> y(kCount), x(kCount);
    // The same inputs as in VectorExp, and the same item count below, so that items per second can
    // be compared between the two.
    for (int32_t i = 0; i < kCount; ++i)
        x[i] = float(i) / kCount * 20.0f - 10.0f;
    for (auto _ : state)
    {
        // x[i] is a float, so std::exp resolves to its float overload and not the double one.
        for (int32_t i = 0; i < kCount; ++i)
            y[i] = std::exp(x[i]);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(ExpfPerElement);

// A stereo block's two peaks from one call (one final reduction) against a PeakAbs call per
// channel, through the slots as the frame and the meters call them; 64 samples, where the final
// reduction's latency weighs most.
void PeakAbsChannelsStereo(benchmark::State& state)
{
    constexpr int32_t kFrames = 64;
    std::vector<float> left(kFrames), right(kFrames);
    // The channels peak in different places: left reaches about 1.0 at i = 47, on a negative
    // sample, and right has its 0.5 at i = 0.
    for (int32_t i = 0; i < kFrames; ++i)
    {
        left[size_t(i)] = std::sin(0.1f * float(i));
        right[size_t(i)] = -0.5f * std::cos(0.07f * float(i));
    }
    const float* channels[2] = {left.data(), right.data()};
    float peaks[2];
    // Passing channels through DoNotOptimize makes the compiler assume the pointers may have
    // changed, so it cannot reuse a result from an earlier pass. The anchor does the same, which
    // keeps the two sides equal.
    const auto ours = [&] {
        benchmark::DoNotOptimize(channels);
        PeakAbsChannels(channels, 2, kFrames, peaks);
        benchmark::DoNotOptimize(peaks);
    };
    const auto anchor = [&] {
        benchmark::DoNotOptimize(channels);
        peaks[0] = PeakAbs(channels[0], kFrames, 0.0f);
        peaks[1] = PeakAbs(channels[1], kFrames, 0.0f);
        benchmark::DoNotOptimize(peaks);
    };
    // This loop gives the framework its own timing of the subject; the ratio comes from
    // ReportAnchorRatio, which gets both lambdas.
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetLabel("ratio = PeakAbsChannels / two PeakAbs calls");
}
BENCHMARK(PeakAbsChannelsStereo);

} // namespace
