// Per-state forwarding of the modular host: the snapshot of the chain (one record per graph
// node) and the start, event, apply and processing operations passed on to the modules. Beside
// the audio thread processing locks are only tried, never waited for; state locks are waited
// for around the one module call; writing a snapshot and making its lane buffers (the set-up
// side) wait. Locks in the one order: the host's processing lock (shared,
// so that no graph build replaces the nodes meanwhile), then a module's processing lock, then
// its state lock.

#include "core/errors/MException.h"
#include "modular/host/MAudioPluginModular.h"
#include "core/threads/MTryLock.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
constexpr int32_t kRecordType = 0x4D534E50; // "MSNP"

struct SnapshotHead
{
    int32_t recordType;
    int32_t graphVersion;
    const MAudioPluginModular* host;
    int32_t nodeCount;
    void* lanes; // the snapshot's own lane buffers, or null
};
static_assert(sizeof(SnapshotHead) <= size_t(MAudioPluginModular::kSnapshotHead));

SnapshotHead HeadOf(const void* snapshot)
{
    SnapshotHead head;
    std::memcpy(&head, snapshot, sizeof head);
    return head;
}

uint8_t* Record(void* snapshot, int32_t i)
{
    uint8_t* table = static_cast<uint8_t*>(snapshot) + MAudioPluginModular::kSnapshotHead;
    int32_t offset;
    std::memcpy(&offset, table + 4 * i, 4);
    return table + offset;
}

MSnapshotModule* SnapshotOf(MAudioPlugin& module)
{
    return dynamic_cast<MSnapshotModule*>(&module);
}

// The host's processing lock, shared: a graph build holds it exclusively for its whole run, so
// while it is held the nodes stay as they are.
MTryLock GraphHeld(MAudioPlugin& host)
{
    return MTryLock(host.GetProcessingLock(), MLockGuard::Shared);
}
} // namespace

bool MAudioPluginModular::IsSnapshotStale(const void* snapshot) const
{
    const SnapshotHead head = HeadOf(snapshot);
    return head.recordType != kRecordType || head.host != this || head.graphVersion != graphVersion.load() ||
           head.nodeCount != GetProcessorCount();
}

int32_t MAudioPluginModular::WriteSnapshot(void* storage, int32_t capacity)
{
    MLockGuard graph(GetProcessingLock(), true, MLockGuard::Shared);
    const int32_t count = GetProcessorCount();
    const int32_t tableBytes = 4 * count;
    int32_t size = kSnapshotHead + tableBytes;
    for (int32_t i = 0; i < count; ++i)
    {
        MSnapshotModule* module = SnapshotOf(GetProcessor(i).GetModule());
        size += std::max(kSnapshotRecordMin, module ? module->WriteSnapshot(nullptr) : 0);
    }
    if (!storage || capacity < kSnapshotHead)
        return size;
    auto* bytes = static_cast<uint8_t*>(storage);
    std::memset(bytes, 0, size_t(kSnapshotHead));
    SnapshotHead head{kRecordType, graphVersion.load(), this, count, nullptr};
    // A half-written snapshot must never be used: one the storage cannot hold (the graph grew
    // since the size was asked for) or one a busy module left unfinished is stale from the start.
    if (capacity < size)
    {
        head.graphVersion = graphVersion.load() - 1;
        std::memcpy(bytes, &head, sizeof head);
        return size;
    }
    uint8_t* table = bytes + kSnapshotHead;
    int32_t offset = tableBytes;
    for (int32_t i = 0; i < count; ++i)
    {
        MAudioPlugin& plugin = GetProcessor(i).GetModule();
        // Processing first, then state: the one order. The state lock is only tried.
        MLockGuard processing(plugin.GetProcessingLock());
        MTryLock state(plugin.GetStateLock(), MLockGuard::Exclusive);
        if (!state.Held())
        {
            head.graphVersion = graphVersion.load() - 1;
            break;
        }
        uint8_t* record = table + offset;
        MSnapshotModule* module = SnapshotOf(plugin);
        const int32_t written = module ? module->WriteSnapshot(record) : 0;
        const int32_t length = std::max(kSnapshotRecordMin, written);
        if (written < kSnapshotRecordMin)
            std::memset(record, 0, size_t(kSnapshotRecordMin));
        MAudioPlugin* owner = &plugin;
        std::memcpy(record, &owner, sizeof owner);
        std::memcpy(table + 4 * i, &offset, 4);
        offset += length;
    }
    std::memcpy(bytes, &head, sizeof head);
    return size;
}

