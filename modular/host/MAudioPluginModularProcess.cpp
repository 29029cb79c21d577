// The audio side of the modular host: one block of the chain in routing-graph order, one node,
// the sends and the row latency compensation. Audio thread: every buffer was sized by set-up
// or by the graph build; nothing here allocates, waits or decides routing.

#include "core/errors/MException.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "modular/host/MAudioPluginModular.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace
{
// Hosted modules leave the output limit to the host; what goes round a feedback send is held
// to the same limit, so a loop with gain cannot grow without bound.
constexpr float kSendLimit = 100000.0f;

// Bit for bit: a copy of the record and the record itself compare equal, whatever they hold.
[[gnu::always_inline]] inline bool SameRecord(const MPlaybackInfo& a, const MPlaybackInfo& b)
{
    static_assert(offsetof(MPlaybackInfo, flags) == 7 * sizeof(uint64_t));
    const auto word = [](const MPlaybackInfo& r, size_t i) {
        uint64_t w;
        std::memcpy(&w, reinterpret_cast<const char*>(&r) + i * sizeof(w), sizeof(w));
        return w;
    };
    const auto differ = [&](size_t i) { return word(a, i) ^ word(b, i); };
    // A playing host's record differs in its sample position first: one test then.
    static_assert(offsetof(MPlaybackInfo, samplePosition) == 3 * sizeof(uint64_t));
    if (differ(3) != 0)
        return false;
    return (differ(0) | differ(1) | differ(2) | differ(4) | differ(5) | differ(6) |
            uint64_t(a.flags ^ b.flags)) == 0;
}

// Runs a node's module: one that throws loses only its own output for the block.
template <class Run> [[gnu::always_inline]] inline void RunModule(Run&& run)
{
    try
    {
        run();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginModular::Processor::Process plugin");
    }
}
} // namespace

void MAudioPluginModular::CopyBus(float* const* from, float* const* to, int32_t channels, int32_t frames)
{
    // A channel the host left out copies as silence: the destination never keeps an old block.
    for (int32_t ch = 0; ch < channels; ++ch)
        if (!to[ch] || from[ch] == to[ch])
            continue;
        else if (from[ch])
            VectorCopy(to[ch], from[ch], frames);
        else
            VectorZero(to[ch], frames);
}

void MAudioPluginModular::ClearBus(float* const* buffers, int32_t channels, int32_t frames)
{
    for (int32_t ch = 0; ch < channels; ++ch)
        if (buffers[ch])
            VectorZero(buffers[ch], frames);
}

void MAudioPluginModular::ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
{
    const int32_t stride = channelStride;
    const int32_t channels = std::clamp(processingChannelCount, 1, stride);
    const int32_t outputBuses = GetOutputBusCount();
    if (processors.empty() || laneLength <= 0 || graphStride != stride || graphChannels != channels)
        [[unlikely]]
    {
        // No chain (or none built for this layout): each output bus copies its input bus.
        for (int32_t b = 0; b < outputBuses; ++b)
        {
            float* const* out = outputs + b * stride;
            if (inputs && b < inputBusCount)
                CopyBus(inputs + b * stride, out, channels, frames);
            else
                ClearBus(out, channels, frames);
        }
        return;
    }
    // Lane buffers hold laneLength samples: a longer block goes through in pieces.
    if (frames <= laneLength) [[likely]]
    {
        ProcessChunk(inputs, outputs, frames, outputBuses);
        return;
    }
    InPieces(inputs, outputs, frames, [this, outputBuses](float** in, float** out, int32_t n) {
        ProcessChunk(in, out, n, outputBuses);
        return true;
    });
}

