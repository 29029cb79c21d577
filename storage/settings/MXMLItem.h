#pragma once

// The settings tree. Every stored state is a tree of MXMLItem nodes: a name, one typed value,
// an ordered attribute list (keys with a precomputed hash) and ordered sub-items. Items below
// a root and all attribute nodes come from two process-wide pools.
//
// Trees read from outside can be arbitrarily deep, so nothing here recurses over the tree:
// copy, compare, write and teardown walk it through the parent links. Loaders additionally
// refuse trees nested deeper than kMaxLoadDepth.

#include "core/containers/MIntrusiveList.h"
#include "core/containers/MXMLKey.h"
#include "core/text/MString.h"
#include "storage/settings/MVariant.h"
#include "storage/settings/MXMLText.h"

#include <cstdint>
#include <new>

class MStream;
class MBXWriter;
class MBXData;
class MTextQuery;

// An object an item may hold beside its lists; deleted with the item when the item owns it.
class MXMLItemObject
{
public:
    virtual ~MXMLItemObject();
};

// One word: the object's address with the ownership in its lowest bit (objects are aligned).
class MXMLOwnedObject
{
public:
    MXMLOwnedObject() = default;
    MXMLOwnedObject(MXMLItemObject* object, uint8_t owned)
        : m_bits(reinterpret_cast<uintptr_t>(object) | (owned ? 1u : 0u))
    {}

    MXMLItemObject* GetObject() const { return reinterpret_cast<MXMLItemObject*>(m_bits & ~uintptr_t(1)); }
    bool IsOwned() const { return (m_bits & 1u) != 0; }
    // Deletes an owned object; either way the holder is empty afterwards.
    void Release() noexcept;

private:
    uintptr_t m_bits = 0;
};

// The key an attribute node keeps: the name in the node (see MXMLText) and the hash of MXMLKey.
class MXMLNodeKey
{
public:
    MXMLNodeKey() = default;
    explicit MXMLNodeKey(const MXMLKey& key) : m_hash(key.GetHash()) { m_name.Set(key.GetName()); }

    void Set(const MXMLKey& key)
    {
        m_name.Set(key.GetName());
        m_hash = key.GetHash();
    }
    // A name whose hash is computed here.
    void SetText(MTextRef text);
    // The same for length bytes, each the character of its code, with no zero among them.
    void SetBytes(const char* text, int32_t length);
    // The same with the hash HashNoCase gives for those bytes, computed by the caller.
    void SetBytes(const char* text, int32_t length, uint32_t hash)
    {
        m_name.SetBytes(text, length);
        m_hash = hash;
    }
    uint32_t GetHash() const { return m_hash; }
    // Valid while the key is unchanged.
    MTextRef GetName() const { return m_name.Ref(); }
    const MXMLText<20>& GetText() const { return m_name; }
    MXMLKey ToKey() const;
    // Whether names of keys with equal hashes are equal, as Compare tells them.
    static bool SameName(MTextRef mine, MTextRef other);

    // As MXMLKey::Compare: 0 when equal, the hashes first, then the names ignoring case and accents.
    int32_t Compare(const MXMLKey& other) const { return Compare(other.GetHash(), other.GetName()); }
    int32_t Compare(const MXMLNodeKey& other) const { return Compare(other.m_hash, other.GetName()); }
    // True when the keys hold the same short name as the same bytes: a quick equal that may
    // miss (a long name, another width or case), after which Compare decides.
    bool SameBytes(const MXMLNodeKey& other) const
    {
        return m_hash == other.m_hash && m_name.SameInlineBytes(other.m_name);
    }
    // The same for a name given as length bytes (see MXMLText::SameInlineAs).
    // Inline always: the load walk compares every key this way.
    [[gnu::always_inline]] bool SameBytes(const char* text, uint32_t length) const
    {
        return m_name.SameInlineAs(text, length);
    }

private:
    int32_t Compare(uint32_t hash, MTextRef name) const;

    uint32_t m_hash = 0;
    MXMLText<20> m_name;
};

