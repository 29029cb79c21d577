// The host parameter table: adding rows, building and clearing it, the names digest.

#include "plugin/MAudioPluginBase.h"

#include "core/errors/MException.h"
#include "core/memory/MBlockPool.h"
#include "core/memory/MLastingObject.h"
#include "params/kinds/MParameterKinds.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/streams/MHashStream.h"

#include <algorithm>
#include <optional>
#include <utility>

static_assert(alignof(MAudioPluginBase::Parameter) <= 8, "pool blocks are 8-byte aligned");

namespace
{
// Lasting: a table's rows may still go while static objects are destroyed. 64 KiB chunks hold
// the rows of a few instances; pages an instance never reaches are never touched.
constexpr int32_t kRowChunkSize = 65536;
constexpr int32_t kRowRun = 32; // the rows NewRow takes from the pool at once

MBlockPool& RowPool()
{
    static constinit MLastingObject<MBlockPool> pool;
    return pool.Get(
        [] { return new MBlockPool(int32_t(sizeof(MAudioPluginBase::Parameter)), kRowChunkSize); });
}

// The length of MString::JoinWithDash(first, second) for a second text of secondLength
// characters: a row's prefix, joined to a further prefix in front of it.
uint16_t JoinedPrefixLength(const MString& first, int32_t secondLength)
{
    const int32_t n = first.Length();
    int32_t length = secondLength;
    if (n > 0 && secondLength > 0)
        length = n + (n >= 2 && first[n - 2] == '-' && first[n - 1] == ' ' ? 0 : 3) + secondLength;
    else if (n > 0)
        length = n;
    return uint16_t(std::min(length, 0xFFFF));
}
} // namespace

void* MAudioPluginBase::Parameter::operator new(size_t size)
{
    // Parameter is final: every row is one block of the pool's size.
    (void)size;
    return RowPool().Allocate();
}

void MAudioPluginBase::Parameter::operator delete(void* row)
{
    RowPool().Free(row);
}

MAudioPluginBase::Parameter* MAudioPluginBase::NewRow()
{
    MBlockPool& pool = RowPool();
    if (spareRowCount == 0)
        spareRows = pool.TakeRun(kRowRun, spareRowCount);
    void* block = spareRows;
    spareRows = static_cast<char*>(spareRows) + pool.GetBlockSize();
    --spareRowCount;
    // Parameter's own operator delete gives the block back to the pool when the row goes.
    return ::new (block) Parameter();
}

void MAudioPluginBase::ReturnSpareRows()
{
    if (spareRowCount == 0)
        return;
    MBlockPool::SetRun(spareRows, nullptr, spareRowCount);
    RowPool().FreeRuns(spareRows, spareRows);
    spareRows = nullptr;
    spareRowCount = 0;
}

MAudioPluginBase::Parameter* MAudioPluginBase::AddParameter(MParameter* p, MString prefix)
{
    const MString name = p->GetName(true);
    std::unique_ptr<Parameter> row(NewRow());
    row->param = p;
    row->plugin = this;
    row->fullName = InternRowName(prefix, name);
    row->prefixLength = JoinedPrefixLength(prefix, 0);
    if (!p->owner)
        p->owner = this;
    hostParameters.push_back(std::move(row));
    return hostParameters.back().get();
}

MAudioPluginBase::Parameter* MAudioPluginBase::AddParameterInGroup(MParameter* p, MString prefix,
                                                                   int32_t group, int32_t automatable,
                                                                   bool keepHigherGroup)
{
    p->groupIndex = keepHigherGroup && p->groupIndex > group ? p->groupIndex : group;
    if (automatable >= 0)
        p->flags0 = automatable ? uint8_t(p->flags0 | MParameter::F0Automatable)
                                : uint8_t(p->flags0 & ~MParameter::F0Automatable);
    return AddParameter(p, prefix);
}

