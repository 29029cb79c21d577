// The routing graph's overhead: a chain of 8 pass-through modules down one lane, one 64-sample
// stereo block through the host's chain processing, against 8 memcpy of the same channels. The
// counter "ratio" is chain / memcpy, a measure only: the chain is held to the product's cost
// against its peer chain (bench/product.cpp). Each node runs its module through the module's
// own processing frame, and with meters fed, two peak meters per node.
// ChainAgainstMemcpyPlaying is the same with a host record that moves on every block.

#include "AnchorRatio.h"

#include "modular/host/MModularPlugin.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class CopyModule : public MAudioPlugin
{
public:
    explicit CopyModule(const MInstanceDescriptor& d) : MAudioPlugin(d) { maxChannelCount = 2; }
    ~CopyModule() override { parameterList.DeleteAll(true, true); }
    static MAudioPlugin* Create(const MInstanceDescriptor& d) { return new CopyModule(d); }
    bool CanSleep() override { return false; }
    void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
    {
        for (int32_t c = 0; c < channelCount; ++c)
            std::memcpy(out[c], in[c], sizeof(float) * size_t(frames));
    }
};

constexpr int32_t kNodes = 8;

// The host's channels and one lane; the anchor copies the input into the lane and the lane into
// the output, four times.
struct ChainBuffers
{
    explicit ChainBuffers(int32_t frames)
        : frames(frames), a(2 * size_t(frames), 0.5f), b(2 * size_t(frames)), lanes(2 * size_t(frames))
    {}
    void Copies()
    {
        for (int32_t n = 0; n < kNodes; ++n)
            for (int32_t c = 0; c < 2; ++c)
                std::memcpy(n % 2 ? out[c] : lane[c], n % 2 ? lane[c] : in[c],
                            sizeof(float) * size_t(frames));
        benchmark::DoNotOptimize(b.data());
    }

    int32_t frames;
    std::vector<float> a, b, lanes;
    float* in[2] = {a.data(), a.data() + frames};
    float* out[2] = {b.data(), b.data() + frames};
    float* lane[2] = {lanes.data(), lanes.data() + frames};
};

// playing: the host's record moves on every block, as a playing host's does (the modules take
// it anew each block); else it stays as a stopped host's does.
void ChainRun(benchmark::State& state, bool playing)
{
    const int32_t frames = int32_t(state.range(0));
    MModuleType::InstallModuleCreator(MString("Utility"), &CopyModule::Create);
    MModularEffect host(MInstanceDescriptor{nullptr, "MBenchChain", "Effects"});
    host.Initialize();
    if (state.range(1) == 0)
        host.hostFlags &= uint8_t(~MAudioPluginWithFX::HostFeedsMeters);
    host.inputBusCount = 1;
    host.sampleRate = 48000;
    host.Setup();
    for (int32_t row = 0; row < kNodes; ++row)
        host.CreateProcessor(0, row, *host.FindModuleType(MString("Utility")), false);
    host.RefreshParameterTable();
    host.UpdateProcessingGraph();
    if (host.GetNodeCount() != kNodes)
        state.SkipWithError("the chain did not build");
    ChainBuffers buffers(frames);
    float** in = buffers.in;
    float** out = buffers.out;
    // One block through the host's own frame fills its transport as a host's call would, so the
    // modules get the complete record the product hands them, not an empty one.
    host.ProcessBlock(in, out, frames, MPlaybackInfo{});
    const auto chain = [&] {
        if (playing)
        {
            host.transport.samplePosition += frames;
            host.transport.position += frames * host.transport.tempo / (60.0 * 48000);
        }
        host.ProcessBasicPlugin(in, out, frames);
        benchmark::DoNotOptimize(buffers.b.data());
    };
    const auto copies = [&] { buffers.Copies(); };
    for (auto _ : state)
        chain();
    ReportAnchorRatio(state, chain, copies);
    host.Destroy();
}

void ChainAgainstMemcpy(benchmark::State& state)
{
    ChainRun(state, false);
}

void ChainAgainstMemcpyPlaying(benchmark::State& state)
{
    ChainRun(state, true);
}

} // namespace

// Second argument: the processors' meters fed (1) or not (0).
BENCHMARK(ChainAgainstMemcpy)->Args({64, 1})->Args({64, 0})->Iterations(1);
BENCHMARK(ChainAgainstMemcpyPlaying)->Args({64, 1})->Args({64, 0})->Iterations(1);
