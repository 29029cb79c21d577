/*
 * Saves a decibel, a list and a switch parameter into a real item tree and loads them back through
 * one node over the root item. Each parameter is handed a call that the node makes from a context,
 * whose flags decide between saving and loading. The values are changed in between, so a later
 * match can only come from the tree. The rest checks the preset mark and the removal of empty
 * sub-items.
 */
#include "params/MXMLSettingsNode.h"
#include "params/MParameterKinds.h"

#include "core/MVariant.h"
#include "core/MXMLKey.h"
#include "storage/MXMLItem.h"

#include "MemorySettingsNode.h"

#include <gtest/gtest.h>

// Parameters store into and load from a real settings tree through the node over its items.
TEST(MXMLSettingsNode, ParametersRoundTripThroughASettingsTree)
{
    static const char* const kItems[] = {"Soft", "Hard"};
    MDecibelParameter gain;
    gain.value.SetRange(-24, 24);
    gain.SetupReal(nullptr, "Gain", "Gain", "");
    MListParameter shape;
    shape.value.SetItems(kItems, 2);
    shape.SetupChoice(nullptr, "Shape", "Shape", "", 0);
    MSwitchParameter bypass;
    bypass.Setup(nullptr, "Bypass", "Bypass", "", false, 0, false);

    gain.SetNumber(-3.5);
    shape.SetNormalized(1);
    bypass.SetNormalized(1);

    MXMLItem root(MString("settings"));
    MStoreContext save;
    save.Flags = MStoreContext::Save | MStoreContext::ShortNames;
    save.Item = &root;
    MXMLSettingsNode node(&root);
    gain.StoreLoad(node.Call(save), false);
    shape.StoreLoad(node.Call(save), false);
    bypass.StoreLoad(node.Call(save), false);
    // The assertion ends the test if the attribute is missing, because the next line dereferences
    // the result.
    ASSERT_NE(root.FindAttribute(MXMLKey(MString("#Gain"))), nullptr);
    EXPECT_EQ(root.FindAttribute(MXMLKey(MString("#Gain")))->value.GetKind(), MVariant::Double);
    EXPECT_EQ(Str(root.FindAttribute(MXMLKey(MString("#Shape")))->value.ToString()), "Hard");
    EXPECT_EQ(root.FindAttribute(MXMLKey(MString("#Bypass")))->value.GetKind(), MVariant::Int8);

    gain.SetNumber(0);
    shape.SetNormalized(0);
    bypass.SetNormalized(0);
    MStoreContext load;
    // Without the Save bit the same StoreLoad calls read; ShortNames stays set to match the save.
    load.Flags = MStoreContext::ShortNames;
    load.Item = &root;
    gain.StoreLoad(node.Call(load), false);
    shape.StoreLoad(node.Call(load), false);
    bypass.StoreLoad(node.Call(load), false);
    EXPECT_EQ(gain.value.GetNumber(), -3.5);
    EXPECT_EQ(gain.GetProcessingNumber(), -3.5);
    EXPECT_EQ(shape.value.GetIndex(), 1);
    EXPECT_EQ(bypass.GetState(), 1);

    // The preset mark of the tree's root keeps parameters that stay out of presets unchanged.
    MXMLItem* sub = root.GetOrAddSubItem(MString("module"));
    // The mark is set on the root but asked for through the sub-item, so the answer has to come
    // from further up.
    root.flags |= MXMLItem::FlagPresetTree;
    MXMLSettingsNode subNode(sub);
    EXPECT_TRUE(subNode.IsInPresetTree());
    // Empty sub-items made for a store are removed again.
    MSettingsNode* child = subNode.GetOrAddSubItem("PresetManager");
    EXPECT_EQ(sub->GetSubItemCount(), 1);
    subNode.DeleteSubItemIfEmpty(child);
    EXPECT_EQ(sub->GetSubItemCount(), 0);
}
