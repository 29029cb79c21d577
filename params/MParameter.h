#pragma once

// The parameter object under every automatable or stored setting. A parameter raises its
// change event at once when its value is applied and posts one deferred host notification
// per burst of changes to the global event queue, which the GUI timer drains.

#include "core/containers/MArray.h"
#include "core/events/MEvent.h"
#include "core/events/MOwedPost.h"
#include "core/text/MString.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MParameter;
class MParameterModulation;
class MHostParameterList;
class MStoreJournal;
class MTypedValue;
struct MStoreContext;
class MXMLKey;
class MXMLNodeKey;

// What a parameter needs of the object that owns it (a plug-in, a module, an editor): the
// list it is entered in and the mark that tells the owner some parameter changed.
class MParameterOwner
{
public:
    virtual ~MParameterOwner() = default;
    MPointerArray<MParameter> parameterList;
    std::atomic<bool> parametersChanged{false};
};

// What a parameter needs of the control that shows it.
class MParameterView
{
public:
    virtual ~MParameterView() = default;
    virtual void Enable(bool enabled) = 0;
    virtual bool SetVisible(bool visible) = 0;
    virtual void SetChecked(bool checked) = 0;
};

// An object attached to a parameter slot; the parameter deletes owned ones.
class MParameterAttachment
{
public:
    virtual ~MParameterAttachment() = default;
};

// What GetKind reports: which concrete family a parameter belongs to, for code that stores
// or lists parameters without knowing their classes. The numbers are those of the stored and
// host-facing forms.
enum class MParameterKind : int32_t
{
    Real = 1, // MValueParameter and every real kind
    Integer = 2,
    List = 3,
    Switch = 4,
    FilePath = 6,
    OnOff = 7,
    SectionHeader = 8, // a kind of its own whose section start ends a stored run
};

// Aligned to a cache line: the walks over thousands of parameters read the head line and the
// few lines of the kind's number, each parameter starting where a line does.
class alignas(64) MParameterBase : public MEventTarget
{
public:
    // Flag bits (see the accessors of MParameter).
    enum : uint8_t
    {
        // A change cuts a block short at its time; a macro takes it from its targets.
        F0CutsBlocks = 1 << 0,
        F0Discrete = 1 << 1,
        F0StartsOff = 1 << 2,
        // A parameter list adds the parameter to the host's table (AddParameterList).
        F0InHostList = 1 << 3,
        F0Automatable = 1 << 4,
        F0ApplyByEvent = 1 << 5,
        F0MarksOwner = 1 << 6,
        // Set at construction; a macro clears it on its inner settings. Nothing reads it yet.
        F0TopLevel = 1 << 7,
        // The bits a macro takes from the targets of its links.
        F0TakenFromTargets = F0CutsBlocks | F0Discrete,
        F1Enabled = 1 << 2,
        F1Stored = 1 << 7,
        F2InPresets = 1 << 0,
        // Cleared by the on/off and the integer set-ups. Nothing reads them yet.
        F2Spare1 = 1 << 1,
        F2Spare2 = 1 << 2,
        F2ReportToHost = 1 << 3,
        F2Modulated = 1 << 4,
        F2HasAlternateName = 1 << 5,
        F2StoreAlways = 1 << 6,
        F2KeepLastCharacter = 1 << 7,
        F3KeepSecondLastCharacter = 1 << 0,
        F4ModulationPart = 1 << 0, // one of a modulation object's own parameters
        F4Visible = 1 << 1,
        F4SectionStart = 1 << 3,
        F4GenericReference = 1 << 4,
    };

    MParameterBase();
    MParameterBase(const MParameterBase&) = delete;
    MParameterBase& operator=(const MParameterBase&) = delete;
    ~MParameterBase() override;