struct MXMLAttribute : MListLinks<MXMLAttribute>
{
    MXMLAttribute() = default;
    explicit MXMLAttribute(const MXMLKey& attributeKey) : key(attributeKey) {}
    explicit MXMLAttribute(const MXMLNodeKey& attributeKey) : key(attributeKey) {}

    MXMLNodeKey key;
    MVariant value;
};

using MXMLAttributeList = MIntrusiveList<MXMLAttribute>;

class MXMLItem;
class MXMLAttributeIndex;
class MXMLFlatAttributes;

// Pooled nodes for building one tree on one thread: taken from the process-wide pools as runs
// of neighbouring blocks, so a loader neither locks nor follows a free-list link per node; the
// unused ones go back when the supply ends. Nodes it gave out belong to the tree they were
// linked into.
class MXMLNodeSupply
{
public:
    MXMLNodeSupply() = default;
    ~MXMLNodeSupply();
    MXMLNodeSupply(const MXMLNodeSupply&) = delete;
    MXMLNodeSupply& operator=(const MXMLNodeSupply&) = delete;

    // An initialised, parentless item or attribute node.
    MXMLItem* NewItem();
    MXMLAttribute* NewAttribute();
    // The same with the name or key copied in.
    MXMLItem* NewItem(const MString& name);
    MXMLAttribute* NewAttribute(const MXMLKey& key);
    MXMLAttribute* NewAttribute(const MXMLNodeKey& key);

private:
    struct Run
    {
        char* next = nullptr;
        int32_t left = 0;
        int32_t step = 0;
        // Nodes handed out so far, checked against the loaders' bound at each refill.
        int64_t taken = 0;
    };
    // The next block of a run, inline: a loader takes one per node.
    void* Take(Run& run, bool items)
    {
        if (run.left <= 0)
            Refill(run, items);
        void* node = run.next;
        run.next += run.step;
        --run.left;
        return node;
    }
    // Neighbouring blocks from the item or attribute pool.
    static void Refill(Run& run, bool items);

    Run m_items;
    Run m_attributes;
};

using MXMLItemList = MIntrusiveList<MXMLItem>;

// Linked among its siblings through its own links (previous, next).
class MXMLItem : public MListLinks<MXMLItem>
{
public:
    // The form of item names inside the node: 29 characters below 256 in place.
    using NameText = MXMLText<31>;

    enum Flag : uint8_t
    {
        FlagPresetTree = 1,
        FlagKeep = 2,
        // Set while a save appends numbers without the search (see BeginAppending).
        FlagAppending = 4,
        // Set while a loaded root keeps its attributes flat (see Load).
        FlagFlat = 8,
    };
    // Deepest nesting below the root that the loaders of every form accept and the writers
    // write; far beyond any tree the system makes.
    static constexpr int32_t kMaxLoadDepth = 10000;
    // Loaders: fails with "Invalid file contents. Settings tree is nested too deeply." when an
    // item depth levels below the root is beyond kMaxLoadDepth.
    static void CheckLoadDepth(int32_t depth);
    // Most items and attribute nodes one load may make: some three thousand presets of this
    // product, about 200 MiB of items or 130 MiB of attributes at worst. An empty element costs
    // four bytes of input and an item of a few hundred bytes, so the input's size alone does not
    // bound the tree. Beyond them a load fails with "Invalid file contents. Settings tree holds too many
    // items."
    static constexpr int64_t kMaxLoadItems = int64_t(1) << 19;
    static constexpr int64_t kMaxLoadAttributes = int64_t(1) << 20;
    // Writers: refuses, before anything is written, a tree that a loader would refuse (too
    // deep) or could not read back (a name holding the character 0). Items still appending
    // settle first, except those whose binary run the binary writer copies as it is.
    void CheckSavable(bool keepsRuns = false) const;
    // Largest inflated size of a compressed tree, unless the loader is given another one: the
    // largest presets file a backup holds; a settings file is far smaller.
    static constexpr int64_t kMaxInflatedSize = int64_t(64) << 20;