bool MAudioPluginModular::StartSnapshot(const MMIDIMessage& event, void* snapshot)
{
    const MTryLock graph = GraphHeld(*this);
    if (!graph.Held() || IsSnapshotStale(snapshot))
        return false;
    const int32_t channel = event.bytes[0] & 15, note = event.bytes[1] & 127;
    for (int32_t i = 0; i < GetProcessorCount(); ++i)
    {
        MAudioPlugin& plugin = GetProcessor(i).GetModule();
        MTryLock processing(plugin.GetProcessingLock(), MLockGuard::Exclusive);
        if (!processing.Held())
            return false;
        MLockGuard state(plugin.GetStateLock());
        uint8_t* record = Record(snapshot, i);
        uint8_t& active = record[kSnapshotActive];
        if (AcceptsMIDIEvent(i, channel, note))
        {
            active = 1;
            MSnapshotModule* module = SnapshotOf(plugin);
            if (module && !module->StartSnapshot(event, record))
                active = 0;
        }
        else
            active = 0;
    }
    return true;
}

void MAudioPluginModular::ForwardSnapshotEvent(void (MSnapshotModule::*operation)(const MMIDIMessage&, void*),
                                               const MMIDIMessage& event, void* snapshot)
{
    const MTryLock graph = GraphHeld(*this);
    if (!graph.Held() || IsSnapshotStale(snapshot))
        return;
    for (int32_t i = 0; i < GetProcessorCount(); ++i)
    {
        MAudioPlugin& plugin = GetProcessor(i).GetModule();
        MTryLock processing(plugin.GetProcessingLock(), MLockGuard::Exclusive);
        if (!processing.Held())
            continue;
        MLockGuard state(plugin.GetStateLock());
        uint8_t* record = Record(snapshot, i);
        if (MSnapshotModule* module = SnapshotOf(plugin); module && record[kSnapshotActive])
            (module->*operation)(event, record);
    }
}

void MAudioPluginModular::SnapshotEvent1(const MMIDIMessage& event, void* snapshot)
{
    ForwardSnapshotEvent(&MSnapshotModule::SnapshotEvent1, event, snapshot);
}

void MAudioPluginModular::SnapshotEvent2(const MMIDIMessage& event, void* snapshot)
{
    ForwardSnapshotEvent(&MSnapshotModule::SnapshotEvent2, event, snapshot);
}

void MAudioPluginModular::SnapshotEvent3(const MMIDIMessage& event, void* snapshot)
{
    ForwardSnapshotEvent(&MSnapshotModule::SnapshotEvent3, event, snapshot);
}

void MAudioPluginModular::SnapshotEvent4(const MMIDIMessage& event, void* snapshot)
{
    ForwardSnapshotEvent(&MSnapshotModule::SnapshotEvent4, event, snapshot);
}

void MAudioPluginModular::ApplySnapshot(int32_t frames)
{
    if (parametersChanged.exchange(false))
        ParametersChanged();
    RefreshBlockSizes();
    const MTryLock graph = GraphHeld(*this);
    for (int32_t i = 0; graph.Held() && i < GetProcessorCount(); ++i)
        if (MSnapshotModule* module = SnapshotOf(GetProcessor(i).GetModule()))
            module->ApplySnapshot(frames);
}

