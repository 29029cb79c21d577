// The utility module at its defaults (the copy path) and the 10-band equalizer processor, per
// stereo frame, against memcpy of the same samples.

#include "AnchorRatio.h"

#include "modules/equalizer/MEqualizerProcessor.h"
#include "modules/utility/UtilityModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Times a utility module and a ten-band equalizer on one 512-frame stereo block, next to a plain
// copy of that block. Stereo owns the buffers and supplies the copy, and both benchmarks do their
// setup outside the state loop, so that only processing is timed. Inside the loop,
// ReportAnchorRatio receives the processing lambda first and the copy lambda second.
constexpr int32_t kFrames = 512;

struct Stereo
{
    // The vectors must stay declared above ins and outs: members initialise in declaration order,
    // and the pointer arrays take their addresses from them.
    std::vector<float> in0 = std::vector<float>(kFrames), in1 = std::vector<float>(kFrames);
    std::vector<float> out0 = std::vector<float>(kFrames), out1 = std::vector<float>(kFrames);
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    Stereo()
    {
        for (int32_t i = 0; i < kFrames; ++i)
            in0[size_t(i)] = in1[size_t(i)] = float(0.5 * std::sin(0.01 * i));
    }
    void Copy()
    {
        std::memcpy(outs[0], ins[0], sizeof(float) * kFrames);
        std::memcpy(outs[1], ins[1], sizeof(float) * kFrames);
        // Makes the compiler treat memory as read here, so that copies into buffers nothing else
        // reads are not dropped.
        benchmark::ClobberMemory();
    }
};

void BM_UtilityDefaults(benchmark::State& state)
{
    UtilityModule module(MInstanceDescriptor{nullptr, "UtilityModule", "Tools"});
    module.channelCount = 2;
    module.sampleRate = module.processingRate = 48000;
    module.SetupChannelBuffers();
    module.ParametersChanged();
    Stereo s;
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                module.ProcessBasicPlugin(s.ins, s.outs, kFrames);
                benchmark::ClobberMemory();
            },
            [&] { s.Copy(); });
    state.SetLabel("per block of 512 stereo frames; anchor memcpy");
}

void BM_EqualizerTenBands(benchmark::State& state)
{
    MEqualizerProcessor eq;
    eq.SetupDefinition(10);
    for (int32_t b = 0; b < 10; ++b)
    {
        eq.bands[size_t(b)]->enabled = true;
        // Even bands get -4 and odd bands 4: b = 3 gives 3 % 2 = 1, so 4.0. Both gains are set
        // alike, so the smoothed one starts at its target.
        eq.bands[size_t(b)]->gain = eq.bands[size_t(b)]->smoothedGain = b % 2 ? 4.0 : -4.0;
    }
    eq.MarkChanged();
    eq.SetFormat(2, 48000);
    eq.Update();
    for (int32_t k = 0; k < 2; ++k)
        eq.channelStages[k].Reserve(16);
    Stereo s;
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                eq.Process(s.ins, s.outs, kFrames, 2, nullptr);
                benchmark::ClobberMemory();
            },
            [&] { s.Copy(); });
    state.SetLabel("per block of 512 stereo frames; anchor memcpy");
}
} // namespace

// One iteration means one call of ReportAnchorRatio; without a fixed count the library would pick
// its own and repeat the whole measurement.
BENCHMARK(BM_UtilityDefaults)->Iterations(1);
BENCHMARK(BM_EqualizerTenBands)->Iterations(1);
