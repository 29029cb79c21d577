#include "storage/MXMLItem.h"

#include "core/MException.h"
#include "core/MFormatter.h"
#include "core/MLock.h"
#include "core/MMemoryStream.h"
#include "core/MStream.h"
#include "storage/MXMLTokenizer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// A pool of fixed-size nodes carved from 1 MiB chunks and recycled through a free list
// (last freed, first reused). Chunks are never given back. Nodes can also be taken and given
// back as chains under one lock, so building or tearing down a whole tree does not lock per
// node.
class MNodePool
{
public:
    struct FreeNode
    {
        FreeNode* next;
    };

    explicit MNodePool(size_t nodeSize) : m_nodeSize((nodeSize + 15) & ~size_t(15)) {}

    void* Allocate()
    {
        MLockGuard guard(m_lock);
        return TakeOne();
    }

    void Free(void* memory)
    {
        if (memory)
            FreeChain(static_cast<FreeNode*>(memory), static_cast<FreeNode*>(memory));
    }

    // count nodes linked through FreeNode::next, the last one's link null.
    FreeNode* TakeChain(int32_t count)
    {
        MLockGuard guard(m_lock);
        FreeNode* first = nullptr;
        for (int32_t i = 0; i < count; ++i)
        {
            auto* node = static_cast<FreeNode*>(TakeOne());
            node->next = first;
            first = node;
        }
        return first;
    }

    // Gives back the chain first..last (linked through FreeNode::next).
    void FreeChain(FreeNode* first, FreeNode* last)
    {
        MLockGuard guard(m_lock);
        last->next = m_free;
        m_free = first;
    }

private:
    static constexpr size_t kChunkSize = 1048576;
    static constexpr size_t kHeader = 16;

    void* TakeOne()
    {
        if (m_free)
        {
            FreeNode* node = m_free;
            m_free = node->next;
            return node;
        }
        if (!m_chunk || m_place + m_nodeSize > m_chunk + kChunkSize)
        {
            auto* chunk = static_cast<uint8_t*>(std::malloc(kChunkSize));
            if (!chunk)
                throw std::bad_alloc();
            // The chunk's first bytes link it to the previously obtained chunk.
            *reinterpret_cast<uint8_t**>(chunk) = m_chunk;
            m_chunk = chunk;
            m_place = chunk + kHeader;
        }
        void* place = m_place;
        m_place += m_nodeSize;
        return place;
    }

    MCriticalSection m_lock;
    size_t m_nodeSize;
    uint8_t* m_chunk = nullptr;
    uint8_t* m_place = nullptr;
    FreeNode* m_free = nullptr;
};

// Nodes destroyed one by one and given back to their pool in one piece.
class FreedChain
{
public:
    explicit FreedChain(MNodePool& pool) : m_pool(pool) {}
    ~FreedChain()
    {
        if (m_first)
            m_pool.FreeChain(m_first, m_last);
    }
    void Add(void* memory)
    {
        auto* node = static_cast<MNodePool::FreeNode*>(memory);
        node->next = m_first;
        m_first = node;
        if (!m_last)
            m_last = node;
    }

private:
    MNodePool& m_pool;
    MNodePool::FreeNode* m_first = nullptr;
    MNodePool::FreeNode* m_last = nullptr;
};

// Asks for the node the next call hands out, while the caller fills in this one: pooled
// memory reused after a large tree is usually out of the cache.
void Prefetch(const void* node, size_t size)
{
    if (!node)
        return;
    for (size_t at = 0; at < size; at += 64)
        __builtin_prefetch(static_cast<const char*>(node) + at, 1);
}

// Nodes a supply takes from a pool at a time.
constexpr int32_t kSupplyBatch = 64;

// Both pools live for the whole process: items of static trees are freed at exit.
MNodePool& ItemPool()
{
    static MNodePool* pool = new MNodePool(sizeof(MXMLItem));
    return *pool;
}

