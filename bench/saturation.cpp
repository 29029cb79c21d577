// Each saturation group's plain and anti-aliased kernel over 512 samples, per build.
#include "core/ProcessorLevel.h"
#include "kernels/saturation/SaturationKernels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

const char* const kGroups[7] = {"Sine", "Polynomial",    "Parabola",  "Rational",
                                "Tanh", "CubicRational", "Arctangent"};
const char* const kBuilds[3] = {"SSE2", "AVX2", "AVX-512"};
const float kInputScale[7] = {1.5707964f, 1.1941919f, 1.0f, 1.0f, 3.1415927f, 3.0f, 6.2831855f};
const float kOutputScale[7] = {0.63661975f, 0.8373864f, 0.5f, 1.0f, 0.31830987f, 0.33333334f, 0.15915494f};

void SaturateBlock(benchmark::State& state)
{
    const int group = int(state.range(0));
    const int build = int(state.range(1));
    const bool antiAliased = state.range(2) != 0;
    const int32_t level = ComputeProcessorLevel(HostProcessorIdentification());
    if ((build == 1 && level < 8) || (build == 2 && level < 9))
    {
        state.SkipWithError("build not supported by this processor");
        return;
    }
    SaturationShaperRecord record;
    record.mix = 0.9f;
    record.bias = 0.2f;
    record.amount = 0.0f;
    record.gain = 1.5f;
    record.edgeValue = 1.0f;
    record.inputScale = kInputScale[group];
    record.outputScale = kOutputScale[group];
    record.foldScale = 1.0f;
    const SaturationBlockKernel kernel =
        SelectSaturationKernel.Build(KernelBuild(build))(antiAliased ? 1 : 0, 0, 0, group);

    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.2f, 1.2f);
    std::vector<float> input(512), output(512);
    for (float& v : input)
        v = dist(rng);
    SaturationHistory history;
    for (auto _ : state)
    {
        kernel(&record, &history, input.data(), output.data(), 512);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
    state.SetLabel(std::string(kGroups[group]) + (antiAliased ? "Antialiased " : " ") + kBuilds[build]);
}

} // namespace

BENCHMARK(SaturateBlock)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}, {0, 1}});