void MAudioPluginModular::SnapshotNotify(void* argument)
{
    const MTryLock graph = GraphHeld(*this);
    if (!graph.Held())
        return;
    for (auto& node : nodes)
        if (MSnapshotModule* module = SnapshotOf(node->processor->GetModule()))
            module->SnapshotNotify(argument);
}

bool MAudioPluginModular::PrepareSnapshotLanes(void* snapshot)
{
    MLockGuard graph(GetProcessingLock(), true, MLockGuard::Shared);
    if (IsSnapshotStale(snapshot))
        return false;
    SnapshotHead head = HeadOf(snapshot);
    auto lanes = std::make_unique<SnapshotLanes>();
    SizeLaneSlots(lanes->slots, laneCount, laneChannels, channelStride, laneLength);
    lanes->stride = laneStride;
    delete static_cast<SnapshotLanes*>(head.lanes);
    head.lanes = lanes.release();
    std::memcpy(snapshot, &head, sizeof head);
    return true;
}

void MAudioPluginModular::ReleaseSnapshot(void* snapshot)
{
    SnapshotHead head = HeadOf(snapshot);
    if (head.recordType != kRecordType || head.host != this)
        return;
    delete static_cast<SnapshotLanes*>(head.lanes);
    head.lanes = nullptr;
    std::memcpy(snapshot, &head, sizeof head);
}

// ---------------------------------------------------------------------------------------------
// Processing a snapshot (audio thread)

struct MAudioPluginModular::SnapshotBlock
{
    void* argument;
    uint8_t* snapshot;
    float** inputs;
    float** outputs;
    int32_t frames;
    SnapshotLanes* lanes; // own lane buffers, or null for the host's
    bool aliased;
};

namespace
{
// One bus of a node's pointer table: the block's buffers its indexes name, else the lane
// buffers (the snapshot's own, or the ones the build prepared). A mono block hands the first
// pointer twice.
template <class Lane>
void FillBus(float** table, const int32_t* index, float* const* buffers, int32_t stride, bool mono,
             Lane&& lane)
{
    const bool fromBlock = buffers && index[0] >= 0;
    for (int32_t ch = 0; ch < stride; ++ch)
    {
        float* given = fromBlock && index[ch] >= 0 ? buffers[index[ch]] : nullptr;
        table[ch] = given ? given : lane(ch); // a channel the host left out: the lane's own
    }
    if (mono && stride > 1)
        table[1] = table[0];
}

// The module's record processing with its locks tried, never waited for: busy, the outputs are
// silent and the answer is 0.
int32_t ProcessRecord(MAudioPlugin& plugin, MSnapshotModule& module, void* record, float** inputs,
                      float** outputs, int32_t frames, int32_t slots)
{
    if (plugin.hostHoldsLocks)
        return module.ProcessSnapshot(record, inputs, outputs, frames);
    MTryLock processing(plugin.GetProcessingLock(), MLockGuard::Shared);
    if (processing.Held())
    {
        MTryLock state(plugin.GetStateLock(), MLockGuard::Shared);
        if (state.Held())
            return module.ProcessSnapshot(record, inputs, outputs, frames);
    }
    for (int32_t s = 0; s < slots; ++s)
        if (outputs[s])
            std::memset(outputs[s], 0, sizeof(float) * size_t(frames));
    return 0;
}
} // namespace

