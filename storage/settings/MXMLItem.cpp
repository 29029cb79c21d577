#include "storage/settings/MXMLItem.h"

#include "core/errors/MException.h"
#include "core/memory/MBlockPool.h"
#include "core/memory/MLastingObject.h"
#include "core/streams/MMemoryStream.h"
#include "core/streams/MStream.h"
#include "core/text/MFormatter.h"
#include "storage/settings/MBXData.h"
#include "storage/settings/MXMLAttributeIndex.h"
#include "storage/settings/MXMLFlatAttributes.h"
#include "storage/settings/MXMLTokenizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Nodes destroyed one by one and given back to their pool in one piece, as runs of
// neighbours: a tree torn down in the order it was built frees long runs, and the next tree
// is built in that memory front to back.
class FreedRuns
{
public:
    explicit FreedRuns(MBlockPool& pool) : m_pool(pool), m_size(pool.GetBlockSize()) {}
    ~FreedRuns()
    {
        Close();
        m_pool.FreeRuns(m_first, m_last);
    }
    void Add(void* memory)
    {
        auto* block = static_cast<char*>(memory);
        if (m_start && block == m_start + m_count * m_size)
            ++m_count;
        else if (m_start && block == m_start - m_size)
        {
            m_start = block;
            ++m_count;
        }
        else
        {
            Close();
            m_start = block;
            m_count = 1;
        }
    }

private:
    // Writes the run being gathered and links it in front of the earlier ones: the runs
    // freed last (still in the cache) are reused first.
    void Close()
    {
        if (!m_start)
            return;
        MBlockPool::SetRun(m_start, m_first, m_count);
        m_first = m_start;
        if (!m_last)
            m_last = m_start;
        m_start = nullptr;
    }

    MBlockPool& m_pool;
    const int64_t m_size;
    char* m_start = nullptr;
    int64_t m_count = 0;
    void* m_first = nullptr;
    void* m_last = nullptr;
};

// Nodes a supply takes from a pool at a time (at most).
constexpr int32_t kSupplyBatch = 1024;

// Both pools are lasting: items of static trees are freed at exit. Nodes are carved from 1 MiB
// chunks that are given back only when the pools go; the last freed is the first reused.
constexpr int32_t kNodeChunkSize = 1048576;
static_assert(alignof(MXMLItem) <= 8 && alignof(MXMLAttribute) <= 8, "pool blocks are 8-byte aligned");

MBlockPool& ItemPool()
{
    static constinit MLastingObject<MBlockPool> pool;
    return pool.Get([] { return new MBlockPool(int32_t(sizeof(MXMLItem)), kNodeChunkSize); });
}

MBlockPool& AttributePool()
{
    static constinit MLastingObject<MBlockPool> pool;
    return pool.Get([] { return new MBlockPool(int32_t(sizeof(MXMLAttribute)), kNodeChunkSize); });
}

bool SameName(MTextRef a, MTextRef b)
{
    return CompareNoCase(a, b) == 0;
}

[[noreturn]] void Fail(const MString& message)
{
    throw MException(MString(), message, MException::General);
}
} // namespace

// ---- creation and destruction ----

void MXMLNodeSupply::Refill(Run& run, bool items)
{
    if (run.taken >= (items ? MXMLItem::kMaxLoadItems : MXMLItem::kMaxLoadAttributes))
        throw MException(MString(), "Invalid file contents. Settings tree holds too many items.",
                         MException::StreamData);
    MBlockPool& pool = items ? ItemPool() : AttributePool();
    int32_t count = 0;
    run.next = static_cast<char*>(pool.TakeRun(kSupplyBatch, count));
    run.left = count;
    run.step = pool.GetBlockSize();
    run.taken += count;
}

MXMLItemObject::~MXMLItemObject() = default;

namespace
{
template <typename A, typename B> bool SameUnits(const A* a, const B* b, int32_t n)
{
    bool same = true;
    for (int32_t i = 0; i < n; ++i)
        same &= char16_t(a[i]) == char16_t(b[i]);
    return same;
}

// Equal lengths assumed; narrow bytes are the characters of the same codes.
bool SameCharacters(MTextRef a, MTextRef b)
{
    const int32_t n = a.Length();
    const auto narrow = [](MTextRef t) { return reinterpret_cast<const unsigned char*>(t.NarrowData()); };
    if (!a.IsWide() && !b.IsWide())
        return std::memcmp(a.NarrowData(), b.NarrowData(), size_t(n)) == 0;
    if (a.IsWide() && b.IsWide())
        return std::memcmp(a.WideData(), b.WideData(), size_t(n) * 2) == 0;
    return a.IsWide() ? SameUnits(a.WideData(), narrow(b), n) : SameUnits(narrow(a), b.WideData(), n);
}
} // namespace

void MXMLNodeKey::SetText(MTextRef text)
{
    m_name.Set(text);
    m_hash = HashNoCase(text);
}

void MXMLNodeKey::SetBytes(const char* text, int32_t length)
{
    m_name.SetBytes(text, length);
    m_hash = HashNoCase(MTextRef::Narrow(text, length));
}

MXMLKey MXMLNodeKey::ToKey() const
{
    MXMLKey key;
    key.SetText(MString24::FromText(m_name.Ref()));
    return key;
}

int32_t MXMLNodeKey::Compare(uint32_t hash, MTextRef name) const
{
    if (m_hash != hash)
        return static_cast<int32_t>(m_hash - hash);
    // The same characters (the usual case of a hash match) need no folding, whatever the
    // widths: a loaded key is narrow, a parameter's key wide.
    const MTextRef mine = m_name.Ref();
    if (mine.Length() == name.Length() && SameCharacters(mine, name))
        return 0;
    return CompareNoCase(mine, name, 2147483647);
}

