#pragma once

// The long attribute list of a loaded root item kept as the binary form holds it (see
// MXMLItem::Load with flatRoot): each key a view of the loaded bytes with its hash, the values
// in one array, and an index of the first entry of each key. No node, no allocation per
// attribute and nothing to tear down one by one; the item turns the entries into ordinary
// nodes the moment anything reads its list as nodes.

#include "core/memory/MBuffer.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MXMLFlatAttributes
{
public:
    // Shorter runs are read into nodes as usual.
    static constexpr int32_t kMinCount = 16;

    // Takes the run of attribute commands at position (the command byte) up to the first one
    // it does not keep flat: a key holding a blank, a value other than a number or a byte
    // text, a record cut short. Null (position unchanged) when the run is short; otherwise
    // position is past the run. The entries view data's bytes until Keep hands them over;
    // eight bytes past the data's end must be readable (names are compared as words).
    static std::unique_ptr<MXMLFlatAttributes> Read(const MBXData& data, int64_t& position);
    ~MXMLFlatAttributes();
    MXMLFlatAttributes(const MXMLFlatAttributes&) = delete;
    MXMLFlatAttributes& operator=(const MXMLFlatAttributes&) = delete;

    // The block the entries view, kept as long as they are.
    void Keep(MBuffer&& bytes) { m_bytes = std::move(bytes); }
    int32_t GetCount() const { return int32_t(m_count); }
    // Whether a key comes more than once (as MXMLNodeKey::Compare tells equal keys).
    bool HasRepeats() const { return m_repeats > 0; }
    // The value of the first entry of the key, or null.
    const MVariant* Find(const MXMLKey& key) const;
    // The same for a walk that asks for the keys in about their stored order: the entry after
    // cursor is tried first (quick is the key's node form, compared byte for byte), and cursor
    // becomes the entry found. Start with cursor -1.
    const MVariant* FindAfter(const MXMLKey& key, const MXMLNodeKey& quick, int32_t& cursor) const
    {
        // The same bytes are the same key: the usual hit costs a compare of a few bytes.
        const size_t next = size_t(cursor + 1);
        if (next < m_count)
        {
            // A repeated key's length carries the mark and never matches.
            // A repeated key's length carries the mark and never matches.
            if (quick.SameBytes(m_keys[next].name, m_keys[next].length))
            {
                cursor = int32_t(next);
                return &m_values[next];
            }
        }
        return FindOutOfStep(key, cursor);
    }
    // Appends the entries to list as nodes in their order, the values moved out.
    void MoveInto(MXMLAttributeList& list) noexcept;

private:
    struct Key
    {
        const char* name;
        uint32_t length; // kRepeat marks a key an earlier entry holds
        uint32_t folded; // FoldedHash of the name
    };
    static constexpr uint32_t kRepeat = 0x80000000u;
    struct Slot
    {
        uint32_t folded;
        uint32_t entry; // entry + 1; 0 marks a free slot
    };

    // The arrays, taken from those the last flat list left (see the source).
    struct Arrays;
    struct Spare;
    // The one set kept for the process (see Arrays), freed with the library.
    static std::atomic<Arrays*>& SpareArrays();
    MXMLFlatAttributes();
    // Room for one more key.
    void GrowKeys();
    // The entry of the key's first entry, or -1.
    int32_t Locate(const MXMLKey& key) const;
    // FindAfter past its quick compare.
    const MVariant* FindOutOfStep(const MXMLKey& key, int32_t& cursor) const;
    // Decodes the values and indexes the keys once the run is known.
    void Complete(const MBXData& data);
    static bool SameKey(const Key& entry, const MXMLKey& key);
    static MTextRef NameOf(const Key& entry)
    {
        return MTextRef::Narrow(entry.name, int32_t(entry.length & ~kRepeat));
    }

    Arrays* m_arrays;
    Key* m_keys;
    size_t m_count = 0;
    // Made in place; without texts they are only numbers, dropped with the storage.
    MVariant* m_values = nullptr;
    uint32_t m_made = 0;
    bool m_texts = false;
    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    int32_t m_repeats = 0;
    MBuffer m_bytes;
};
