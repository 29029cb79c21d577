// The multiband plug-in's own cost: four identity bands (each copies its input), stereo blocks
// of 256 frames through the whole processing frame, for each crossover kind, against memcpy of
// the band signals (four stereo copies of each block). One call runs 16 blocks, so that the
// spectral kinds' transform every few blocks is averaged in. Counters: "ratio" is multiband /
// memcpy; "ns_per_frame" the multiband time per stereo frame.

#include "AnchorRatio.h"

#include "modular/multiband/MAudioPluginMB.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kBands = 4;
constexpr int32_t kFrames = 256;
constexpr int32_t kBlocks = 16;

class CopyBand : public MAudioPlugin
{
public:
    CopyBand() : MAudioPlugin(MInstanceDescriptor{nullptr, "Band", "Tools"})
    {
        maxChannelCount = 2;
        multiParameterCount = 0;
        midiControllerCount = 0;
    }
    ~CopyBand() override { parameterList.DeleteAll(true, true); }
    bool CanSleep() override { return false; }
    void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
    {
        for (int32_t c = 0; c < channelCount; ++c)
            if (in[c] != out[c])
                std::memcpy(out[c], in[c], sizeof(float) * size_t(frames));
    }
};

class CopyMultiband : public MAudioPluginMB
{
public:
    CopyMultiband() : MAudioPluginMB(MInstanceDescriptor{nullptr, "Multiband", "Tools"})
    {
        for (int32_t i = 0; i < kBands; ++i)
            bandPlugins.push_back(std::make_unique<CopyBand>());
        defaultBandCount = kBands;
        Initialize();
    }
};

void MultibandAgainstMemcpy(benchmark::State& state)
{
    const int32_t kind = int32_t(state.range(0));
    CopyMultiband mb;
    mb.options &= ~uint32_t(MAudioPlugin::OptSleepAllowed | MAudioPlugin::OptSleepArmed);
    mb.sampleRate = 48000;
    mb.Setup();
    mb.crossoverType.value.Index() = kind;
    mb.ReInitializeCrossover(false);
    mb.Resetup();
    std::vector<float> a(2 * kFrames), b(2 * kFrames), c(2 * kFrames);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = float((i * 7919) % 1000) / 1000.0f - 0.5f;
    float* in[2] = {a.data(), a.data() + kFrames};
    float* out[2] = {b.data(), b.data() + kFrames};
    const auto ours = [&] {
        for (int32_t block = 0; block < kBlocks; ++block)
            mb.ProcessBlock(in, out, kFrames, mb.transport);
        benchmark::DoNotOptimize(b.data());
    };
    const auto anchor = [&] {
        for (int32_t block = 0; block < kBlocks; ++block)
            for (int32_t band = 0; band < kBands; ++band)
                for (int32_t ch = 0; ch < 2; ++ch)
                    std::memcpy(c.data() + ch * kFrames, in[ch], sizeof(float) * kFrames);
        benchmark::DoNotOptimize(c.data());
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.counters["ns_per_frame"] = state.counters["ours_ns"] / (kFrames * kBlocks);
    state.SetLabel(MAudioPluginMB::kCrossoverTypeNames[kind]);
}

BENCHMARK(MultibandAgainstMemcpy)
    ->Arg(MAudioPluginMB::KindAnalog)
    ->Arg(MAudioPluginMB::KindAnalogLP)
    ->Arg(MAudioPluginMB::KindLinearPhase)
    ->Arg(MAudioPluginMB::KindHybrid)
    ->Arg(MAudioPluginMB::KindLevel)
    ->Arg(MAudioPluginMB::KindPanorama)
    ->Arg(MAudioPluginMB::KindMidSide)
    ->Arg(MAudioPluginMB::KindParallel)
    ->Arg(MAudioPluginMB::KindSpectrum)
    ->Arg(MAudioPluginMB::KindTonalTransient)
    ->Arg(MAudioPluginMB::KindSerial);
} // namespace
