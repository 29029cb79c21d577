// Parameter automation and the level stages, each against memcpy of the audio it goes with:
// 64 parameter ramps played through one 64-sample block (scheduled by the host, interpolated by
// the block loop), and the gain, panorama and dry/wet stages over a stereo block.

#include "AnchorRatio.h"

#include "params/kinds/MParameterKinds.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/frame/MGainStages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kChannels = 2;

class RampPlugin : public MAudioPluginBase
{
public:
    RampPlugin() : MAudioPluginBase(MInstanceDescriptor{nullptr, "MBench", ""})
    {
        for (int32_t i = 0; i < 64; ++i)
        {
            parameters.push_back(std::make_unique<MRealParameter>());
            parameters.back()->SetupReal(this, MString::FromInteger(i, 10, 0, u'0'), MString(), MString());
        }
        PostAttach();
        hostChangesAtOnce = false;
    }
    ~RampPlugin() override { Destroy(); }
    std::vector<std::unique_ptr<MRealParameter>> parameters;
};

// One host block: 64 values, each a ramp to its own point inside the block (spread: the block
// is split at every sample) or all to the block end (one sub-block), then the block loop.
void RampBlock(RampPlugin& plugin, int32_t& flip, bool spread)
{
    flip ^= 1;
    for (int32_t row = 0; row < 64; ++row)
        plugin.SetParameterFromHost(spread ? 1 + row % 63 : kNoSamplePosition, row,
                                    flip ? 0.25 + row / 256.0 : 0.75 - row / 256.0);
    MLockGuard processing(plugin.GetProcessingLock(), true, MLockGuard::Shared);
    MLockGuard state(plugin.GetStateLock(), true, MLockGuard::Shared);
    plugin.ApplyQueuedHostValues();
    int32_t maxStep = 64;
    int32_t next = plugin.InterpolationPrepare(64, maxStep, 16);
    for (int32_t done = 0; done < 64;)
    {
        int32_t length = std::max(1, std::min(next, 64 - done));
        next = plugin.InterpolationProcess(length, maxStep);
        done += length;
    }
    plugin.InterpolationFinish();
}

void Ramps64PerBlock(benchmark::State& state)
{
    RampPlugin plugin;
    int32_t flip = 0;
    const bool spread = state.range(0) != 0;
    std::vector<float> a(kChannels * 64, 0.5f), b(kChannels * 64);
    for (auto _ : state)
        RampBlock(plugin, flip, spread);
    ReportAnchorRatio(
        state, [&] { RampBlock(plugin, flip, spread); },
        [&] {
            std::memcpy(b.data(), a.data(), b.size() * sizeof(float));
            benchmark::ClobberMemory();
        });
}

struct StageBuffers
{
    explicit StageBuffers(int32_t frames)
        : n(frames), a(size_t(kChannels * frames), 0.5f), b(a), curve(size_t(frames))
    {
        in[0] = a.data();
        in[1] = a.data() + n;
        out[0] = b.data();
        out[1] = b.data() + n;
    }
    int32_t n;
    std::vector<float> a, b, curve;
    float* in[kChannels];
    float* out[kChannels];
};

template <class Stage> void RunStage(benchmark::State& state, Stage stage)
{
    StageBuffers buffers(int32_t(state.range(0)));
    auto ours = [&] {
        stage(buffers);
        benchmark::ClobberMemory();
    };
    auto anchor = [&] {
        std::memcpy(buffers.b.data(), buffers.a.data(), buffers.b.size() * sizeof(float));
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffers.b.size() * sizeof(float)));
}

void GainConstant(benchmark::State& state)
{
    RunStage(state, [](StageBuffers& s) {
        MGainStages::ApplyGain(MStageValue::Constant(-6), s.in, s.out, s.n, kChannels, 1.0f);
    });
}
void GainModulated(benchmark::State& state)
{
    RunStage(state, [](StageBuffers& s) {
        std::fill(s.curve.begin(), s.curve.end(), -6.0f);
        MGainStages::ApplyGain(MStageValue::PerSample(s.curve.data()), s.in, s.out, s.n, kChannels, 1.0f);
    });
}
void VolumePanorama(benchmark::State& state)
{
    RunStage(state, [](StageBuffers& s) {
        MGainStages::ApplyVolumePanorama(MStageValue::Constant(0.8), MStageValue::Constant(-0.3), s.in, s.out,
                                         s.n, kChannels, false);
    });
}
void DryWetEqualPower(benchmark::State& state)
{
    RunStage(state, [](StageBuffers& s) {
        MGainStages::ApplyDryWet(MStageValue::Constant(0.4), s.in, s.out, s.n, kChannels, true);
    });
}
} // namespace

// Arg 1: every ramp ends at its own sample; 0: all at the block end.
BENCHMARK(Ramps64PerBlock)->Name("Automation_64_ramps_per_64_sample_block_vs_memcpy")->Arg(1)->Arg(0);
BENCHMARK(GainConstant)->Name("ApplyGain_constant_vs_memcpy")->Arg(512);
BENCHMARK(GainModulated)->Name("ApplyGain_modulated_vs_memcpy")->Arg(512);
BENCHMARK(VolumePanorama)->Name("ApplyVolumePanorama_vs_memcpy")->Arg(512);
BENCHMARK(DryWetEqualPower)->Name("ApplyDryWet_equal_power_vs_memcpy")->Arg(512);