[[gnu::always_inline]] inline void MAudioPluginModular::ProcessChunk(float** inputs, float** outputs,
                                                                     int32_t frames, int32_t outputBuses)
{
    const int32_t stride = graphStride, channels = graphChannels;
    const int32_t inputBuses = inputs ? inputBusCount.Get() : 0;

    // A host processing in place hands the same buffers in and out: a writer that went straight
    // to the output would overwrite the input that later nodes still read.
    const bool aliased = HostBuffersPlaced(inputs, outputs, outputBuses)
                             ? placedAliased
                             : PlaceHostBuffers(inputs, outputs, outputBuses);
    // The lanes a node writes are never the ones it reads (it writes the other half), nor are
    // the host's outputs its inputs: the modules are spared the aliasing test.
    // A record the modules took in an earlier block keeps its stamp, and they keep their copies.
    if (!SameRecord(transport, stampedTransport)) [[unlikely]]
    {
        // Once here, not in every module: what a take leaves after the record before.
        chainedFlags = FlagsAfter(stampedTransport, transport);
        previousStamp = transportStamp;
        stampedTransport = transport;
        stampedComplete = IsCompleteRecord(transport);
        // The next of this host's own stamps; a new range when they run out.
        const uint64_t next = transportStamp + 1;
        transportStamp = transportStamp != 0 && uint32_t(next) != 0 ? next : NewTransportStamp();
    }
    const MHostedBlock hosted{&transport, frames,        stampedComplete, true,
                              transportStamp, previousStamp, chainedFlags};
    const MeterFeed feed(*this);
    const bool meters = feed.on;
    // Made only for the walk with meters and the rare node: the plain node needs none of it.
    const auto context = [&] {
        return BlockContext{inputs,   outputs, frames,     channels,       stride,
                            !aliased, meters,  &transport, scratch.data(), hosted};
    };

    // Only the channels the last block sent into start again.
    for (uint32_t written = std::exchange(sendsWritten, 0); written != 0; written &= written - 1)
        sendChannels[size_t(std::countr_zero(written))].count = 0;
    if (inputPassThrough[0] && inputBuses > 0)
        CopyBus(inputs, outputs, channels, frames);
    else if (nodes.empty()) [[unlikely]]
    {
        for (int32_t b = 0; b < outputBuses; ++b)
            ClearBus(outputs + b * stride, channels, frames);
        return;
    }
    if (meters) [[unlikely]]
        WalkMetered(context());
    else
        for (const NodeStep& step : steps)
            if (step.processor->RunsPlain(step)) [[likely]]
                RunModule([&] { step.module->ProcessHostedBlock(step.in, step.out, hosted); });
            else
                step.processor->ProcessRare(step, context());
    if (aliased || outputBuses > finishIdleBuses)
        FinishOutputs(inputs, outputs, frames, outputBuses, aliased, nullptr);
}

[[gnu::always_inline]] inline bool
MAudioPluginModular::HostBuffersPlaced(float* const* inputs, float* const* outputs, int32_t outputBuses) const
{
    const int32_t inSlots = inputs ? inputBusCount * graphStride : -1;
    if (inSlots != placedInputs || outputBuses * graphStride != placedOutputs)
        return false;
    // A word compare per channel: a library compare would cost a call.
    const float* const* placed = placedBuffers.data();
    if (inSlots == 2 && placedOutputs == 2) [[likely]]
    {
        const auto differ = [](const float* a, const float* b) {
            return reinterpret_cast<uintptr_t>(a) ^ reinterpret_cast<uintptr_t>(b);
        };
        return (differ(inputs[0], placed[0]) | differ(inputs[1], placed[1]) | differ(outputs[0], placed[2]) |
                differ(outputs[1], placed[3])) == 0;
    }
    for (int32_t a = 0; a < inSlots; ++a)
        if (inputs[a] != *placed++)
            return false;
    for (int32_t b = 0; b < placedOutputs; ++b)
        if (outputs[b] != *placed++)
            return false;
    return true;
}

bool MAudioPluginModular::PlaceHostBuffers(float** inputs, float** outputs, int32_t outputBuses)
{
    const int32_t inSlots = inputs ? inputBusCount * graphStride : 0;
    const int32_t outSlots = outputBuses * graphStride;
    const bool aliased = OutputsAlias(inputs, outputs, outputBuses);
    for (const HostPlacement& s : hostInputSlots)
        *s.target = inputs && inputs[s.index] ? inputs[s.index] : silence.data();
    for (const HostPlacement& s : hostOutputSlots)
        *s.target = aliased ? s.lane : s.index >= 0 ? outputs[s.index] : scratch.data();
    for (size_t i = 1; i < steps.size(); ++i)
    {
        NodeStep& step = steps[i];
        const NodeStep& last = steps[i - 1];
        step.readsLast =
            step.in && last.outputs > 0 && std::equal(step.in, step.in + graphChannels, last.out);
    }
    // Layouts with more channels than the record holds place their buffers every block.
    placedInputs = inSlots + outSlots <= kPlacedSlots ? (inputs ? inSlots : -1) : kNothingPlaced;
    placedOutputs = outSlots;
    placedAliased = aliased;
    if (placedInputs != kNothingPlaced)
    {
        std::copy_n(inputs, inSlots, placedBuffers.data());
        std::copy_n(outputs, outSlots, placedBuffers.data() + inSlots);
    }
    return aliased;
}