bool MXMLNodeKey::SameName(MTextRef mine, MTextRef other)
{
    return (mine.Length() == other.Length() && SameCharacters(mine, other)) ||
           CompareNoCase(mine, other, 2147483647) == 0;
}

void MXMLOwnedObject::Release() noexcept
{
    if (IsOwned())
        delete GetObject();
    m_bits = 0;
}

void* MXMLItem::AllocateItem()
{
    return ItemPool().Allocate();
}

void MXMLItem::ReleaseItemMemory(void* memory)
{
    ItemPool().Free(memory);
}

MXMLItem* MXMLItem::NewItem()
{
    return new (AllocateItem()) MXMLItem();
}

MXMLItem* MXMLItem::NewItem(const MString& itemName)
{
    MXMLItem* item = NewItem();
    item->SetName(itemName);
    return item;
}

void MXMLItem::FreeItem(MXMLItem* item)
{
    if (!item)
        return;
    item->~MXMLItem();
    ReleaseItemMemory(item);
}

MXMLAttribute* MXMLItem::NewAttribute()
{
    return new (AttributePool().Allocate()) MXMLAttribute();
}

void MXMLItem::FreeAttribute(MXMLAttribute* attribute)
{
    if (!attribute)
        return;
    attribute->~MXMLAttribute();
    AttributePool().Free(attribute);
}

MXMLNodeSupply::~MXMLNodeSupply()
{
    auto giveBack = [](MBlockPool& pool, Run& run) {
        if (run.left <= 0)
            return;
        MBlockPool::SetRun(run.next, nullptr, run.left);
        pool.FreeRuns(run.next, run.next);
    };
    giveBack(ItemPool(), m_items);
    giveBack(AttributePool(), m_attributes);
}

MXMLItem* MXMLNodeSupply::NewItem(const MString& name)
{
    return new (Take(m_items, true)) MXMLItem(name);
}

MXMLAttribute* MXMLNodeSupply::NewAttribute()
{
    return new (Take(m_attributes, false)) MXMLAttribute;
}

MXMLAttribute* MXMLNodeSupply::NewAttribute(const MXMLKey& key)
{
    // The key is copied in place (its hash comes along), not assigned over an empty one.
    return new (Take(m_attributes, false)) MXMLAttribute(key);
}

// The numbers a binary appending mode keeps: for each, 'A', the name's bytes, 0, 'd' and the
// number's eight bytes, exactly as the binary writer writes such a node. Other values go into
// nodes as usual; the run notes where each node falls among its bytes. Beside them the hash of
// every key appended meanwhile (run and nodes), which tells whether a key came twice and the
// fold is needed.
struct MXMLItem::AppendedRun
{
    // Sized for the numbers the caller expects, so that a save neither regrows nor rehashes.
    explicit AppendedRun(int32_t expected)
    {
        capacity = 24 * int64_t(std::max(expected, 64));
        bytes.reset(new uint8_t[size_t(capacity)]);
        int32_t bits = 10;
        while (bits < 30 && (int64_t(1) << bits) < 2 * int64_t(expected))
            ++bits;
        SizeTable(bits);
    }

    uint8_t* Reserve(int64_t count)
    {
        if (count > capacity - size)
            Enlarge(count);
        return bytes.get() + size;
    }
    // Out of line, as Grow: the setters that append stay small.
    [[gnu::noinline]] void Enlarge(int64_t count)
    {
        // Not zeroed: only the bytes below size are ever read.
        const int64_t larger = std::max(size + count, 2 * capacity);
        std::unique_ptr<uint8_t[]> moved(new uint8_t[size_t(larger)]);
        std::memcpy(moved.get(), bytes.get(), size_t(size));
        bytes = std::move(moved);
        capacity = larger;
    }
    // Ends the entry whose 'A' and length name bytes lie at out (from Reserve).
    void Close(uint8_t* out, int32_t length, uint32_t hash, double number)
    {
        out[1 + length] = 0;
        out[2 + length] = 'd';
        std::memcpy(out + 3 + length, &number, 8);
        size += length + 11;
        NoteKey(hash);
    }
    // A repeat of a hash counts as a repeated key (the fold sorts the rare collision out).
    void NoteKey(uint32_t hash)
    {
        if (hash == 0)
        {
            repeated = true;
            return;
        }
        if (keys >= limit)
            Grow();
        uint32_t* table = hashes.data();
        for (uint32_t slot = (hash * 0x9E3779B1u) >> shift;; slot = (slot + 1) & mask)
        {
            const uint32_t held = table[slot];
            if (held == 0)
            {
                table[slot] = hash;
                ++keys;
                return;
            }
            if (held == hash)
            {
                repeated = true;
                return;
            }
        }
    }

    std::unique_ptr<uint8_t[]> bytes;
    int64_t size = 0;
    int64_t capacity = 0;
    std::vector<int64_t> nodeAt; // the run's size when each node of the list was appended
    bool repeated = false;

private:
    void SizeTable(int32_t bits)
    {
        hashes.assign(size_t(1) << bits, 0);
        shift = 32 - bits;
        mask = (uint32_t(1) << bits) - 1;
        limit = int32_t(1) << (bits - 1); // at most half full
        keys = 0;
    }
    [[gnu::noinline]] void Grow()
    {
        std::vector<uint32_t> old;
        old.swap(hashes);
        SizeTable(33 - shift);
        for (const uint32_t hash : old)
            if (hash)
                NoteKey(hash);
    }

