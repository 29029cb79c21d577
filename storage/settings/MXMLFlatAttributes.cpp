#include "storage/settings/MXMLFlatAttributes.h"

#include "core/memory/MLastingObject.h"
#include "storage/settings/MBXData.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

// Keys are told equal as MXMLNodeKey::Compare tells them: the same key hash and the same
// names ignoring case and accents. The entries are indexed by a hash of their folded names
// instead, which equal keys share as well and which a short ASCII name gets from one word
// (the key hash takes a serial step per character); the key hash is taken only where two
// folded names match.

namespace
{
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

uint64_t StartFolded(int64_t length)
{
    return uint64_t(length) * 0xC2B2AE3D27D4EB4Fu;
}

uint64_t MixFolded(uint64_t h, uint64_t word)
{
    h = (h ^ word) * 0x9E3779B97F4A7C15u;
    return h ^ (h >> 32);
}

// A character as CompareNoCase folds it, cut to a byte.
uint8_t FoldedByte(uint32_t c)
{
    if (c >= 192)
        c = FoldAccentChar(char16_t(c));
    return uint8_t(c - 'A' < 26u ? c + 32 : c);
}

// The folded characters eight to a word (at least one word).
template <typename C> uint32_t FoldedHashOf(const C* chars, int32_t length)
{
    uint64_t h = StartFolded(length);
    int32_t i = 0;
    do
    {
        uint64_t word = 0;
        for (int32_t k = 0; k < 8 && i + k < length; ++k)
            word |= uint64_t(FoldedByte(chars[i + k])) << (8 * k);
        h = MixFolded(h, word);
        i += 8;
    } while (i < length);
    return uint32_t(h);
}

uint32_t FoldedHash(MTextRef name)
{
    if (name.IsWide())
        return FoldedHashOf(name.WideData(), name.Length());
    return FoldedHashOf(reinterpret_cast<const uint8_t*>(name.NarrowData()), name.Length());
}

// Bytes with no zero below the first zero byte of word (exact for the lowest one).
uint64_t ZeroBytes(uint64_t word)
{
    return (word - kOnes) & ~word & kHighs;
}

// The bytes of a value of the kinds kept flat after its code byte, or -1.
int64_t ValueWidth(const uint8_t* value, int64_t room)
{
    switch (value[0])
    {
    case '1':
        return 1;
    case '2':
        return 2;
    case '4':
    case 'f':
        return 4;
    case '8':
    case 'd':
        return 8;
    case 's': {
        const void* end = room > 1 ? std::memchr(value + 1, 0, size_t(room - 1)) : nullptr;
        const int64_t length = end ? static_cast<const uint8_t*>(end) - (value + 1) : -1;
        return length >= 0 && length <= 0x7FFFFFFE ? length + 1 : -1;
    }
    default:
        return -1;
    }
}

// A key's length and folded hash, or -1 for a name the run does not take (a blank, no end).
int64_t ReadName(const uint8_t* name, int64_t room, uint32_t& folded)
{
    if (room >= 8)
    {
        // The usual short ASCII name: found, checked and folded as one word.
        uint64_t word;
        std::memcpy(&word, name, 8);
        if (const uint64_t zeros = ZeroBytes(word))
        {
            const int64_t length = std::countr_zero(zeros) >> 3;
            const uint64_t keep = (uint64_t(1) << (8 * length)) - 1;
            word &= keep;
            if (!(word & kHighs) && !(ZeroBytes(word ^ (kOnes * ' ')) & keep))
            {
                const uint64_t fromA = word + kOnes * (0x80 - 'A');
                const uint64_t pastZ = word + kOnes * (0x80 - 'Z' - 1);
                const uint64_t upper = fromA & ~pastZ & kHighs;
                folded = uint32_t(MixFolded(StartFolded(length), word | (upper >> 2)));
                return length;
            }
        }
    }
    int64_t length = 0;
    room = std::min<int64_t>(room, 0x7FFFFFF0);
    for (; length < room && name[length]; ++length)
        if (name[length] == ' ')
            return -1;
    if (length >= room)
        return -1;
    folded = FoldedHashOf(name, int32_t(length));
    return length;
}
} // namespace