    virtual MParameterKind GetKind() const { return MParameterKind::Real; }
    virtual MTypedValue* GetValueObject() { return nullptr; }
    virtual MString GetHelpText() const;
    virtual void ApplyNormalized(double x);
    virtual bool SetNormalized(double x);
    virtual double GetProcessingNormalized() const { return GetNormalized(); }
    virtual double GetNormalized() const { return 0; }
    virtual void SyncProcessingValue() {}
    virtual void ResetRamp() {}
    virtual double GetDefaultNormalized() const { return 0.5; }
    virtual int32_t GetStepCount() const { return 0; }
    virtual void Clamp() {}
    virtual void Execute() {}
    virtual void Randomize() {}
    virtual bool ScaleBy(double factor)
    {
        (void)factor;
        return false;
    }
    virtual MParameterModulation* GetModulation() const { return nullptr; }
    virtual void* GetLink() const { return nullptr; }
    virtual MString GetName(bool alternate) const
    {
        (void)alternate;
        return MString();
    }
    virtual bool HasLink() const { return false; }
    virtual MString GetLinkText(bool) const { return MString(); }
    virtual MString GetValueText() const { return NormalizedToText(GetNormalized()); }
    virtual MString NormalizedToText(double x) const
    {
        (void)x;
        return MString();
    }
    // The text read as a number; a text naming a non-finite number gives the current position.
    virtual double TextToNormalized(const MString& text) const;
    virtual MString GetInfoText() const { return MString(); }
    virtual void StoreLoad(const MStoreContext& context, bool always)
    {
        (void)context;
        (void)always;
    }

    // Marks the owner and raises the change event at once; true when a handler ran.
    bool NotifyChanged();
    // Only the owner's mark (when the parameter marks its owner): its next block looks again.
    void MarkOwnerChanged();
    // Posts the host notification unless nobody listens or one is still pending or owed; true.
    // A thread that must not wait (inside MNoWaitScope) only tries the event lock and, when
    // another thread holds it, leaves the notification owed to the GUI side (MOwedPost): the
    // next drain of the queue posts it, and its handlers read the newest value.
    bool QueueChangeNotification(double x = 0);
    // The audio thread's form in any scope: never waits; false when the notification was owed
    // rather than posted (callers that settle a reading, meters, look again next block).
    bool TryQueueChangeNotification()
    {
        // Meters call this every block; most of them have nobody listening.
        return !HostNotifyListened() || TryQueueListenedNotification();
    }

protected:
    // The events and the help text live in a block of their own, made by the first connect
    // (or the first help text); each event is made at its first connect. The walks over
    // thousands of parameters (store, load, set-up) read none of it. A host table's row
    // connects the GUI update, value, refresh and edit events together (most parameters of
    // an instance), so those four have their room inside the block; the host notification
    // and the change event, which few parameters have, are blocks of their own. An event once
    // made stays until the parameter goes, so a reader on any thread finds nothing (nobody
    // listens) or a whole event; nothing is made by reading or raising.
    struct HostNotify
    {
        MBareEvent event;
        // After the event, so it leaves the owed list before the event it posts goes.
        struct OwedNotification final : MOwedPost
        {
            MParameterBase* parameter = nullptr;
            void PostOwed_Locked() override { parameter->PostChangeNotification_Locked(); }
        } owed;
    };
    // Room for an event that is constructed in place when it is first made.
    template <class E> struct EventRoom
    {
        EventRoom() {}
        ~EventRoom() {}
        union {
            E event;
        };
    };
    enum RowSlot : int32_t
    {
        SlotGuiUpdate,
        SlotValue,
        SlotEdit
    };
    struct Events
    {
        // Per row slot a bit set once its event is constructed (low half) and one for the
        // thread that constructs it (high half).
        std::atomic<uint8_t> made{0};
        std::atomic<HostNotify*> hostNotify{nullptr};
        std::atomic<MBareEvent*> change{nullptr};
        // No row connects it: a block of its own, made by whoever listens.
        std::atomic<MImmediateBareEvent*> refresh{nullptr};
        MString4 helpText; // read by the GUI alone
        // Raised at once only (nothing posts them): no room for pending payloads.
        EventRoom<MImmediateBareEvent> bare[2];
        EventRoom<MImmediateValueEvent> edit;
    };
    Events& MadeEvents() const;
    HostNotify& MadeHostNotify() const;
    MBareEvent& MadeChange() const;
    MImmediateBareEvent& MadeRefresh() const;
    MImmediateBareEvent& MadeBare(int32_t slot) const;
    MImmediateValueEvent& MadeEdit() const;
    // Constructs row slot's event in place unless it was.
    void MakeRowEvent(Events& events, int32_t slot) const;
    MImmediateBareEvent* FoundBare(int32_t slot) const
    {
        Events* events = eventBlock.load(std::memory_order_acquire);
        return events && (events->made.load(std::memory_order_acquire) & (1u << slot))
                   ? &events->bare[slot].event
                   : nullptr;
    }
    MBareEvent* FoundChange() const
    {
        const Events* events = eventBlock.load(std::memory_order_acquire);
        return events ? events->change.load(std::memory_order_acquire) : nullptr;
    }
    HostNotify* FoundHostNotify() const
    {
        const Events* events = eventBlock.load(std::memory_order_acquire);
        return events ? events->hostNotify.load(std::memory_order_acquire) : nullptr;
    }
    // Raises an event at once when it was made; true when a handler ran.
    bool RaiseNow(MEventWith<MEventPayload>* event) const;
    bool HasEventBlock() const { return eventBlock.load(std::memory_order_acquire) != nullptr; }

public:
    // The events, each made here on first use (this may allocate: not on the audio thread).
    // Raising through RaiseGuiUpdate or the parameter's own paths makes nothing.
    MBareEvent& hostNotifyEvent() const { return MadeHostNotify().event; }
    MBareEvent& changeEvent() const { return MadeChange(); }
    MImmediateBareEvent& guiUpdateEvent() const { return MadeBare(SlotGuiUpdate); }
    MImmediateBareEvent& valueEvent() const { return MadeBare(SlotValue); }
    MImmediateBareEvent& refreshEvent() const { return MadeRefresh(); }
    MImmediateValueEvent& editEvent() const { return MadeEdit(); }
    MString4& helpText() const { return MadeEvents().helpText; }
    // Whether the host notification has a handler, without making it (any thread, no lock).
    bool HostNotifyListened() const
    {
        const HostNotify* notify = FoundHostNotify();
        return notify && notify->event.HasHandlersHint();
    }
    // Raises the GUI update event at once when something connected it; true when a handler ran.
    bool RaiseGuiUpdate() const { return RaiseNow(FoundBare(SlotGuiUpdate)); }
    // How many of the events were made, for tests of what an instance keeps.
    int32_t GetMadeEventCount() const;

