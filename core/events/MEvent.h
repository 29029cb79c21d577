#pragma once

// Events: a list of handlers (a target object and one of its member functions) raised at
// once on the raising thread or posted to an event queue that the GUI thread drains. Every
// object whose member functions handle events derives from MEventTarget, which disconnects
// it from all events when it is destroyed, so no handler outlives its object.
//
// One process-wide re-entrant lock (MEventLock) guards all handler lists, pending payloads,
// connection lists and the queue once more than one thread runs; it is held only for list
// updates, never while a handler runs.
//
// Events are members of many objects (a parameter has six), so they stay small: room for one
// handler inside, every other list on the heap. Connecting may allocate; it happens off the
// audio thread and leaves room for one pending payload, so posting after it does not.

#include "core/containers/MArray.h"
#include "core/text/MString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

class MEvent;
class MEventQueue;

// The global event lock, a re-entrant mutex. Enter always takes it (posts and drains on two
// threads need it from the first post on); the multi-threaded mark that the resource registry
// sets once its content is loaded and clears when it unloads only tells whether other threads
// are expected.
class MEventLock
{
public:
    // Returns whether the lock was entered; pass the result to Leave.
    static bool Enter();
    // Never waits: false when another thread holds the lock. Otherwise true, with entered
    // telling whether it was taken (pass it to Leave). For the audio thread's notifications.
    static bool TryEnter(bool& entered);
    static void Leave(bool entered);
    static void SetMultiThreaded(bool on);
    static bool IsMultiThreaded();
    // How many times any thread found the lock held and had to wait for it (for tests).
    static int64_t GetWaitCount();
};

class MEventLockGuard
{
public:
    MEventLockGuard() : m_entered(MEventLock::Enter()) {}
    ~MEventLockGuard() { MEventLock::Leave(m_entered); }
    MEventLockGuard(const MEventLockGuard&) = delete;
    MEventLockGuard& operator=(const MEventLockGuard&) = delete;

private:
    bool m_entered;
};

class MEventTarget
{
public:
    MEventTarget() = default;
    // Connections belong to an object, not to its value: a copy starts unconnected.
    MEventTarget(const MEventTarget&) : MEventTarget() {}
    MEventTarget& operator=(const MEventTarget&) { return *this; }
    virtual ~MEventTarget();

    // The events that have at least one handler targeting this object, each once.
    void AddEvent(MEvent* event);
    void RemoveEvent(MEvent* event);
    // Disconnects from every event, in time linear in the connections; a target connected to
    // none takes no lock (most of the objects a closing instance destroys).
    void DisconnectAll();
    int32_t GetConnectionCount() const { return m_connectionCount.load(std::memory_order_relaxed); }
    // Room for n connections in one block, for a target about to be connected to that many.
    void ReserveConnections(int32_t n);

private:
    friend class MEvent;
    void AddEvent_Locked(MEvent* event);
    int32_t IndexOf_Locked(const MEvent* event) const;
    void SetRoom_Locked(int32_t room);
    int32_t Room() const { return m_connectionRoom; }
    // Most targets are connected to a few events or none: no inline room. The count is written
    // under the lock, and when the list empties only after its block is gone: a target that
    // reads none (acquire) is touched by no other thread's disconnect any more.
    MEvent** m_connections = nullptr;
    std::atomic<int32_t> m_connectionCount{0};
    int32_t m_connectionRoom = 0;
};

// Every payload starts with these two words.
struct MEventPayload
{
    MEventQueue* queue = nullptr; // the queue it was posted to; null when executed at once
    void* sender = nullptr;       // the object that raised the event
};

struct MValueEventPayload : MEventPayload
{
    int64_t value = 0;
};

struct MTwoValueEventPayload : MEventPayload
{
    int64_t value1 = 0;
    int64_t value2 = 0;
};

struct MTextEventPayload : MEventPayload
{
    int64_t value = 0;
    MString text;
};

inline void* GetEventSource(const void* payload)
{
    return static_cast<const MEventPayload*>(payload)->sender;
}

// One handler: the target, the member function (its code pointer and this-adjustment, as
// the compiler lays out a pointer to member) and the operation that performs the call.
struct MEventHandler
{
    using CallOperation = void (*)(MEventTarget* target, const MEventHandler& handler, void* payload);