    std::vector<uint32_t> hashes; // open addressing, 0 marks a free slot
    int32_t shift = 0;
    uint32_t mask = 0;
    int32_t limit = 0;
    int32_t keys = 0;
};

void MXMLItem::SetAttributeDouble(const MXMLKey& key, const MXMLNodeKey& node, double number)
{
    // A name inside the node is bytes already: copied as a whole (the bytes past it are
    // overwritten or lie past the run's end), once none of them is 0.
    constexpr int32_t kRoom = MXMLText<20>::InlineRoom + 1;
    const MXMLText<20>& name = node.GetText();
    const char* bytes = name.InlineBytes();
    if (!(flags & FlagAppending) || !Run() || !bytes)
        return SetAttributeDouble(key, number);
    const int32_t length = name.Length();
    // Words of the name with the bytes past it set (never 0); the third overlaps the second
    // rather than reading past the node.
    const auto word = [&](int32_t at) {
        uint64_t w;
        std::memcpy(&w, bytes + at, 8);
        return length - at >= 8 ? w : w | ~uint64_t(0) << (8 * (length - at));
    };
    const auto zeros = [](uint64_t w) { return (w - 0x0101010101010101u) & ~w & 0x8080808080808080u; };
    uint64_t zero = zeros(word(0));
    if (length > 8)
        zero |= zeros(word(8)) | (length > 16 ? zeros(word(kRoom - 8)) : 0);
    if (zero)
        return SetAttributeDouble(key, number);
    AppendedRun& run = *Run();
    uint8_t* out = run.Reserve(kRoom + 11);
    out[0] = 'A';
    std::memcpy(out + 1, bytes, kRoom);
    run.Close(out, length, node.GetHash(), number);
}

MXMLItem::~MXMLItem()
{
    ReleaseOwnParts();
    FreeSubItems(subItems);
    subItemObject.Release();
}

void MXMLItem::ReleaseOwnParts() noexcept
{
    endObject.Release();
    FreeOwnAttributes();
    attributeObject.Release();
    value.Clear();
    m_name.Clear();
    subItemCache = nullptr;
    flags = 0;
}

void MXMLItem::FreeOwnAttributes() noexcept
{
    delete attributeIndex;
    attributeIndex = nullptr;
    delete Run();
    delete Flat();
    modeData = nullptr;
    flags &= uint8_t(~FlagFlat);
    FreeAttributes(attributes);
    attributeCache = nullptr;
}

namespace
{
void DestroyAttributes(MXMLAttributeList& list, FreedRuns& freed) noexcept
{
    for (MXMLAttribute* node = list.first; node;)
    {
        MXMLAttribute* following = node->next;
        node->~MXMLAttribute();
        freed.Add(node);
        node = following;
    }
    list = MXMLAttributeList();
}
} // namespace

void MXMLItem::FreeAttributes(MXMLAttributeList& list) noexcept
{
    FreedRuns freed(AttributePool());
    DestroyAttributes(list, freed);
}

// Destroys every item of the list and all below them without recursion: the pending items
// are kept in their own sibling links; an item's sub-items are spliced in front of the rest
// before the item itself is freed, so each item is visited once and no stack grows with the
// depth of the tree.
void MXMLItem::FreeSubItems(MXMLItemList& list) noexcept
{
    MXMLItem* pending = list.first;
    list = MXMLItemList();
    FreedRuns freed(ItemPool());
    // The attributes of all items go back together: neighbours across items join up.
    FreedRuns freedAttributes(AttributePool());
    while (pending)
    {
        MXMLItem* item = pending;
        pending = item->next;
        DestroyAttributes(item->attributes, freedAttributes);
        item->ReleaseOwnParts();
        if (item->subItems.first)
        {
            item->subItems.last->next = pending;
            pending = item->subItems.first;
            item->subItems = MXMLItemList();
        }
        item->~MXMLItem(); // empty by now: its destructor has nothing left to walk
        freed.Add(item);
    }
}

void MXMLItem::DeleteSubItems()
{
    FreeSubItems(subItems);
    subItemObject.Release();
    subItemCache = nullptr;
}

void MXMLItem::Delete()
{
    if (parent)
        parent->UnlinkSubItem(this, false);
    else
        FreeItem(this);
}

MXMLAttribute* MXMLItem::AddAttribute(const MString& attributeName, const MVariant& attributeValue)
{
    MVariant copy(attributeValue);
    MXMLAttribute* node = AppendAttribute(MXMLKey(attributeName));
    node->value.Swap(copy);
    return node;
}

namespace
{
bool IsHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" at position i.
bool IsNameEscape(const MString& name, int32_t i)
{
    if (name.Length() - i < 7 || name[i] != u'_' || name[i + 1] != u'x' || name[i + 6] != u'_')
        return false;
    for (int32_t k = 2; k < 6; ++k)
        if (!IsHex(name[i + k]))
            return false;
    return true;
}

// XML 1.0 (fifth edition) NameStartChar, and NameChar when not first.
bool IsXMLNameCode(uint32_t c, bool first)
{
    const auto in = [c](uint32_t lo, uint32_t hi) { return c >= lo && c <= hi; };
    if (in('a', 'z') || in('A', 'Z') || c == '_' || c == ':' || in(0xC0, 0xD6) || in(0xD8, 0xF6) ||
        in(0xF8, 0x2FF) || in(0x370, 0x37D) || in(0x37F, 0x1FFF) || in(0x200C, 0x200D) || in(0x2070, 0x218F) ||
        in(0x2C00, 0x2FEF) || in(0x3001, 0xD7FF) || in(0xF900, 0xFDCF) || in(0xFDF0, 0xFFFD) ||
        in(0x10000, 0xEFFFF))
        return true;
    return !first && (in('0', '9') || c == '-' || c == '.' || c == 0xB7 || in(0x300, 0x36F) || in(0x203F, 0x2040));
}

// The UTF-16 units of the name at i that stay as they are: 0 (escape one unit), 1, or 2 for a
// surrogate pair.
int32_t PlainUnits(const MString& name, int32_t i, bool xmlNames)
{
    if (IsNameEscape(name, i))
        return 0;
    const char16_t c = name[i];
    // The text form's own reader ends a name at a blank or a special character.
    if (!xmlNames)
        return c > 32 && c != u'!' && c != u'"' && c != u'/' && c != u'<' && c != u'=' && c != u'>' ? 1 : 0;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.Length() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF)
    {
        const uint32_t code = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(name[i + 1]) - 0xDC00);
        return IsXMLNameCode(code, i == 0) ? 2 : 0;
    }
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;
    return IsXMLNameCode(c, i == 0) ? 1 : 0;
}
} // namespace

