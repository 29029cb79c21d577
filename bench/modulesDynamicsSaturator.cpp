// The dynamics module (one compressor) and the saturator (plain, anti-aliased, and run at two
// and four times the rate through the oversampler) in blocks of 64 stereo frames, against
// memcpy of the same samples. The counters are per block; the label gives ns per stereo frame.

#include "AnchorRatio.h"

#include "dsp/buffers/MOversampler.h"
#include "modules/dynamics/DynamicsModule.h"
#include "modules/saturator/SaturatorModule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Times a compressor and a saturator on 64-frame stereo blocks, next to a copy of the same block.
// Prepare gives a module its format and buffers, and the benchmark then sets parameters and calls
// ParametersChanged again. Report owns the block, runs the processing callable against the copy
// and writes the label. For the saturator at a raised rate, the callable also contains the up- and
// down-sampling, so their cost counts as part of the result.
constexpr int32_t kFrames = 64;
constexpr double kRate = 48000;

struct Block
{
    // One allocation holds all four channels: inputs at 0 and 64, outputs at 128 and 192, 256
    // floats in total. It must be declared before the pointer arrays that point into it.
    std::vector<float> data = std::vector<float>(4 * kFrames);
    float* ins[2] = {data.data(), data.data() + kFrames};
    float* outs[2] = {data.data() + 2 * kFrames, data.data() + 3 * kFrames};
    Block()
    {
        for (int32_t i = 0; i < kFrames; ++i)
            ins[0][i] = ins[1][i] = float(0.8 * std::sin(0.07 * i));
    }
    void Copy()
    {
        std::memcpy(outs[0], ins[0], sizeof(float) * kFrames);
        std::memcpy(outs[1], ins[1], sizeof(float) * kFrames);
        benchmark::ClobberMemory();
    }
};

// The rate is the one the module itself runs at, so an oversampled module is given the host rate
// times the factor.
template <class M> void Prepare(M& module, double rate)
{
    module.channelCount = 2;
    module.sampleRate = module.processingRate = rate;
    module.SetupChannelBuffers();
    module.ParametersChanged();
}

template <class Call> void Report(benchmark::State& state, Call call, const char* what)
{
    Block b;
    for (auto _ : state)
        ReportAnchorRatio(
            state,
            [&] {
                call(b);
                benchmark::ClobberMemory();
            },
            [&] { b.Copy(); });
    // The label is built after the loop because ours_ns is filled in by ReportAnchorRatio. A block
    // of 640 ns would read as 640 / 64 = 10 ns per stereo frame.
    state.SetLabel(std::string(what) + "; " + std::to_string(state.counters["ours_ns"] / kFrames) +
                   " ns per stereo frame; anchor memcpy of 64 stereo frames");
}

void BM_DynamicsCompressor(benchmark::State& state)
{
    DynamicsModule module(MInstanceDescriptor{nullptr, "Pressor", "Dynamics"});
    Prepare(module, kRate);
    module.processors[0].threshold.SetNumber(0.33472);
    module.processors[0].ratio.SetNumber(4);
    // Prepare applied the parameters before threshold and ratio were changed, so they are applied
    // again here.
    module.ParametersChanged();
    Report(
        state, [&](Block& b) { module.ProcessBasicPlugin(b.ins, b.outs, kFrames); }, "compressor 4:1");
}

// factor 1: the module at the host rate; 2 and 4: up-sampled, processed and down-sampled.
void BM_Saturator(benchmark::State& state)
{
    const bool antiAlias = state.range(0) != 0;
    const int32_t factor = int32_t(state.range(1));
    SaturatorModule module(MInstanceDescriptor{nullptr, "Saturator", "Distortion"});
    // With factor 4 the module is set up for 48000 * 4 = 192000 Hz, matching the samples the
    // oversampler hands it.
    Prepare(module, kRate * factor);
    module.mode.value.Index() = 2; // "Soft 3"
    module.evenHarmonics.SetNumber(0);
    *module.antialiasing.valuePtr = antiAlias ? 1 : 0;
    module.ParametersChanged();
    MOversampler oversampler;
    // The oversampler is shared, while the state and buffers of a channel live in its own object;
    // left and right must not share one.
    MOversamplerChannel channels[2];
    oversampler.Configure(kRate, factor, false);
    oversampler.SetMaximumBlockSize(kFrames);
    oversampler.Setup();
    for (auto& c : channels)
        oversampler.Reset(c);
    // Kept in a named string because Report takes a bare pointer, which has to stay valid until
    // the label is made.
    const std::string what =
        std::string(antiAlias ? "anti-aliased" : "plain") + ", oversampling x" + std::to_string(factor);
    Report(
        state,
        [&](Block& b) {
            // At factor 1 the oversampler is left out, so this run measures the module alone.
            if (factor == 1)
            {
                module.ProcessBasicPlugin(b.ins, b.outs, kFrames);
                return;
            }
            float* high[2];
            // Both channels are up-sampled before the module runs, since it processes them
            // together in one stereo call.
            for (int32_t c = 0; c < 2; ++c)
            {
                oversampler.Upsample(channels[c], b.ins[c], kFrames);
                high[c] = channels[c].upBuffer.GetData();
            }
            // The module writes straight into the buffers of the channel objects; Downsample gets
            // no input pointer and takes its samples from there. At factor 4 the module handles 64
            // * 4 = 256 frames.
            float* highOut[2] = {channels[0].highRateOutput.GetData(), channels[1].highRateOutput.GetData()};
            module.ProcessBasicPlugin(high, highOut, kFrames * factor);
            for (int32_t c = 0; c < 2; ++c)
                oversampler.Downsample(channels[c], b.outs[c], kFrames, false);
        },
        what.c_str());
}
} // namespace

BENCHMARK(BM_DynamicsCompressor)->Iterations(1);
BENCHMARK(BM_Saturator)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({0, 4})
    ->Args({1, 4})
    ->Iterations(1);