    MEventTarget* target = nullptr;
    alignas(8) unsigned char function[16] = {};
    CallOperation call = nullptr;

    bool SameAs(const MEventHandler& other) const
    {
        return target == other.target && call == other.call &&
               std::memcmp(function, other.function, sizeof(function)) == 0;
    }

    // C: the target's class; B: the class declaring the member; Q: the payload type the
    // member takes; P: the event's payload type.
    template <class P, class C, class B, class Q> static MEventHandler Make(C* target, void (B::*member)(Q*))
    {
        static_assert(std::is_base_of_v<MEventTarget, C>, "event targets derive from MEventTarget");
        static_assert(std::is_base_of_v<B, C>, "the member must belong to the target's class");
        static_assert(std::is_base_of_v<Q, P>, "the handler must accept the event's payload");
        static_assert(sizeof(member) <= sizeof(function), "pointer to member too large");
        MEventHandler handler;
        handler.target = static_cast<MEventTarget*>(target);
        std::memcpy(handler.function, &member, sizeof(member));
        handler.call = &CallMember<P, C, B, Q>;
        return handler;
    }

private:
    template <class P, class C, class B, class Q>
    static void CallMember(MEventTarget* target, const MEventHandler& handler, void* payload)
    {
        void (B::*member)(Q*);
        std::memcpy(&member, handler.function, sizeof(member));
        C* object = static_cast<C*>(target);
        (object->*member)(static_cast<Q*>(static_cast<P*>(payload)));
    }
};

// The part of every event that does not depend on its payload type.
class MEvent : public MEventTarget
{
public:
    MEvent() = default;
    ~MEvent() override;
    MEvent(const MEvent&) = delete;
    MEvent& operator=(const MEvent&) = delete;

    // Delivers the oldest pending payload, if any.
    virtual void ExecutePendingEvent() = 0;
    // Drops every pending payload and every queue entry of this event.
    virtual void CancelPending() = 0;
    // Removes every handler whose target is the given object.
    virtual void DisconnectTarget(MEventTarget* target);

    // Appends a copy of a ready-made handler and records the event in its target.
    void ConnectHandler(const MEventHandler& handler);
    // As ConnectHandler unless the same target and member are already connected.
    bool ConnectHandlerOnce(const MEventHandler& handler);

    int32_t GetHandlerCount() const { return m_handlers.GetCount(); }
    MEventQueue* GetQueue() const { return m_queue; }
    // The queue that posts naming none go to from now on (null: the global queue); payloads
    // still waiting are dropped. An instance gives its own queue to the events it handles, so
    // that only its own turns deliver them. The queue must outlive the event.
    void SetQueue(MEventQueue* queue);

    // Read without the lock, for callers that must not wait (the audio thread); both are
    // written under the lock. Whether any handler is connected. Whether a payload is waiting
    // that no drain has taken yet: its handlers run after this returns true, so a caller that
    // wrote a value and then issued a seq_cst fence may rely on them seeing the value (the
    // drain clears the mark and fences before it delivers).
    bool HasHandlersHint() const { return m_handlerCount.load(std::memory_order_relaxed) > 0; }
    bool HasPendingHint() const { return m_hasPending.load(std::memory_order_relaxed); }

protected:
    // Calls the handlers in connection order with the payload; exceptions never leave.
    // Returns true when at least one handler returned normally. accept, when given, is asked
    // before each call whether handler index takes the payload.
    using AcceptFunction = bool (*)(MEvent* event, int32_t index, void* payload);
    bool Deliver(void* payload, const char* where, AcceptFunction accept = nullptr);
    // Told under the lock when handler index was removed (for per-handler data of subclasses).
    virtual void OnHandlerRemoved_Locked(int32_t index) { (void)index; }
    // Told under the lock before a handler is added: the time to reserve what a post needs.
    virtual void ReserveForHandler_Locked() {}
    // The first step of destruction, run by the most derived destructor while the payload
    // storage still exists: leaves the queue and the targets' connection lists.
    void Detach();
    // Takes this event's entries out of its queue (called with the lock held and a queue set).
    virtual void LeaveQueue_Locked();
    bool HasHandlers_Locked() const { return m_handlers.GetCount() > 0; }
    // Records the queue and queues this event once more; returns the entry's ticket
    // (MEventQueue::Add).
    uint32_t Enqueue_Locked(MEventQueue* queue);
    void SetPendingHint_Locked(bool pending) { m_hasPending.store(pending, std::memory_order_relaxed); }

private:
    friend class MEventTarget;
    void SyncHandlerCount_Locked() { m_handlerCount.store(m_handlers.GetCount(), std::memory_order_relaxed); }
    // DisconnectTarget's work on this side only: the target updates its own list.
    bool RemoveHandlersOf_Locked(MEventTarget* target);