MString MXMLItem::EncodeName(const MString& name, bool xmlNames)
{
    int32_t i = 0;
    for (int32_t n; i < name.Length() && (n = PlainUnits(name, i, xmlNames)) > 0;)
        i += n;
    if (i == name.Length())
        return name;
    MString out = name.Mid(0, i);
    while (i < name.Length())
    {
        const int32_t n = PlainUnits(name, i, xmlNames);
        if (n > 0)
        {
            out.Append(name.Mid(i, n));
            i += n;
            continue;
        }
        out.Append("_x");
        out.Append(MString::FromInteger(name[i], 16, 4, u'0'));
        out.Append("_");
        ++i;
    }
    return out;
}

MString MXMLItem::DecodeName(const MString& name)
{
    bool escaped = false;
    for (int32_t i = 0; i < name.Length() && !escaped; ++i)
        escaped = IsNameEscape(name, i);
    if (!escaped)
        return name;
    std::u16string out;
    for (int32_t i = 0; i < name.Length();)
    {
        if (IsNameEscape(name, i))
        {
            char16_t c = 0;
            for (int32_t k = 2; k < 6; ++k)
            {
                const char16_t h = name[i + k];
                c = char16_t(c * 16 + (h <= u'9' ? h - u'0' : (h | 0x20) - u'a' + 10));
            }
            out.push_back(c);
            i += 7;
        }
        else
            out.push_back(name[i++]);
    }
    return MString::FromUTF16(out.data(), int32_t(out.size()));
}

MString MXMLItem::EscapeText(const MString& text)
{
    static const MXMLEntities entities(MXMLEntities::kStandard, 6);
    return entities.Escape(text);
}

// ---- nesting ----

void MXMLItem::CheckLoadDepth(int32_t depth)
{
    if (depth > kMaxLoadDepth)
        throw MException(MString(), "Invalid file contents. Settings tree is nested too deeply.",
                         MException::StreamData);
}

namespace
{
bool HasZero(MTextRef text)
{
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] == 0)
            return true;
    return false;
}

// Names of both forms end at a zero character, so such a name could not be read back.
void CheckNames(const MXMLItem& item)
{
    bool zero = HasZero(item.GetNameRef());
    for (const MXMLAttribute* node = item.attributes.first; node && !zero; node = node->next)
        zero = HasZero(node->key.GetName());
    if (zero)
        throw MException(MString(), "A settings tree name contains the character 0 and cannot be saved.",
                         MException::General);
}
} // namespace

void MXMLItem::CheckSavable(bool keepsRuns) const
{
    // Pre-order walk through the links, counting levels below this item.
    const MXMLItem* item = this;
    int32_t depth = 0;
    for (;;)
    {
        // Only a non-const item enters the appending mode; a run holds no name with a 0.
        if ((item->flags & FlagAppending) && !(keepsRuns && item->WritesRunAsIs()))
            const_cast<MXMLItem*>(item)->EndAppending();
        if (item->flags & FlagFlat)
            const_cast<MXMLItem*>(item)->SettleFlat();
        CheckNames(*item);
        if (item->subItems.first)
        {
            item = item->subItems.first;
            if (++depth > kMaxLoadDepth)
                throw MException(MString(), "Settings tree is nested too deeply to be saved.",
                                 MException::General);
            continue;
        }
        while (item != this && !item->next)
        {
            item = item->parent;
            --depth;
        }
        if (item == this)
            return;
        item = item->next;
    }
}

// ---- links ----

void MXMLItem::LinkLast(MXMLItem* item)
{
    item->parent = this;
    subItems.PushBack(item);
}

void MXMLItem::AppendSubItem(MXMLItem* item)
{
    LinkLast(item);
}

MXMLItem* MXMLItem::AddSubItem(const MString& itemName)
{
    MXMLItem* item = NewItem(itemName);
    LinkLast(item);
    return item;
}

MXMLItem* MXMLItem::AddSubItem(const MString& itemName, MXMLNodeSupply& supply)
{
    MXMLItem* item = supply.NewItem(itemName);
    LinkLast(item);
    return item;
}

void MXMLItem::UnlinkSubItem(MXMLItem* item, bool keep)
{
    if (!item || item->parent != this)
        return;
    subItems.Remove(item);
    if (subItemCache == item)
        subItemCache = nullptr;
    item->parent = nullptr;
    if (!keep)
        FreeItem(item);
}

void MXMLItem::UnlinkAttribute(MXMLAttribute* node, bool keep)
{
    if (!node)
        return;
    if (attributeIndex)
        attributeIndex->Removing(node);
    attributes.Remove(node);
    if (attributeCache == node)
        attributeCache = nullptr;
    if (!keep)
        FreeAttribute(node);
}

