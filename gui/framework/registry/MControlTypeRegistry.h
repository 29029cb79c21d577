#pragma once

// Maps the element names of GUI descriptions (layouts and controls) and the value-type names of
// typed value elements to their factories. One registry per process, built once on first use;
// lookups ignore case.

#include "core/text/MString.h"

#include <cstdint>
#include <memory>

class MControl;
class MXMLItem;
class MNameTable;

class MControlTypeFactory
{
public:
    explicit MControlTypeFactory(const char* name) : m_name(name) {}
    virtual ~MControlTypeFactory() = default;
    const char* GetName() const { return m_name; }
    // Element factories: builds the element under parent; with addToLayout the new control goes
    // to the parent's last layout (unless it made itself the client control).
    virtual void Create(MControl* parent, MXMLItem& node, bool addToLayout) const;
    // Value-type factories: a new value object made from the node (null: none).
    virtual void* CreateValue(MXMLItem& node) const;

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
    void* CreateValue(MXMLItem& node) const;

    // Controls whose classes live in a higher layer install their factory here (by element
    // name); until then a plain control of the listed control type stands in.
    using ControlMaker = MControl* (*)(MControl* parent, MXMLItem& node);
    static void SetControlMaker(const char* name, ControlMaker maker);
    using ValueMaker = void* (*)(const char* typeName, MXMLItem& node);
    static void SetValueMaker(ValueMaker maker);

    ~MControlTypeRegistry();

private:
    MControlTypeRegistry();
    std::unique_ptr<MControlTypeFactory> m_elements[ElementCount];
    std::unique_ptr<MControlTypeFactory> m_values[ValueTypeCount];
};
