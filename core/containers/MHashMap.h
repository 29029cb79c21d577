#pragma once

#include "core/containers/MArray.h"
#include "core/containers/MSort.h"
#include "core/text/MString.h"

#include <cstdint>

// Hash maps: a power-of-two array of buckets, each bucket an array with room for four
// entries kept sorted by key, so a long bucket is searched by bisection. Text keys hash
// with ASCII case folded and compare ignoring case and accents; 64-bit keys compare as
// signed numbers; character codes as unsigned 16-bit numbers.

template <typename Key, typename Value> struct MMapEntry
{
    Key key;
    Value value;
};

// Where a new entry goes in a sorted bucket: a short bucket is scanned and the entry goes
// before the first key not less than it; a long one checks both ends, then bisects.
template <typename Entry, typename Compare>
int32_t MBucketInsertPosition(const Entry* entries, int32_t n, Compare compare)
{
    if (n <= 7)
    {
        int32_t i = 0;
        while (i < n && compare(entries[i]) < 0)
            ++i;
        return i;
    }
    if (compare(entries[n - 1]) <= 0)
        return n;
    if (compare(entries[0]) >= 0)
        return 0;
    // entries[low] < key < entries[high]
    int32_t low = 0, high = n - 1;
    while (high - low > 1)
    {
        int32_t probe = low + (high - low) / 2;
        int32_t c = compare(entries[probe]);
        if (c == 0)
            return probe;
        if (c < 0)
            low = probe;
        else
            high = probe;
    }
    return high;
}

// The shared header and bucket handling of every map. compare(entry) returns the order of
// the entry's key against the wanted key (negative: the entry's key is smaller).
template <typename Key, typename Value, typename BucketType = MArray<MMapEntry<Key, Value>, 4>>
class MBucketMap
{
public:
    using Entry = MMapEntry<Key, Value>;
    using Bucket = BucketType;

    MBucketMap() = default;
    MBucketMap(const MBucketMap&) = delete;
    MBucketMap& operator=(const MBucketMap&) = delete;

    int32_t GetCount() const { return entryCount; }
    int32_t GetBucketCount() const { return buckets.GetCount(); }
    int32_t GetMask() const { return mask; }
    const Bucket& GetBucket(int32_t index) const { return buckets[index]; }

protected:
    ~MBucketMap() = default;

    // Sets the bucket count to P(n); dropped buckets lose their entries (values freed by
    // the caller beforehand). Entries are not redistributed.
    void SetBucketCount(int32_t n)
    {
        int32_t wanted = MArrayPreferredCapacity(n, 0);
        buckets.SetCount(wanted);
        mask = wanted > 0 ? wanted - 1 : 0;
    }

    void EnsureBuckets(int32_t n)
    {
        if (buckets.GetCount() <= 0)
            SetBucketCount(n);
    }

    template <typename Compare>
    Entry& InsertEntry(uint32_t hash, const Key& key, const Value& value, Compare compare)
    {
        Bucket& bucket = buckets[int32_t(hash & uint32_t(mask))];
        int32_t position = MBucketInsertPosition(bucket.GetData(), bucket.GetCount(), compare);
        bucket.InsertAt(position, Entry{key, value});
        ++entryCount;
        return bucket[position];
    }

    template <typename Compare> Entry* FindEntry(uint32_t hash, Compare compare)
    {
        if (buckets.GetCount() <= 0)
            return nullptr;
        Bucket& bucket = buckets[int32_t(hash & uint32_t(mask))];
        int32_t i = MBisect(bucket.GetData(), bucket.GetCount(), compare);
        return i < 0 ? nullptr : &bucket[i];
    }

    // Takes the entry out (releasing its key) and hands back its value.
    template <typename Compare> bool RemoveEntry(uint32_t hash, Compare compare, Value* removed)
    {
        if (buckets.GetCount() <= 0)
            return false;
        Bucket& bucket = buckets[int32_t(hash & uint32_t(mask))];
        int32_t i = MBisect(bucket.GetData(), bucket.GetCount(), compare);
        if (i < 0)
            return false;
        *removed = bucket[i].value;
        bucket.RemoveAt(i, true);
        --entryCount;
        return true;
    }

    // Empties every bucket; visit(value) runs first for each entry when given.
    template <typename Visit> void ClearEntries(bool freeStorage, Visit visit)
    {
        mask = 0;
        entryCount = 0;
        for (Bucket& bucket : buckets)
            for (Entry& entry : bucket)
                visit(entry.value);
        buckets.DeleteAll(false, freeStorage);
    }

    // Empties a map of owned objects: each is deleted unless forget.
    void ClearOwned(bool forget, bool freeStorage)
    {
        ClearEntries(freeStorage, [forget](Value& value) {
            if (!forget)
                delete value;
            value = nullptr;
        });
    }

    MArray<Bucket> buckets;
    int32_t mask = 0;
    int32_t entryCount = 0;
};

// Text keys. Lookups take any text of the string family or a literal.
template <typename Value, typename BucketType = MArray<MMapEntry<MString, Value>, 4>>
class MStringKeyedMap : public MBucketMap<MString, Value, BucketType>
{
    using Base = MBucketMap<MString, Value, BucketType>;

public:
    static constexpr int32_t kBucketCount = 32;

