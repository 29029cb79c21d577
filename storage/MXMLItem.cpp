#include "storage/MXMLItem.h"

#include "storage/MXMLTokenizer.h"

#include <new>

MXMLItemObject::~MXMLItemObject() = default;

void MXMLOwnedObject::Release() noexcept
{
    if (owned)
        delete object;
    object = nullptr;
    owned = 0;
}

MXMLItem* MXMLItem::NewItem()
{
    return new MXMLItem();
}

void MXMLItem::FreeItem(MXMLItem* item)
{
    delete item;
}

MXMLAttribute* MXMLItem::NewAttribute()
{
    return new MXMLAttribute();
}

void MXMLItem::FreeAttribute(MXMLAttribute* attribute)
{
    delete attribute;
}

MXMLItem::~MXMLItem()
{
    ReleaseOwnParts();
    DestroyBelow(this);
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
    MXMLAttribute* attribute = list.first;
    while (attribute)
    {
        MXMLAttribute* following = attribute->next;
        FreeAttribute(attribute);
        attribute = following;
    }
    list = MXMLAttributeList();
}

void MXMLItem::DestroyBelow(MXMLItem* root) noexcept
{
    // Depth first, in the order of the lists: an item's own parts go first, then its
    // sub-items, then the object kept with its sub-items, then the item itself. The walk
    // climbs back through the parent links, which it sets as it descends.
    MXMLItem* item = root;
    for (;;)
    {
        if (MXMLItem* child = item->subItems.first)
        {
            item->subItems.first = child->next;
            if (!child->next)
                item->subItems.last = nullptr;
            --item->subItems.count;
            child->previous = child->next = nullptr;
            child->parent = item;
            child->ReleaseOwnParts();
            item = child;
            continue;
        }
        item->subItems = MXMLItemList();
        item->subItemObject.Release();
        if (item == root)
            return;
        MXMLItem* up = item->parent;
        FreeItem(item); // empty by now: its destructor has nothing left to walk
        item = up;
    }
}

void MXMLItem::DestroyList(MXMLItemList& list) noexcept
{
    while (MXMLItem* top = list.first)
    {
        list.first = top->next;
        top->previous = top->next = nullptr;
        top->ReleaseOwnParts();
        DestroyBelow(top);
        FreeItem(top);
    }
    list = MXMLItemList();
}

void MXMLItem::FreeSubItems(MXMLItemList& list) noexcept
{
    DestroyList(list);
}

void MXMLItem::DeleteSubItems()
{
    DestroyList(subItems);
    subItemObject.Release();
    subItemCache = nullptr;
}

void MXMLItem::Delete()
{
    if (parent)
    {
        MXMLItemList& list = parent->subItems;
        if (previous)
            previous->next = next;
        else
            list.first = next;
        if (next)
            next->previous = previous;
        else
            list.last = previous;
        --list.count;
        if (parent->subItemCache == this)
            parent->subItemCache = nullptr;
        previous = next = parent = nullptr;
    }
    FreeItem(this);
}

MXMLItem* MXMLItem::AddSubItem(const MString& itemName)
{
    MXMLItem* item = NewItem();
    item->name = itemName;
    item->parent = this;
    item->previous = subItems.last;
    if (subItems.last)
        subItems.last->next = item;
    else
        subItems.first = item;
    subItems.last = item;
    ++subItems.count;
    return item;
}

MXMLAttribute* MXMLItem::AddAttribute(const MString& attributeName, const MVariant& attributeValue)
{
    MXMLAttribute* attribute = NewAttribute();
    attribute->key.SetText(attributeName);
    attribute->value = attributeValue;
    attribute->previous = attributes.last;
    if (attributes.last)
        attributes.last->next = attribute;
    else
        attributes.first = attribute;
    attributes.last = attribute;
    ++attributes.count;
    return attribute;
}

MString MXMLItem::EscapeText(const MString& text)
{
    static const MXMLEntities entities(MXMLEntities::kStandard, 6);
    return entities.Escape(text);
}