uint8_t MXMLItem::GetRootFlags() const
{
    const MXMLItem* item = this;
    while (item->parent)
        item = item->parent;
    return item->flags;
}

// ---- attributes ----

MXMLAttribute* MXMLItem::FindAttribute(const MXMLKey& key) const
{
    if (flags & FlagFlat)
    {
        if (!Flat()->Find(key))
            return nullptr;
        const_cast<MXMLItem*>(this)->SettleFlat();
    }
    if (flags & FlagAppending) // only a non-const item enters the mode
        const_cast<MXMLItem*>(this)->EndAppending();
    if (attributeIndex)
        return attributeIndex->Find(key);
    for (MXMLAttribute* node = attributes.first; node; node = node->next)
        if (node->key.GetHash() == key.GetHash() && node->key.Compare(key) == 0)
            return node;
    return nullptr;
}

MXMLAttribute* MXMLItem::AppendAttribute(const MXMLKey& attributeKey)
{
    // The key is copied in place (its hash comes along).
    return LinkAttribute(new (AttributePool().Allocate()) MXMLAttribute(attributeKey));
}

MXMLAttribute* MXMLItem::AppendAttribute(const MXMLNodeKey& attributeKey)
{
    return LinkAttribute(new (AttributePool().Allocate()) MXMLAttribute(attributeKey));
}

MXMLAttribute* MXMLItem::AppendAttribute(const MXMLKey& attributeKey, MXMLNodeSupply& supply)
{
    return LinkAttribute(supply.NewAttribute(attributeKey));
}

const MVariant* MXMLItem::FindValue(const MXMLKey& key) const
{
    if (flags & FlagFlat)
        return Flat()->Find(key);
    const MXMLAttribute* node = FindAttribute(key);
    return node ? &node->value : nullptr;
}

bool MXMLItem::MayRepeatKeys() const
{
    if (flags & FlagFlat)
        return Flat()->HasRepeats();
    if (Run())
        SettleAttributes();
    if (attributeIndex && !(flags & FlagAppending))
        return attributeIndex->HasShadowed();
    if (attributes.count > MXMLAttributeIndex::kMinCount)
        return true;
    for (const MXMLAttribute* node = attributes.first; node; node = node->next)
        for (const MXMLAttribute* earlier = attributes.first; earlier != node; earlier = earlier->next)
            if (earlier->key.Compare(node->key) == 0)
                return true;
    return false;
}

bool MXMLItem::WritesRunAsIs() const
{
    return Run() && !Run()->repeated;
}

void MXMLItem::BeginAppending(bool binary, int32_t expected) noexcept
{
    if (attributes.count != 0 || attributeIndex || Flat())
        return;
    flags |= FlagAppending;
    if (binary && !modeData)
        try
        {
            modeData = new AppendedRun(expected);
        }
        catch (...)
        {} // nodes serve as well
}

bool MXMLItem::AppendToRun(const MXMLKey& key, double number)
{
    // Only names the binary form writes byte for byte (each character from 1 to 255), so that
    // the run reads back into the very same nodes.
    const MString24& name = key.GetName();
    const int32_t length = name.Length();
    if (length > 1024)
        return false;
    AppendedRun& run = *Run();
    uint8_t* out = run.Reserve(length + 11);
    out[0] = 'A';
    uint32_t outside = 0;
    if (const char* literal = name.GetLiteral())
        for (int32_t i = 0; i < length; ++i)
        {
            outside |= uint8_t(literal[i]) == 0;
            out[1 + i] = uint8_t(literal[i]);
        }
    else
    {
        // Four characters a step: the high bytes must be 0 and no character 0 (a borrow marks
        // a 0 lane, and at worst the lane above it as well); the low bytes packed together.
        const char16_t* chars = name.GetBuffer();
        int32_t i = 0;
        for (; i + 4 <= length; i += 4)
        {
            uint64_t w;
            std::memcpy(&w, chars + i, 8);
            outside |= uint32_t((w & 0xFF00FF00FF00FF00u) != 0) |
                       uint32_t(((w - 0x0001000100010001u) & ~w & 0x8000800080008000u) != 0);
            const uint32_t packed = uint32_t((w & 0xFF) | ((w >> 8) & 0xFF00) | ((w >> 16) & 0xFF0000) |
                                             ((w >> 24) & 0xFF000000));
            std::memcpy(out + 1 + i, &packed, 4);
        }
        for (; i < length; ++i)
        {
            outside |= uint32_t(chars[i]) - 1u >= 255u;
            out[1 + i] = uint8_t(chars[i]);
        }
    }
    if (outside)
        return false;
    run.Close(out, length, key.GetHash(), number);
    return true;
}

void MXMLItem::SettleRun() noexcept
{
    AppendedRun* run = Run();
    modeData = nullptr;
    if (!run)
        return;
    // The run's nodes with the listed ones put back where they were appended.
    MXMLAttributeList nodes, listed = attributes;
    attributes = MXMLAttributeList();
    size_t next = 0;
    for (int64_t at = 0;;)
    {
        for (; next < run->nodeAt.size() && run->nodeAt[next] <= at && listed.first; ++next)
        {
            MXMLAttribute* node = listed.first;
            listed.Remove(node);
            nodes.PushBack(node);
        }
        if (at >= run->size)
            break;
        const char* name = reinterpret_cast<const char*>(run->bytes.get() + at + 1);
        const int32_t length = int32_t(std::strlen(name));
        double number;
        std::memcpy(&number, name + length + 2, 8);
        MXMLAttribute* node = NewAttribute();
        node->key.SetText(MTextRef::Narrow(name, length));
        node->value.SetDouble(number);
        nodes.PushBack(node);
        at += length + 11;
    }
    delete run;
    nodes.AppendAll(listed);
    attributes = nodes;
}

