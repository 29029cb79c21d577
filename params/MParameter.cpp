#include "params/MParameter.h"

#include "core/errors/MException.h"
#include "core/threads/MNoWaitScope.h"
#include "params/MHostParameterList.h"
#include "params/modulation/MParameterModulation.h"
#include "params/store/MParameterStore.h"
#include "params/store/MStoreJournal.h"
#include "params/values/MValueText.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------------------------
// MParameterBase

namespace
{
// Publishes a slot's first content; a thread that loses the race keeps the winner's.
template <class T, class Make> T& MadeOnce(std::atomic<T*>& slot, Make make)
{
    if (T* held = slot.load(std::memory_order_acquire))
        return *held;
    std::unique_ptr<T> made = make();
    T* held = nullptr;
    if (slot.compare_exchange_strong(held, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *made.release();
    return *held;
}
} // namespace

MParameterBase::MParameterBase() = default;

MParameterBase::~MParameterBase()
{
    if (HasFollowers())
    {
        // A row that outlives its parameter finds itself listed for nothing.
        MEventLockGuard lock;
        MParameterFollower* next = nullptr;
        for (MParameterFollower* f = followers.load(std::memory_order_relaxed); f; f = next)
        {
            next = f->nextFollower.load(std::memory_order_relaxed);
            f->nextFollower.store(nullptr, std::memory_order_relaxed);
            f->follows.store(0, std::memory_order_release);
        }
        followers.store(nullptr, std::memory_order_release);
    }
    Events* events = eventBlock.load(std::memory_order_acquire);
    if (!events)
        return;
    // The notification (and the post it may owe) goes first, as it did when it was inline.
    delete events->hostNotify.load(std::memory_order_relaxed);
    delete events->change.load(std::memory_order_relaxed);
    delete events->refresh.load(std::memory_order_relaxed);
    delete events->edit.load(std::memory_order_relaxed);
    delete events->value.load(std::memory_order_relaxed);
    delete events->guiUpdate.load(std::memory_order_relaxed);
    delete events;
}

MParameterBase::Events& MParameterBase::MadeEvents() const
{
    return MadeOnce(eventBlock, [] { return std::make_unique<Events>(); });
}

MParameterBase::HostNotify& MParameterBase::MadeHostNotify() const
{
    return MadeOnce(MadeEvents().hostNotify, [this] {
        auto made = std::make_unique<HostNotify>();
        made->owed.parameter = const_cast<MParameterBase*>(this);
        return made;
    });
}

MBareEvent& MParameterBase::MadeChange() const
{
    return MadeOnce(MadeEvents().change, [] { return std::make_unique<MBareEvent>(); });
}

MImmediateBareEvent& MParameterBase::MadeImmediate(std::atomic<MImmediateBareEvent*> Events::*slot) const
{
    return MadeOnce(MadeEvents().*slot, [] { return std::make_unique<MImmediateBareEvent>(); });
}

MImmediateValueEvent& MParameterBase::MadeEdit() const
{
    return MadeOnce(MadeEvents().edit, [] { return std::make_unique<MImmediateValueEvent>(); });
}

bool MParameterBase::RaiseNow(MEventWith<MEventPayload>* event) const
{
    if (!event)
        return false;
    MEventPayload payload;
    payload.sender = const_cast<MParameterBase*>(this);
    return event->ExecuteImmediately(&payload);
}

bool MParameterBase::RaiseFollowers(FollowedRoad road, int64_t kind) const
{
    const uint8_t bit =
        road == FollowedRoad::Value ? MParameterFollower::FollowsValue : MParameterFollower::FollowsDisplay;
    bool anyReturned = false;
    // By position, walked again from the head after each call, as an event reads its handlers:
    // a follower may unlist itself or others while it runs.
    for (int32_t position = 0;; ++position)
    {
        MParameterFollower* f = followers.load(std::memory_order_acquire);
        for (int32_t i = 0; f && i < position; ++i)
            f = f->nextFollower.load(std::memory_order_acquire);
        if (!f)
            return anyReturned;
        if (!(f->follows.load(std::memory_order_acquire) & bit))
            continue;
        try
        {
            if (road == FollowedRoad::Display)
                f->OnFollowedDisplay();
            else if (road == FollowedRoad::Edit)
                f->OnFollowedEdit(kind);
            else
                f->OnFollowedValue();
            anyReturned = true;
        }
        catch (const MException&)
        {}
        catch (...)
        {
            MTraceSystemException("MParameterBase::RaiseFollowers");
        }
    }
}

bool MParameterBase::RaiseGuiUpdate() const
{
    const bool followed = HasFollowers() && RaiseFollowers(FollowedRoad::Display);
    return RaiseNow(Found(&Events::guiUpdate)) || followed;
}

bool MParameterBase::RaiseEdit(int64_t kind) const
{
    const bool followed = HasFollowers() && RaiseFollowers(FollowedRoad::Edit, kind);
    MImmediateValueEvent* edit = Found(&Events::edit);
    if (!edit)
        return followed;
    MValueEventPayload payload;
    payload.sender = const_cast<MParameterBase*>(this);
    payload.value = kind;
    return edit->ExecuteImmediately(&payload) || followed;
}

void MParameterBase::Follow_Locked(MParameterFollower& follower, uint8_t what)
{
    if (!what)
        return;
    if (follower.follows.load(std::memory_order_relaxed))
    {
        follower.follows.fetch_or(what, std::memory_order_release);
        return;
    }
    follower.nextFollower.store(nullptr, std::memory_order_relaxed);
    follower.follows.store(what, std::memory_order_relaxed);
    // Published whole: a reader that finds it sees its bits and its end of the list.
    std::atomic<MParameterFollower*>* end = &followers;
    while (MParameterFollower* f = end->load(std::memory_order_relaxed))
        end = &f->nextFollower;
    end->store(&follower, std::memory_order_release);
}

void MParameterBase::Unfollow_Locked(MParameterFollower& follower)
{
    std::atomic<MParameterFollower*>* link = &followers;
    while (MParameterFollower* f = link->load(std::memory_order_relaxed))
    {
        if (f == &follower)
        {
            // The follower keeps its own link, so a reader standing on it walks on.
            link->store(f->nextFollower.load(std::memory_order_relaxed), std::memory_order_release);
            break;
        }
        link = &f->nextFollower;
    }
    follower.follows.store(0, std::memory_order_release);
}

int32_t MParameterBase::GetMadeEventCount() const
{
    const Events* events = eventBlock.load(std::memory_order_acquire);
    if (!events)
        return 0;
    return (events->hostNotify.load() ? 1 : 0) + (events->change.load() ? 1 : 0) +
           (events->refresh.load() ? 1 : 0) + (events->guiUpdate.load() ? 1 : 0) +
           (events->value.load() ? 1 : 0) + (events->edit.load() ? 1 : 0);
}

MString MParameterBase::GetHelpText() const
{
    const Events* events = eventBlock.load(std::memory_order_acquire);
    return events ? MString(events->helpText) : MString();
}

void MParameterBase::ApplyNormalized(double)
{
    NotifyChanged();
}

bool MParameterBase::SetNormalized(double x)
{
    QueueChangeNotification(x);
    return true;
}

double MParameterBase::TextToNormalized(const MString& text) const
{
    double v = 0;
    if (!MValueText::ReadReal(text, v))
        return GetNormalized();
    return v;
}

void MParameterBase::MarkOwnerChanged()
{
    if ((flags0 & F0MarksOwner) && owner)
        owner->parametersChanged.store(true, std::memory_order_relaxed);
}

bool MParameterBase::NotifyChanged()
{
    MarkOwnerChanged();
    return RaiseNow(FoundChange());
}

bool MParameterBase::NotificationCovered() const
{
    const HostNotify* notify = FoundHostNotify();
    if (!notify || !notify->event.HasHandlersHint())
        return true;
    // Orders the caller's new value before the test: a notification seen waiting or owed here
    // is delivered after it, and its handlers read the new value.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return notify->event.HasPendingHint() || notify->owed.IsOwed();
}

bool MParameterBase::QueueChangeNotification(double)
{
    if (MNoWaitScope::Active())
    {
        TryQueueListenedNotification();
        return true;
    }
    if (NotificationCovered())
        return true;
    // The test for a pending notification and the post share one hold of the event lock, so
    // a burst of changes from any threads leaves exactly one notification in the queue. What
    // the audio thread owed goes out first, while the lock is held anyway.
    MEventLockGuard lock;
    MOwedPost::PostAll_Locked();
    PostChangeNotification_Locked();
    return true;
}

bool MParameterBase::TryQueueListenedNotification()
{
    // A notification still waiting or owed covers the change: no lock.
    if (NotificationCovered())
        return true;
    // Not covered: somebody listens, so the notification was made.
    return FoundHostNotify()->owed.TryPost();
}

void MParameterBase::PostChangeNotification_Locked()
{
    // Under the lock the pending mark is exact (and needs no second hold, as a count would).
    HostNotify* notify = FoundHostNotify();
    if (notify && notify->event.GetHandlerCount() > 0 && !notify->event.HasPendingHint())
    {
        MEventPayload payload;
        payload.sender = this;
        notify->event.Post(nullptr, payload);
    }
}

// ---------------------------------------------------------------------------------------------
// MParameter

const MXMLKey& MParameter::GetReferenceKey(bool hashPrefix, bool generic) const
{
    return GetReferenceKeyForms(hashPrefix, generic).key;
}

// Chains in buckets under one lock: asked only by a record's making and going, never on the
// audio thread, about once per parameter of an instance. The table is made with the first
// record and freed with the last, so a library unloaded with no parameter left leaves nothing
// behind; its lock and pointer are constant-initialised and trivially destroyed, so a
// parameter that outlives the library's statics still releases.
struct MParameterBase::ReferenceKeys::Table
{
    std::vector<Forms*> buckets = std::vector<Forms*>(256);
    size_t count = 0;

    static std::mutex lock;
    static Table* live; // under the lock
    static uint32_t Hash(const MString4& id, uint8_t naming)
    {
        uint32_t h = 2166136261u ^ naming;
        for (int32_t i = 0; i < id.Length(); ++i)
            h = (h ^ id[i]) * 16777619u;
        return h;
    }
    Forms*& Head(uint32_t hash) { return buckets[hash & (buckets.size() - 1)]; }
    static Table& Made()
    {
        if (!live)
            live = new Table;
        return *live;
    }
    void Grow()
    {
        std::vector<Forms*> old(buckets.size() * 2);
        old.swap(buckets);
        for (Forms* f : old)
            while (f)
            {
                Forms* next = f->next;
                f->next = Head(f->hash);
                Head(f->hash) = f;
                f = next;
            }
    }
};
static_assert(std::is_trivially_destructible_v<std::mutex>);
constinit std::mutex MParameterBase::ReferenceKeys::Table::lock;
constinit MParameterBase::ReferenceKeys::Table* MParameterBase::ReferenceKeys::Table::live = nullptr;

const MParameterBase::ReferenceKeys::Forms& MParameterBase::ReferenceKeys::Use(const MParameter& p)
{
    const uint8_t naming = NamingBits(p);
    const uint32_t hash = Table::Hash(p.shortId, naming);
    const std::lock_guard<std::mutex> hold(Table::lock);
    Table& table = Table::Made();
    for (Forms* f = table.Head(hash); f; f = f->next)
        if (f->hash == hash && f->naming == naming && f->id.Equals(p.shortId))
        {
            f->users.fetch_add(1, std::memory_order_relaxed);
            return *f;
        }
    auto made = std::make_unique<Forms>();
    made->id = p.shortId;
    made->naming = naming;
    made->hash = hash;
    for (int32_t form = 0; form < 4; ++form)
    {
        // Without the generic naming both forms of a prefix are one text.
        if ((form & 1) && !(naming & F4GenericReference))
            made->keys[form] = made->keys[form - 1];
        else
            made->keys[form] = MXMLKey(p.GetReferenceName(form >= 2, (form & 1) != 0));
        made->nodes[form ^ 2].Set(made->keys[form]);
    }
    made->shared = new ReferenceKeys;
    made->shared->id = made->id;
    made->shared->naming = naming;
    made->shared->forms = made.get();
    made->users.store(1, std::memory_order_relaxed);
    if (++table.count > table.buckets.size())
        table.Grow();
    made->next = table.Head(hash);
    table.Head(hash) = made.get();
    return *made.release();
}

void MParameterBase::ReferenceKeys::Release(const Forms& forms)
{
    const std::lock_guard<std::mutex> hold(Table::lock);
    Table& table = *Table::live;
    Forms& f = const_cast<Forms&>(forms);
    if (f.users.fetch_sub(1, std::memory_order_relaxed) != 1)
        return;
    for (Forms** link = &table.Head(f.hash); *link; link = &(*link)->next)
        if (*link == &f)
        {
            *link = f.next;
            break;
        }
    delete f.shared;
    delete &f;
    if (--table.count == 0)
    {
        delete Table::live;
        Table::live = nullptr;
    }
}

const MParameterBase::ReferenceKeys& MParameter::RenewedKeyRecord() const
{
    ReferenceKeys* keys = referenceKeys.load(std::memory_order_acquire);
    if (keys && keys->Fits(*this))
        return *keys;
    const uint8_t naming = ReferenceKeys::NamingBits(*this);
    // The same text and naming as the held record: its forms serve.
    const bool sameText = keys && keys->naming == naming && keys->forms->id.Equals(shortId);
    const ReferenceKeys::Forms* forms = nullptr;
    if (sameText)
        keys->forms->users.fetch_add(1, std::memory_order_relaxed);
    else
        forms = &ReferenceKeys::Use(*this);
    if (forms && !keys && forms->shared->Fits(*this))
    {
        if (referenceKeys.compare_exchange_strong(keys, forms->shared, std::memory_order_acq_rel))
            return *forms->shared;
        ReferenceKeys::Release(*forms);
        return *keys;
    }
    auto made = std::make_unique<ReferenceKeys>();
    made->id = shortId;
    made->naming = naming;
    made->forms = forms ? forms : keys->forms;
    // An identifier whose copy cannot have its bytes (a short text in a block of its own is
    // copied inline) never fits a record, so the held one serves as it is.
    if (sameText && std::memcmp(static_cast<const void*>(&made->id), static_cast<const void*>(&shortId),
                                sizeof shortId) != 0)
    {
        ReferenceKeys::Release(*made->forms);
        return *keys;
    }
    made->replaced = keys;
    if (referenceKeys.compare_exchange_strong(keys, made.get(), std::memory_order_acq_rel))
        return *made.release();
    // Another thread published a record first: that one serves.
    ReferenceKeys::Release(*made->forms);
    return *keys;
}

MParameter::~MParameter()
{
    Unlink();
    for (ReferenceKeys* keys = referenceKeys.load(); keys;)
    {
        ReferenceKeys* replaced = keys->replaced;
        const ReferenceKeys::Forms& forms = *keys->forms;
        if (forms.shared != keys)
            delete keys;
        ReferenceKeys::Release(forms);
        keys = replaced;
    }
    if (!extras || !extras->attachments)
        return;
    for (int32_t i = 0; i < 8; ++i)
    {
        AttachmentSlot& slot = extras->attachments[i];
        if (slot.ownership == 2)
            delete slot.object;
        slot = AttachmentSlot();
    }
}

bool MParameter::IsLinkedWith(const MParameter& other) const
{
    for (const MParameter* p = GetNextLinked(); p && p != this; p = p->GetNextLinked())
        if (p == &other)
            return true;
    return false;
}

void MParameter::SetNextLinked(MParameter* next)
{
    if (next || extras)
        MadeExtras().nextLinked = next;
}

void MParameter::LinkWith(MParameter& other)
{
    if (&other == this || IsLinkedWith(other))
        return; // exchanging the successors of two members of one ring would split it
    MParameter* mine = GetNextLinked() ? GetNextLinked() : this;
    MParameter* theirs = other.GetNextLinked() ? other.GetNextLinked() : &other;
    SetNextLinked(theirs);
    other.SetNextLinked(mine);
}

void MParameter::Unlink()
{
    MParameter* next = GetNextLinked();
    if (!next)
        return;
    MParameter* before = next;
    while (before->GetNextLinked() != this)
        before = before->GetNextLinked();
    before->SetNextLinked(next == before ? nullptr : next);
    SetNextLinked(nullptr);
}

void MParameter::Attach(int32_t i, int32_t index, MParameterAttachment* object, bool owned)
{
    if (i < 0 || i >= 8)
        return;
    std::unique_ptr<AttachmentSlot[]>& attachments = MadeExtras().attachments;
    if (!attachments)
        attachments = std::make_unique<AttachmentSlot[]>(8);
    AttachmentSlot& slot = attachments[i];
    if (slot.ownership == 2 && slot.object != object)
        delete slot.object;
    slot.index = index;
    slot.object = object;
    slot.ownership = owned ? 2 : 0;
}

MString MParameter::GetName(bool alternate) const
{
    if (alternate && (flags2 & F2HasAlternateName))
        return alternateName();
    return displayName;
}

MParameter::Extras& MParameter::MadeExtras()
{
    if (!extras)
        extras = std::make_unique<Extras>();
    return *extras;
}

MString4& MParameter::alternateName()
{
    return MadeExtras().alternateName;
}

const MString4& MParameter::alternateName() const
{
    static const MString4 none;
    return extras ? extras->alternateName : none;
}

void MParameter::SetControl(MParameterView* view)
{
    if (view || extras)
        MadeExtras().control = view;
}

bool MParameter::UpdateControlState()
{
    MParameterView* control = GetControl();
    if (!control)
        return false;
    control->Enable((flags1 & F1Enabled) != 0);
    return control->SetVisible((flags4 & F4Visible) != 0);
}

void MParameter::Update(bool gui, bool force, bool host)
{
    if (force || !(flags0 & F0ApplyByEvent) || (flags0 & F0Discrete))
        ApplyNormalized(GetNormalized());
    else
    {
        if (HasFollowers())
            RaiseFollowers(FollowedRoad::Value);
        RaiseNow(Found(&Events::value));
    }
    if (gui)
        RaiseGuiUpdate();
    if (host)
        QueueChangeNotification();
}

void MParameter::RegisterWithModulation(MHostParameterList& list, const MString& prefix)
{
    list.AddHostParameter(this, prefix);
    if (MParameterModulation* modulation = GetModulation())
        modulation->RegisterParameters(list, prefix);
}

void MParameter::SetNames(MParameterOwner* newOwner, const MString& display, const MString& shortIdentifier,
                          const MString& help)
{
    if (shortIdentifier.Length() == 1 && shortIdentifier[0] == '~')
    {
        displayName = display;
        flags1 &= uint8_t(~F1Stored);
    }
    else if (!display.IsEmpty())
    {
        displayName = display;
        shortId = shortIdentifier.IsEmpty() ? display : shortIdentifier;
    }
    // An empty help text needs no block; one already made takes the new text.
    if (!help.IsEmpty() || HasEventBlock())
        helpText() = help;
    if (newOwner)
    {
        owner = newOwner;
        newOwner->parameterList.Add(this);
    }
}

MString MParameter::GetReferenceName(bool hashPrefix, bool generic) const
{
    MString text = hashPrefix ? MString("#") : MString("parameter");
    text.Append(shortId);
    if (generic && (flags4 & F4GenericReference))
    {
        const int32_t n = text.Length();
        const bool keepLast = (flags2 & F2KeepLastCharacter) != 0 && n >= 1;
        const bool keepSecondLast = (flags3 & F3KeepSecondLastCharacter) != 0 && n >= 2;
        const char16_t last = keepLast ? text[n - 1] : 0;
        const char16_t secondLast = keepSecondLast ? text[n - 2] : 0;
        text.TrimLeftSpacesAndDigits();
        text.TrimRightSpacesAndDigits();
        if (keepSecondLast)
            text.Append(MString::FromUTF16(&secondLast, 1));
        if (keepLast)
            text.Append(MString::FromUTF16(&last, 1));
    }
    return text;
}

void MParameter::NoteState(MStoreJournal& journal)
{
    journal.NoteStoredForm(*this, false);
}

void MParameter::StoreLoadInWalk(const MStoreContext& context, bool always, MStoreJournal& journal)
{
    (void)journal;
    StoreLoad(context, always);
}

bool MParameter::PassesStoreGate(const MStoreContext& context) const
{
    return MPassesStoreGate(*this, context);
}

bool MParameter::IsInPresetTree(const MStoreContext& context)
{
    return context.Item && (context.Item->GetRootFlags() & MXMLItem::FlagPresetTree) != 0;
}

bool MParameter::UsesShortNames(const MStoreContext& context)
{
    return MUsesShortNames(context);
}