    bool Contains(MTextRef key) { return FindSlot(key) != nullptr; }

protected:
    static auto KeyOrder(MTextRef key)
    {
        return [key](const typename Base::Entry& entry) { return CompareNoCase(entry.key, key); };
    }
    void InsertValue(const MString& key, const Value& value)
    {
        this->EnsureBuckets(kBucketCount);
        this->InsertEntry(HashNoCase(key), key, value, KeyOrder(key));
    }
    Value* FindSlot(MTextRef key)
    {
        if (this->buckets.GetCount() <= 0)
            return nullptr;
        typename Base::Entry* entry = this->FindEntry(HashNoCase(key), KeyOrder(key));
        return entry ? &entry->value : nullptr;
    }
    bool RemoveValue(MTextRef key, Value* removed)
    {
        if (this->buckets.GetCount() <= 0)
            return false;
        return this->RemoveEntry(HashNoCase(key), KeyOrder(key), removed);
    }
};

// Text key to an object; the map deletes its objects when they are removed or cleared
// without forget, and when it is destroyed.
template <typename T> class MStringHashMap : public MStringKeyedMap<T*>
{
public:
    ~MStringHashMap() { Clear(false, true); }

    // Adds an entry even when an equal key is present: callers that want one entry per key
    // look up first.
    void Insert(const MString& key, T* value) { this->InsertValue(key, value); }
    T* Find(MTextRef key)
    {
        T** slot = this->FindSlot(key);
        return slot ? *slot : nullptr;
    }
    void Remove(MTextRef key, bool forget)
    {
        T* removed = nullptr;
        if (this->RemoveValue(key, &removed) && !forget)
            delete removed;
    }
    void Clear(bool forget, bool freeStorage) { this->ClearOwned(forget, freeStorage); }
};

// Text key to a count (the counting of names).
class MStringCountMap : public MStringKeyedMap<int32_t>
{
public:
    ~MStringCountMap();
    void Insert(const MString& key, int32_t value);
    // The address of the stored count, null when absent.
    int32_t* Find(MTextRef key);
    void Clear(bool freeStorage);
};

// One bucket of MStringMap.
class MStringPairArray : public MArray<MMapEntry<MString, MString>, 4>
{
public:
    // Keys and values are released unless forget; with freeStorage the block is freed.
    void Clear(bool forget, bool freeStorage);
};

// Text key to text.
class MStringMap : public MStringKeyedMap<MString, MStringPairArray>
{
public:
    ~MStringMap();
    void Add(const MString& key, const MString& value);
    // The address of the stored text, null when absent.
    MString* Find(MTextRef key);
    void Clear(bool freeStorage);
};

// 64-bit key to an owned object. The caller computes the hash and uses one of the two hashes
// below consistently for a map.
template <typename T> class MHashMap : public MBucketMap<uint64_t, T*>
{
    using Base = MBucketMap<uint64_t, T*>;

public:
    ~MHashMap() { Clear(false, true); }

    static uint32_t HashAddress(uint64_t key)
    {
        uint32_t low = uint32_t(key);
        return low ^ (low >> 7);
    }
    static uint32_t HashAddress(const void* key) { return HashAddress(uint64_t(uintptr_t(key))); }
    static uint32_t HashInteger(uint64_t key) { return uint32_t(key); }

    // Sets the bucket count to P(n). Entries are not moved between buckets, so this is only
    // for an empty map; entries of dropped buckets are deleted.
    void Resize(int32_t n)
    {
        int32_t wanted = MArrayPreferredCapacity(n, 0);
        for (int32_t b = wanted; b < this->buckets.GetCount(); ++b)
            for (auto& entry : this->buckets[b])
            {
                delete entry.value;
                entry.value = nullptr;
                --this->entryCount;
            }
        this->SetBucketCount(wanted);
    }

    void Insert(uint64_t key, T* value, uint32_t hash)
    {
        if (this->buckets.GetCount() <= 0)
            Resize(32);
        this->InsertEntry(hash, key, value, KeyOrder(key));
    }
    T* Find(uint64_t key, uint32_t hash)
    {
        auto* entry = this->FindEntry(hash, KeyOrder(key));
        return entry ? entry->value : nullptr;
    }
    void Remove(uint64_t key, uint32_t hash, bool forget)
    {
        T* removed = nullptr;
        if (this->RemoveEntry(hash, KeyOrder(key), &removed) && !forget)
            delete removed;
    }
    void Clear(bool forget, bool freeStorage) { this->ClearOwned(forget, freeStorage); }

private:
    static auto KeyOrder(uint64_t key)
    {
        return [key](const typename Base::Entry& entry) {
            int64_t a = int64_t(entry.key), b = int64_t(key);
            return a < b ? -1 : (a > b ? 1 : 0);
        };
    }
};

// Character code to byte: the reverse table of an 8-bit code page.
class MCharMap : public MBucketMap<uint16_t, uint8_t>
{
public:
    ~MCharMap();
    void Insert(uint16_t code, uint8_t byte);
    // The stored byte, null when the code is absent.
    const uint8_t* Find(uint16_t code);
    void Clear(bool freeStorage);
};
