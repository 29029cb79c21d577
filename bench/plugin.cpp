// The channel gain operations of the plug-in base against memcpy of the same buffers: the
// ratio (label) says what a gain or a ramp costs over moving the samples.

#include "plugin/MAudioPluginBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kChannels = 2;
constexpr int32_t kFrames = 512;

struct Gain
{
    double start, step;
    bool ramps;
    // Hands the stored values to ApplyGainRamp unchanged, whatever block length it is asked for;
    // the return value says whether the gain moves.
    bool GetRamp(int32_t, double& s, double& st, double) const
    {
        s = start;
        st = step;
        return ramps;
    }
};

class Plugin : public MAudioPluginBase
{
public:
    // The channel count has to match the two-pointer arrays that the bodies pass as in and out.
    Plugin() : MAudioPluginBase(MInstanceDescriptor{nullptr, "MBench", ""}) { channelCount = kChannels; }
};

// Mean wall time of one call, on buffers and a plug-in of its own, so the caller's are left
// untouched. iterations must be above zero, as it divides the total.
double SecondsPerBlock(void (*body)(float** in, float** out, Plugin& plugin), int iterations)
{
    std::vector<float> a(kChannels * kFrames, 0.5f), b(kChannels * kFrames);
    float* in[kChannels] = {a.data(), a.data() + kFrames};
    float* out[kChannels] = {b.data(), b.data() + kFrames};
    Plugin plugin;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
    {
        body(in, out, plugin);
        // Makes the output count as read on every pass; otherwise the compiler could drop copies
        // whose result nobody uses.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / iterations;
}

void Memcpy(float** in, float** out, Plugin&)
{
    for (int32_t c = 0; c < kChannels; ++c)
        std::memcpy(out[c], in[c], sizeof(float) * kFrames);
}
void ConstantGain(float** in, float** out, Plugin& plugin)
{
    Gain g{0.7, 0, false};
    plugin.ApplyGainRamp(g, in, out, kFrames, 1.0, false);
}
void RampedGain(float** in, float** out, Plugin& plugin)
{
    Gain g{0.2, 1e-3, true};
    plugin.ApplyGainRamp(g, in, out, kFrames, 1.0, false);
}
void RampedGainAdd(float** in, float** out, Plugin& plugin)
{
    // Same ramp as RampedGain, so only the last argument separates the two timings. The output is
    // not cleared between calls.
    Gain g{0.2, 1e-3, true};
    plugin.ApplyGainRamp(g, in, out, kFrames, 1.0, true);
}

// Body is a template argument, so the timed loop can inline it, while SecondsPerBlock calls both
// sides of the ratio through a pointer.
template <void (*Body)(float**, float**, Plugin&)> void Run(benchmark::State& state)
{
    std::vector<float> a(kChannels * kFrames, 0.5f), b(kChannels * kFrames);
    float* in[kChannels] = {a.data(), a.data() + kFrames};
    float* out[kChannels] = {b.data(), b.data() + kFrames};
    Plugin plugin;
    for (auto _ : state)
    {
        Body(in, out, plugin);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    // Taken after the timed loop, so it adds nothing to the reported time. For Run<Memcpy> both
    // sides are the same work, and the distance from 1 shows the noise.
    const double ratio = SecondsPerBlock(Body, 20000) / SecondsPerBlock(Memcpy, 20000);
    state.counters["vs_memcpy"] = ratio;
    // Counts one direction only: 2 * 512 * 4 = 4096 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * kChannels * kFrames * int64_t(sizeof(float)));
}
} // namespace

BENCHMARK(Run<Memcpy>)->Name("memcpy_2x512");
BENCHMARK(Run<ConstantGain>)->Name("ApplyGainRamp_constant_2x512");
BENCHMARK(Run<RampedGain>)->Name("ApplyGainRamp_ramp_2x512");
BENCHMARK(Run<RampedGainAdd>)->Name("ApplyGainRamp_ramp_accumulate_2x512");
