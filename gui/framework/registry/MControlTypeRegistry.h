#pragma once

// Maps the element names of GUI descriptions (layouts and controls), the value-type names of
// typed value elements and the item kinds of the skinned editor to their factories. One
// registry per process. The framework puts in its layouts and its plain controls; every other
// name, value types included, comes from the install function of the library that holds its class,
// so a lower library never names a higher one's control. Names are added at start-up, before
// descriptions are read; lookups ignore case. Three hash maps (32 buckets of element names, 8 of
// value types, 16 of item kinds): the hash folds only A-Z, so a name that differs by an
// accented letter lands elsewhere and is not found; each bucket stays sorted by CompareNoCase
// and is searched by bisection, so a lookup allocates nothing.

#include "core/containers/MArray.h"
#include "core/text/MString.h"

#include <cstdint>
#include <memory>
#include <vector>

class MControl;
class MParameter;
class MXMLItem;
class MTypedValue;

// What a builder kind's maker works on: the builder's own state for the item at hand. The
// builder that looks the kind up defines it; its makers know the type they were given.
class MItemBuildContext
{
public:
    virtual ~MItemBuildContext() = default;
};

class MControlTypeFactory
{
public:
    explicit MControlTypeFactory(const char* name) : m_name(name) {}
    virtual ~MControlTypeFactory() = default;
    const char* GetName() const { return m_name; }
    // Element factories: builds the element under parent; with addToLayout the new control goes
    // to the parent's last layout (unless it made itself the client control).
    virtual void Create(MControl* parent, MXMLItem& node, bool addToLayout) const;
    // Value-type factories: a new value object made from the node (null: none); the caller
    // owns it.
    virtual MTypedValue* CreateValue(MXMLItem& node) const;

private:
    const char* m_name;
};

class MControlTypeRegistry
{
public:
    static const MControlTypeRegistry& Get();

    // The element entry of the node's own name, or null.
    const MControlTypeFactory* Find(const MXMLItem& node) const;
    const MControlTypeFactory* FindElement(MTextRef name) const;
    const MControlTypeFactory* FindValueType(MTextRef name) const;
    // Reads the node's required "type" and makes its value; an unknown type gives null.
    MTypedValue* CreateValue(MXMLItem& node) const;

    static constexpr int32_t ElementBuckets = 32;
    static constexpr int32_t ValueTypeBuckets = 8;
    static constexpr int32_t ItemKindBuckets = 16;
    // The name hash of the maps: one-at-a-time over the characters (a byte of an 8-bit text
    // as a signed byte widened to 16 bits), A-Z lowered, then times 9.
    static uint32_t HashName(MTextRef name);
    static int32_t BucketOf(uint32_t hash, int32_t bucketCount) { return int32_t(((hash >> 11) ^ hash) & uint32_t(bucketCount - 1)); }
    // The entries of one bucket in their stored order (for checks against the hash).
    using Bucket = MArray<const MControlTypeFactory*>;
    const Bucket& GetElementBucket(int32_t index) const { return m_elementBuckets[index]; }
    const Bucket& GetValueTypeBucket(int32_t index) const { return m_valueBuckets[index]; }
    // Inserts an entry keeping the bucket sorted (an equal name goes in front of the one there);
    // returns the index used.
    static int32_t InsertSorted(Bucket& bucket, const MControlTypeFactory* entry);
    static const MControlTypeFactory* FindIn(const Bucket* buckets, int32_t bucketCount, MTextRef name);

    // Adds a control element name with its maker, or gives a name already there a new maker
    // (a layout's name stays a layout). The name is kept, not copied: a literal. A null maker
    // leaves the name out.
    using ControlMaker = MControl* (*)(MControl* parent, MXMLItem& node);
    static void SetControlMaker(const char* name, ControlMaker maker);
    // The maker of a control element (null for layouts and for names nobody added).
    static ControlMaker FindControlMaker(const char* name);

    // The item kinds of the skinned editor, by the "type" of a plug-in definition's GUI item
    // ("" is a knob): what a maker is given is the parent, the control's id and the item's
    // target parameters ("target" and "target2"; either may be null).
    struct ItemArgs
    {
        MControl* parent = nullptr;
        MString id;
        MParameter* target = nullptr;
        MParameter* target2 = nullptr;
    };
    using ItemMaker = MControl* (*)(const ItemArgs& args);
    // Adds a kind or gives it a new maker; the type is kept, not copied.
    static void SetItemMaker(const char* type, ItemMaker maker);
    // The maker of a kind (case ignored), null for a kind nobody added.
    ItemMaker FindItemMaker(MTextRef type) const;
    const Bucket& GetItemKindBucket(int32_t index) const { return m_itemBuckets[index]; }
    const Bucket& GetBuildKindBucket(int32_t index) const { return m_buildBuckets[index]; }
    // The skinned editor builder's own kinds (analysis displays, locks, meters, the strip
    // control of a macro without a host row), by the same "type": how the builder treats the
    // item, where an item maker only makes its image control. Same buckets and hash as the
    // item kinds.
    using BuildMaker = void (*)(MItemBuildContext& context);
    static void SetBuildMaker(const char* type, BuildMaker maker);
    BuildMaker FindBuildMaker(MTextRef type) const;
    // Reads the description into a control just made and returns it; when reading throws, the
    // control is deleted (no half-read control is left behind) and the error passes on.
    static MControl* Described(MControl* control, MXMLItem& node);
    // Adds a value type of typed value elements with its maker, or gives a type already there a
    // new maker (a null one makes nothing); the name is kept, not copied, and is what the maker
    // is given.
    using ValueMaker = MTypedValue* (*)(const char* typeName, MXMLItem& node);
    static void SetValueMaker(const char* typeName, ValueMaker maker);

    ~MControlTypeRegistry();

private:
    MControlTypeRegistry();
    static MControlTypeRegistry& Own();
    // The entry of a name (case ignored) in one of the maps, or null.
    const MControlTypeFactory* FindListed(const Bucket* buckets, int32_t bucketCount, const char* name) const;
    void Add(Bucket* buckets, int32_t bucketCount, std::unique_ptr<MControlTypeFactory> entry);
    // Adds a kind to one of the kind maps or gives it a new maker.
    template <class Maker> static void SetKind(Bucket* buckets, const char* type, Maker maker);

    std::vector<std::unique_ptr<MControlTypeFactory>> m_entries;
    Bucket m_elementBuckets[ElementBuckets];
    Bucket m_valueBuckets[ValueTypeBuckets];
    Bucket m_itemBuckets[ItemKindBuckets];
    Bucket m_buildBuckets[ItemKindBuckets];
};
