#pragma once

// Settings items: the nodes of a settings tree, as far as their layout, their attributes and
// their teardown go. Teardown walks the tree without recursion, so a file nested as deeply
// as an attacker likes cannot exhaust the stack.

#include "core/MString.h"
#include "core/MVariant.h"
#include "core/MXMLKey.h"

#include <cstdint>

// An object an item may hold beside its lists; deleted with the item when the item owns it.
class MXMLItemObject
{
public:
    virtual ~MXMLItemObject();
};

struct MXMLOwnedObject
{
    MXMLItemObject* object = nullptr;
    uint8_t owned = 0;

    void Release() noexcept;
};

struct MXMLAttribute
{
    MXMLAttribute* previous = nullptr;
    MXMLAttribute* next = nullptr;
    MXMLKey key;
    MVariant value;
};

struct MXMLAttributeList
{
    MXMLAttribute* first = nullptr;
    MXMLAttribute* last = nullptr;
    int32_t count = 0;
};

class MXMLItem;

struct MXMLItemList
{
    MXMLItem* first = nullptr;
    MXMLItem* last = nullptr;
    int32_t count = 0;
};

class MXMLItem
{
public:
    MXMLItem() = default;
    MXMLItem(const MXMLItem&) = delete;
    MXMLItem& operator=(const MXMLItem&) = delete;
    ~MXMLItem();

    // Storage of one item from the process-wide item pool, and its return.
    static MXMLItem* NewItem();
    static void FreeItem(MXMLItem* item);
    // Attribute nodes from the attribute-node pool.
    static MXMLAttribute* NewAttribute();
    static void FreeAttribute(MXMLAttribute* attribute);

    // Appends a new sub-item with the name.
    MXMLItem* AddSubItem(const MString& name);
    // Appends an attribute.
    MXMLAttribute* AddAttribute(const MString& name, const MVariant& value);

    // Removes the item from its parent and destroys it (its storage goes back to the pool).
    void Delete();
    // Destroys every sub-item; name, value and attributes stay.
    void DeleteSubItems();
    static void FreeAttributes(MXMLAttributeList& list) noexcept;
    static void FreeSubItems(MXMLItemList& list) noexcept;

    // Escapes the six characters of the XML text form with the process-wide entity table.
    static MString EscapeText(const MString& text);

    MXMLItem* previous = nullptr;
    MXMLItem* next = nullptr;
    MXMLItem* parent = nullptr;
    MXMLItemList subItems;
    MXMLOwnedObject subItemObject;
    MString name;
    MVariant value;
    MXMLAttributeList attributes;
    MXMLOwnedObject attributeObject;
    MXMLAttribute* attributeCache = nullptr;
    MXMLItem* subItemCache = nullptr;
    uint8_t flags = 0;
    MXMLOwnedObject endObject;

private:
    // Steps of the teardown that concern the item alone (not its sub-items).
    void ReleaseOwnParts() noexcept;
    // Destroys every item of the list and all below them, without recursion.
    static void DestroyList(MXMLItemList& list) noexcept;
    // Destroys everything below root (its sub-items and the object kept with them).
    static void DestroyBelow(MXMLItem* root) noexcept;
};