void MXMLItem::WriteRun(MBXWriter& writer, int64_t& from, int32_t node) const
{
    if (!Run())
        return;
    const AppendedRun& run = *Run();
    const int64_t to = size_t(node) < run.nodeAt.size() ? run.nodeAt[size_t(node)] : run.size;
    writer.PutPayload(run.bytes.get() + from, to - from);
    from = to;
}

void MXMLItem::Settle() noexcept
{
    EndAppending();
    SettleFlat();
}

void MXMLItem::SettleFlat() noexcept
{
    if (!(flags & FlagFlat))
        return;
    // The list is empty while the attributes are flat.
    Flat()->MoveInto(attributes);
    delete Flat();
    modeData = nullptr;
    flags &= uint8_t(~FlagFlat);
    IndexAttributes(nullptr);
}

void MXMLItem::EndAppending() noexcept
{
    if (!(flags & FlagAppending))
        return;
    flags &= uint8_t(~FlagAppending);
    SettleRun();
    IndexAttributes(nullptr);
    if (attributeIndex && !attributeIndex->HasShadowed())
        return;
    // A repeated key: its first node takes each later value and the later node goes.
    for (MXMLAttribute* node = attributes.first; node;)
    {
        MXMLAttribute* next = node->next;
        MXMLAttribute* first = attributes.first;
        while (first != node && first->key.Compare(node->key) != 0)
            first = first->next;
        if (first != node)
        {
            first->value.Swap(node->value);
            UnlinkAttribute(node, false);
        }
        node = next;
    }
}

MXMLAttribute* MXMLItem::LinkAttribute(MXMLAttribute* node)
{
    SettleAttributes();
    attributes.PushBack(node);
    if (attributeIndex || attributes.count > MXMLAttributeIndex::kMinCount)
        IndexAttributes(node);
    return node;
}

void MXMLItem::AppendAttributes(MXMLAttributeList& list)
{
    Settle();
    MXMLAttribute* added = list.first;
    attributes.AppendAll(list);
    IndexAttributes(added);
}

// Keeps the index in step with the nodes just appended, from added to the end. The index is
// only a cache: when it cannot grow it goes, and one is set up again over the whole list.
void MXMLItem::IndexAttributes(MXMLAttribute* added) noexcept
{
    for (; attributeIndex && added; added = added->next)
        if (!attributeIndex->Added(added))
        {
            delete attributeIndex;
            attributeIndex = nullptr;
        }
    if (!attributeIndex && attributes.count > MXMLAttributeIndex::kMinCount)
        attributeIndex = MXMLAttributeIndex::Build(attributes);
}

MVariant& MXMLItem::SetAttribute(const MXMLKey& key, const MVariant& value)
{
    if (flags & FlagAppending)
        return AppendUnsearched(key) = value; // nodes never move: value stays where it was
    MXMLAttribute* node = FindAttribute(key);
    if (node)
    {
        node->value = value;
        return node->value;
    }
    MVariant copy(value); // the value may live in this item's own list
    node = AppendAttribute(key);
    node->value.Swap(copy);
    return node->value;
}

void MXMLItem::SetAttributeText(const MXMLKey& key, const MString& text)
{
    MVariant value;
    value.SetText(text);
    SetAttribute(key, value);
}

MVariant& MXMLItem::AppendUnsearched(const MXMLKey& key)
{
    if (AppendedRun* run = Run())
    {
        run->NoteKey(key.GetHash());
        run->nodeAt.push_back(run->size);
    }
    MXMLAttribute* node = new (AttributePool().Allocate()) MXMLAttribute(key);
    attributes.PushBack(node);
    return node->value;
}

// Numbers are set in place: nothing can fail once the node is there.
void MXMLItem::SetAttributeInt(const MXMLKey& key, int32_t number)
{
    if (flags & FlagAppending)
        return AppendUnsearched(key).SetInt(number);
    MXMLAttribute* node = FindAttribute(key);
    (node ? node : AppendAttribute(key))->value.SetInt(number);
}

void MXMLItem::SetAttributeDouble(const MXMLKey& key, double number)
{
    if (flags & FlagAppending)
    {
        if (Run() && AppendToRun(key, number))
            return;
        return AppendUnsearched(key).SetDouble(number);
    }
    MXMLAttribute* node = FindAttribute(key);
    (node ? node : AppendAttribute(key))->value.SetDouble(number);
}

bool MXMLItem::HasAttribute(const MXMLKey& key)
{
    attributeCache = FindAttribute(key);
    return attributeCache != nullptr;
}

const MVariant& MXMLItem::GetAttribute() const
{
    if (!attributeCache)
        Fail("There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.");
    return attributeCache->value;
}

const MVariant& MXMLItem::GetRequiredAttribute(const MXMLKey& key) const
{
    MXMLAttribute* node = FindAttribute(key);
    if (!node)
        Fail(MFormatter("Could not find required attribute ({0}).").Arg(key.GetName()).GetResult());
    return node->value;
}

void ReadIdAttribute(const MXMLItem& item, MString4& id)
{
    static const MXMLKey idKey("id", HashNoCaseConst("id"));
    if (const MXMLAttribute* node = item.FindAttribute(idKey))
        id = node->value.ToString();
}

MString MXMLItem::GetAttributeText(const MXMLKey& key, const MString& fallback) const
{
    MXMLAttribute* node = FindAttribute(key);
    return node ? node->value.ToString() : fallback;
}

