// The empty processing frame against memcpy of the same channels: a plug-in whose own
// processing copies its input to its output, driven through the interface's audio entry
// (channel mapping, guard, sleep test, locks, transport, sub-block pass, silence check). The
// counter "ratio" is frame / memcpy; the frame's overhead target is below 2 at 64 samples.
// Beside it, the floor: the least any frame must do around this plug-in, written out by hand.

#include "AnchorRatio.h"

#include "kernels/small/SmallVectorOps.h"
#include "platform/MPlatformProcess.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/frame/MBlockGate.h"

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

// The least a frame must do around this plug-in's block, each step in its cheapest form: the
// thread's flush-to-zero mode (as the audio entry sets it), one atomic in and one out of a
// block gate, the transport advanced by a step worked out once, the input guard's look at each
// channel's first sample, the plug-in's processing through its virtual call, one peak scan of
// the outputs for the output limit and the silence test, and the input silence test that
// sleeping needs (only when the outputs are silent: sounding outputs keep the plug-in awake
// anyway). Nothing here is configurable; what it costs is what a frame cannot go below.
class FrameFloor
{
public:
    explicit FrameFloor(MAudioPlugin& plugin, double rate)
        : m_plugin(plugin), m_beatsPerFrame(120.0 / (60.0 * rate))
    {}

    void Process(float** inputs, float** outputs, int32_t frames)
    {
        MPlatformEnsureDenormalsOff();
        if (m_gate.EnterBlock())
        {
            m_samplePosition += frames;
            m_position += m_beatsPerFrame * frames;
            float* in[2] = {inputs[0], inputs[1]};
            for (float*& channel : in)
                if (std::fabs(channel[0]) > kGuardLevel)
                    channel = m_zero.data();
            m_plugin.ProcessBasicPlugin(in, outputs, frames);
            float peaks[2];
            PeakAbsChannels(outputs, 2, frames, peaks);
            for (int c = 0; c < 2; ++c)
                if (peaks[c] > kGuardLevel)
                    ClampBlock(outputs[c], outputs[c], frames, -kGuardLevel, kGuardLevel);
            if (peaks[0] < kSilence && peaks[1] < kSilence)
                m_silentFrames =
                    AnyAbsAtLeast(in[0], frames, kSilence) || AnyAbsAtLeast(in[1], frames, kSilence)
                        ? 0
                        : m_silentFrames + frames;
            else
                m_silentFrames = 0;
            m_gate.LeaveBlock();
        }
    }

private:
    static constexpr float kGuardLevel = 100000.0f;
    static constexpr float kSilence = 1e-8f;
    MAudioPlugin& m_plugin;
    MBlockGate m_gate;
    std::vector<float> m_zero = std::vector<float>(4096, 0.0f);
    const double m_beatsPerFrame;
    double m_position = 0;
    int64_t m_samplePosition = 0;
    int64_t m_silentFrames = 0;
};

void FloorAgainstMemcpy(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    CopyPlugin plugin;
    plugin.channelCount = 2;
    // Through a pointer the compiler cannot see through: the call stays virtual.
    MAudioPlugin* base = &plugin;
    benchmark::DoNotOptimize(base);
    FrameFloor floor(*base, 48000);
    BlockAgainstMemcpy(state, frames, [&](float** in, float** out, int32_t n) { floor.Process(in, out, n); });
}
} // namespace

BENCHMARK(FrameAgainstMemcpy)->Name("frame_vs_memcpy_stereo")->Arg(64)->Arg(512);
BENCHMARK(FloorAgainstMemcpy)->Name("frame_vs_memcpy_floor_stereo")->Arg(64)->Arg(512);