MAudioPluginBase::Parameter* MAudioPluginBase::AddBorrowedParameter(const Parameter& source, MString prefix)
{
    std::unique_ptr<Parameter> row(NewRow());
    row->param = source.param;
    row->plugin = this;
    row->fullName = InternRowName(prefix, MString::FromCString(source.fullName));
    row->borrowed = 1;
    hostParameters.push_back(std::move(row));
    return hostParameters.back().get();
}

const char* MAudioPluginBase::InternRowName(const MString& prefix, const MString& name)
{
    if (const char* shared = MSharedStringSet::Process().AddJoinedWithDash(prefix, name))
        return shared;
    return namePool->AddJoinedWithDash(prefix, name);
}

void MAudioPluginBase::AddParameterWithModulation(MParameter* p, const MString& prefix)
{
    p->RegisterWithModulation(*this, prefix);
}

void MAudioPluginBase::AddHostParameter(MParameter* parameter, const MString& prefix)
{
    AddParameter(parameter, prefix);
}

void MAudioPluginBase::AddParameterGroup(MParameterGroup* group)
{
    if (std::find(parameterGroups.begin(), parameterGroups.end(), group) == parameterGroups.end())
        parameterGroups.push_back(group);
}

void MAudioPluginBase::RemoveParameterGroup(MParameterGroup* group)
{
    parameterGroups.erase(std::remove(parameterGroups.begin(), parameterGroups.end(), group),
                          parameterGroups.end());
}

void MAudioPluginBase::AddParameterList(const MPointerArray<MParameter>& list, MString prefix)
{
    MString section, group, current = prefix;
    for (MParameter* s : list)
    {
        if (s->GetKind() == MParameterKind::OnOff)
        {
            const bool sectionStart = (s->flags4 & MParameter::F4SectionStart) != 0;
            if (static_cast<MBoolParameter*>(s)->onOffFlags & MBoolParameter::OnOffNoGroup)
            {
                if (sectionStart)
                    section = group = MString();
            }
            else if (sectionStart)
                section = group = s->displayName;
            else
                group = MString::JoinWithDash(section, MString(s->displayName));
            current = MString::JoinWithDash(prefix, group);
        }
        // A modulation's own parameters come right after the parameter they modulate.
        if ((s->flags0 & MParameter::F0InHostList) && !(s->flags0 & MParameter::F0StartsOff) &&
            !(s->flags4 & MParameter::F4ModulationPart))
            AddParameterWithModulation(s, current);
    }
}

void MAudioPluginBase::AddParameterSets(const MPointerArray<MParameterSet>& sets, MString prefix)
{
    for (MParameterSet* set : sets)
    {
        const size_t first = hostParameters.size();
        set->AddParameters(*this);
        if (prefix.IsEmpty())
            continue;
        for (size_t i = first; i < hostParameters.size(); ++i)
        {
            Parameter& row = *hostParameters[i];
            row.fullName = InternRowName(prefix, MString::FromCString(row.fullName));
            row.prefixLength = JoinedPrefixLength(prefix, row.prefixLength);
        }
    }
}

void MAudioPluginBase::CreateParameterList()
{
    AddParameterList(parameterList, MString());
    AddParameterSets(parameterSets2, MString());
    AddParameterSets(parameterSets, MString());
    for (MParameterGroup* group : parameterGroups)
        group->RegisterParameters(*this);
}

bool MAudioPluginBase::RowsReachHost() const
{
    // A hosted plug-in never gets a host interface of its own (its host's table reports its
    // parameters), so its rows' change and touch handlers would only find none; a top-level
    // one may be attached after its build.
    return hostInterface || !(flagsA & FlagsAHosted);
}

uint8_t MAudioPluginBase::RowFollows(const Parameter& row) const
{
    return uint8_t((RowsReachHost() ? MParameterFollower::FollowsDisplay : 0) |
                   (row.borrowed ? 0 : MParameterFollower::FollowsValue));
}

void MAudioPluginBase::ConnectRow(Parameter& row)
{
    MParameter* p = row.param;
    p->flags0 |= MParameter::F0ApplyByEvent;
    p->Follow_Locked(row, RowFollows(row));
}

