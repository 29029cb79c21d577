#pragma once

// The settings node of values and parameters over an item of a settings tree, so their
// store-and-load operations run on the tree that state chunks, presets and files use.
//   MXMLSettingsNode node(context.Item);
//   parameter.StoreLoad(node.Call(context), always);

#include "params/MSettingsNode.h"

#include <memory>
#include <vector>

class MXMLItem;
struct MStoreContext;

class MXMLSettingsNode : public MSettingsNode
{
public:
    explicit MXMLSettingsNode(MXMLItem* item) : item(item) {}

    bool HasAttribute(MTextRef name) const override;
    bool GetAttribute(MTextRef name, MStoredValue& value) const override;
    void SetAttribute(MTextRef name, const MStoredValue& value) override;
    MSettingsNode* GetOrAddSubItem(MTextRef name) override;
    void DeleteSubItemIfEmpty(MSettingsNode* child) override;
    bool IsInPresetTree() const override;

    MXMLItem* GetItem() const { return item; }
    // The store call of a tree's store context on this node.
    MStoreCall Call(const MStoreContext& context);

private:
    MXMLItem* item;
    std::vector<std::unique_ptr<MXMLSettingsNode>> children;
};
