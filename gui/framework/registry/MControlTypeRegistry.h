#pragma once

// Maps the element names of GUI descriptions (layouts and controls) and the value-type names of
// typed value elements to their factories. One registry per process, built once on first use;
// lookups ignore case. Two hash maps (32 buckets of element names, 8 of value types): the hash
// folds only A-Z, so a name that differs by an accented letter lands elsewhere and is not
// found; each bucket stays sorted by CompareNoCase and is searched by bisection, so a lookup
// allocates nothing.

#include "core/containers/MArray.h"
#include "core/text/MString.h"

#include <cstdint>
#include <memory>

class MControl;
class MXMLItem;
class MTypedValue;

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
    static constexpr int32_t ElementCount = 47;
    static constexpr int32_t ValueTypeCount = 30;

    static const MControlTypeRegistry& Get();

    // The element entry of the node's own name, or null.
    const MControlTypeFactory* Find(const MXMLItem& node) const;
    const MControlTypeFactory* FindElement(MTextRef name) const;
    const MControlTypeFactory* FindValueType(MTextRef name) const;
    // Reads the node's required "type" and makes its value; an unknown type gives null.
    MTypedValue* CreateValue(MXMLItem& node) const;

    static constexpr int32_t ElementBuckets = 32;
    static constexpr int32_t ValueTypeBuckets = 8;
    // The name hash of both maps: one-at-a-time over the characters (a byte of an 8-bit text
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

    // Controls whose classes live in a higher layer install their factory here (by element
    // name); until then a plain control of the listed control type stands in.
    using ControlMaker = MControl* (*)(MControl* parent, MXMLItem& node);
    static void SetControlMaker(const char* name, ControlMaker maker);
    // Whether a control element has its maker (false for layouts and for unknown names).
    static bool HasControlMaker(const char* name);
    // The control element names in registration order (the first ten are the layouts).
    static const char* ElementName(int32_t index);
    // Reads the description into a control just made and returns it; when reading throws, the
    // control is deleted (no half-read control is left behind) and the error passes on.
    static MControl* Described(MControl* control, MXMLItem& node);
    // The typed values live above the framework (gui/elements installs their maker).
    using ValueMaker = MTypedValue* (*)(const char* typeName, MXMLItem& node);
    static void SetValueMaker(ValueMaker maker);

    ~MControlTypeRegistry();

private:
    MControlTypeRegistry();
    std::unique_ptr<MControlTypeFactory> m_elements[ElementCount];
    std::unique_ptr<MControlTypeFactory> m_values[ValueTypeCount];
    Bucket m_elementBuckets[ElementBuckets];
    Bucket m_valueBuckets[ValueTypeBuckets];
};