    MEventQueue* m_queue = nullptr;
    MArray<MEventHandler, 1> m_handlers;
    std::atomic<int32_t> m_handlerCount{0};
    std::atomic<bool> m_hasPending{false};
    bool m_detached = false;
    // Set under the lock when the queue may hold more entries of this event than payloads wait
    // (a payload taken by a direct ExecutePendingEvent call leaves its entry behind).
    bool m_strayEntries = false;
    template <class P> friend class MEventOf;
};

// Connecting and raising at once, for events with payloads of type P (MEventPayload or a type
// derived from it).
template <class P> class MEventWith : public MEvent
{
    static_assert(std::is_base_of_v<MEventPayload, P>, "payloads start with the queue and the sender");

public:
    using Payload = P;

    template <class C, class B, class Q> void Connect(C* target, void (B::*member)(Q*))
    {
        ConnectHandler(MEventHandler::Make<P>(target, member));
    }
    template <class C, class B, class Q> bool ConnectOnce(C* target, void (B::*member)(Q*))
    {
        return ConnectHandlerOnce(MEventHandler::Make<P>(target, member));
    }

    // Calls every handler now, on this thread; no lock is taken.
    bool ExecuteImmediately(P* payload) { return Deliver(payload, "MEvent::ExecuteImmediately"); }
};

// An event that is only ever raised at once, never posted: it keeps no room for pending
// payloads. For events that many objects carry and nothing posts.
template <class P> class MImmediateEventOf : public MEventWith<P>
{
public:
    MImmediateEventOf() = default;
    ~MImmediateEventOf() override { this->Detach(); }
    void ExecutePendingEvent() override {}
    void CancelPending() override {}
};

// An event with payloads of type P that may also be posted to a queue.
template <class P> class MEventOf : public MEventWith<P>
{
public:
    MEventOf() = default;
    ~MEventOf() override
    {
        this->Detach();
        m_pending.DeleteAll(false, true);
    }

    // Stores a copy of the payload and queues the event (null: the queue it was posted to or
    // given before, else the global queue). An event without handlers stores nothing and
    // returns false.
    bool Post(MEventQueue* queue, const P& payload);

    void ExecutePendingEvent() override;
    void CancelPending() override;

protected:
    // How a pending payload reaches the handlers; filtering event types change it.
    virtual void DeliverPending(P* payload) { this->Deliver(payload, "MEvent::ExecutePendingEvent"); }
    void LeaveQueue_Locked() override;
    // A small first payload has its room inside the event: a connect allocates nothing for it.
    void ReserveForHandler_Locked() override
    {
        if (m_pending.GetCapacity() == 0)
            m_pending.SetCapacity(1);
    }

public:
    // A handler for another event with the same payload type: posts this event to the queue
    // the payload came through, or raises it at once when it was raised at once.
    void PostOrExecute(P* payload)
    {
        P copy(*payload);
        if (payload->queue)
            Post(payload->queue, copy);
        else
            this->ExecuteImmediately(&copy);
    }

    int32_t GetPendingCount() const
    {
        MEventLockGuard lock;
        return m_pending.GetCount() - m_head;
    }

private:
    // Payloads are plain records of words: malloc's alignment serves them. Most events of an
    // instance are connected and so reserve one: a payload of up to three words costs fewer
    // bytes inside the event than the smallest heap block, and no allocation and release per
    // event. Larger ones (the GUI's click and text events, mostly unconnected) stay outside.
    static_assert(alignof(P) <= alignof(std::max_align_t), "payloads need no wider alignment");
    static constexpr int32_t kInlinePayloads = sizeof(P) <= 3 * sizeof(void*) ? 1 : 0;
    MArray<P, kInlinePayloads, false> m_pending;
    int32_t m_head = 0;    // the oldest payload not yet delivered
    uint32_t m_ticket = 0; // the queue entry of the newest payload
};

