/*
 * Supplies the non-template members of the count, text and character maps, which forward to the
 * shared bucket code. Inserting creates the buckets on first use and adds a second entry when an
 * equal key is present. Clearing goes through ClearEntries, so the mask and entry count are reset
 * together with the buckets.
 */
#include "core/containers/MHashMap.h"

namespace
{
constexpr int32_t kCharBuckets = 32;

// Both codes widen to 32 bits before the subtraction, so the difference cannot wrap: key 0 against
// code 65535 gives -65535.
auto CodeOrder(uint16_t code)
{
    return [code](const MMapEntry<uint16_t, uint8_t>& entry) { return int32_t(entry.key) - int32_t(code); };
}

// The values of these maps are not owned raw pointers, so ClearEntries has nothing to delete for
// each one.
template <typename T> void Keep(T&)
{}
} // namespace

MStringCountMap::~MStringCountMap()
{
    Clear(true);
}

void MStringCountMap::Insert(const MString& key, int32_t value)
{
    InsertValue(key, value);
}

int32_t* MStringCountMap::Find(MTextRef key)
{
    return FindSlot(key);
}

void MStringCountMap::Clear(bool freeStorage)
{
    ClearEntries(freeStorage, Keep<int32_t>);
}

void MStringPairArray::Clear(bool forget, bool freeStorage)
{
    // With forget the caller took the texts over: the slots are dropped unreleased.
    DeleteAll(forget, freeStorage);
}

MStringMap::~MStringMap()
{
    Clear(true);
}

void MStringMap::Add(const MString& key, const MString& value)
{
    InsertValue(key, value);
}

MString* MStringMap::Find(MTextRef key)
{
    return FindSlot(key);
}

void MStringMap::Clear(bool freeStorage)
{
    ClearEntries(freeStorage, Keep<MString>);
}

MCharMap::~MCharMap()
{
    Clear(true);
}

void MCharMap::Insert(uint16_t code, uint8_t byte)
{
    EnsureBuckets(kCharBuckets);
    InsertEntry(code, code, byte, CodeOrder(code));
}

const uint8_t* MCharMap::Find(uint16_t code)
{
    Entry* entry = FindEntry(code, CodeOrder(code));
    return entry ? &entry->value : nullptr;
}

void MCharMap::Clear(bool freeStorage)
{
    ClearEntries(freeStorage, Keep<uint8_t>);
}
