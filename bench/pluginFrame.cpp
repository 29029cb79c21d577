// The empty processing frame against memcpy of the same channels: a plug-in whose own
// processing copies its input to its output, driven through the interface's audio entry
// (channel mapping, guard, sleep test, locks, transport, sub-block pass, silence check). The
// counter "ratio" is frame / memcpy; the frame's overhead target is below 2 at 64 samples.

#include "AnchorRatio.h"

#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

#include <benchmark/benchmark.h>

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

void FrameAgainstMemcpy(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    MAudioPluginInterface host;
    host.AttachPlugin(new CopyPlugin, "VST");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    std::vector<float> a(2 * size_t(frames), 0.5f), b(2 * size_t(frames));
    float* in[2] = {a.data(), a.data() + frames};
    float* out[2] = {b.data(), b.data() + frames};
    const auto frame = [&] {
        host.ProcessAudio(in, out, frames);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    };
    const auto copy = [&] {
        for (int c = 0; c < 2; ++c)
            std::memcpy(out[c], in[c], sizeof(float) * size_t(frames));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        frame();
    ReportAnchorRatio(state, frame, copy);
}
} // namespace

BENCHMARK(FrameAgainstMemcpy)->Name("frame_vs_memcpy_stereo")->Arg(64)->Arg(512);