using MBareEvent = MEventOf<MEventPayload>;
using MValueEvent = MEventOf<MValueEventPayload>;
using MImmediateBareEvent = MImmediateEventOf<MEventPayload>;
using MImmediateValueEvent = MImmediateEventOf<MValueEventPayload>;
using MTwoValueEvent = MEventOf<MTwoValueEventPayload>;
using MTextEvent = MEventOf<MTextEventPayload>;

// The payload of the keyed event every control carries.
struct MKeyEventPayload : MEventPayload
{
    int64_t data1 = 0;
    int32_t key = 0;
    uint8_t modifiers = 0;
    int64_t data2 = 0;
    uint8_t kind = 0;
    // Written before each call: the matching handler's own value.
    int32_t handlerTag = 0;
    void* handlerPointer = nullptr;
};

// An object a keyed handler owns (handler value tag 2); deleted with the handler.
class MKeyHandlerObject
{
public:
    virtual ~MKeyHandlerObject() = default;
};

// An event whose handlers each take only payloads of their key, kind and modifier bits.
// Modifier bits 0 to 2 never take part; for bits 3 to 7 a handler asks for an exact match,
// or with subset set only that its own bits are present.
class MKeyEvent : public MEventOf<MKeyEventPayload>
{
public:
    static constexpr int32_t kOwnedObjectTag = 2;

    MKeyEvent() = default;
    ~MKeyEvent() override;

    // With tag 2, pointer must be an MKeyHandlerObject, which the handler then owns.
    template <class C, class B>
    void Connect(C* target, void (B::*member)(MKeyEventPayload*), int32_t key, uint8_t modifiers, bool subset,
                 uint8_t kind, int32_t tag = 0, void* pointer = nullptr)
    {
        ConnectKeyed(MEventHandler::Make<MKeyEventPayload>(target, member), key, modifiers, subset, kind, tag,
                     pointer);
    }

    bool ExecuteImmediately(MKeyEventPayload* payload);
    // Queues the payload only when a handler takes it.
    bool Post(MEventQueue* queue, const MKeyEventPayload& payload);
    // Whether a handler would take the payload, comparing the button bits too when asked
    // (a key release matches on the whole state). Nothing is delivered.
    bool AnyMatches(const MKeyEventPayload& payload, bool withButtons);

protected:
    void DeliverPending(MKeyEventPayload* payload) override;
    void OnHandlerRemoved_Locked(int32_t index) override;

private:
    struct Filter
    {
        int32_t key;
        uint8_t modifiers;
        uint8_t subset;
        uint8_t kind;
        int32_t tag;
        void* pointer;
    };
    void ConnectKeyed(const MEventHandler& handler, int32_t key, uint8_t modifiers, bool subset, uint8_t kind,
                      int32_t tag, void* pointer);
    static bool Matches(const Filter& filter, const MKeyEventPayload& payload);
    static bool Accept(MEvent* event, int32_t index, void* payload);
    static void ReleaseFilter(Filter& filter);

    MArray<Filter, 2> m_filters; // one per handler, same order
};

// The queue of posted events: one entry per payload not yet delivered or cancelled.
//
// One thread drains a queue at a time: a drain that finds another thread draining returns at
// once (that drain or the next turn delivers), a nested drain on the draining thread runs.
// Close ends delivery before the objects whose events the queue holds go: it waits for a drain
// running on another thread, and no drain delivers after it.
//
// An entry taken out before its turn leaves a hole that the drain steps over, so the others keep
// their places: an event with one payload waiting finds its entry by its ticket and leaves in
// constant time, whatever the queue holds (many instances closing with their notices undrained).
class MEventQueue
{
public:
    MEventQueue();
    virtual ~MEventQueue();
    MEventQueue(const MEventQueue&) = delete;
    MEventQueue& operator=(const MEventQueue&) = delete;

    // Returns the entry's ticket, for Remove.
    uint32_t Add(MEvent* event);
    // Removes every occurrence.
    void Remove(MEvent* event);
    // As Remove, for an event that knows it has count entries, the newest with the given ticket:
    // with one entry whose ticket still holds, nothing else is looked at.
    void Remove(MEvent* event, uint32_t ticket, int32_t count);
    // Whether the entry with the ticket may still be queued, for the event given (lock held):
    // false only when it surely is not.
    bool Holds_Locked(const MEvent* event, uint32_t ticket) const;
    // Delivers what was queued when the call began, oldest first across all events.
    void ExecutePendingEvents();
    void Close();
    bool IsClosed() const { return m_closed.load(); }
    int32_t GetCount() const;

