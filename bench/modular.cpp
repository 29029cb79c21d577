// The routing graph's overhead: a chain of 8 pass-through modules down one lane, one 64-sample
// stereo block through the host's chain processing, against 8 memcpy of the same channels. The
// counter "ratio" is chain / memcpy; the target is below 2. Each node runs its module through the
// module's own processing frame, and with meters fed, two peak meters per node.

#include "AnchorRatio.h"

#include "modular/MModularPlugin.h"

#include <benchmark/benchmark.h>

#include <cstring>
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

void ChainAgainstMemcpy(benchmark::State& state)
{
    constexpr int32_t kNodes = 8;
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
    std::vector<float> a(2 * size_t(frames), 0.5f), b(2 * size_t(frames));
    float* in[2] = {a.data(), a.data() + frames};
    float* out[2] = {b.data(), b.data() + frames};
    std::vector<float> lanes(2 * size_t(frames));
    // One block through the host's own frame fills its transport as a host's call would, so the
    // modules get the complete record the product hands them, not an empty one.
    host.ProcessBlock(in, out, frames, MPlaybackInfo{});
    const auto chain = [&] {
        host.ProcessBasicPlugin(in, out, frames);
        benchmark::DoNotOptimize(b.data());
    };
    const auto copies = [&] {
        for (int32_t n = 0; n < kNodes; ++n)
            for (int32_t c = 0; c < 2; ++c)
                std::memcpy(n % 2 ? out[c] : lanes.data() + c * frames,
                            n % 2 ? lanes.data() + c * frames : in[c], sizeof(float) * size_t(frames));
        benchmark::DoNotOptimize(b.data());
    };
    for (auto _ : state)
        chain();
    ReportAnchorRatio(state, chain, copies);
    host.Destroy();
}
} // namespace

// Second argument: the processors' meters fed (1) or not (0).
BENCHMARK(ChainAgainstMemcpy)->Args({64, 1})->Args({64, 0})->Iterations(1);
