// Oscillator kernels per build: nanoseconds per sample of the reads, the phase ramp and each
// shape type, and the table oscillators against a plain scalar oscillator loop (ratio).
#include "kernels/oscillators/OscillatorKernels.h"

#include "bench/AnchorRatio.h"
#include "bench/BenchBuilds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kCount = 1024;
// The benchmarks' build argument indexes this array and kBuildNames and goes to BuildRunnable, so
// the order 0 SSE2, 1 AVX2, 2 AVX-512 has to agree with both.
constexpr KernelBuild kBuilds[] = {KernelBuild::SSE2, KernelBuild::AVX2, KernelBuild::AVX512};

// One periodic cycle with its guard entries.
struct Table
{
    // One guard entry in front of the cycle and two behind it. The ref points past the front guard
    // and is initialised from storage, so storage has to be declared first.
    std::vector<float> storage = std::vector<float>(kWavetableSize + 3);
    WavetableRef ref{storage.data() + 1};

    Table()
    {
        float* e = storage.data() + 1;
        for (int i = 0; i < kWavetableSize; ++i)
            e[i] = float(std::sin(2 * M_PI * i / kWavetableSize) +
                         0.2 * std::sin(6 * M_PI * i / kWavetableSize));
        // A cubic read at index k takes entries k - 1 to k + 2. With these copies, k = 0 and k =
        // kWavetableSize - 1 read across the cycle's seam without wrapping the index.
        e[-1] = e[kWavetableSize - 1];
        e[kWavetableSize] = e[0];
        e[kWavetableSize + 1] = e[1];
    }
};

// Nanoseconds per sample: an inverted rate of samples counted in billions.
void PerSample(benchmark::State& state)
{
    // For example, 1,000 iterations are 1,024,000 samples, stored as 0.001024; over 1.024 ms that
    // is a rate of 1, and its inverse reads 1 ns per sample.
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(state.iterations()) * kCount * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Shape types 0 (the linear read) to 29 with a held amount; range(0) the type, range(1) the build.
void OscShape(benchmark::State& state)
{
    const int type = int(state.range(0)), build = int(state.range(1));
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(std::string(kBuildNames[build]) + " type " + std::to_string(type));
    static const Table table;
    std::vector<float> phases(kCount), out(kCount);
    // The ramp covers one cycle, from 0 to 1023/1024, and is filled before the timed loop, so its
    // cost is not in the figure.
    PhaseRamp(phases.data(), 0.0, 1.0 / kCount, kCount);
    const float amount = 0.3f;
    for (auto _ : state)
    {
        if (type == 0)
            WavetableReadLinear.Build(kBuilds[build])(&table.ref, out.data(), phases.data(), kCount);
        else
            OscShapeSlotOfType(type)->Build(kBuilds[build])(&table.ref, out.data(), phases.data(), &amount,
                                                            30, kCount, false);
        benchmark::DoNotOptimize(out.data());
    }
    PerSample(state);
}
BENCHMARK(OscShape)->ArgsProduct({benchmark::CreateDenseRange(0, 29, 1),
                                  benchmark::CreateDenseRange(0, 2, 1)});

void ReadCubicAndRamp(benchmark::State& state)
{
    const int build = int(state.range(0));
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(std::string(kBuildNames[build]) + " phase ramp + cubic read");
    static const Table table;
    std::vector<float> out(kCount);
    double phase = 0.0;
    for (auto _ : state)
    {
        // The returned phase carries on into the next iteration: a block advances 1024 * 0.00123 =
        // 1.25952 cycles, so it crosses the table's seam at least once. The cubic read then takes
        // its phases from out and overwrites them with samples in place.
        phase = PhaseRamp.Build(kBuilds[build])(out.data(), phase, 0.00123, kCount);
        WavetableReadCubic.Build(kBuilds[build])(&table.ref, out.data(), out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
    }
    PerSample(state);
}
BENCHMARK(ReadCubicAndRamp)->DenseRange(0, 2);

// The anchor: the textbook oscillator loop, a double phase wrapped by subtraction and a
// linear or cubic read per sample.
template <bool kCubic>
double PlainOscillator(const float* t, float* out, double phase, double increment, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const double s = phase * kWavetableSize;
        // Truncation rounds down because the phase is not negative; a phase in [0, 1) keeps k
        // within 0 to kWavetableSize - 1.
        const int32_t k = int32_t(s);
        const float f = float(s - k);
        if constexpr (kCubic)
        {
            const float ym1 = t[k - 1], y0 = t[k], y1 = t[k + 1], y2 = t[k + 2];
            const float c1 = 0.5f * (y1 - ym1);
            const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
            // The curve passes through the table's own entries: f = 0 gives y0, and at f = 1 the
            // terms sum to y1.
            out[i] = ((c3 * f + c2) * f + c1) * f + y0;
        }
        else
            out[i] = t[k] + (t[k + 1] - t[k]) * f;
        phase += increment;
        // One subtraction is enough while the increment stays below 1: 0.9995 + 0.00123 becomes
        // 0.00073.
        if (phase >= 1.0)
            phase -= 1.0;
    }
    return phase;
}

// range(0): the build, range(1): cubic. Reports ours / plain loop as "ratio".
void TableOscillatorAgainstPlainLoop(benchmark::State& state)
{
    const int build = int(state.range(0));
    const bool cubic = state.range(1) != 0;
    if (!BuildRunnable(build))
        return state.SkipWithError("build not supported here");
    state.SetLabel(std::string(kBuildNames[build]) + (cubic ? " cubic" : " linear") +
                   " vs plain scalar loop");
    static const Table table;
    std::vector<float> out(kCount);
    // Fetched once here, so the build lookup stays out of the timed calls.
    const auto oscillator =
        (cubic ? WavetableOscillatorCubic : WavetableOscillatorLinear).Build(kBuilds[build]);
    // Each side carries its own phase from call to call, so neither disturbs the other's wave,
    // though both write to the same output buffer.
    double ours = 0.0, plain = 0.0;
    const auto runOurs = [&] {
        ours = oscillator(&table.ref, out.data(), ours, 0.00123, kCount);
        benchmark::DoNotOptimize(out.data());
    };
    const auto runPlain = [&] {
        plain = cubic ? PlainOscillator<true>(table.ref.entries, out.data(), plain, 0.00123, kCount)
                      : PlainOscillator<false>(table.ref.entries, out.data(), plain, 0.00123, kCount);
        benchmark::DoNotOptimize(out.data());
    };
    for (auto _ : state)
        runOurs();
    PerSample(state);
    ReportAnchorRatio(state, runOurs, runPlain);
}
BENCHMARK(TableOscillatorAgainstPlainLoop)->ArgsProduct({{0, 1, 2}, {0, 1}});

} // namespace