    // A root item (on the stack or a member); its sub-items come from the pool.
    MXMLItem() = default;
    explicit MXMLItem(const MString& itemName) { m_name.Set(itemName); }
    MXMLItem(const MXMLItem&) = delete;
    MXMLItem& operator=(const MXMLItem&) = delete;
    ~MXMLItem();

    // Storage of one initialised, parentless item from the process-wide item pool, and its
    // destruction and return.
    static MXMLItem* NewItem();
    static MXMLItem* NewItem(const MString& itemName);
    static void FreeItem(MXMLItem* item);
    // Raw pool memory (last freed, first reused).
    static void* AllocateItem();
    static void ReleaseItemMemory(void* memory);
    // Attribute nodes from the attribute-node pool.
    static MXMLAttribute* NewAttribute();
    static void FreeAttribute(MXMLAttribute* attribute);

    // Appends a new sub-item with the name.
    MXMLItem* AddSubItem(const MString& itemName);
    MXMLItem* AddSubItem(const MString& itemName, MXMLNodeSupply& supply);
    // Appends an attribute without looking for an equal key (the readers of stored forms).
    MXMLAttribute* AddAttribute(const MString& attributeName, const MVariant& attributeValue);
    MXMLAttribute* AppendAttribute(const MXMLKey& attributeKey);
    MXMLAttribute* AppendAttribute(const MXMLKey& attributeKey, MXMLNodeSupply& supply);
    MXMLAttribute* AppendAttribute(const MXMLNodeKey& attributeKey);
    // Moves every node of the list to the end of the attribute list (the text reader).
    void AppendAttributes(MXMLAttributeList& list);

    // Removes a pooled item from its parent and destroys it (its storage goes back to the pool).
    void Delete();
    // Destroys every sub-item; name, value and attributes stay.
    void DeleteSubItems();
    static void FreeAttributes(MXMLAttributeList& list) noexcept;
    static void FreeSubItems(MXMLItemList& list) noexcept;

    // Escapes the six characters of the XML text form with the process-wide entity table.
    static MString EscapeText(const MString& text);
    // Item and attribute names in the XML text form. With xmlNames (preset files, which other
    // XML tools open) every character an XML 1.0 name may not hold there (by the NameStartChar
    // and NameChar ranges: a digit first, a blank, '#', '×', U+2028, a lone surrogate, ...) is
    // written as "_xHHHH_" (one per UTF-16 unit), so that names such as "1" still give
    // well-formed XML. Without it (every other tree: the state's text form) names are written
    // as they are, but for what the text form's reader would end a name at (a blank or one of
    // ! " / < = >). Either way the '_' of a literal "_xHHHH_" is escaped, so DecodeName gives
    // every name back (and leaves names of older files as they were).
    static MString EncodeName(const MString& name, bool xmlNames = true);
    static MString DecodeName(const MString& name);

    // Reading the fields.
    // The name as a text of its own, or as a view valid while the name is unchanged.
    MString GetName() const { return m_name.ToString(); }
    MTextRef GetNameRef() const { return m_name.Ref(); }
    void SetName(const MString& itemName) { m_name.Set(itemName); }
    MVariant& GetValue() { return value; }
    const MVariant& GetValue() const { return value; }
    MXMLItem* GetParent() const { return parent; }
    MXMLItem* GetNext() const { return next; }
    MXMLItem* GetPrevious() const { return previous; }
    MXMLItem* GetFirstSubItem() const { return subItems.first; }
    MXMLItem* GetLastSubItem() const { return subItems.last; }
    int32_t GetSubItemCount() const { return subItems.count; }
    // Both settle an appending or flat item first (its attributes may not be nodes yet).
    MXMLAttribute* GetFirstAttribute() const
    {
        SettleAttributes();
        return attributes.first;
    }
    int32_t GetAttributeCount() const
    {
        SettleAttributes();
        return attributes.count;
    }
    // The mode bits of the tree's root.
    uint8_t GetRootFlags() const;

