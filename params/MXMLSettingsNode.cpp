/*
 * Adapts an item of the settings tree to the node interface that values and parameters store
 * through. Attribute reads and writes translate between the tree's variant and MStoredValue, and
 * sub-items are handed out as wrapper nodes that this node owns. Call turns a tree context into a
 * store call that points back at this node, so the node has to outlive that call.
 */
#include "params/MXMLSettingsNode.h"

#include "core/MVariant.h"
#include "core/MXMLKey.h"
#include "storage/MXMLItem.h"

namespace
{
MXMLKey KeyOf(MTextRef name)
{
    return MXMLKey(MString::FromText(name));
}
} // namespace

bool MXMLSettingsNode::HasAttribute(MTextRef name) const
{
    return item->FindAttribute(KeyOf(name)) != nullptr;
}

bool MXMLSettingsNode::GetAttribute(MTextRef name, MStoredValue& value) const
{
    const MXMLAttribute* attribute = item->FindAttribute(KeyOf(name));
    if (!attribute)
        return false;
    const MVariant& v = attribute->value;
    switch (v.GetKind())
    {
    // The wider integer kinds all arrive as 32-bit values; the 8-bit kind keeps its own type, so
    // writing it back stores 8 bits again.
    case MVariant::Int64:
    case MVariant::Int32:
    case MVariant::Int16:
        value = MStoredValue::FromInt32(v.ToInt());
        break;
    case MVariant::Int8:
        value = MStoredValue::FromInt8(int8_t(v.ToInt()));
        break;
    case MVariant::Float:
    case MVariant::Double:
        value = MStoredValue::FromDouble(v.ToDouble());
        break;
    default:
        value = MStoredValue::FromText(v.ToString());
        break;
    }
    return true;
}

void MXMLSettingsNode::SetAttribute(MTextRef name, const MStoredValue& value)
{
    MVariant v;
    switch (value.GetType())
    {
    case MStoredValue::Int8:
        v.SetInt8(int8_t(value.ToInt()));
        break;
    case MStoredValue::Int16:
    case MStoredValue::Int32:
    case MStoredValue::Int64:
        v.SetInt(value.ToInt());
        break;
    case MStoredValue::Float:
    case MStoredValue::Double:
        v.SetDouble(value.ToDouble());
        break;
    default:
        v.SetText(value.ToText());
        break;
    }
    item->SetAttribute(KeyOf(name), v);
}

MSettingsNode* MXMLSettingsNode::GetOrAddSubItem(MTextRef name)
{
    MXMLItem* child = item->GetOrAddSubItem(MString::FromText(name));
    // Asking twice for one sub-item returns the same wrapper. Wrappers are held by unique_ptr, so
    // their addresses stay valid when the vector grows.
    for (auto& c : children)
        if (c->item == child)
            return c.get();
    children.push_back(std::make_unique<MXMLSettingsNode>(child));
    return children.back().get();
}

void MXMLSettingsNode::DeleteSubItemIfEmpty(MSettingsNode* child)
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i].get() != child)
            continue;
        // The item is fetched first because erasing the entry destroys the wrapper, and child with
        // it. A node that this one did not hand out matches nothing and is left alone.
        MXMLItem* sub = children[i]->item;
        if (sub->GetParent() == item && sub->GetAttributeCount() == 0 && sub->GetSubItemCount() == 0)
        {
            children.erase(children.begin() + long(i));
            sub->Delete();
        }
        return;
    }
}

bool MXMLSettingsNode::IsInPresetTree() const
{
    return (item->GetRootFlags() & MXMLItem::FlagPresetTree) != 0;
}

MStoreCall MXMLSettingsNode::Call(const MStoreContext& context)
{
    MStoreCall call;
    call.flags = uint8_t((context.IsSaving() ? MStoreCall::Save : 0) |
                         ((context.Flags & MStoreContext::ShortNames) ? MStoreCall::HashNames : 0));
    call.node = this;
    return call;
}