    // What the walks read comes first, in the head line with the table pointer.
    uint8_t flags0 = 0xD8;
    uint8_t flags1 = 0x85;
    uint8_t flags2 = 0x4F;
    uint8_t flags3 = 0;
    int32_t hostIndex = 0;

protected:
    // The four forms of the reference name as keys (see MParameter::GetReferenceKey).
    struct ReferenceKeys;
    mutable std::atomic<ReferenceKeys*> referenceKeys{nullptr};

public:
    MString4 shortId;
    uint8_t flags4 = 0x5E;
    // Beside the flags, where the line had room.
    uint16_t optionWord = 0;
    int32_t groupIndex = 0;
    MParameterOwner* owner = nullptr;
    int64_t word = 0;

private:
    mutable std::atomic<Events*> eventBlock{nullptr};

private:
    // Nothing to post: nobody listens, or a waiting notification covers the change. No lock.
    bool NotificationCovered() const;
    bool TryQueueListenedNotification();
    void PostChangeNotification_Locked();
};

class MParameter : public MParameterBase
{
public:
    struct AttachmentSlot
    {
        int32_t index = -1;
        int32_t ownership = 0; // 2: the parameter deletes the object
        MParameterAttachment* object = nullptr;
    };

    MParameter() = default;
    ~MParameter() override;

    MString GetName(bool alternate) const override;
    // Creates the parameter's own edit control; null: the caller builds a standard one.
    virtual MParameterView* CreateEditControl(void* parent, int32_t* flags)
    {
        (void)parent;
        (void)flags;
        return nullptr;
    }
    virtual void DetachControl()
    {
        if (extras)
            extras->control = nullptr;
    }
    virtual bool UpdateControlState();
    virtual void RefreshControl() { UpdateControlState(); }
    virtual int32_t GetInfoFlag() const { return 0; }
    virtual double GetLimit() const { return 1.7e308; }