    // Attributes: the first node with an equal key counts. Long attribute lists carry an index
    // of their keys, so change them only through these members, never through the list.
    MVariant& SetAttribute(const MXMLKey& attributeKey, const MVariant& attributeValue);
    void SetAttributeText(const MXMLKey& attributeKey, const MString& text);
    void SetAttributeInt(const MXMLKey& attributeKey, int32_t number);
    void SetAttributeDouble(const MXMLKey& attributeKey, double number);
    // The same with the key also in the form a node keeps it (node: equal to attributeKey): a
    // binary appending save copies the node's name bytes as they are.
    void SetAttributeDouble(const MXMLKey& attributeKey, const MXMLNodeKey& node, double number);
    bool HasAttribute(const MXMLKey& attributeKey);
    const MVariant& GetAttribute() const;
    const MVariant& GetRequiredAttribute(const MXMLKey& attributeKey) const;
    MString GetAttributeText(const MXMLKey& attributeKey, const MString& fallback) const;
    void RemoveAttribute(const MXMLKey& attributeKey);
    // A flat item answers a missing key as it is and turns into nodes only for a present one.
    MXMLAttribute* FindAttribute(const MXMLKey& attributeKey) const;
    // The value of the first attribute with an equal key, or null; a flat item stays flat (the
    // value lasts until its attributes change or are read as nodes).
    const MVariant* FindValue(const MXMLKey& attributeKey) const;
    // The flat attributes of a loaded root, or null (see Load).
    const MXMLFlatAttributes* GetFlatAttributes() const { return Flat(); }
    // False only when no two attributes have equal keys (as FindAttribute compares them): told
    // by the index of a long list, found by search in a short one; a long list without its
    // index (it could not be made, or the appending mode) may repeat one.
    bool MayRepeatKeys() const;
    // A save filling an empty item with keys it expects to be distinct: until EndAppending the
    // setters append without the search and the index is made once at the end. Any other
    // attribute member ends it first, and the end folds a repeated key into its first node
    // with the last value, as the searching setters leave it; the reference SetAttribute
    // returns meanwhile lasts only until then. Nothing may read the list itself in between.
    // Does nothing on an item that holds attributes.
    // With binary, the caller only saves or destroys the tree afterwards and need not end the
    // mode: the doubles set meanwhile are kept as the bytes the binary form writes for them (no
    // node, no copy of the key; other values still get nodes, in their places), copied out
    // whole by a binary save; anything else that reads them (the text form, any attribute
    // member) turns them into nodes first. expected: about how many numbers follow.
    void BeginAppending(bool binary = false, int32_t expected = 0) noexcept;
    void EndAppending() noexcept;

    // Sub-items (names compared ignoring case and accents).
    bool HasSubItem(MTextRef wanted);
    bool HasSubItemRecursive(MTextRef wanted);
    MXMLItem* GetSubItem() const;
    MXMLItem* FindSubItem(MTextRef wanted) const;
    MXMLItem* GetRequiredSubItem(const MString& wanted) const;
    MXMLItem* GetOrAddSubItem(const MString& wanted);
    MXMLItem* FindSubItemByAttribute(MTextRef wanted, const MString& attribute, const MVariant& match);
    MXMLItem* GetOrAddSubItemByAttribute(const MString& wanted, const MString& attribute,
                                         const MVariant& match);
    MXMLItem* FindSubItemByValue(MTextRef wanted, const MString& text) const;
    void RemoveSubItems(MTextRef wanted);
    void ClearSubItems();
    int32_t CountSubItemsRecursive(MTextRef wanted) const;
    // Takes a sub-item out of the list; destroys it unless keep.
    void UnlinkSubItem(MXMLItem* item, bool keep);
    void UnlinkAttribute(MXMLAttribute* node, bool keep);
    // Appends a parentless pooled item, taking ownership.
    void AppendSubItem(MXMLItem* item);

    // Whole items.
    void Clear();
    void Assign(const MXMLItem& other);
    void MergeAttributes(const MXMLItem& other);
    void CopySubItems(const MXMLItem& other);
    int32_t Compare(const MXMLItem& other) const;
    // Exchanges name, value, attributes and sub-items (not the item's own links).
    void SwapContent(MXMLItem& other);

