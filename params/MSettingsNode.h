#pragma once

// What values and parameters need of a settings tree to store and load themselves: one item
// with typed attributes and named sub-items, and a store call that says which way data flows.
// The settings tree implements MSettingsNode over its items; tests use an in-memory node.

#include "core/MString.h"

#include <cstdint>

// One attribute value, typed as the tree stores it (the type codes of the tree's variant).
class MStoredValue
{
public:
    enum Type : uint8_t
    {
        Int64 = 0,
        Int32 = 1,
        Int16 = 2,
        Int8 = 3,
        Float = 4,
        Double = 5,
        Text = 6,
    };

    MStoredValue() = default;
    static MStoredValue FromInt32(int32_t v) { return MStoredValue(Int32, v, 0); }
    static MStoredValue FromInt8(int8_t v) { return MStoredValue(Int8, v, 0); }
    static MStoredValue FromDouble(double v) { return MStoredValue(Double, 0, v); }
    static MStoredValue FromText(const MString& text);

    Type GetType() const { return type; }
    // Conversions as the tree's variant makes them: a double of a text reads its leading
    // number; an integer of a real rounds to nearest; an integer of a text reads an optional
    // "-" and decimal digits.
    double ToDouble() const;
    int32_t ToInt() const;
    MString ToText() const;

private:
    MStoredValue(Type type, int64_t integer, double real) : type(type), integer(integer), real(real) {}
    Type type = Text;
    int64_t integer = 0;
    double real = 0;
    MString text;
};

class MSettingsNode
{
public:
    virtual ~MSettingsNode() = default;

    // Attribute names match ignoring ASCII case and accents.
    virtual bool HasAttribute(MTextRef name) const = 0;
    // The value of the named attribute; false (and value untouched) when absent.
    virtual bool GetAttribute(MTextRef name, MStoredValue& value) const = 0;
    // Replaces an attribute's value in place or appends a new attribute.
    virtual void SetAttribute(MTextRef name, const MStoredValue& value) = 0;
    // The first sub-item of that name, or a new one appended.
    virtual MSettingsNode* GetOrAddSubItem(MTextRef name) = 0;
    // Deletes a sub-item of this node that holds no attributes and no sub-items.
    virtual void DeleteSubItemIfEmpty(MSettingsNode* child) = 0;
    // True when the root of the tree carries the preset-tree mark.
    virtual bool IsInPresetTree() const = 0;
};

// The argument of every store-and-load operation.
struct MStoreCall
{
    enum : uint8_t
    {
        Save = 1,      // write into the node; clear: read from it
        HashNames = 2, // parameters are named "#" and their identifier; clear: "parameter" and it
    };
    uint8_t flags = 0;
    MSettingsNode* node = nullptr;

    bool IsSaving() const { return (flags & Save) != 0; }
    bool UsesHashNames() const { return (flags & HashNames) != 0; }
};