void MAudioPluginModular::WalkMetered(const BlockContext& context)
{
    MeteredBlock metered;
    for (const NodeStep& step : steps)
        step.processor->Process(step, context, metered);
}

bool MAudioPluginModular::OutputsAlias(float* const* inputs, float* const* outputs, int32_t outputBuses) const
{
    const int32_t inSlots = inputs ? inputBusCount * graphStride : 0;
    const int32_t outSlots = outputBuses * graphStride;
    for (int32_t a = 0; a < inSlots; ++a)
        for (int32_t b = 0; b < outSlots; ++b)
            if (inputs[a] && inputs[a] == outputs[b])
                return true;
    return false;
}

float* MAudioPluginModular::NodeLane(const ProcessingNode& node, bool output, int32_t slot,
                                     SnapshotLanes* lanes)
{
    const size_t k = size_t(slot / graphStride);
    if (!output && node.inputIndex[k * size_t(graphStride)] >= 0)
        return silence.data(); // a plug-in input, which the block did not bring
    if (!lanes)
        return (output ? node.outputBuffers : node.inputBuffers)[size_t(slot)];

    const int32_t base = output ? node.outputLaneBase[k] : node.inputLaneBase[k];
    const int32_t half = output ? node.outputHalf[k] : node.inputHalf[k];
    return SlotBuffer(lanes->slots, lanes->stride, base / graphStride, slot % graphStride, half);
}

void MAudioPluginModular::FinishOutputs(float* const* inputs, float** outputs, int32_t frames,
                                        int32_t outputBuses, bool aliased, SnapshotLanes* lanes)
{
    const int32_t stride = graphStride, channels = graphChannels;
    if (aliased)
        for (auto& node : nodes)
            for (int32_t slot = 0; slot < int32_t(node->outputIndex.size()); ++slot)
                if (const int32_t index = node->outputIndex[size_t(slot)]; index >= 0)
                    VectorCopy(outputs[index], NodeLane(*node, true, slot, lanes), frames);
    // The mix list adds into its buses: one that nothing wrote in this block (latency, a lane
    // read again below its writer, a bus without a lane of its own) starts from silence, not
    // from what the host left in it.
    for (int32_t b = 0; b < outputBuses; ++b)
    {
        const bool passed = b == 0 && inputPassThrough[0] && inputs && inputBusCount > 0 && !latencyFlag;
        if (!passed && (size_t(b) >= outputCovered.size() || !outputCovered[size_t(b)]))
            ClearBus(outputs + b * stride, channels, frames);
    }
    for (const OutputMixRecord& mix : outputMix)
    {
        float* const* out = outputs + (mix.destinationLane % outputBuses) * stride;
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            const float* lane =
                lanes ? SlotBuffer(lanes->slots, lanes->stride, mix.sourceLane, ch, mix.sourceHalf)
                      : LaneBuffer(mix.sourceLane, ch, mix.sourceHalf);
            if (out[ch] && lane)
                VectorAddInPlace(out[ch], lane, frames);
        }
    }
}

void MAudioPluginModular::ProcessingNode::PrepareTables(int32_t stride, bool mono)
{
    const auto fill = [&](std::vector<float*>& table, std::vector<HostSlot>& slots,
                          const std::vector<float*>& buffers, const std::vector<int32_t>& indexes,
                          int32_t buses, bool output) {
        table.assign(std::max(size_t(buses * stride), size_t(2)), nullptr);
        slots.clear();
        for (int32_t slot = 0; slot < buses * stride; ++slot)
        {
            // A mono block's second channel is the first one again (outputs: scratch when direct).
            const bool second = mono && stride > 1 && slot % stride == 1;
            const int32_t from = second ? slot - 1 : slot;
            table[size_t(slot)] = buffers[size_t(from)];
            if (const int32_t index = indexes[size_t(from)]; index >= 0)
                slots.push_back({slot, second && output ? -1 : index, buffers[size_t(from)]});
        }
    };
    fill(inputTable, hostInputs, inputBuffers, inputIndex, inputCount, false);
    fill(outputTable, hostOutputs, outputBuffers, outputIndex, outputCount, true);
}

