#include "core/events/MOwedPost.h"

#include "core/events/MEvent.h"
#include "core/threads/MNoWaitScope.h"

namespace
{
// Puts the chain first .. last in front of the list (a push of one, or a chain put back).
void PushChain(std::atomic<MOwedPost*>& list, MOwedPost* first, MOwedPost*& lastNext)
{
    MOwedPost* head = list.load(std::memory_order_relaxed);
    do
        lastNext = head;
    while (!list.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
}
} // namespace

void MOwedPost::Owe()
{
    // Only the thread that sets the mark puts the post in the list: it is there once.
    if (m_owed.exchange(true, std::memory_order_acq_rel))
        return;
    PushChain(s_first, this, m_next);
}

bool MOwedPost::TryPost()
{
    bool entered = false;
    if (!MEventLock::TryEnter(entered))
    {
        Owe();
        return false;
    }
    PostOwed_Locked();
    MEventLock::Leave(entered);
    return true;
}

void MOwedPost::Post()
{
    if (MNoWaitScope::Active())
    {
        TryPost();
        return;
    }
    MEventLockGuard lock;
    PostOwed_Locked();
}

void MOwedPost::PostAll_Locked()
{
    if (!s_first.load(std::memory_order_relaxed))
        return;
    // Taking the whole list at once is safe against pushers without a count or a tag.
    MOwedPost* p = s_first.exchange(nullptr, std::memory_order_acquire);
    while (p)
    {
        // Read before the mark is cleared: a new debt pushes p again and rewrites its link.
        MOwedPost* next = p->m_next;
        // Cleared before the post, so a change made after the post's test is owed again; a
        // change made before it is seen by the post's handlers.
        p->m_owed.store(false, std::memory_order_seq_cst);
        p->PostOwed_Locked();
        p = next;
    }
}

void MOwedPost::PostAll()
{
    if (!s_first.load(std::memory_order_acquire))
        return;
    MEventLockGuard lock;
    PostAll_Locked();
}

MOwedPost::~MOwedPost()
{
    MEventLockGuard lock;
    if (!m_owed.load(std::memory_order_acquire))
        return;
    // Under the lock no drain runs; pushers may. Take the list, leave this out, put the rest back.
    MOwedPost* p = s_first.exchange(nullptr, std::memory_order_acquire);
    MOwedPost* first = nullptr;
    MOwedPost** tail = &first;
    MOwedPost* last = nullptr;
    while (p)
    {
        MOwedPost* next = p->m_next;
        if (p != this)
        {
            *tail = p;
            tail = &p->m_next;
            last = p;
        }
        p = next;
    }
    if (first)
        PushChain(s_first, first, last->m_next);
}