int32_t MAudioPluginModular::ProcessSnapshot(void* argument, void* snapshot, float** inputs, float** outputs,
                                             int32_t frames, bool ownLanes)
{
    const MTryLock graph = GraphHeld(*this);
    if (!graph.Held() || IsSnapshotStale(snapshot))
        return 3;
    auto* lanes = static_cast<SnapshotLanes*>(HeadOf(snapshot).lanes);
    if (ownLanes && !lanes)
        return 3;
    const int32_t stride = channelStride;
    const int32_t channels = std::clamp(processingChannelCount, 1, stride);
    if (nodes.empty() || laneLength <= 0 || graphStride != stride || graphChannels != channels)
    {
        const int32_t inputBuses = inputs ? inputBusCount.Get() : 0;
        for (int32_t b = 0; b < GetOutputBusCount(); ++b)
            if (b < inputBuses)
                CopyBus(inputs + b * stride, outputs + b * stride, channels, frames);
            else
                ClearBus(outputs + b * stride, channels, frames);
        return 0;
    }
    const bool done = InPieces(inputs, outputs, frames, [&](float** in, float** out, int32_t n) {
        const SnapshotBlock block{argument,
                                  static_cast<uint8_t*>(snapshot),
                                  in,
                                  out,
                                  n,
                                  ownLanes ? lanes : nullptr,
                                  OutputsAlias(in, out, GetOutputBusCount())};
        return ProcessSnapshotChunk(block) != 3;
    });
    return done ? 0 : 3;
}

int32_t MAudioPluginModular::ProcessSnapshotChunk(const SnapshotBlock& block)
{
    if (inputPassThrough[0] && block.inputs && inputBusCount > 0)
        CopyBus(block.inputs, block.outputs, graphChannels, block.frames);
    for (int32_t i = 0; i < int32_t(nodes.size()); ++i)
        if (ProcessSnapshotNode(i, block) == 3)
            return 3;
    FinishOutputs(block.inputs, block.outputs, block.frames, GetOutputBusCount(), block.aliased, block.lanes);
    return 0;
}

int32_t MAudioPluginModular::ProcessSnapshotNode(int32_t i, const SnapshotBlock& block)
{
    ProcessingNode& node = *nodes[size_t(i)];
    Processor& p = *node.processor;
    MAudioPlugin& plugin = p.GetModule();
    const int32_t stride = graphStride, channels = graphChannels, frames = block.frames;
    const bool mono = channels == 1;
    const int32_t inputs = p.processingInputCount, outputs = p.processingOutputCount;
    if (std::max(inputs, outputs) * stride > kMaxChannelSlots)
        return 3;
    // Local tables: the block road may run the same nodes on another thread meanwhile.
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    for (int32_t k = 0; k < inputs; ++k)
        FillBus(in + k * stride, node.inputIndex.data() + k * stride, block.inputs, stride, mono,
                [&](int32_t ch) { return NodeLane(node, false, k * stride + ch, block.lanes); });
    for (int32_t k = 0; k < outputs; ++k)
        FillBus(out + k * stride, node.outputIndex.data() + k * stride,
                block.aliased ? nullptr : block.outputs, stride, mono,
                [&](int32_t ch) { return NodeLane(node, true, k * stride + ch, block.lanes); });

    const bool bypassed = plugin.IsBypassed();
    // Left out (bypass with DWB), inactive or bypassed: the processor hands its input on, so no
    // lane or output it writes keeps an old block.
    const auto handOn = [&] {
        for (int32_t k = 0; k < outputs; ++k)
            if (!p.mute && k < inputs)
                CopyBus(in + k * stride, out + k * stride, channels, frames);
            else
                ClearBus(out + k * stride, channels, frames);
    };
    if (bypassed && p.dwb)
    {
        handOn();
        return 1;
    }
    uint8_t* record = Record(block.snapshot, i);
    if (record[kSnapshotActive])
    {
        MSnapshotModule* module = SnapshotOf(plugin);
        try
        {
            if (module)
                module->PrepareSnapshotBlock(block.argument, record);
            if (!bypassed)
            {
                const int32_t answer = module
                                           ? ProcessRecord(plugin, *module, record, inputs > 0 ? in : nullptr,
                                                           out, frames, outputs * stride)
                                           : 3;
                if (p.mute)
                    for (int32_t k = 0; k < outputs; ++k)
                        ClearBus(out + k * stride, channels, frames);
                return answer;
            }
        }
        catch (const MException&)
        {
            return 0;
        }
        catch (...)
        {
            MTraceSystemException("MAudioPluginModular::ProcessSnapshot plugin");
            return 0;
        }
    }
    handOn();
    return 0;
}