bool MAudioPluginBase::RowStillConnected(const Parameter& row) const
{
    // Listed for what ConnectRow lists it for now: a parameter that died left its followers
    // listed for nothing.
    return row.Follows() == RowFollows(row);
}

void MAudioPluginBase::CollectRows_Locked()
{
    workSetupRecord->replacementLog = MString();
    CreateParameterList();
    AdjustParameterFlags();
    const auto automatable = [](const Parameter& row) {
        return (row.param->flags0 & MParameter::F0Automatable) != 0;
    };
    if (!(flagsA & FlagsAHosted))
    {
        size_t j = 0;
        for (size_t i = 0; i < hostParameters.size(); ++i)
            if (automatable(*hostParameters[i]))
            {
                if (j < i)
                    std::swap(hostParameters[j], hostParameters[i]);
                ++j;
            }
    }
}

void MAudioPluginBase::FinishRows_Locked(bool resolveLinks, bool connect)
{
    ClearPendingAutomation();
    // Room for every row's queued host value and a few ramps, before the host can use them.
    // A hosted plug-in gets no host values (they reach its host's rows) and its ramps come
    // only from its editor's edits, off the audio thread: it makes each when first needed.
    // The rows a host's automation reaches (the automatable ones, first, once a host is
    // attached) find their ramp at once; an editor's edit of another row walks the few
    // pending ramps.
    const auto automatable = [](const std::unique_ptr<Parameter>& row) {
        return (row->param->flags0 & MParameter::F0Automatable) != 0;
    };
    ramps.SetRowCount(!RowsReachHost() ? 0
                      : hostInterface
                          ? int32_t(std::count_if(hostParameters.begin(), hostParameters.end(), automatable))
                          : int32_t(hostParameters.size()));
    if (RowsReachHost())
    {
        hostValues.Reserve(int32_t(hostParameters.size()));
        if (broughtInBlock.size() < hostParameters.size())
        {
            broughtInBlock.resize(hostParameters.size(), 0);
            broughtValue.resize(hostParameters.size(), 0.0);
        }
        ramps.Reserve(std::min(int32_t(hostParameters.size()), 32));
    }
    int32_t count = 0;
    // The rows are listed under one hold of the event lock, not one for each row.
    std::optional<MEventLockGuard> events;
    if (connect)
        events.emplace();
    for (size_t i = 0; i < hostParameters.size(); ++i)
    {
        Parameter& row = *hostParameters[i];
        row.index = int32_t(i);
        if (row.param->owner == this)
            row.param->hostIndex = int32_t(i);
        if (connect)
            ConnectRow(row);
        else
            row.param->flags0 |= MParameter::F0ApplyByEvent;
        count += (row.param->flags0 & MParameter::F0Automatable) ? 1 : 0;
    }
    events.reset();
    ReturnSpareRows();
    hostParameterCount = count;
    for (auto& row : hostParameters)
        row->lastValue = row->param->GetNormalized();
    if (resolveLinks)
        ResolveParameterLinks();
    for (auto& row : hostParameters)
        row->param->SyncProcessingValue();
}

void MAudioPluginBase::RebuildParameterList(bool resolveLinks)
{
    // StateLock before PluginLock (the order in the header): the queue is cleared inside. The
    // test for a built table is made under both, so two threads cannot both build it.
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    MLockGuard table(pluginLock, true, MLockGuard::Exclusive);
    if (!(stateFlags & BuildsParameterList) || !hostParameters.empty())
        return;
    CollectRows_Locked();
    FinishRows_Locked(resolveLinks, true);
}