    // The process-wide queue drained by the GUI timer.
    static MEventQueue& Global();

private:
    MEvent* TakeFirst_Locked();
    void RemoveAll_Locked(MEvent* event);
    // Drops a removed entry: a hole, or the whole storage's contents once only holes are left.
    void Punch_Locked(int32_t index);
    void Restart_Locked();
    uint32_t TicketOf(int32_t index) const { return m_base + uint32_t(index); }

    static constexpr int32_t kReserved = 1024;
    MArray<MEvent*, 32> m_events;
    int32_t m_head = 0;       // entries before it were taken already
    int32_t m_holes = 0;      // removed entries at or after the head (null)
    uint32_t m_base = 0;      // the ticket of entry 0; tickets wrap
    uint32_t m_exactFrom = 0; // entries of older tickets may have moved (holes closed)
    std::atomic<uintptr_t> m_drainer{0}; // the draining thread's token, 0 when none drains
    std::atomic<bool> m_closed{false};
};

// The delivery step of the GUI timer: delivers the global queue's pending events.
void MExecutePendingEvents();

template <class P> bool MEventOf<P>::Post(MEventQueue* queue, const P& payload)
{
    MEventLockGuard lock;
    if (!this->HasHandlers_Locked())
        return false;
    if (!queue)
        queue = this->GetQueue() ? this->GetQueue() : &MEventQueue::Global();
    m_pending.Add(payload);
    m_pending[m_pending.GetCount() - 1].queue = queue;
    m_ticket = this->Enqueue_Locked(queue);
    this->SetPendingHint_Locked(true);
    return true;
}

template <class P> void MEventOf<P>::ExecutePendingEvent()
{
    P payload;
    {
        MEventLockGuard lock;
        int32_t count = m_pending.GetCount();
        if (m_head >= count)
            return;
        payload = std::move(m_pending[m_head]);
        ++m_head;
        // The newest entry still queued: this call did not come from the queue's drain, or
        // older payloads are still to come; either way leaving looks for every entry. An entry
        // taken already means every older one was taken too.
        if (this->GetQueue())
            this->m_strayEntries = this->GetQueue()->Holds_Locked(this, m_ticket);
        if (m_head == count)
        {
            // Keeps the storage: the list does not shrink as payloads leave.
            m_pending.DeleteAll(false, false);
            m_head = 0;
            this->SetPendingHint_Locked(false);
        }
        else if (m_head >= 32 && m_head * 2 >= count)
        {
            // Slide the rest to the front so a list that never runs empty stays bounded.
            P* data = m_pending.GetData();
            for (int32_t i = 0; i < m_head; ++i)
                data[i].~P();
            int32_t rest = count - m_head;
            std::memmove(static_cast<void*>(data), static_cast<const void*>(data + m_head),
                         size_t(rest) * sizeof(P));
            for (int32_t i = rest; i < count; ++i)
                new (static_cast<void*>(data + i)) P();
            m_pending.SetCount(rest);
            m_head = 0;
        }
    }
    // Pairs with the fence of a lock-free poster that found the mark still set: what it wrote
    // before its fence is seen by the handlers below.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    DeliverPending(&payload);
}

template <class P> void MEventOf<P>::LeaveQueue_Locked()
{
    // Every entry of a drained event was taken already: nothing to look for.
    const int32_t waiting = m_pending.GetCount() - m_head;
    if (this->m_strayEntries)
        this->GetQueue()->Remove(this);
    else if (waiting > 0)
        this->GetQueue()->Remove(this, m_ticket, waiting);
    this->m_strayEntries = false;
}

template <class P> void MEventOf<P>::CancelPending()
{
    MEventLockGuard lock;
    if (m_pending.GetCount() - m_head <= 0)
        return;
    if (this->GetQueue())
        LeaveQueue_Locked();
    m_pending.DeleteAll(false, false);
    m_head = 0;
    this->SetPendingHint_Locked(false);
}
