#include "core/events/MEvent.h"

#include "core/errors/MException.h"
#include "core/events/MOwedPost.h"
#include "core/memory/MLastingObject.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace
{

std::atomic<bool> g_multiThreaded{false};
std::atomic<int64_t> g_waitCount{0};

// A token per live thread: the address of a variable of its own.
uintptr_t ThreadToken()
{
    [[gnu::tls_model("initial-exec")]] static thread_local char token;
    return reinterpret_cast<uintptr_t>(&token);
}

std::recursive_mutex& EventMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

bool MEventLock::Enter()
{
    // Taken whatever the multi-threaded mark says: any thread may post (a caption replaced
    // from a worker, a parameter notification) while the GUI thread drains, also before the
    // resource registry has marked the process.
    if (!EventMutex().try_lock())
    {
        g_waitCount.fetch_add(1, std::memory_order_relaxed);
        EventMutex().lock();
    }
    return true;
}

bool MEventLock::TryEnter(bool& entered)
{
    entered = false;
    if (!EventMutex().try_lock())
        return false;
    entered = true;
    return true;
}

int64_t MEventLock::GetWaitCount()
{
    return g_waitCount.load(std::memory_order_relaxed);
}

void MEventLock::Leave(bool entered)
{
    if (entered)
        EventMutex().unlock();
}

void MEventLock::SetMultiThreaded(bool on)
{
    g_multiThreaded.store(on, std::memory_order_release);
}

bool MEventLock::IsMultiThreaded()
{
    return g_multiThreaded.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------

MEventTarget::~MEventTarget()
{
    DisconnectAll();
    // A reserve that was never used; most targets never had a list (no call for them).
    if (m_connections)
        std::free(m_connections);
}

int32_t MEventTarget::IndexOf_Locked(const MEvent* event) const
{
    const int32_t n = m_connectionCount.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < n; ++i)
        if (m_connections[i] == event)
            return i;
    return -1;
}

void MEventTarget::SetRoom_Locked(int32_t room)
{
    if (room == 0)
    {
        std::free(m_connections);
        m_connections = nullptr;
    }
    else
    {
        void* block = std::realloc(m_connections, size_t(room) * sizeof(MEvent*));
        if (!block)
            throw std::bad_alloc();
        m_connections = static_cast<MEvent**>(block);
    }
    m_connectionRoom = room;
}

void MEventTarget::AddEvent(MEvent* event)
{
    MEventLockGuard lock;
    AddEvent_Locked(event);
}

void MEventTarget::AddEvent_Locked(MEvent* event)
{
    if (IndexOf_Locked(event) >= 0)
        return;
    const int32_t n = m_connectionCount.load(std::memory_order_relaxed);
    if (n == Room())
        SetRoom_Locked(MArrayPreferredCapacity(n + 1, 0));
    m_connections[n] = event;
    m_connectionCount.store(n + 1, std::memory_order_release);
}

void MEventTarget::RemoveEvent(MEvent* event)
{
    MEventLockGuard lock;
    const int32_t index = IndexOf_Locked(event);
    if (index < 0)
        return;
    const int32_t n = m_connectionCount.load(std::memory_order_relaxed) - 1;
    std::memmove(m_connections + index, m_connections + index + 1, size_t(n - index) * sizeof(MEvent*));
    // The block stays until the list is empty: a target that is being disconnected goes on
    // losing events, and shrinking at every step would move the list each time.
    if (n == 0)
        SetRoom_Locked(0);
    m_connectionCount.store(n, std::memory_order_release);
}

void MEventTarget::DisconnectAll()
{
    if (m_connectionCount.load(std::memory_order_acquire) == 0)
        return;
    MEventLockGuard lock;
    // From the back, each entry taken before its event lets go of us: a removal from the end
    // moves nothing, and the event need not look for itself in our list again.
    while (int32_t n = m_connectionCount.load(std::memory_order_relaxed))
    {
        MEvent* event = m_connections[n - 1];
        m_connectionCount.store(n - 1, std::memory_order_relaxed);
        event->RemoveHandlersOf_Locked(this);
    }
    SetRoom_Locked(0);
}

void MEventTarget::ReserveConnections(int32_t n)
{
    // Exactly n: the list grows only when full, so n connects fill it without a move, and a
    // row's three connections fit the heap's smallest block where a rounded four would not.
    MEventLockGuard lock;
    if (Room() < n)
        SetRoom_Locked(n);
}

// ---------------------------------------------------------------------------------------

MEvent::~MEvent()
{
    // Derived destructors detach first; this covers an event destroyed half-built.
    Detach();
}

void MEvent::Detach()
{
    if (m_detached)
        return;
    m_detached = true;
    if (m_queue || m_handlers.GetCount() > 0)
    {
        MEventLockGuard lock;
        if (m_queue)
            LeaveQueue_Locked();
        for (int32_t i = 0; i < m_handlers.GetCount(); ++i)
            m_handlers[i].target->RemoveEvent(this);
        m_handlers.DeleteAll(false, true);
        SyncHandlerCount_Locked();
    }
}

void MEvent::ConnectHandler(const MEventHandler& handler)
{
    MEventLockGuard lock;
    ReserveForHandler_Locked();
    m_handlers.Add(handler);
    SyncHandlerCount_Locked();
    handler.target->AddEvent_Locked(this);
}

bool MEvent::ConnectHandlerOnce(const MEventHandler& handler)
{
    MEventLockGuard lock;
    for (int32_t i = 0; i < m_handlers.GetCount(); ++i)
        if (m_handlers[i].SameAs(handler))
            return false;
    ConnectHandler(handler);
    return true;
}

void MEvent::DisconnectTarget(MEventTarget* target)
{
    MEventLockGuard lock;
    if (RemoveHandlersOf_Locked(target))
        target->RemoveEvent(this);
}

bool MEvent::RemoveHandlersOf_Locked(MEventTarget* target)
{
    bool removed = false;
    for (int32_t i = m_handlers.GetCount() - 1; i >= 0; --i)
    {
        if (m_handlers[i].target == target)
        {
            // As a target's list: the block goes when the last handler does, not at each step.
            m_handlers.RemoveAt(i, false);
            OnHandlerRemoved_Locked(i);
            removed = true;
        }
    }
    // A heap block goes with the last handler; the inline room stays for the next connect.
    if (removed && m_handlers.GetCount() == 0)
        m_handlers.DeleteAll(false, m_handlers.GetCapacity() > 1);
    SyncHandlerCount_Locked();
    return removed;
}

void MEvent::SetQueue(MEventQueue* queue)
{
    CancelPending();
    MEventLockGuard lock;
    m_queue = queue;
}

void MEvent::LeaveQueue_Locked()
{
    m_queue->Remove(this);
}

uint32_t MEvent::Enqueue_Locked(MEventQueue* queue)
{
    m_queue = queue;
    return queue->Add(this);
}

bool MEvent::Deliver(void* payload, const char* where, AcceptFunction accept)
{
    bool anyReturned = false;
    int32_t n = m_handlers.GetCount();
    for (int32_t i = 0; i < n; ++i)
    {
        // Handlers may disconnect others: never read past the list's current end.
        if (i >= m_handlers.GetCount())
            break;
        MEventHandler handler = m_handlers[i];
        if (accept && !accept(this, i, payload))
            continue;
        try
        {
            handler.call(handler.target, handler, payload);
            anyReturned = true;
        }
        catch (const MException&)
        {}
        catch (...)
        {
            MTraceSystemException(where);
        }
    }
    return anyReturned;
}

// ---------------------------------------------------------------------------------------

MKeyEvent::~MKeyEvent()
{
    Detach();
    for (Filter& filter : m_filters)
        ReleaseFilter(filter);
    m_filters.DeleteAll(false, true);
}

void MKeyEvent::ReleaseFilter(Filter& filter)
{
    if (filter.tag == kOwnedObjectTag && filter.pointer)
        delete static_cast<MKeyHandlerObject*>(filter.pointer);
    filter.pointer = nullptr;
}

void MKeyEvent::ConnectKeyed(const MEventHandler& handler, int32_t key, uint8_t modifiers, bool subset,
                             uint8_t kind, int32_t tag, void* pointer)
{
    MEventLockGuard lock;
    m_filters.Add(Filter{key, modifiers, uint8_t(subset ? 1 : 0), kind, tag, pointer});
    ConnectHandler(handler);
}

void MKeyEvent::OnHandlerRemoved_Locked(int32_t index)
{
    if (index < m_filters.GetCount())
    {
        ReleaseFilter(m_filters[index]);
        m_filters.RemoveAt(index, true);
    }
}

bool MKeyEvent::Matches(const Filter& filter, const MKeyEventPayload& payload)
{
    if (filter.kind != payload.kind || filter.key != payload.key)
        return false;
    uint8_t mine = filter.modifiers & 0xF8;
    uint8_t theirs = payload.modifiers & 0xF8;
    return filter.subset ? (mine & theirs) == mine : mine == theirs;
}

bool MKeyEvent::Accept(MEvent* event, int32_t index, void* payload)
{
    auto* self = static_cast<MKeyEvent*>(event);
    auto* keyed = static_cast<MKeyEventPayload*>(payload);
    if (index >= self->m_filters.GetCount() || !Matches(self->m_filters[index], *keyed))
        return false;
    keyed->handlerTag = self->m_filters[index].tag;
    keyed->handlerPointer = self->m_filters[index].pointer;
    return true;
}

bool MKeyEvent::ExecuteImmediately(MKeyEventPayload* payload)
{
    payload->modifiers &= 0xF8;
    return Deliver(payload, "MEvent::ExecuteImmediately", &MKeyEvent::Accept);
}

void MKeyEvent::DeliverPending(MKeyEventPayload* payload)
{
    payload->modifiers &= 0xF8;
    Deliver(payload, "MEvent::ExecutePendingEvent", &MKeyEvent::Accept);
}

bool MKeyEvent::AnyMatches(const MKeyEventPayload& payload, bool withButtons)
{
    MEventLockGuard lock;
    for (const Filter& filter : m_filters)
    {
        if (!Matches(filter, payload))
            continue;
        if (!withButtons || filter.subset)
            return true;
        // An exact match also wants the same buttons (a handler names none).
        if ((filter.modifiers & 0x07) == (payload.modifiers & 0x07))
            return true;
    }
    return false;
}

bool MKeyEvent::Post(MEventQueue* queue, const MKeyEventPayload& payload)
{
    MKeyEventPayload copy(payload);
    copy.modifiers &= 0xF8;
    {
        MEventLockGuard lock;
        bool any = false;
        for (const Filter& filter : m_filters)
            any = any || Matches(filter, copy);
        if (!any)
            return false;
        return MEventOf<MKeyEventPayload>::Post(queue, copy);
    }
}

// ---------------------------------------------------------------------------------------

MEventQueue::MEventQueue()
{
    // Room for a burst of notices from the audio thread (a host automating every parameter)
    // before the GUI drains them; the storage is kept after each drain.
    m_events.SetCapacity(kReserved);
}

MEventQueue::~MEventQueue()
{
    // What is still queued is neither delivered nor cancelled: only the storage goes.
    m_events.DeleteAll(false, true);
}

uint32_t MEventQueue::Add(MEvent* event)
{
    MEventLockGuard lock;
    m_events.Add(event);
    return TicketOf(m_events.GetCount() - 1);
}

void MEventQueue::Remove(MEvent* event)
{
    MEventLockGuard lock;
    RemoveAll_Locked(event);
}

void MEventQueue::Remove(MEvent* event, uint32_t ticket, int32_t count)
{
    MEventLockGuard lock;
    // The difference is taken in unsigned arithmetic, so a ticket from before a restart or a
    // wrap lands outside the range and the entry is looked for.
    // One entry and no strays: a slot holding the event is that entry, wherever it moved.
    const uint32_t index = ticket - m_base;
    if (count == 1 && index >= uint32_t(m_head) && index < uint32_t(m_events.GetCount()) &&
        m_events[int32_t(index)] == event)
        Punch_Locked(int32_t(index));
    else
        RemoveAll_Locked(event);
}

bool MEventQueue::Holds_Locked(const MEvent* event, uint32_t ticket) const
{
    if (int32_t(ticket - m_exactFrom) < 0)
        return true;
    const uint32_t index = ticket - m_base;
    return index >= uint32_t(m_head) && index < uint32_t(m_events.GetCount()) &&
           m_events[int32_t(index)] == event;
}

void MEventQueue::RemoveAll_Locked(MEvent* event)
{
    for (int32_t i = m_events.GetCount() - 1; i >= m_head; --i)
        if (m_events[i] == event)
            Punch_Locked(i);
}

void MEventQueue::Punch_Locked(int32_t index)
{
    m_events[index] = nullptr;
    ++m_holes;
    // Holes at either end go at once, the others keeping their places (and tickets): instances
    // closing last to first or first to last leave none behind.
    int32_t count = m_events.GetCount();
    while (count > m_head && !m_events[count - 1])
    {
        m_events.RemoveAt(--count, false);
        --m_holes;
    }
    while (m_head < count && !m_events[m_head])
    {
        ++m_head;
        --m_holes;
    }
    if (m_head == count)
    {
        Restart_Locked();
        return;
    }
    // Holes inside that outnumber the entries go too, so a queue nobody drains stays as long as
    // what it holds; the entries move, and their tickets no longer hold (they are looked for).
    if (m_holes >= 64 && m_holes * 2 >= count - m_head)
    {
        MEvent** data = m_events.GetData();
        int32_t kept = 0;
        for (int32_t i = m_head; i < count; ++i)
            if (data[i])
                data[kept++] = data[i];
        for (int32_t i = count - 1; i >= kept; --i)
            m_events.RemoveAt(i, false);
        m_base += uint32_t(count);
        m_exactFrom = m_base;
        m_head = 0;
        m_holes = 0;
    }
}

void MEventQueue::Restart_Locked()
{
    // Storage kept: the audio thread's next burst of posts must not allocate.
    m_base += uint32_t(m_events.GetCount());
    m_events.DeleteAll(true, false);
    m_head = 0;
    m_holes = 0;
}

int32_t MEventQueue::GetCount() const
{
    MEventLockGuard lock;
    return m_events.GetCount() - m_head - m_holes;
}

MEvent* MEventQueue::TakeFirst_Locked()
{
    MEvent* event = nullptr;
    while (!event)
    {
        if (m_head >= m_events.GetCount())
            return nullptr;
        event = m_events[m_head++];
        if (!event)
            --m_holes;
    }
    const int32_t count = m_events.GetCount();
    if (m_head == count || m_holes == count - m_head)
        Restart_Locked();
    else if (m_head >= 64 && m_head * 2 >= count)
    {
        // Taking from the front by index keeps a long drain linear; slide now and then.
        MEvent** data = m_events.GetData();
        std::memmove(data, data + m_head, size_t(count - m_head) * sizeof(MEvent*));
        for (int32_t i = count - 1; i >= count - m_head; --i)
            m_events.RemoveAt(i, false);
        m_base += uint32_t(m_head);
        m_head = 0;
    }
    return event;
}

void MEventQueue::ExecutePendingEvents()
{
    // The drain is claimed before the closed mark is read, as Close sets the mark before it
    // looks for a drainer (both sequentially consistent): a drain that began before a close is
    // waited for, one that begins after it sees the mark.
    const uintptr_t self = ThreadToken();
    uintptr_t drainer = 0;
    const bool outer = m_drainer.compare_exchange_strong(drainer, self);
    if (!outer && drainer != self)
        return;
    struct EndDrain
    {
        std::atomic<uintptr_t>* drainer;
        ~EndDrain()
        {
            if (drainer)
                drainer->store(0);
        }
    } end{outer ? &m_drainer : nullptr};
    if (m_closed.load())
        return;
    // Posts the audio thread owed while the lock was busy join this turn.
    MOwedPost::PostAll();
    int32_t n = GetCount();
    for (int32_t i = 0; i < n && !m_closed.load(std::memory_order_relaxed); ++i)
    {
        MEvent* event;
        {
            MEventLockGuard lock;
            event = TakeFirst_Locked();
        }
        if (!event)
            break;
        event->ExecutePendingEvent();
    }
}

void MEventQueue::Close()
{
    m_closed.store(true);
    // A drain on this thread (the close comes from one of its handlers) stops at its next
    // entry; one on another thread finishes the event it is delivering first.
    const uintptr_t self = ThreadToken();
    for (uintptr_t drainer = m_drainer.load(); drainer != 0 && drainer != self; drainer = m_drainer.load())
        std::this_thread::yield();
}

MEventQueue& MEventQueue::Global()
{
    // Lasting: events that live in static objects may leave it during exit.
    static constinit MLastingObject<MEventQueue> queue;
    return queue.Get([] { return new MEventQueue; });
}

void MExecutePendingEvents()
{
    MEventQueue::Global().ExecutePendingEvents();
}
