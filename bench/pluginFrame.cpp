// The empty processing frame against memcpy of the same channels: a plug-in whose own
// processing copies its input to its output, driven through the interface's audio entry
// (channel mapping, guard, sleep test, locks, transport, sub-block pass, silence check). The
// counter "ratio" is frame / memcpy, a measure only: the frame is held to the product's cost
// against its peer chain (bench/product.cpp).

#include "AnchorRatio.h"

#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
class CopyPlugin : public MAudioPlugin
{
public:
    CopyPlugin() : MAudioPlugin(MInstanceDescriptor{nullptr, "MBenchProbe", ""}) { maxChannelCount = 2; }
    void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
    {
        for (int32_t c = 0; c < channelCount; ++c)
            std::memcpy(out[c], in[c], sizeof(float) * size_t(frames));
    }
};

// The probe's stereo channels, cache-line aligned as hosts hand them: wherever the heap put
// unaligned ones, the frame's and memcpy's times both swung by a fifth.
struct StereoChannels
{
    explicit StereoChannels(int32_t frames) : storage(4 * size_t(frames) + 16)
    {
        const auto address = (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63);
        float* base = reinterpret_cast<float*>(address);
        in[0] = base;
        in[1] = base + frames;
        out[0] = base + 2 * frames;
        out[1] = base + 3 * frames;
        std::fill(base, base + 2 * frames, 0.5f);
    }
    std::vector<float> storage;
    float* in[2];
    float* out[2];
};

// Times a block road on the probe's channels against memcpy of the same channels.
template <typename Block> void BlockAgainstMemcpy(benchmark::State& state, int32_t frames, Block process)
{
    StereoChannels channels(frames);
    float** in = channels.in;
    float** out = channels.out;
    const auto block = [&] {
        process(in, out, frames);
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    };
    const auto copy = [&] {
        for (int c = 0; c < 2; ++c)
            std::memcpy(out[c], in[c], sizeof(float) * size_t(frames));
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        block();
    ReportAnchorRatio(state, block, copy);
}

void FrameAgainstMemcpy(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    MAudioPluginInterface host;
    host.AttachPlugin(new CopyPlugin, "VST");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    BlockAgainstMemcpy(state, frames,
                       [&](float** in, float** out, int32_t n) { host.ProcessAudio(in, out, n); });
}

} // namespace

BENCHMARK(FrameAgainstMemcpy)->Name("frame_vs_memcpy_stereo")->Arg(64)->Arg(512);
