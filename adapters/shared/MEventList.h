#pragma once

// A list of MIDI records between the threads of one instance: what a host delivers before a
// block, or what the plug-in generates for the host. Its room is fixed between set-ups and
// sized from the longest block the host announced (two events a frame: a note-off and a
// note-on on every sample), never below kMinCapacity; the audio thread never allocates and
// never waits for it. A record that finds the list full, or its lock held while the caller
// may not wait, is dropped and counted; the adapters' timer step reports new drops.
//
// THREADS. Resize runs at set-up, while the host does not process. Append and Drain take the
// lock for one record or one pass; the audio thread only tries it.
//
// The room is left unwritten, so its pages cost an instance nothing until MIDI passes: only the
// records below the count are read, and every fill writes its whole record.

#include "core/threads/MLock.h"
#include "core/threads/MTryLock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

template <class Record> class MEventList
{
public:
    static constexpr int32_t kMinCapacity = 512;
    static constexpr int32_t kMaxCapacity = 65536;

    MEventList() : records(std::make_unique_for_overwrite<Record[]>(size_t(kMinCapacity))) {}

    static int32_t CapacityFor(int32_t maxFrames)
    {
        return int32_t(std::clamp<int64_t>(2 * int64_t(maxFrames), kMinCapacity, kMaxCapacity));
    }
    // Waits for the lock; the records up to the new room stay.
    void Resize(int32_t capacity)
    {
        capacity = std::clamp(capacity, kMinCapacity, kMaxCapacity);
        MLockGuard guard(lock);
        if (capacity == room)
            return;
        auto grown = std::make_unique_for_overwrite<Record[]>(size_t(capacity));
        const int32_t kept = std::min(count.load(std::memory_order_relaxed), capacity);
        std::copy_n(records.get(), kept, grown.get());
        records = std::move(grown);
        room = capacity;
        count.store(kept, std::memory_order_relaxed);
    }
    int32_t Capacity() const { return room; }

    // fill(Record&) writes the new record. wait: a host thread waits for the lock, the audio
    // thread only tries it. False, and counted, when the record was dropped.
    template <class Fill> bool Append(bool wait, Fill&& fill)
    {
        // A refused try is a drop, never an exception (the audio thread appends).
        if (!lock.Acquire(wait, MLockGuard::Exclusive, false))
        {
            CountDropped(1);
            return false;
        }
        const int32_t n = count.load(std::memory_order_relaxed);
        const bool room = n < Capacity();
        if (room)
        {
            fill(records[size_t(n)]);
            count.store(n + 1, std::memory_order_relaxed);
        }
        lock.Release(MLockGuard::Exclusive);
        if (!room)
            CountDropped(1);
        return room;
    }
    // Hands the records to take(Record* records, int32_t count), which may reorder them, and
    // empties the list; the lock is only tried: false when another thread holds it (the
    // records then wait for the next pass).
    template <class Take> bool Drain(Take&& take)
    {
        if (IsEmpty())
            return true;
        const MTryLock guard(lock, MLockGuard::Exclusive);
        if (!guard.Held())
            return false;
        take(records.get(), count.load(std::memory_order_relaxed));
        count.store(0, std::memory_order_relaxed);
        return true;
    }
    bool IsEmpty() const { return count.load(std::memory_order_relaxed) == 0; }
    int32_t GetCount() const { return count.load(std::memory_order_relaxed); }

    void CountDropped(int64_t n) { dropped.fetch_add(n, std::memory_order_relaxed); }
    int64_t GetDropped() const { return dropped.load(std::memory_order_relaxed); }
    // The drops since the last call (the timer step's report; one thread calls it).
    int64_t TakeNewDrops()
    {
        const int64_t now = GetDropped(), fresh = now - reported;
        reported = now;
        return fresh;
    }

private:
    MCriticalSection lock;
    std::unique_ptr<Record[]> records;
    int32_t room = kMinCapacity;
    std::atomic<int32_t> count{0};
    std::atomic<int64_t> dropped{0};
    int64_t reported = 0;
};
