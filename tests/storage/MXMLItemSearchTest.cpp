#include "core/system/ProcessorLevel.h"
#include "core/text/MTextQuery.h"
#include "storage/settings/MXMLItem.h"
#include "tests/storage/MXMLItemTestUtil.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;

TEST(MXMLItemSearch, CountsMatchesAtEveryDepth)
{
    MXMLItem root("presets");
    MXMLItem* folder = root.AddSubItem("folder");
    auto add = [](MXMLItem* parent, const char* name, const char* tags) {
        MXMLItem* preset = parent->AddSubItem("preset");
        preset->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name));
        if (*tags)
            preset->SetAttributeText(MXMLKey(MString("tags")), MString::FromCString(tags));
    };
    add(&root, "Warm Bass", "analog");
    add(folder, "Deep Sub", "BASS heavy");
    add(folder, "Bright", "");
    MTextQuery query;
    EXPECT_EQ(root.CountMatchingSubItems("PRESET", "name", "tags", query), 3); // empty query
    query.Parse("bass&deep");
    EXPECT_EQ(root.CountMatchingSubItems("preset", "name", "tags", query), 1);
    query.Parse("bass|bright");
    EXPECT_EQ(root.CountMatchingSubItems("preset", "name", "tags", query), 3);
}

TEST(MXMLItemSearch, SortIsStableAndPutsMissingFirst)
{
    MXMLItem root("r");
    const char* names[] = {"b", "", "A", "c", "a", ""};
    for (int i = 0; i < 6; ++i)
    {
        MXMLItem* item = root.AddSubItem("i");
        item->SetAttributeInt(MXMLKey(MString("order")), i);
        if (*names[i])
            item->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(names[i]));
    }
    root.SortSubItems("NAME");
    std::string order;
    for (MXMLItem* item = root.subItems.first; item; item = item->next)
        order += std::to_string(item->FindAttribute(MXMLKey(MString("order")))->value.ToInt());
    EXPECT_EQ(order, "152403");
    EXPECT_EQ(root.subItems.last->next, nullptr);
    EXPECT_EQ(root.subItems.first->previous, nullptr);
}

TEST(MXMLItemSearch, RandomMergeIsRepeatableAndConsumesMatches)
{
    auto build = [](MXMLItem& a, MXMLItem& b) {
        a.Clear();
        b.Clear();
        a.SetName("s");
        b.SetName("s");
        for (int i = 0; i < 6; ++i)
        {
            MXMLItem* x = a.AddSubItem(i < 3 ? MString("band") : MString("knob"));
            x->SetAttributeInt(MXMLKey(MString("v")), i);
            x->AddSubItem("inner")->value.SetInt(i);
            MXMLItem* y =
                b.AddSubItem(i < 2 ? MString("band") : (i < 4 ? MString("knob") : MString("extra")));
            y->SetAttributeInt(MXMLKey(MString("v")), 100 + i);
            y->AddSubItem("inner")->value.SetInt(100 + i);
        }
        b.SetAttributeInt(MXMLKey(MString("top")), 7);
        b.value.SetText("other");
    };
    MXMLItem a1, b1, a2, b2;
    build(a1, b1);
    build(a2, b2);
    RandomState().store(12345);
    a1.RandomMerge(b1, true);
    RandomState().store(12345);
    a2.RandomMerge(b2, true);
    EXPECT_EQ(a1.Compare(a2), 0);
    EXPECT_EQ(Dump(a1), Dump(a2));
    // All four matchable items of other were consumed; the two "extra" ones remain.
    EXPECT_EQ(b1.subItems.count, 2);
    EXPECT_EQ(Utf8(b1.subItems.first->GetName()), "extra");
}
