#pragma once

// The long attribute list of a loaded root item kept as the binary form holds it (see
// MXMLItem::Load with flatRoot): each key a view of the loaded bytes with its hash, and an
// index of the first entry of each key. A value stays bytes until a lookup other than the
// in-order walk's asks for it as a variant (made once, in one array). No node, no
// allocation per attribute and nothing to tear down one by one; the item turns the entries
// into ordinary nodes the moment anything reads its list as nodes.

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
    // becomes the entry found. Start with cursor -1. The value may be valid only until the
    // next lookup (a number is decoded for the caller alone).
    [[gnu::always_inline]] const MVariant* FindAfter(const MXMLKey& key, const MXMLNodeKey& quick,
                                                     int32_t& cursor) const
    {
        // The same bytes are the same key: the usual hit costs a compare of a few bytes.
        const size_t next = size_t(cursor + 1);
        if (next < m_count)
        {
            // A repeated key's length carries the mark and never matches.
            if (quick.SameBytes(m_keys[next].name, m_keys[next].length))
            {
                cursor = int32_t(next);
                if (!IsMade(next))
                {
                    const uint8_t* code = ValueCode(m_keys[next]);
                    if (code[0] == 'd') [[likely]]
                    {
                        m_decoded.TakeDoubleMBX(code + 1);
                        return &m_decoded;
                    }
                    if (m_decoded.TakeNumberMBX(code[0], code + 1))
                        return &m_decoded;
                }
                return ValueOf(next);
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
    // The code byte of the entry's value, right after its name's end.
    static const uint8_t* ValueCode(const Key& entry)
    {
        return reinterpret_cast<const uint8_t*>(entry.name) + (entry.length & ~kRepeat) + 1;
    }
    // The entry's value as a variant, made on the first call into the storage Complete took.
    // A run with texts has every value made at once (reading a text may fail, which fails the
    // load); later calls make numbers alone and cannot fail.
    bool IsMade(size_t entry) const { return (m_madeBits[entry >> 6] >> (entry & 63)) & 1; }
    const MVariant* ValueOf(size_t entry) const
    {
        return IsMade(entry) ? &m_storage[entry] : MakeValue(entry);
    }
    const MVariant* MakeValue(size_t entry) const;

    Arrays* m_arrays;
    Key* m_keys;
    size_t m_count = 0;
    // The bytes the entries view.
    const uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    bool m_hasTexts = false;
    // The values, made in place when first asked for (a bit per entry tells which); without
    // texts they are only numbers, dropped with the storage.
    MVariant* m_storage = nullptr;
    uint64_t* m_madeBits = nullptr;
    mutable bool m_texts = false;
    // The number an in-order lookup hands out before the values are made.
    mutable MVariant m_decoded;
    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    int32_t m_repeats = 0;
    MBuffer m_bytes;
};
