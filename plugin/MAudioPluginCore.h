#pragma once

// The root of every plug-in object: its names and category, the set-up record it may share
// with the plug-ins it hosts, its state, processing and editor locks, its own parameter list
// and the store operations over that list. MAudioPluginBase (the host side) derives from it.
//
// Lock order (see MAudioPluginBase.h for the whole rule): ProcessingLock, then StateLock,
// then the base's PluginLock. Both lock pointers may be replaced by MReadWriteLocks before
// first use (a host plug-in does it for the plug-ins it hosts).

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "params/MParameter.h"
#include "plugin/editor/MEditorLock.h"
#include "plugin/frame/MBlockGate.h"
#include "plugin/presets/MPresetClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MModule;
class MStoreJournal;
struct MStoreContext;

// What a host adapter hands to a plug-in constructor.
struct MInstanceDescriptor
{
    MModule* module = nullptr;
    MString name;
    MString text;
};

// Per-size pools of aligned float buffers that a modular host lends to its modules.
struct MBufferPool
{
    struct Entry
    {
        float* buffer = nullptr;
        int32_t size = 0;
        int32_t used = 0;
    };
    ~MBufferPool();
    MArray<Entry> entries[16];
};

// Samples a module collects during a block for the editor's analyzer or tuner of one source;
// the processing pass hands them over at the end of the block and empties the counts.
struct MSampleCapture
{
    int32_t samples = 0;
    int32_t secondCount = 0;
    std::vector<float*> channels; // set up by the module that captures
};

// One phase shared by the modulators of a sync group, across the plug-ins of a chain: the
// first modulator of a block claims it and sets rate and phase, the others adopt them
// (MAudioPlugin::SyncPhaseSlot); the frame advances it once per block.
struct MPhaseSlot
{
    bool claimed = false;
    uint32_t useCount = 0;
    uint32_t claimedAt = 0; // the use counter when claimed
    double startPhase = 0;
    double nextPhase = 0; // the start phase of the next block
    double rate = 0;
};

struct MSetupRecord
{
    static constexpr int32_t kCaptureSources = 16;
    static constexpr int32_t kPhaseSlots = 4;

    std::unique_ptr<MBufferPool> bufferPool;
    // "Parameter replacement log": one line per name rewritten by the old-name lookup.
    MString replacementLog;
    MSampleCapture captures[kCaptureSources]; // source numbers 1..16
    MPhaseSlot phaseSlots[kPhaseSlots];
};

// Writes the "#" mark when saving; when loading, selects the short parameter names exactly
// when the item carries a true "#" (a missing mark clears the selection).
void MStoreHashMark(MStoreContext& context);

class MAudioPluginCore : public MEventTarget, public MPresetClient, public MParameterOwner
{
public:
    enum : uint8_t
    {
        FlagsAHosted = 1 << 7,
        FlagsAPassOn = 1 << 6,
        FlagsAHostedCreated = 1 << 0,
        FlagsBReadWriteLocks = 1 << 0,
        FlagsBSharesWorkRecord = 1 << 1,
        FlagsBSetupDone = 1 << 2,
    };

    explicit MAudioPluginCore(const MInstanceDescriptor& descriptor);
    ~MAudioPluginCore() override;
    MAudioPluginCore(const MAudioPluginCore&) = delete;
    MAudioPluginCore& operator=(const MAudioPluginCore&) = delete;

    virtual void PostAttach() {}
    // Forgets the own parameter list (the parameters belong to their holders).
    virtual void Destroy();
    virtual void ResetHook() {}
    // The "#" mark, then every stored parameter in list order; returns the list's count.
    virtual int32_t Store(MStoreContext& context);
    virtual void StoreSettingsFile(MStoreContext& context) { Store(context); }
    virtual void StoreState(MStoreContext& context) { Store(context); }
    // Stores the parameter and those after it up to the next section header; false when the
    // parameter is not in the list.
    virtual bool StoreParameterSection(MParameter* parameter, MStoreContext& context);
    virtual MString GetExtraText() const { return MString(); }
    virtual MString GetClassName() const { return className; }
    virtual void PendingUpdateA() {}
    virtual void PendingUpdateB() {}

    // Replaces both locks by reader-writer locks (before any use).
    void UseReadWriteLocks();
    MLock& GetStateLock() { return *stateLock; }
    MLock& GetProcessingLock() { return *processingLock; }
    MPointerArray<MParameter>& Parameters() { return parameterList; }
    // The adapters' process entries, before they read the block's values (MBlockGate).
    void ClaimBlockThread() { blockGate.ClaimBlockThread(); }

    uint8_t flagsA = 0x10;
    uint8_t flagsB = 2;
    MSetupRecord setupRecord;
    MSetupRecord* sharedSetupRecord = &setupRecord;
    MSetupRecord* const workSetupRecord = &setupRecord;
    MEditorLock editorLock;
    // Orders the GUI's reads and resizes of what the audio thread writes for displays (the
    // modulators' meter histories); the audio thread only tries it and skips a point it meets.
    MCriticalSection displayLock;
    MModule* module = nullptr;
    MBareEvent setupDoneEvent;
    // Set for one load transaction: the own parameter walk of Store notes into it, or skips
    // (see MStoreJournal::Walk). Atomic: a save on another thread reads it.
    std::atomic<MStoreJournal*> storeJournal{nullptr};
    MString className, pluginName, category;

protected:
    // Made before the locks that use it. The block enters through the gate while both lock
    // pointers are still the gated pair made here (a test may put others in their place before
    // the first block).
    MBlockGate blockGate;
    std::unique_ptr<MLock> stateLock;
    std::unique_ptr<MLock> processingLock;
    const MLock* gatedLocks[2] = {};
    void MakeGatedLocks(bool readWrite);
    bool LocksAreGated() const
    {
        return stateLock.get() == gatedLocks[0] && processingLock.get() == gatedLocks[1];
    }
};
