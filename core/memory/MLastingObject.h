#pragma once

// Objects that must outlive every static destructor of the library or program holding them (the
// block pools, the event queue, the code-page name table: static objects still use them while
// they are destroyed), yet must be freed when that library is unloaded, since hosts load and
// unload a plug-in many times while scanning.
//
// An MLastingObject<T> is a constinit static (at namespace or function scope) that is never
// destroyed, so it works at any time during start-up and exit. Get() makes the object on first
// use (later calls cost one atomic load: no lock, no allocation); one finaliser frees every object
// made, newest first, after all static destructors of the same library or program have run. A
// Get() after that makes a fresh object, which is then kept to the end; so callers look the object
// up rather than keep its address.

#include <atomic>

class MLastingEntry
{
public:
    MLastingEntry(const MLastingEntry&) = delete;
    MLastingEntry& operator=(const MLastingEntry&) = delete;

protected:
    using Destroy = void (*)(void*);
    constexpr explicit MLastingEntry(Destroy destroy) : m_destroy(destroy) {}
    ~MLastingEntry() = default;

    // Publishes object as this entry's one (or frees it when another thread was first) and
    // returns the published one.
    void* Publish(void* object);

    std::atomic<void*> m_object{nullptr};

private:
    // The finaliser (see the .cpp for when it runs): frees every object made, newest first.
    [[gnu::destructor(101)]] static void FreeAll();

    Destroy m_destroy;
    MLastingEntry* m_next = nullptr; // the entry made before this one
};

template <class T> class MLastingObject : private MLastingEntry
{
public:
    constexpr MLastingObject() : MLastingEntry(&DestroyObject) {}

    // The object, made by make() (a new T) on first use.
    T& Get(T* (*make)())
    {
        if (void* object = m_object.load(std::memory_order_acquire))
            return *static_cast<T*>(object);
        return *static_cast<T*>(Publish(make()));
    }

private:
    static void DestroyObject(void* object) { delete static_cast<T*>(object); }
};