// The arrays of a flat list stay for the next one when the list goes: a plug-in's state is
// loaded again and again, and blocks this large taken from the C library and given back each
// time come back as fresh pages (it returns the top of its heap to the system). One set is
// kept for the process, taken and given back whole.
struct MXMLFlatAttributes::Arrays
{
    Key* keys = nullptr;
    size_t keyCapacity = 0;
    void* values = nullptr;
    size_t valueBytes = 0;
    uint64_t* made = nullptr;
    size_t madeCapacity = 0;
    Slot* slots = nullptr;
    size_t slotCapacity = 0;

    ~Arrays()
    {
        std::free(keys);
        std::free(values);
        std::free(made);
        std::free(slots);
    }
    // Room for count elements of the block's type, the old contents kept when asked.
    template <typename T> static T* Ensure(T*& block, size_t& capacity, size_t count, bool keep)
    {
        if (count <= capacity)
            return block;
        const size_t larger = std::max(count, capacity * 2);
        T* grown = static_cast<T*>(std::malloc(larger * sizeof(T)));
        if (!grown)
            throw std::bad_alloc();
        if (keep && block)
            std::memcpy(static_cast<void*>(grown), block, capacity * sizeof(T));
        std::free(block);
        block = grown;
        capacity = larger;
        return block;
    }
};

struct MXMLFlatAttributes::Spare
{
    std::atomic<Arrays*> arrays{nullptr};
    ~Spare() { delete arrays.load(std::memory_order_acquire); }
};

namespace
{
// Sets larger than this are not kept.
constexpr size_t kMaxKeptKeys = size_t(1) << 20;
} // namespace

std::atomic<MXMLFlatAttributes::Arrays*>& MXMLFlatAttributes::SpareArrays()
{
    // Hosts load and unload a plug-in many times: the kept set goes with the library.
    static constinit MLastingObject<Spare> spare;
    return spare.Get([] { return new Spare; }).arrays;
}

MXMLFlatAttributes::MXMLFlatAttributes()
    : m_arrays(SpareArrays().exchange(nullptr, std::memory_order_acquire))
{
    if (!m_arrays)
        m_arrays = new Arrays;
    m_keys = m_arrays->keys;
}

MXMLFlatAttributes::~MXMLFlatAttributes()
{
    if (m_texts)
        for (size_t i = 0; i < m_count; ++i)
            if (IsMade(i))
                m_storage[i].~MVariant();
    if (m_arrays->keyCapacity > kMaxKeptKeys)
        delete m_arrays;
    else
        delete SpareArrays().exchange(m_arrays, std::memory_order_acq_rel);
}

void MXMLFlatAttributes::GrowKeys()
{
    m_keys = Arrays::Ensure(m_arrays->keys, m_arrays->keyCapacity, m_count + 1, true);
}

std::unique_ptr<MXMLFlatAttributes> MXMLFlatAttributes::Read(const MBXData& data, int64_t& position)
{
    const uint8_t* bytes = data.GetData();
    const int64_t size = data.GetSize();
    std::unique_ptr<MXMLFlatAttributes> flat(new MXMLFlatAttributes);
    // The loop keeps count, keys and room in locals: the stores of the keys could otherwise
    // change the members as far as the compiler knows, which it would read again each time.
    Key* keys = flat->m_keys;
    size_t count = 0;
    size_t room = flat->m_arrays->keyCapacity;
    bool texts = false;
    int64_t at = position;
    while (at < size && bytes[at] == 'A')
    {
        uint32_t folded = 0;
        const int64_t length = ReadName(bytes + at + 1, size - at - 1, folded);
        const int64_t value = at + length + 2;
        if (length < 0 || value >= size)
            break;
        const uint8_t code = bytes[value];
        const int64_t width = code == 'd' ? 8 : ValueWidth(bytes + value, size - value);
        if (width < 0 || width > size - value - 1)
            break;
        texts |= code == 's';
        if (count == room)
        {
            flat->m_count = count;
            flat->GrowKeys();
            keys = flat->m_keys;
            room = flat->m_arrays->keyCapacity;
        }
        keys[count++] = Key{reinterpret_cast<const char*>(bytes + at + 1), uint32_t(length), folded};
        at = value + 1 + width;
    }
    flat->m_count = count;
    flat->m_hasTexts = texts;
    if (count <= size_t(kMinCount))
        return nullptr;
    flat->Complete(data);
    position = at;
    return flat;
}