MNodePool& AttributePool()
{
    static MNodePool* pool = new MNodePool(sizeof(MXMLAttribute));
    return *pool;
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

MXMLItemObject::~MXMLItemObject() = default;

void MXMLOwnedObject::Release() noexcept
{
    if (owned)
        delete object;
    object = nullptr;
    owned = 0;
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
    item->name = itemName;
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
    auto giveBack = [](MNodePool& pool, void* chain) {
        auto* first = static_cast<MNodePool::FreeNode*>(chain);
        if (!first)
            return;
        MNodePool::FreeNode* last = first;
        while (last->next)
            last = last->next;
        pool.FreeChain(first, last);
    };
    giveBack(ItemPool(), m_items);
    giveBack(AttributePool(), m_attributes);
}

MXMLItem* MXMLNodeSupply::NewItem()
{
    if (!m_items)
        m_items = ItemPool().TakeChain(kSupplyBatch);
    auto* node = static_cast<MNodePool::FreeNode*>(m_items);
    m_items = node->next;
    Prefetch(m_items, sizeof(MXMLItem));
    return new (node) MXMLItem; // default-initialised: every member has its initialiser, no zeroing pass
}

MXMLAttribute* MXMLNodeSupply::NewAttribute()
{
    if (!m_attributes)
        m_attributes = AttributePool().TakeChain(kSupplyBatch);
    auto* node = static_cast<MNodePool::FreeNode*>(m_attributes);
    m_attributes = node->next;
    Prefetch(m_attributes, sizeof(MXMLAttribute));
    return new (node) MXMLAttribute;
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
    FreeAttributes(attributes);
    attributeObject.Release();
    attributeCache = nullptr;
    value.Clear();
    name = MString();
    subItemCache = nullptr;
    flags = 0;
}

void MXMLItem::FreeAttributes(MXMLAttributeList& list) noexcept
{
    FreedChain freed(AttributePool());
    for (MXMLAttribute* node = list.first; node;)
    {
        MXMLAttribute* following = node->next;
        node->~MXMLAttribute();
        freed.Add(node);
        node = following;
    }
    list = MXMLAttributeList();
}

// Destroys every item of the list and all below them without recursion: the pending items
// are kept in their own sibling links; an item's sub-items are spliced in front of the rest
// before the item itself is freed, so each item is visited once and no stack grows with the
// depth of the tree.
void MXMLItem::FreeSubItems(MXMLItemList& list) noexcept
{
    MXMLItem* pending = list.first;
    list = MXMLItemList();
    FreedChain freed(ItemPool());
    while (pending)
    {
        MXMLItem* item = pending;
        pending = item->next;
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
    bool zero = HasZero(item.name);
    for (const MXMLAttribute* node = item.attributes.first; node && !zero; node = node->next)
        zero = HasZero(node->key.GetName());
    if (zero)
        throw MException(MString(), "A settings tree name contains the character 0 and cannot be saved.",
                         MException::General);
}
} // namespace

void MXMLItem::CheckSavable() const
{
    // Pre-order walk through the links, counting levels below this item.
    const MXMLItem* item = this;
    int32_t depth = 0;
    for (;;)
    {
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
    item->next = nullptr;
    item->previous = subItems.last;
    if (subItems.last)
        subItems.last->next = item;
    else
        subItems.first = item;
    subItems.last = item;
    ++subItems.count;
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
    MXMLItem* item = supply.NewItem();
    item->name = itemName;
    LinkLast(item);
    return item;
}

void MXMLItem::UnlinkSubItem(MXMLItem* item, bool keep)
{
    if (!item || item->parent != this)
        return;
    if (item->previous)
        item->previous->next = item->next;
    else
        subItems.first = item->next;
    if (item->next)
        item->next->previous = item->previous;
    else
        subItems.last = item->previous;
    --subItems.count;
    if (subItemCache == item)
        subItemCache = nullptr;
    item->previous = item->next = item->parent = nullptr;
    if (!keep)
        FreeItem(item);
}

void MXMLItem::UnlinkAttribute(MXMLAttribute* node, bool keep)
{
    if (!node)
        return;
    if (node->previous)
        node->previous->next = node->next;
    else
        attributes.first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        attributes.last = node->previous;
    --attributes.count;
    if (attributeCache == node)
        attributeCache = nullptr;
    node->previous = node->next = nullptr;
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
    for (MXMLAttribute* node = attributes.first; node; node = node->next)
        if (node->key.GetHash() == key.GetHash() && node->key.Compare(key) == 0)
            return node;
    return nullptr;
}

MXMLAttribute* MXMLItem::AppendAttribute(const MXMLKey& attributeKey)
{
    return LinkAttribute(NewAttribute(), attributeKey);
}

MXMLAttribute* MXMLItem::AppendAttribute(const MXMLKey& attributeKey, MXMLNodeSupply& supply)
{
    return LinkAttribute(supply.NewAttribute(), attributeKey);
}

MXMLAttribute* MXMLItem::LinkAttribute(MXMLAttribute* node, const MXMLKey& attributeKey)
{
    node->key = attributeKey; // the key's hash comes along
    node->previous = attributes.last;
    if (attributes.last)
        attributes.last->next = node;
    else
        attributes.first = node;
    attributes.last = node;
    ++attributes.count;
    return node;
}

MVariant& MXMLItem::SetAttribute(const MXMLKey& key, const MVariant& value)
{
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

void MXMLItem::SetAttributeInt(const MXMLKey& key, int32_t number)
{
    MVariant value;
    value.SetInt(number);
    SetAttribute(key, value);
}

void MXMLItem::SetAttributeDouble(const MXMLKey& key, double number)
{
    MVariant value;
    value.SetDouble(number);
    SetAttribute(key, value);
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
        if (SameName(walk.GetCurrent()->name, name))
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
        if (SameName(item->name, name))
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
        if (SameName(item->name, name) && item->HasAttribute(key) && item->GetAttribute().Compare(value) == 0)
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
        if (SameName(item->name, name) && item->value.Compare(wanted) == 0)
            return item;
    return nullptr;
}

void MXMLItem::RemoveSubItems(MTextRef name)
{
    for (MXMLItem* item = subItems.first; item;)
    {
        MXMLItem* next = item->next;
        if (SameName(item->name, name))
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
        if (SameName(walk.GetCurrent()->name, name))
            ++count;
    return count;
}

// ---- whole items ----

void MXMLItem::Clear()
{
    value.Clear();
    FreeAttributes(attributes);
    DeleteSubItems();
    attributeCache = nullptr;
    subItemCache = nullptr;
    flags = 0;
}

void MXMLItem::SwapContent(MXMLItem& other)
{
    std::swap(name, other.name);
    value.Swap(other.value);
    std::swap(attributes.first, other.attributes.first);
    std::swap(attributes.last, other.attributes.last);
    std::swap(attributes.count, other.attributes.count);
    std::swap(subItems.first, other.subItems.first);
    std::swap(subItems.last, other.subItems.last);
    std::swap(subItems.count, other.subItems.count);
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
        MXMLItem* copy = targetParent->AddSubItem(source->name);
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
    MXMLItem copy(other.name);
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
    for (MXMLAttribute* node = other.attributes.first; node; node = node->next)
        SetAttribute(node->key, node->value);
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
    if (int32_t c = CompareNoCase(a.GetName(), b.GetName()))
        return c;
    if (int32_t c = a.GetValue().Compare(b.GetValue()))
        return c;
    for (MXMLAttribute* node = b.GetFirstAttribute(); node; node = node->next)
    {
        MXMLAttribute* mine = a.FindAttribute(node->key);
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

void MXMLItem::WriteValue(MStream& stream, bool flag) const
{
    if (value.IsEmpty())
        return;
    value.GetBuffer(stream, flag, true, INT64_MAX);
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
    while (m_current && CompareNoCase(m_current->GetName(), m_wanted, count) != 0)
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