    // The value as a block of bytes.
    void SetValueData(const void* data, int64_t length, bool compress);
    // Writes the value's bytes (inflated when flag is set); a compressed value that inflates
    // beyond maxInflated throws MException and writes nothing more.
    void WriteValue(MStream& stream, bool flag, int64_t maxInflated = kMaxInflatedSize) const;
    int32_t GetValueData(void* buffer, int32_t length, bool flag, int32_t mode) const;

    // The binary form.
    void WriteMBX(MBXWriter& writer, int32_t depth) const;
    void LoadMBX(MStream& stream, bool flatRoot = false);
    void ReadMBX(const MBXData& data, int64_t start);

    // The XML text form.
    void ParseText(MStream& stream);
    void WriteText(MStream& stream, bool compress, bool compact) const;

    // Saving and loading in any form.
    void Save(MStream& stream, bool compress) const;
    // How SaveFile writes a file. Unsynced, the file is renamed into place without waiting for
    // the disk: for what the program can do without after a power cut (a window's layout, a
    // cache), written from the GUI thread, which a busy disk would otherwise hold for as long
    // as a sync takes.
    enum Compression : uint8_t
    {
        Uncompressed,
        Compressed,
    };
    enum Durability : uint8_t
    {
        Synced,
        Unsynced,
    };
    void SaveFile(const MString& path, Compression compression, Durability durability = Synced) const;
    void SaveTextFile(const MString& path, bool compress) const;
    void SaveToText(MString& out) const;
    // With flatRoot, a long run of numbers and texts at the start of the root's attributes in
    // the binary form stays as the loaded bytes (no node per attribute) for a caller that
    // looks them up by key (FindValue, FindAttribute of a missing key, MayRepeatKeys, the
    // flat lookups); anything that reads the list turns them into nodes first, in their places.
    // A compressed form that inflates beyond maxInflated bytes is refused as soon as it passes
    // the bound.
    void Load(MStream& stream, bool flatRoot = false, int64_t maxInflated = kMaxInflatedSize);
    // A regular file only (a FIFO or a device is refused), no larger than kMaxInflatedSize.
    void LoadFile(const MString& path);
    void LoadMBXAuto(MStream& stream, bool flatRoot = false, int64_t maxInflated = kMaxInflatedSize);
    void ParseTextAuto(MStream& stream, int64_t maxInflated = kMaxInflatedSize);
    // The process-wide switch that makes every save write XML text.
    static bool GetDisableMBX();
    static void SetDisableMBX(bool disable);

    // Search, sort and random merge.
    int32_t CountMatchingSubItems(MTextRef wanted, const MString& first, const MString& second,
                                  const MTextQuery& query) const;
    void SortSubItems(const MString& attribute);
    // Orders the sub-items by their names (ignoring case and accents), equal names keeping
    // their order.
    void SortSubItemsByName();
    // Takes the sub-item at from out and puts it in again so that it ends at index to,
    // clamped to the list's ends; nothing for equal indexes, fewer than two sub-items or a
    // from outside the list.
    void MoveSubItem(int32_t from, int32_t to);
    static int32_t CompareAttributeText(const MString& attribute, const MXMLItem& a, const MXMLItem& b);
    void RandomMerge(MXMLItem& other, bool recurse);

