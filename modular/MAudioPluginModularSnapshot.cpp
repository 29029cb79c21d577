// Per-state forwarding of the modular host: the snapshot of the chain (one record per graph
// node) and the start, event and apply operations passed on to the modules. Processing locks
// are only tried, never waited for (the audio thread may hold them); state locks are waited
// for around the one module call. Locks in the one order: processing, then state.

#include "modular/MAudioPluginModular.h"
#include "plugin/MTryLock.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kRecordType = 0x4D534E50; // "MSNP"

struct SnapshotHead
{
    int32_t recordType;
    int32_t graphVersion;
    const MAudioPluginModular* host;
    int32_t nodeCount;
};
static_assert(sizeof(SnapshotHead) <= size_t(MAudioPluginModular::kSnapshotHead));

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
} // namespace

bool MAudioPluginModular::IsSnapshotStale(const void* snapshot) const
{
    SnapshotHead head;
    std::memcpy(&head, snapshot, sizeof head);
    return head.recordType != kRecordType || head.host != this || head.graphVersion != graphVersion.load() ||
           head.nodeCount != GetProcessorCount();
}

int32_t MAudioPluginModular::WriteSnapshot(void* storage)
{
    const int32_t count = GetProcessorCount();
    const int32_t tableBytes = 4 * count;
    int32_t size = kSnapshotHead + tableBytes;
    for (int32_t i = 0; i < count; ++i)
    {
        MSnapshotModule* module = SnapshotOf(GetProcessor(i).GetModule());
        size += std::max(kSnapshotRecordMin, module ? module->WriteSnapshot(nullptr) : 0);
    }
    if (!storage)
        return size;
    auto* bytes = static_cast<uint8_t*>(storage);
    std::memset(bytes, 0, size_t(kSnapshotHead));
    SnapshotHead head{kRecordType, graphVersion.load(), this, count};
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
            // A module busy elsewhere: a half-written snapshot must never be used.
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
    if (IsSnapshotStale(snapshot))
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
    if (IsSnapshotStale(snapshot))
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

void MAudioPluginModular::ApplySnapshot(void* argument)
{
    if (parametersChanged.exchange(false))
        ParametersChanged();
    for (int32_t i = 0; i < GetProcessorCount(); ++i)
        if (MSnapshotModule* module = SnapshotOf(GetProcessor(i).GetModule()))
            module->ApplySnapshot(argument);
}
