#include "core/memory/MLastingObject.h"

namespace
{
// The newest entry with an object; each links the one made before it.
constinit std::atomic<MLastingEntry*> g_newest{nullptr};
} // namespace

void* MLastingEntry::Publish(void* object)
{
    void* expected = nullptr;
    if (!m_object.compare_exchange_strong(expected, object, std::memory_order_acq_rel))
    {
        m_destroy(object);
        return expected;
    }
    m_next = g_newest.load(std::memory_order_relaxed);
    while (
        !g_newest.compare_exchange_weak(m_next, this, std::memory_order_release, std::memory_order_relaxed))
    {}
    return object;
}

// A plain finaliser would run too early when the library is unloaded: the .fini_array runs
// backwards and its first entry (the C runtime's) runs the static destructors through
// __cxa_finalize, so entries placed after it run before them. Prioritised entries are placed in
// front of it, so this one runs after the static destructors, both on dlclose and at exit (where
// the atexit handlers, static destructors among them, all run before any .fini_array).
void MLastingEntry::FreeAll()
{
    // Objects made while older ones are freed join the list again and go in the next round.
    while (MLastingEntry* entry = g_newest.exchange(nullptr, std::memory_order_acquire))
    {
        while (entry)
        {
            MLastingEntry* next = entry->m_next;
            entry->m_next = nullptr;
            entry->m_destroy(entry->m_object.exchange(nullptr, std::memory_order_acq_rel));
            entry = next;
        }
    }
}