    void Update(bool gui, bool force, bool host);
    // Adds the parameter to the list under prefix, then, when it is modulated, its
    // modulation's own parameters under the same prefix (Depth, Analog drift, A1 .. D4).
    void RegisterWithModulation(MHostParameterList& list, const MString& prefix);
    void SetNames(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                  const MString& help);
    MString GetReferenceName(bool hashPrefix, bool generic) const;
    // GetReferenceName as an attribute key, its hash computed once: kept while the short
    // identifier and the naming flags stay as they are. Any thread may ask (records are never
    // changed once published; a replaced one lives until the parameter goes).
    const MXMLKey& GetReferenceKey(bool hashPrefix, bool generic) const;
    // The same key also as a tree node holds it (a short name inside as bytes), for the quick
    // compare of a load walk (MStoreJournal::Find).
    struct ReferenceKeyForms
    {
        const MXMLKey& key;
        const MXMLNodeKey& node;
    };
    // Inline (params/MParameterStore.h): the walks ask for every parameter.
    [[gnu::always_inline]] inline ReferenceKeyForms GetReferenceKeyForms(bool hashPrefix, bool generic) const;
    // Notes the parameter's state in a journal (its number for the real kinds, else its
    // stored form), so that a failed load can put it back.
    virtual void NoteState(MStoreJournal& journal);
    // A load (StoreLoad of a loading context) that looks its value up through the journal (see
    // MStoreJournal::Find).
    virtual void StoreLoadInWalk(const MStoreContext& context, bool always, MStoreJournal& journal);
    // NoteState and StoreLoadInWalk (always off) in one step, for a load walk that took the
    // capture over (MStoreJournal::DeferCapture). Only a kind whose load changes nothing but
    // itself does it; the others return false having done nothing.
    virtual bool NoteAndLoadInWalk(const MStoreContext& context, MStoreJournal& journal)
    {
        (void)context;
        (void)journal;
        return false;
    }
    // Puts back a number a journal noted (the real kinds): exactly, without clamping or events.
    virtual void RestoreNumber(double number) { (void)number; }
    // Whether a store or load of this parameter takes place (stored flag, preset trees).
    bool PassesStoreGate(const MStoreContext& context) const;
    // True when the root of the tree that holds the context's item is marked as a preset tree.
    static bool IsInPresetTree(const MStoreContext& context);
    // Whether a load reads the "#" form of the reference name (else the "parameter" form).
    static bool UsesShortNames(const MStoreContext& context);
    // The ring of linked parameters (those that follow one another, such as the channels of
    // one setting): each parameter names the next, null when alone. LinkWith joins the two
    // rings into one; Unlink takes this parameter out of its ring, as its destructor does.
    void LinkWith(MParameter& other);
    void Unlink();
    bool IsLinkedWith(const MParameter& other) const;
    MParameter* GetNextLinked() const { return nextLinked; }
    // Puts an object into slot i (0 to 7), deleting a previous owned one.
    void Attach(int32_t slot, int32_t index, MParameterAttachment* object, bool owned);

    bool IsDiscrete() const { return (flags0 & F0Discrete) != 0; }
    bool IsStored() const { return (flags1 & F1Stored) != 0; }

    // The short name (GetName(true) when F2HasAlternateName is set), made here on first use.
    MString4& alternateName();
    const MString4& alternateName() const;
    MParameterView* GetControl() const { return extras ? extras->control : nullptr; }
    void SetControl(MParameterView* view);

private:
    // The record for the present identifier and naming, made when the held one no longer fits.
    [[gnu::noinline]] const ReferenceKeys& RenewedKeyRecord() const;
    MParameter* nextLinked = nullptr;

public:
    MString4 displayName;

protected:
    // What few parameters of an instance have: a short name, a control, attachments. Made
    // by the first setter, at set-up or by the GUI; the parameter stays within two lines
    // (a real kind within five).
    struct Extras
    {
        MString4 alternateName;
        MParameterView* control = nullptr;
        // Eight slots, made by the first Attach.
        std::unique_ptr<AttachmentSlot[]> attachments;
    };
    Extras& MadeExtras();
    std::unique_ptr<Extras> extras;
};