void MXMLItem::RemoveAttribute(const MXMLKey& key)
{
    UnlinkAttribute(FindAttribute(key), false);
}

// ---- sub-items ----

bool MXMLItem::HasSubItem(MTextRef name)
{
    subItemCache = FindSubItem(name);
    return subItemCache != nullptr;
}

bool MXMLItem::HasSubItemRecursive(MTextRef name)
{
    subItemCache = nullptr;
    MXMLTreeIterator walk;
    walk.Start(*this);
    walk.Next(); // the item itself does not count
    while (walk.Next())
        if (SameName(walk.GetCurrent()->GetNameRef(), name))
        {
            subItemCache = walk.GetCurrent();
            return true;
        }
    return false;
}

MXMLItem* MXMLItem::GetSubItem() const
{
    if (!subItemCache)
        Fail("There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.");
    return subItemCache;
}

MXMLItem* MXMLItem::FindSubItem(MTextRef name) const
{
    for (MXMLItem* item = subItems.first; item; item = item->next)
        if (SameName(item->GetNameRef(), name))
            return item;
    return nullptr;
}

MXMLItem* MXMLItem::GetRequiredSubItem(const MString& name) const
{
    MXMLItem* item = FindSubItem(name);
    if (!item)
        Fail(MFormatter("Could not find required subitem ({0}).").Arg(name).GetResult());
    return item;
}

MXMLItem* MXMLItem::GetOrAddSubItem(const MString& name)
{
    MXMLItem* item = FindSubItem(name);
    return item ? item : AddSubItem(name);
}

MXMLItem* MXMLItem::FindSubItemByAttribute(MTextRef name, const MString& attribute, const MVariant& value)
{
    MXMLKey key(attribute);
    for (MXMLItem* item = subItems.first; item; item = item->next)
        if (SameName(item->GetNameRef(), name) && item->HasAttribute(key) &&
            item->GetAttribute().Compare(value) == 0)
            return item;
    return nullptr;
}

MXMLItem* MXMLItem::GetOrAddSubItemByAttribute(const MString& name, const MString& attribute,
                                               const MVariant& value)
{
    MXMLItem* item = FindSubItemByAttribute(name, attribute, value);
    if (item)
        return item;
    item = AddSubItem(name);
    item->SetAttribute(MXMLKey(attribute), value);
    return item;
}

MXMLItem* MXMLItem::FindSubItemByValue(MTextRef name, const MString& text) const
{
    MVariant wanted;
    wanted.SetText(text);
    for (MXMLItem* item = subItems.first; item; item = item->next)
        if (SameName(item->GetNameRef(), name) && item->value.Compare(wanted) == 0)
            return item;
    return nullptr;
}

void MXMLItem::RemoveSubItems(MTextRef name)
{
    for (MXMLItem* item = subItems.first; item;)
    {
        MXMLItem* next = item->next;
        if (SameName(item->GetNameRef(), name))
            UnlinkSubItem(item, false);
        item = next;
    }
}

void MXMLItem::ClearSubItems()
{
    DeleteSubItems();
}

int32_t MXMLItem::CountSubItemsRecursive(MTextRef name) const
{
    int32_t count = 0;
    MXMLTreeIterator walk;
    walk.Start(const_cast<MXMLItem&>(*this));
    walk.Next();
    while (walk.Next())
        if (SameName(walk.GetCurrent()->GetNameRef(), name))
            ++count;
    return count;
}

// ---- whole items ----

void MXMLItem::Clear()
{
    value.Clear();
    FreeOwnAttributes();
    DeleteSubItems();
    subItemCache = nullptr;
    flags = 0;
}

void MXMLItem::SwapContent(MXMLItem& other)
{
    // The mode bits stay with the items, so neither may still be appending; flat attributes
    // go with the content.
    EndAppending();
    other.EndAppending();
    m_name.Swap(other.m_name);
    value.Swap(other.value);
    std::swap(attributes, other.attributes);
    std::swap(attributeIndex, other.attributeIndex);
    std::swap(modeData, other.modeData); // neither holds a run by now
    const uint8_t flat = flags & FlagFlat;
    flags = uint8_t((flags & ~FlagFlat) | (other.flags & FlagFlat));
    other.flags = uint8_t((other.flags & ~FlagFlat) | flat);
    std::swap(subItems, other.subItems);
    for (MXMLItem* item = subItems.first; item; item = item->next)
        item->parent = this;
    for (MXMLItem* item = other.subItems.first; item; item = item->next)
        item->parent = &other;
    attributeCache = other.attributeCache = nullptr;
    subItemCache = other.subItemCache = nullptr;
}

namespace
{
void CopyAttributes(MXMLItem& target, const MXMLItem& source)
{
    for (MXMLAttribute* node = source.GetFirstAttribute(); node; node = node->next)
        target.AppendAttribute(node->key)->value = node->value;
}
} // namespace

// Copies the subtrees below other into a detached holder first, then moves them here: so
// copying an item into itself or into one of its own descendants is safe, and a failure
// half-way leaves this item as it was.
void MXMLItem::AppendCopiesOf(const MXMLItem& other)
{
    MXMLItem holder;
    const MXMLItem* source = other.subItems.first;
    MXMLItem* targetParent = &holder;
    while (source)
    {
        MXMLItem* copy = targetParent->AddSubItem(MString());
        copy->m_name = source->m_name;
        copy->value = source->value;
        CopyAttributes(*copy, *source);
        if (source->subItems.first)
        {
            targetParent = copy;
            source = source->subItems.first;
            continue;
        }
        while (!source->next && source->parent != &other)
        {
            source = source->parent;
            targetParent = targetParent->parent;
        }
        source = source->next;
    }
    while (MXMLItem* item = holder.subItems.first)
    {
        holder.UnlinkSubItem(item, true);
        LinkLast(item);
    }
}

