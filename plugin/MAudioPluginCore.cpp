/*
 * Gives a plug-in object its names, its pair of gated locks and the saving and loading of its own
 * parameter list. Both store operations handle the "#" mark first, because on loading it sets the
 * flag that selects short names for the parameters that follow. A full store then asks the
 * journal, if one is set, whether to note, skip or load the list, and otherwise walks it plainly.
 * A section store never consults the journal.
 */
#include "plugin/MAudioPluginCore.h"

#include "core/containers/MArray.h"
#include "core/threads/MReadWriteLock.h"
#include "params/kinds/MParameterKinds.h"
#include "params/store/MStoreJournal.h"
#include "storage/settings/MXMLItem.h"

namespace
{
const MXMLKey kHashMark("#", HashNoCaseConst("#"));
}

MBufferPool::~MBufferPool()
{
    // The entries hold raw pointers, so the buffers must be released here before the arrays
    // themselves go.
    for (MArray<Entry>& list : entries)
        for (Entry& entry : list)
            MArrayRelease(entry.buffer, true);
}

void MStoreHashMark(MStoreContext& context)
{
    // Without an item the flags stay as the caller set them.
    if (!context.Item)
        return;
    if (context.IsSaving())
    {
        MVariant one;
        one.SetInt8(1);
        context.Item->SetAttribute(kHashMark, one);
        return;
    }
    const MVariant* mark = context.Item->FindValue(kHashMark);
    // Odd marks only: the mark's other bits are free for later forms.
    const bool on = mark && (mark->ToInt64() & 1) != 0;
    // A mark of 1 or 3 turns short names on; 2 or no mark turns them off, even if an earlier item
    // had set the flag.
    context.Flags = on ? uint8_t(context.Flags | MStoreContext::ShortNames)
                       : uint8_t(context.Flags & ~MStoreContext::ShortNames);
}

MAudioPluginCore::MAudioPluginCore(const MInstanceDescriptor& descriptor) : module(descriptor.module)
{
    MakeGatedLocks(false);
    className = pluginName = descriptor.name;
    category = descriptor.text;
}

MAudioPluginCore::~MAudioPluginCore() = default;

void MAudioPluginCore::Destroy()
{
    parameterList.DeleteAll(true, true);
}

void MAudioPluginCore::MakeGatedLocks(bool readWrite)
{
    const auto make = [readWrite]() -> std::unique_ptr<MLock> {
        if (readWrite)
            return std::make_unique<MReadWriteLock>();
        return std::make_unique<MCriticalSection>();
    };
    // Assigning destroys the former lock, so no thread may hold or wait on either one during this
    // call.
    stateLock = std::make_unique<MGatedLock>(blockGate, make());
    processingLock = std::make_unique<MGatedLock>(blockGate, make());
    // LocksAreGated compares against these addresses, so they must be renewed with each new pair.
    gatedLocks[0] = stateLock.get();
    gatedLocks[1] = processingLock.get();
}

void MAudioPluginCore::UseReadWriteLocks()
{
    MakeGatedLocks(true);
    flagsB |= FlagsBReadWriteLocks;
}

int32_t MAudioPluginCore::Store(MStoreContext& context)
{
    MStoreHashMark(context);
    if (MStoreJournal* journal = storeJournal.load(std::memory_order_acquire))
    {
        using Walk = MStoreJournal::Walk;
        const Walk walk = journal->WalkFor(context);
        // A deferred capture is left to the Load walk, which picks it up through
        // TakeDeferredCapture.
        if (walk == Walk::Capture && !journal->CaptureDeferred())
            journal->Capture(parameterList);
        if (walk == Walk::Capture || walk == Walk::Skip)
            return parameterList.GetCount();
        if (walk == Walk::Load)
        {
            journal->BeginWalk(*context.Item);
            // Ends the walk on every way out, including an exception thrown while a parameter
            // loads.
            struct End
            {
                MStoreJournal& journal;
                ~End() { journal.EndWalk(); }
            } end{*journal};
            // A kind that cannot note and load in one step may change other parameters as it
            // loads: the rest of the list is noted before it.
            bool noting = journal->TakeDeferredCapture(parameterList.GetCount());
            for (int32_t i = 0; i < parameterList.GetCount(); ++i)
            {
                MParameter* p = parameterList[i];
                if (!p->IsStored())
                    continue;
                if (noting)
                {
                    if (p->NoteAndLoadInWalk(context, *journal))
                        continue;
                    // If the parameter at index 2 is the first to refuse, 0 and 1 are already
                    // noted and loaded; this notes from 2 on, and 2 and its successors then load
                    // below.
                    journal->Capture(parameterList, i);
                    noting = false;
                }
                p->StoreLoadInWalk(context, false, *journal);
            }
            return parameterList.GetCount();
        }
    }
    for (int32_t i = 0; i < parameterList.GetCount(); ++i)
    {
        if (MParameter* p = parameterList[i]; p->IsStored())
            p->StoreLoad(context, false);
    }
    return parameterList.GetCount();
}

bool MAudioPluginCore::StoreParameterSection(MParameter* parameter, MStoreContext& context)
{
    MStoreHashMark(context);
    const int32_t count = parameterList.GetCount();
    int32_t first = 0;
    while (first < count && parameterList[first] != parameter)
        ++first;
    if (first == count)
        return false;
    // A parameter gets true in StoreLoad only when both it and the starting one carry
    // F2StoreAlways.
    const bool ownBits = (parameter->flags2 & MParameter::F2StoreAlways) != 0;
    for (int32_t i = first; i < count; ++i)
    {
        MParameter* p = parameterList[i];
        // The starting parameter may itself be a header, so it is exempt from ending its own run.
        if (i > first && (p->flags4 & MParameter::F4SectionStart))
        {
            // A section header ends the run, or an on/off header that is not an option.
            const auto* onOff =
                p->GetKind() == MParameterKind::OnOff ? static_cast<MBoolParameter*>(p) : nullptr;
            if (p->GetKind() == MParameterKind::SectionHeader ||
                (onOff && !(onOff->onOffFlags & MBoolParameter::OnOffKeepsRun)))
                break;
        }
        p->StoreLoad(context, ownBits && (p->flags2 & MParameter::F2StoreAlways));
    }
    return true;
}