    MXMLItem* parent = nullptr;
    MXMLItemList subItems;
    MXMLOwnedObject subItemObject;
    MVariant value;
    MXMLAttributeList attributes;
    MXMLOwnedObject attributeObject;
    MXMLAttribute* attributeCache = nullptr;
    MXMLItem* subItemCache = nullptr;
    MXMLOwnedObject endObject;

private:
    // Only a non-const item enters the appending mode or keeps its attributes flat.
    void SettleAttributes() const
    {
        if (flags & (FlagAppending | FlagFlat))
            const_cast<MXMLItem*>(this)->Settle();
    }
    void Settle() noexcept;
    // Turns the flat attributes into nodes.
    void SettleFlat() noexcept;
    void ReadMBX(const MBXData& data, int64_t start, bool flatRoot);
    // Steps of the teardown that concern the item alone (not its sub-items).
    void ReleaseOwnParts() noexcept;
    void FreeOwnAttributes() noexcept;
    void IndexAttributes(MXMLAttribute* added) noexcept;
    // A node for the key at the end, neither searched nor indexed (the appending mode).
    MVariant& AppendUnsearched(const MXMLKey& key);
    // The binary run of the appending mode: false when the number goes into a node instead.
    bool AppendToRun(const MXMLKey& key, double number);
    // Turns the run into nodes ahead of the list.
    void SettleRun() noexcept;
    // Whether the run (if any) goes out as it is: no key came twice.
    bool WritesRunAsIs() const;
    // Writes the run's bytes from from up to where the listed node number node falls (all
    // that is left past the last node).
    void WriteRun(MBXWriter& writer, int64_t& from, int32_t node) const;
    void WriteOwnMBX(MBXWriter& writer) const;
    // The whole binary form, through a writer buffer of that many bytes.
    void WriteMBXTo(MStream& stream, int32_t buffer) const;
    void LinkLast(MXMLItem* item);
    MXMLAttribute* LinkAttribute(MXMLAttribute* node);
    // Deep copies of other's sub-items, appended here.
    void AppendCopiesOf(const MXMLItem& other);

    // Set up once the attribute list grows long; dropped with the attributes.
    MXMLAttributeIndex* attributeIndex = nullptr;
    // The binary run while a binary appending mode lasts (see BeginAppending), or the
    // attributes of a root loaded flat while FlagFlat is set (see Load; the list is empty
    // meanwhile): the two never meet, and one word keeps the item at three cache lines.
    struct AppendedRun;
    void* modeData = nullptr;
    AppendedRun* Run() const { return (flags & FlagFlat) ? nullptr : static_cast<AppendedRun*>(modeData); }
    MXMLFlatAttributes* Flat() const
    {
        return (flags & FlagFlat) ? static_cast<MXMLFlatAttributes*>(modeData) : nullptr;
    }
    // Kept in the node (see MXMLText): trees hold many items. The flags fill its last word.
    NameText m_name;

public:
    uint8_t flags = 0;
};

inline MXMLItem* MXMLNodeSupply::NewItem()
{
    // Default-initialised: every member has its initialiser, no zeroing pass.
    return new (Take(m_items, true)) MXMLItem;
}

inline MXMLAttribute* MXMLNodeSupply::NewAttribute(const MXMLNodeKey& key)
{
    return new (Take(m_attributes, false)) MXMLAttribute(key);
}

// Walks the direct sub-items of one name.
class MXMLSubItemIterator
{
public:
    void Start(const MXMLItem& item, const MString& name);
    bool Next();
    // Also visits sub-items whose names begin with the name.
    bool NextByPrefix();
    MXMLItem* GetCurrent() const { return m_current; }

private:
    bool Step(bool prefix);
    MXMLItem* m_current = nullptr;
    bool m_first = false;
    MString m_wanted;
};

// Walks a whole tree in pre-order (the start item first) without recursion.
class MXMLTreeIterator
{
public:
    void Start(MXMLItem& item);
    bool Next();
    void Clear();
    MXMLItem* GetCurrent() const { return m_current; }
    int32_t GetDepth() const { return m_depth; }

private:
    MXMLItem* m_start = nullptr;
    MXMLItem* m_current = nullptr;
    int32_t m_depth = 0;
    bool m_first = false;
};

// The argument of every store-and-load operation.
struct MStoreContext
{
    enum : uint8_t
    {
        Save = 1,
        ShortNames = 2,
        // The saved tree is only written out (or destroyed) afterwards: the plug-in's numbers
        // may stay in their binary form (see MXMLItem::BeginAppending).
        WriteOnly = 4,
    };
    uint8_t Flags = 0;
    MXMLItem* Item = nullptr;

    bool IsSaving() const { return (Flags & Save) != 0; }
};

// The reading step of a value object: when the item has an attribute "id", its text form
// becomes the short identifier; without one the identifier keeps its value.
void ReadIdAttribute(const MXMLItem& item, MString4& id);