const MVariant* MXMLFlatAttributes::MakeValue(size_t entry) const
{
    // Every range was checked while the run was taken.
    MVariant* value = new (m_storage + entry) MVariant;
    m_madeBits[entry >> 6] |= uint64_t(1) << (entry & 63);
    const uint8_t* code = ValueCode(m_keys[entry]);
    if (!value->TakeNumberMBX(code[0], code + 1))
    {
        m_texts = true;
        value->ReadMBX(MBXData(m_data, m_size), code - m_data);
    }
    return value;
}

void MXMLFlatAttributes::Complete(const MBXData& data)
{
    const uint32_t count = uint32_t(m_count);
    m_data = data.GetData();
    m_size = data.GetSize();
    m_storage = static_cast<MVariant*>(static_cast<void*>(Arrays::Ensure(
        reinterpret_cast<char*&>(m_arrays->values), m_arrays->valueBytes, sizeof(MVariant) * count, false)));
    const size_t words = (size_t(count) + 63) / 64;
    m_madeBits = Arrays::Ensure(m_arrays->made, m_arrays->madeCapacity, words, false);
    std::memset(m_madeBits, 0, words * sizeof(uint64_t));
    if (m_hasTexts)
        for (size_t i = 0; i < count; ++i)
            MakeValue(i);
    // At most half full, so probe runs stay short.
    const uint32_t capacity = std::bit_ceil(std::max(64u, count * 2));
    m_slots = Arrays::Ensure(m_arrays->slots, m_arrays->slotCapacity, capacity, false);
    std::memset(static_cast<void*>(m_slots), 0, capacity * sizeof(Slot));
    m_mask = capacity - 1;
    m_shift = 32 - uint32_t(std::countr_zero(capacity));
    // Locals, not members, in the loop: its stores could change the members as far as the
    // compiler knows.
    Key* keys = m_keys;
    Slot* slots = m_slots;
    const uint32_t mask = m_mask, shift = m_shift;
    const auto start = [shift](uint32_t folded) { return (folded * 0x9E3779B1u) >> shift; };
    int32_t repeats = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        Key& key = keys[i];
        uint32_t s = start(key.folded);
        for (; slots[s].entry; s = (s + 1) & mask)
        {
            const Key& earlier = keys[slots[s].entry - 1];
            if (slots[s].folded == key.folded && MXMLNodeKey::SameName(NameOf(earlier), NameOf(key)) &&
                HashNoCase(NameOf(earlier)) == HashNoCase(NameOf(key)))
                break;
        }
        if (slots[s].entry)
        {
            key.length |= kRepeat; // the earlier entry stays the one found
            ++repeats;
        }
        else
            slots[s] = Slot{key.folded, i + 1};
    }
    m_repeats = repeats;
}

bool MXMLFlatAttributes::SameKey(const Key& entry, const MXMLKey& key)
{
    return MXMLNodeKey::SameName(NameOf(entry), key.GetName()) && HashNoCase(NameOf(entry)) == key.GetHash();
}

int32_t MXMLFlatAttributes::Locate(const MXMLKey& key) const
{
    const uint32_t folded = FoldedHash(key.GetName());
    for (uint32_t s = (folded * 0x9E3779B1u) >> m_shift; m_slots[s].entry; s = (s + 1) & m_mask)
        if (m_slots[s].folded == folded && SameKey(m_keys[m_slots[s].entry - 1], key))
            return int32_t(m_slots[s].entry - 1);
    return -1;
}

const MVariant* MXMLFlatAttributes::Find(const MXMLKey& key) const
{
    const int32_t entry = Locate(key);
    return entry >= 0 ? ValueOf(size_t(entry)) : nullptr;
}

const MVariant* MXMLFlatAttributes::FindOutOfStep(const MXMLKey& key, int32_t& cursor) const
{
    // The entry after the cursor still answers when it holds the key in another form and no
    // earlier entry holds it.
    const size_t next = size_t(cursor + 1);
    if (next < m_count && !(m_keys[next].length & kRepeat) && SameKey(m_keys[next], key))
    {
        cursor = int32_t(next);
        return ValueOf(next);
    }
    const int32_t found = Locate(key);
    if (found < 0)
        return nullptr;
    cursor = found;
    return ValueOf(size_t(found));
}

void MXMLFlatAttributes::MoveInto(MXMLAttributeList& list) noexcept
{
    for (size_t i = 0; i < m_count; ++i)
    {
        MXMLAttribute* node = MXMLItem::NewAttribute();
        node->key.SetText(NameOf(m_keys[i]));
        node->value.Swap(*const_cast<MVariant*>(ValueOf(i)));
        list.PushBack(node);
    }
}
