// Each saturation group's anti-aliased kernel over 512 samples, per build, with the plain
// vector kernel of the same group and build timed beside it in alternating rounds: the
// counter "ratio" is anti-aliased time over plain time.
#include "AnchorTiming.h"
#include "bench/BenchBuilds.h"
#include "kernels/saturation/SaturationKernels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

constexpr int32_t kBlock = 512;
const char* const kGroups[7] = {"Sine", "Polynomial",    "Parabola",  "Rational",
                                "Tanh", "CubicRational", "Arctangent"};
const float kInputScale[7] = {1.5707964f, 1.1941919f, 1.0f, 1.0f, 3.1415927f, 3.0f, 6.2831855f};
const float kOutputScale[7] = {0.63661975f, 0.8373863697052002f, 0.5f,       1.0f,
                               0.31830987f, 0.33333334f,         0.15915494f};

bool Runnable(benchmark::State& state, int build)
{
    if (!BuildRunnable(build))
    {
        state.SkipWithError("build not supported by this processor");
        return false;
    }
    return true;
}

std::vector<float> Signal()
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.2f, 1.2f);
    std::vector<float> input(kBlock);
    for (float& v : input)
        v = dist(rng);
    return input;
}

void AntialiasedBesidePlain(benchmark::State& state)
{
    const int group = int(state.range(0));
    const int build = int(state.range(1));
    if (!Runnable(state, build))
        return;
    SaturationShaperRecord record;
    record.mix = 0.9f;
    record.bias = 0.2f;
    record.amount = 0.0f;
    record.gain = 1.5f;
    record.edgeValue = 1.0f;
    record.inputScale = kInputScale[group];
    record.outputScale = kOutputScale[group];
    record.foldScale = 1.0f;
    const auto select = SelectSaturationKernel.Build(KernelBuild(build));
    const SaturationBlockKernel antialiased = select(1, 0, 0, group), plain = select(0, 0, 0, group);
    const std::vector<float> input = Signal();
    std::vector<float> output(kBlock);
    SaturationHistory history;
    TimeBesideAnchor(
        state, [&] { antialiased(&record, &history, input.data(), output.data(), kBlock); },
        [&] { plain(&record, nullptr, input.data(), output.data(), kBlock); }, kBlock);
    state.SetLabel(std::string(kGroups[group]) + " " + kBuildNames[build]);
}

// The AVX-512 build's own anti-aliased kernel of a group beside the AVX2 build's (its anchor):
// "ratio" below 1 means the AVX-512 one is faster.
void AntialiasedAVX512BesideAVX2(benchmark::State& state)
{
    const int group = int(state.range(0));
    if (!Runnable(state, 2))
        return;
    SaturationShaperRecord record;
    record.mix = 0.9f;
    record.bias = 0.2f;
    record.gain = 1.5f;
    record.edgeValue = 1.0f;
    record.inputScale = kInputScale[group];
    record.outputScale = kOutputScale[group];
    record.foldScale = 1.0f;
    const SaturationBlockKernel widest = SelectSaturationKernel.Build(KernelBuild::AVX512)(1, 0, 0, group);
    const SaturationBlockKernel wide = SelectSaturationKernel.Build(KernelBuild::AVX2)(1, 0, 0, group);
    const std::vector<float> input = Signal();
    std::vector<float> output(kBlock);
    SaturationHistory history, anchorHistory;
    TimeBesideAnchor(
        state, [&] { widest(&record, &history, input.data(), output.data(), kBlock); },
        [&] { wide(&record, &anchorHistory, input.data(), output.data(), kBlock); }, kBlock);
    state.SetLabel(kGroups[group]);
}

} // namespace

// Arguments: group (Sine, Rational: the two groups whose AVX-512 kernels could be the AVX2 ones).
BENCHMARK(AntialiasedAVX512BesideAVX2)->Arg(0)->Arg(3)->UseManualTime();

// Arguments: group, build (0 SSE2, 1 AVX2, 2 AVX-512).
BENCHMARK(AntialiasedBesidePlain)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}})->UseManualTime();