void MXMLItem::Assign(const MXMLItem& other)
{
    if (&other == this)
        return;
    MXMLItem copy;
    copy.m_name = other.m_name;
    copy.value = other.value;
    CopyAttributes(copy, other);
    copy.AppendCopiesOf(other);
    Clear();
    SwapContent(copy);
}

void MXMLItem::MergeAttributes(const MXMLItem& other)
{
    if (&other == this)
    {
        AppendCopiesOf(other);
        return;
    }
    for (MXMLAttribute* node = other.GetFirstAttribute(); node; node = node->next)
        SetAttribute(node->key.ToKey(), node->value);
    AppendCopiesOf(other);
}

void MXMLItem::CopySubItems(const MXMLItem& other)
{
    AppendCopiesOf(other);
}

namespace
{
// Steps 1 to 4 of the comparison for one pair of items.
int32_t CompareOwn(const MXMLItem& a, const MXMLItem& b)
{
    if (a.GetAttributeCount() != b.GetAttributeCount() || a.GetSubItemCount() != b.GetSubItemCount())
        return 1;
    if (int32_t c = CompareNoCase(a.GetNameRef(), b.GetNameRef()))
        return c;
    if (int32_t c = a.GetValue().Compare(b.GetValue()))
        return c;
    for (MXMLAttribute* node = b.GetFirstAttribute(); node; node = node->next)
    {
        MXMLAttribute* mine = a.FindAttribute(node->key.ToKey());
        if (!mine)
            return 1;
        if (int32_t c = mine->value.Compare(node->value))
            return c;
    }
    return 0;
}
} // namespace

// The two trees are walked side by side in pre-order; equal sub-item counts at every level
// keep the walks in step.
int32_t MXMLItem::Compare(const MXMLItem& other) const
{
    if (int32_t c = CompareOwn(*this, other))
        return c;
    const MXMLItem* a = subItems.first;
    const MXMLItem* b = other.subItems.first;
    while (a)
    {
        if (int32_t c = CompareOwn(*a, *b))
            return c;
        if (a->subItems.first)
        {
            a = a->subItems.first;
            b = b->subItems.first;
            continue;
        }
        while (!a->next && a->parent != this)
        {
            a = a->parent;
            b = b->parent;
        }
        a = a->next;
        b = b->next;
    }
    return 0;
}

// ---- value data ----

void MXMLItem::SetValueData(const void* data, int64_t length, bool compress)
{
    value.Clear();
    if (length <= 0)
        return;
    value.SetBuffer(data, length, compress);
}

void MXMLItem::WriteValue(MStream& stream, bool flag, int64_t maxInflated) const
{
    if (value.IsEmpty())
        return;
    value.GetBuffer(stream, flag, true, INT64_MAX, maxInflated);
    try
    {
        stream.Seek(0, MStream::FromStart);
    }
    catch (const MException&)
    {}
}

int32_t MXMLItem::GetValueData(void* buffer, int32_t length, bool flag, int32_t mode) const
{
    if (length < 0)
        length = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (value.IsEmpty())
    {
        if ((mode == 1 || mode == 2) && length > 0)
            std::memset(bytes, 0, size_t(length));
        return 0;
    }
    int64_t got = 0;
    try
    {
        MMemoryStream target;
        target.Attach(bytes, length);
        got = value.GetBuffer(target, flag, true, length);
    }
    catch (const MException&)
    {
        if (mode == 0)
            throw;
        if (length > 0)
            std::memset(bytes, 0, size_t(length));
        return 0;
    }
    if (got < length)
    {
        if (mode == 0)
            Fail("Value doesn't have correct format.");
        if (mode != 1)
            std::memset(bytes + got, 0, size_t(length - got));
    }
    return int32_t(got);
}

// ---- iterators ----

void MXMLSubItemIterator::Start(const MXMLItem& item, const MString& name)
{
    m_current = item.GetFirstSubItem();
    m_first = true;
    m_wanted = name;
}

bool MXMLSubItemIterator::Step(bool prefix)
{
    if (!m_first && m_current)
        m_current = m_current->GetNext();
    m_first = false;
    const int32_t count = prefix ? m_wanted.Length() : 2147483647;
    while (m_current && CompareNoCase(m_current->GetNameRef(), m_wanted, count) != 0)
        m_current = m_current->GetNext();
    return m_current != nullptr;
}

bool MXMLSubItemIterator::Next()
{
    return Step(false);
}

bool MXMLSubItemIterator::NextByPrefix()
{
    return Step(true);
}

void MXMLTreeIterator::Start(MXMLItem& item)
{
    m_start = &item;
    m_current = &item;
    m_depth = 0;
    m_first = true;
}

bool MXMLTreeIterator::Next()
{
    if (m_first)
    {
        m_first = false;
        return m_current != nullptr;
    }
    if (!m_current)
        return false;
    if (m_current->GetFirstSubItem())
    {
        m_current = m_current->GetFirstSubItem();
        ++m_depth;
        return true;
    }
    while (m_current != m_start && !m_current->GetNext())
    {
        m_current = m_current->GetParent();
        --m_depth;
    }
    m_current = m_current == m_start ? nullptr : m_current->GetNext();
    return m_current != nullptr;
}

void MXMLTreeIterator::Clear()
{
    m_start = m_current = nullptr;
    m_depth = 0;
    m_first = false;
}