void MAudioPluginBase::RenewParameterList()
{
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    MLockGuard table(pluginLock, true, MLockGuard::Exclusive);
    // The rows of the table as it stood, until the new list is compared with them.
    std::vector<std::unique_ptr<Parameter>> former;
    former.swap(hostParameters);
    ClearTable_Locked();
    if (!(stateFlags & BuildsParameterList))
        return;
    CollectRows_Locked();
    // The same parameters in the same places (a load that renamed rows but made or removed
    // none): the former rows stay, connected as they are, under the new names. Connecting
    // every row again is most of a build's time.
    bool same = former.size() == hostParameters.size();
    for (size_t i = 0; same && i < former.size(); ++i)
        same = former[i]->param == hostParameters[i]->param &&
               former[i]->borrowed == hostParameters[i]->borrowed && RowStillConnected(*former[i]);
    if (same)
        for (size_t i = 0; i < former.size(); ++i)
        {
            former[i]->fullName = hostParameters[i]->fullName;
            former[i]->prefixLength = hostParameters[i]->prefixLength;
            former[i]->syncedInSetup = 0;
            std::swap(former[i], hostParameters[i]);
        }
    // Otherwise the former rows let go before the new ones connect, as after a clear: the
    // events' handler lists never hold both.
    former.clear();
    FinishRows_Locked(true, !same);
}

bool MAudioPluginBase::RowsCanStay_Locked() const
{
    if (!(stateFlags & BuildsParameterList) || hostParameters.empty())
        return false;
    // A build puts the automatable rows first: a flag that moved since needs the new order.
    bool automatableEnds = false;
    for (const auto& row : hostParameters)
    {
        if (!RowStillConnected(*row))
            return false;
        const bool automatable = (row->param->flags0 & MParameter::F0Automatable) != 0;
        if (automatable && automatableEnds && !(flagsA & FlagsAHosted))
            return false;
        automatableEnds = automatableEnds || !automatable;
    }
    return true;
}

void MAudioPluginBase::RenameRows()
{
    {
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        MLockGuard table(pluginLock, true, MLockGuard::Exclusive);
        AdjustParameterFlags();
        if (RowsCanStay_Locked())
        {
            // What a build clears, but the rows and the pointer lookup, which stay valid.
            hostValues.Clear();
            nameSlots.clear();
            similarityCache.clear();
            for (auto& row : hostParameters)
            {
                RenameRow_Locked(*row);
                row->syncedInSetup = 0;
            }
            FinishRows_Locked(true, false);
            return;
        }
    }
    RenewParameterList();
}

void MAudioPluginBase::ClearTable_Locked()
{
    hostParameterCount = 0;
    ClearPendingAutomation();
    hostValues.Clear();
    nameSlots.clear();
    pointerMap.clear();
    similarityCache.clear();
    namePool.reset(new MStringSet);
}

void MAudioPluginBase::ClearParameters()
{
    try
    {
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        MLockGuard table(pluginLock, true, MLockGuard::Exclusive);
        ClearTable_Locked();
        {
            // Every row leaves its parameter under one hold of the event lock, not one each.
            MEventLockGuard events;
            for (auto& row : hostParameters)
                row->Unfollow_Locked();
        }
        // And the rows go back to their pool as one chain, under one hold of its lock.
        void* first = nullptr;
        void* last = nullptr;
        for (auto& held : hostParameters)
        {
            Parameter* row = held.release();
            row->~Parameter();
            MBlockPool::SetChainNext(row, first);
            first = row;
            if (!last)
                last = row;
        }
        hostParameters.clear();
        RowPool().FreeChain(first, last);
        ReturnSpareRows();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::ClearParameters");
    }
}

void MAudioPluginBase::Destroy()
{
    MAudioPluginCore::Destroy();
    ClearParameters();
}

void MAudioPluginBase::PostAttach()
{
    RebuildParameterList(true);
    parameterNamesDigest = ParameterNamesDigest();
}

MString MAudioPluginBase::ParameterNamesDigest()
{
    if ((flagsA & FlagsAHosted) || !hostInterface)
        return MString();
    MString names;
    for (int32_t i = 0; i < GetHostParameterCount(); ++i)
        names.Append(GetParameterRowName(i, true));
    return MD5HexText(names);
}

void MAudioPluginBase::UpdateParameterNamesDigest(bool force)
{
    if (!hostInterface)
        return;
    MString digest = ParameterNamesDigest();
    if (force || CompareNoCase(digest, parameterNamesDigest) != 0)
    {
        hostInterface->UpdateParameterNames();
        parameterNamesDigest = digest;
    }
}
