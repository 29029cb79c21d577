#pragma once

// A small open-addressed table of {tag, kind, pointer} entries in which the window system keeps
// its per-object data (the window record of a control, the system cursor of an image). The
// start entry of a tag is the exclusive-or of its four bytes masked to the table size; probes
// go on entry by entry with wrap-around. Tag 0xFFFFFFFF marks a free entry; an entry of kind
// kOwned holds an MTaggedObject that the table deletes with itself or on removal.

#include <cstdint>

class MTaggedObject
{
public:
    virtual ~MTaggedObject() = default;
};

template <int N> class MTagTable
{
    static_assert(N > 0 && (N & (N - 1)) == 0, "the size is a power of two");

public:
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    static constexpr uint32_t kOwned = 2;

    MTagTable() = default;
    ~MTagTable() { Clear(); }
    MTagTable(const MTagTable&) = delete;
    MTagTable& operator=(const MTagTable&) = delete;

    static int32_t StartIndex(uint32_t tag)
    {
        return int32_t((tag ^ (tag >> 8) ^ (tag >> 16) ^ (tag >> 24)) & uint32_t(N - 1));
    }

    // Every entry is examined: free entries do not end the search.
    int32_t FindIndex(uint32_t tag) const
    {
        const int32_t start = StartIndex(tag);
        for (int32_t i = 0; i < N; ++i)
        {
            const int32_t index = (start + i) & (N - 1);
            if (m_entries[index].tag == tag)
                return index;
        }
        return -1;
    }
    void* Find(uint32_t tag) const
    {
        const int32_t index = FindIndex(tag);
        return index < 0 ? nullptr : m_entries[index].pointer;
    }
    // The first free entry from the tag's start; -1 (nothing stored) when the table is full.
    int32_t Insert(uint32_t tag, uint32_t kind, void* pointer)
    {
        const int32_t start = StartIndex(tag);
        for (int32_t i = 0; i < N; ++i)
        {
            const int32_t index = (start + i) & (N - 1);
            if (m_entries[index].tag == kFree)
            {
                m_entries[index] = Entry{tag, kind, pointer};
                return index;
            }
        }
        return -1;
    }
    int32_t InsertOwned(uint32_t tag, MTaggedObject* object) { return Insert(tag, kOwned, object); }
    // Frees the entry of the tag, deleting an owned object.
    void Remove(uint32_t tag)
    {
        const int32_t index = FindIndex(tag);
        if (index >= 0)
            Free(m_entries[index]);
    }
    // Frees the entry of the tag without deleting its object.
    void Forget(uint32_t tag)
    {
        const int32_t index = FindIndex(tag);
        if (index >= 0)
            m_entries[index] = Entry{};
    }
    void Clear()
    {
        for (Entry& entry : m_entries)
            if (entry.tag != kFree)
                Free(entry);
    }
    uint32_t GetTag(int32_t index) const { return m_entries[index].tag; }

private:
    struct Entry
    {
        uint32_t tag = kFree;
        uint32_t kind = 0;
        void* pointer = nullptr;
    };
    static void Free(Entry& entry)
    {
        void* pointer = entry.pointer;
        const bool owned = entry.kind == kOwned;
        entry = Entry{};
        if (owned)
            delete static_cast<MTaggedObject*>(pointer);
    }

    Entry m_entries[N];
};
