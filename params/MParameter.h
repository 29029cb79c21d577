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

// What a host table's row follows of its parameter: the GUI update and the edit (which it
// reports to the host) and the value (which it applies through its table). Nearly every
// parameter of an instance has a row and most have nothing else listening, so a row is listed
// in the parameter itself rather than connected to events the parameter would have to make
// for it. The parameter calls its followers, in the order they were listed, before the
// handlers of the event raised. Listing and unlisting hold the event lock; raising reads the
// list without it, as raising an event reads its handlers.
class MParameterFollower
{
public:
    enum : uint8_t
    {
        FollowsDisplay = 1 << 0, // the GUI update and the edit
        FollowsValue = 1 << 1,
    };
    virtual void OnFollowedDisplay() = 0;
    virtual void OnFollowedEdit(int64_t kind) = 0;
    virtual void OnFollowedValue() = 0;
    // What the follower is listed for; none once its parameter went.
    uint8_t Follows() const { return follows.load(std::memory_order_acquire); }

protected:
    MParameterFollower() = default;
    MParameterFollower(const MParameterFollower&) = delete;
    MParameterFollower& operator=(const MParameterFollower&) = delete;
    // The follower unlists itself (MParameterBase::Unfollow_Locked) before it goes.
    ~MParameterFollower() = default;

private:
    friend class MParameterBase;
    std::atomic<MParameterFollower*> nextFollower{nullptr};
    std::atomic<uint8_t> follows{0};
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
    // (or the first help text); each event is a block of its own made at its first connect.
    // The walks over thousands of parameters (store, load, set-up) read none of it, and a host
    // table's row, a follower, makes none of it: most blocks hold one event or a help text. An
    // event once made stays until the parameter goes, so a reader on any thread finds nothing
    // (nobody listens) or a whole event; nothing is made by reading or raising.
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
    struct Events
    {
        std::atomic<HostNotify*> hostNotify{nullptr};
        std::atomic<MBareEvent*> change{nullptr};
        // Raised at once only (nothing posts them): no room for pending payloads.
        std::atomic<MImmediateBareEvent*> refresh{nullptr};
        std::atomic<MImmediateBareEvent*> guiUpdate{nullptr};
        std::atomic<MImmediateBareEvent*> value{nullptr};
        std::atomic<MImmediateValueEvent*> edit{nullptr};
        MString4 helpText; // read by the GUI alone
    };
    Events& MadeEvents() const;
    HostNotify& MadeHostNotify() const;
    MBareEvent& MadeChange() const;
    MImmediateBareEvent& MadeImmediate(std::atomic<MImmediateBareEvent*> Events::*slot) const;
    MImmediateValueEvent& MadeEdit() const;
    // The event in slot when it was made, else null (any thread, no lock).
    template <class E> E* Found(std::atomic<E*> Events::*slot) const
    {
        const Events* events = eventBlock.load(std::memory_order_acquire);
        return events ? (events->*slot).load(std::memory_order_acquire) : nullptr;
    }
    MBareEvent* FoundChange() const { return Found(&Events::change); }
    HostNotify* FoundHostNotify() const { return Found(&Events::hostNotify); }
    // Raises an event at once when it was made; true when a handler ran.
    bool RaiseNow(MEventWith<MEventPayload>* event) const;
    enum class FollowedRoad : uint8_t
    {
        Display,
        Edit,
        Value
    };
    // Calls the followers listed for road; true when one returned normally.
    bool RaiseFollowers(FollowedRoad road, int64_t kind = 0) const;
    bool HasEventBlock() const { return eventBlock.load(std::memory_order_acquire) != nullptr; }

public:
    // The events, each made here on first use (this may allocate: not on the audio thread).
    // Raising through RaiseGuiUpdate or the parameter's own paths makes nothing.
    MBareEvent& hostNotifyEvent() const { return MadeHostNotify().event; }
    MBareEvent& changeEvent() const { return MadeChange(); }
    MImmediateBareEvent& guiUpdateEvent() const { return MadeImmediate(&Events::guiUpdate); }
    MImmediateBareEvent& valueEvent() const { return MadeImmediate(&Events::value); }
    MImmediateBareEvent& refreshEvent() const { return MadeImmediate(&Events::refresh); }
    MImmediateValueEvent& editEvent() const { return MadeEdit(); }
    MString4& helpText() const { return MadeEvents().helpText; }
    // Whether the host notification has a handler, without making it (any thread, no lock).
    bool HostNotifyListened() const
    {
        const HostNotify* notify = FoundHostNotify();
        return notify && notify->event.HasHandlersHint();
    }
    // Raises the GUI update at once to the followers and the event's handlers; true when one ran.
    bool RaiseGuiUpdate() const;
    // Raises the edit (begin, end or a value kind) at once in the same way.
    bool RaiseEdit(int64_t kind) const;
    // Lists follower for what (MParameterFollower's bits), after those listed before, or adds
    // what to a listed one; Unfollow_Locked takes it out. The caller holds the event lock.
    void Follow_Locked(MParameterFollower& follower, uint8_t what);
    void Unfollow_Locked(MParameterFollower& follower);
    bool HasFollowers() const { return followers.load(std::memory_order_acquire) != nullptr; }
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
    std::atomic<MParameterFollower*> followers{nullptr};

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
    MParameter* GetNextLinked() const { return extras ? extras->nextLinked : nullptr; }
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

public:
    MString4 displayName;

protected:
    // What few parameters of an instance have: a short name, a control, attachments, a ring
    // of linked parameters. Made by the first setter, at set-up or by the GUI; the parameter
    // stays within two lines (a real kind within five).
    struct Extras
    {
        MString4 alternateName;
        MParameterView* control = nullptr;
        MParameter* nextLinked = nullptr;
        // Eight slots, made by the first Attach.
        std::unique_ptr<AttachmentSlot[]> attachments;
    };
    Extras& MadeExtras();
    void SetNextLinked(MParameter* next);
    std::unique_ptr<Extras> extras;
};