// Inlined into the chain's walk: a call per node, with its register saves, is a good part of
// what a pass-through node costs.
[[gnu::always_inline]] inline void MAudioPluginModular::Processor::Process(const NodeStep& step,
                                                                           const BlockContext& context,
                                                                           MeteredBlock& metered)
{
    MAudioPlugin& plugin = *step.module;
    const int32_t inputs = step.inputs, outputs = step.outputs;
    float** in = step.in;
    float** out = step.out;
    // Only a reading taken right before this node still matches its buffers (without meters
    // there is none).
    const MeteredBlock before = context.meters ? std::exchange(metered, MeteredBlock{}) : MeteredBlock{};
    // The module's bypass is read only where it decides something here: the frame of the
    // module handles its own bypass.
    if (dwb && plugin.IsBypassed())
    {
        HandOn(step, context);
        return;
    }
    // Meters only when the host shows them: the usual chain skips the two calls per node.
    const bool meters = context.meters && !plugin.IsBypassed();
    RunModule([&]() __attribute__((always_inline)) {
        if (meters && inputs > 0)
            UpdateFedInputMeters(in, context.frames, context.channels, before.PeakFor(step.readsLast),
                                 before.MeasuredByFor(step.readsLast));
        plugin.ProcessHostedBlock(in, out, context.hosted);
        if (mute)
            for (int32_t k = 0; k < outputs; ++k)
                ClearBus(out + k * context.stride, context.channels, context.frames);
        if (meters && outputs > 0)
            metered = {out, UpdateFedOutputMeters(out, context.frames, context.channels), this};
    });
    if (feedbackChannel >= 0 || step.laneDelays)
        SendAndDelay(step, context, metered);
}

[[gnu::always_inline]] inline bool MAudioPluginModular::Processor::RunsPlain(const NodeStep& step) const
{
    return !step.laneDelays && !(mute | dwb) && feedbackChannel < 0;
}

[[gnu::noinline]] void MAudioPluginModular::Processor::ProcessRare(const NodeStep& step,
                                                                   const BlockContext& context)
{
    MeteredBlock metered;
    Process(step, context, metered);
}

void MAudioPluginModular::Processor::HandOn(const NodeStep& step, const BlockContext& context)
{
    // Left out of the processing, the processor still hands its input on: a lane it did not
    // write would otherwise carry a stale block.
    const int32_t stride = context.stride;
    for (int32_t k = 0; k < step.outputs; ++k)
        if (k < step.inputs)
            CopyBus(step.in + k * stride, step.out + k * stride, context.channels, context.frames);
        else
            ClearBus(step.out + k * stride, context.channels, context.frames);
    if (step.laneDelays)
        step.laneDelays->Run(context);
}

void MAudioPluginModular::Processor::SendAndDelay(const NodeStep& step, const BlockContext& context,
                                                  MeteredBlock& metered)
{
    if (const int32_t send = feedbackChannel; send >= 0 && send < kSendChannelCount && step.outputs > 0)
        modularHost->Send(send, float(feedbackGain), step.out, context);
    if (step.laneDelays)
    {
        step.laneDelays->Run(context);
        metered = {};
    }
}

void MAudioPluginModular::Send(int32_t index, float gain, float* const* outputs, const BlockContext& context)
{
    if (size_t(index) >= sendChannels.size())
        return;
    SendChannel& send = sendChannels[size_t(index)];
    const int32_t n = context.frames;
    const int32_t channels = std::min(context.channels, int32_t(send.buffers.size()));
    // A channel that already holds this block (a sender before this one) accumulates.
    const bool accumulate = send.count >= n && send.channels == channels;
    send.count = n;
    sendsWritten |= uint32_t(1) << index;
    send.channels = channels;
    workSetupRecord->captures[index].samples = n;
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        float* buffer = send.buffers[size_t(ch)];
        const float* source = outputs[ch];
        if (!source)
            continue;
        if (accumulate)
            for (int32_t s = 0; s < n; ++s)
                buffer[s] += source[s] * gain;
        else
            VectorMultiplyConstant(buffer, source, gain, n);
        ClampBlock(buffer, buffer, n, -kSendLimit, kSendLimit);
    }
}

void MAudioPluginModular::LaneDelays::Run(const BlockContext& context)
{
    const int32_t lanes = int32_t(delay.size());
    const int32_t active = std::min(channels, context.channels);
    for (int32_t l = 0; l < lanes; ++l)
    {
        if (delay[size_t(l)] <= 0)
            continue;
        float* const* lane = buffers.data() + l * channels;
        if (const int32_t bus = inputSource[size_t(l)]; bus >= 0 && context.inputs)
            CopyBus(context.inputs + bus * context.stride, lane, active, context.frames);
        for (int32_t ch = 0; ch < active; ++ch)
            lines[size_t(l * channels + ch)].Process(lane[ch], lane[ch], context.frames);
    }
}
