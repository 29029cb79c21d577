// Adapter cost per 64-sample block: the VST3 process call and the VST2 processReplacing call
// (transport, events, parameter changes, channel tables) against calling the plug-in's block
// entry directly with the same buffers.

#include "AnchorRatio.h"
#include "adapters/shared/MAdapterSupport.h"
#include "adapters/shared/MProbeEffect.h"
#include "adapters/vst2/MAudioPluginVSTAdapter.h"
#include "adapters/vst3/MAudioPluginVST3Adapter.h"

#include <vector>

// Links a probe effect in as the product, then drives it through a VST3 and a VST2 adapter as a
// minimal host would. Each benchmark brings its adapter to the processing state, fetches the
// plug-in from inside it and times two lambdas on one shared set of buffers: the format's process
// call and a direct ProcessBlock. Because both reach the same instance, the ratio passed to the
// benchmark state shows what the adapter adds. The stubs for the host side do as little as
// possible, so their own cost hardly enters the figures.
MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor)
{
    return new MProbeEffect(descriptor);
}

const MProductInfo& MGetProductInfo()
{
    static const MProductInfo info{"Farrowdyne", "", ""};
    return info;
}

namespace
{
using namespace vst3;

constexpr int32_t kFrames = 64;

// The vectors must stay declared before the pointer arrays: members are initialized in declaration
// order, and in and out take their addresses from the finished vectors. A copied Buffers would
// still point at the original's samples.
struct Buffers
{
    std::vector<float> l = std::vector<float>(kFrames, 0.25f), r = std::vector<float>(kFrames, 0.25f);
    std::vector<float> ol = std::vector<float>(kFrames), orr = std::vector<float>(kFrames);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
};

// Lives on the benchmark's stack, so the reference count is a constant 1 and release deletes
// nothing.
struct NoHost : IHostApplication
{
    tresult queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult getName(String128 name) override
    {
        name[0] = 0;
        return kResultOk;
    }
    tresult createInstance(TUID, TUID, void**) override { return kResultFalse; }
};

// With a count of 0, a loop over the changed parameters has no queue to fetch.
struct EmptyChanges : IParameterChanges
{
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    int32_t getParameterCount() override { return 0; }
    IParamValueQueue* getParameterData(int32_t) override { return nullptr; }
    IParamValueQueue* addParameterData(const ParamID&, int32_t&) override { return nullptr; }
};

void VST3ProcessCall(benchmark::State& state)
{
    NoHost host;
    IAudioProcessor* processor = MVST3DispatchCreateInstance(nullptr, "Thrumwell", "");
    auto* adapter = static_cast<MAudioPluginVST3Adapter*>(processor);
    adapter->initialize(&host);
    // Blocks of up to 512 samples are announced; the 64-sample calls below stay within that.
    ProcessSetup setup{kRealtime, kSample32, 512, 48000};
    adapter->setupProcessing(setup);
    adapter->setActive(1);
    adapter->setProcessing(1);
    Buffers b;
    AudioBusBuffers in{}, out{};
    in.numChannels = out.numChannels = 2;
    in.channelBuffers32 = b.in;
    out.channelBuffers32 = b.out;
    EmptyChanges changes;
    ProcessContext context{};
    // The flags tell which fields count. The musical position is flagged valid and stays 0 from
    // the initializer, so every call sees the same playing position.
    context.state =
        ProcessContext::kTempoValid | ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
    context.tempo = 120;
    ProcessData data{};
    data.numSamples = kFrames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &changes;
    data.processContext = &context;
    MAudioPlugin& plugin = *adapter->GetPlugin();
    MPlaybackInfo record;
    const auto viaAdapter = [&] { adapter->process(data); };
    const auto direct = [&] { plugin.ProcessBlock(b.in, b.out, kFrames, record); };
    for (auto _ : state)
        viaAdapter();
    ReportAnchorRatio(state, viaAdapter, direct);
    // Both lambdas use the plug-in inside the adapter, so teardown waits until the ratio has been
    // taken.
    adapter->terminate();
    processor->release();
}
BENCHMARK(VST3ProcessCall)->Name("VST3 process, 64 samples (anchor: the plug-in's ProcessBlock)");

// The time info is static because its address is returned and read after this call ends. The
// version answer 2400 means VST 2.4, and opcodes not handled here get 0.
intptr_t TimeHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    static vst2::VstTimeInfo info{};
    if (opcode == vst2::audioMasterVersion)
        return 2400;
    if (opcode == vst2::audioMasterGetTime)
    {
        info.tempo = 120;
        info.flags = vst2::kVstTempoValid | vst2::kVstTransportPlaying;
        return intptr_t(&info);
    }
    return 0;
}

void VST2ProcessCall(benchmark::State& state)
{
    vst2::AEffect* effect = MVST2PluginMain(TimeHost);
    auto* adapter = MAudioPluginVSTAdapter::FromEffect(effect);
    adapter->setSampleRate(48000);
    adapter->resume();
    Buffers b;
    MAudioPlugin& plugin = *adapter->GetPlugin();
    MPlaybackInfo record;
    const auto viaAdapter = [&] { effect->processReplacing(effect, b.in, b.out, kFrames); };
    const auto direct = [&] { plugin.ProcessBlock(b.in, b.out, kFrames, record); };
    for (auto _ : state)
        viaAdapter();
    ReportAnchorRatio(state, viaAdapter, direct);
    // effClose ends the effect's life, so adapter and plugin must not be used after it.
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0);
}
BENCHMARK(VST2ProcessCall)->Name("VST2 processReplacing, 64 samples (anchor: the plug-in's ProcessBlock)");
} // namespace
