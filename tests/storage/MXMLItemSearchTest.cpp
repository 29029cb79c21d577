/*
 * Checks the operations that search, reorder and merge the children of a settings tree. The tests
 * number or name the children, run one operation, then walk the linked list and join what they
 * find into a short string, so a wrong order shows at once. Because such a walk follows only the
 * next pointers, the count and both ends of the list are checked separately where items are
 * relinked.
 */
#include "core/system/ProcessorLevel.h"
#include "core/text/MTextQuery.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"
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
        // A preset without tags gets no attribute at all, so the search also meets a missing one.
        if (*tags)
            preset->SetAttributeText(MXMLKey(MString("tags")), MString::FromCString(tags));
    };
    add(&root, "Warm Bass", "analog");
    add(folder, "Deep Sub", "BASS heavy");
    add(folder, "Bright", "");
    MTextQuery query;
    EXPECT_EQ(root.CountMatchingSubItems("PRESET", "name", "tags", query), 3); // empty query
    // The terms may match in different attributes: "Deep Sub" has deep in its name and BASS in its
    // tags. "Warm Bass" lacks deep, so the count is 1.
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
    // Items 1 and 5 have no name and come first; then A (2) and a (4), equal without case, keep
    // their order before b (0) and c (3), which gives 152403.
    root.SortSubItems("NAME");
    std::string order;
    for (MXMLItem* item = root.subItems.first; item; item = item->next)
        order += std::to_string(item->FindAttribute(MXMLKey(MString("order")))->value.ToInt());
    EXPECT_EQ(order, "152403");
    EXPECT_EQ(root.subItems.last->next, nullptr);
    EXPECT_EQ(root.subItems.first->previous, nullptr);
}

TEST(MXMLItemSearch, SubItemsMoveToTheirIndexAndSortByNameStably)
{
    auto order = [](const MXMLItem& root) {
        std::string out;
        for (MXMLItem* item = root.subItems.first; item; item = item->next)
            out += Str(item->GetName());
        return out;
    };
    struct Move
    {
        int32_t from, to;
        const char* expected;
    };
    // The target index counts after the item is taken out: moving a from 0 to 2 leaves bcd and
    // gives bcad. A target of 9 or -3 is clamped to the nearer end, while a source of 4 or -1
    // changes nothing.
    const Move moves[] = {{0, 2, "bcad"}, {3, 0, "dabc"}, {1, 9, "acdb"}, {1, -3, "bacd"},
                          {2, 2, "abcd"}, {4, 0, "abcd"}, {-1, 2, "abcd"}};
    for (const Move& m : moves)
    {
        MXMLItem root("r");
        for (const char* name : {"a", "b", "c", "d"})
            root.AddSubItem(MString::FromCString(name));
        root.MoveSubItem(m.from, m.to);
        EXPECT_EQ(order(root), m.expected) << m.from << " to " << m.to;
        EXPECT_EQ(root.subItems.count, 4);
        EXPECT_EQ(root.subItems.first->previous, nullptr);
        EXPECT_EQ(root.subItems.last->next, nullptr);
        EXPECT_EQ(Str(root.subItems.last->GetName()), std::string(1, m.expected[3]));
    }
    MXMLItem single("r");
    single.AddSubItem("only");
    single.MoveSubItem(0, 1);
    EXPECT_EQ(order(single), "only");

    MXMLItem folder("f");
    int n = 0;
    for (const char* name : {"preset", "Directory", "preset", "directory", "PRESET"})
        folder.AddSubItem(MString::FromCString(name))->SetAttributeInt(MXMLKey(MString("n")), n++);
    // Case is ignored, so items 1 and 3 are equal, as are 0, 2 and 4.
    folder.SortSubItemsByName();
    std::string numbers;
    for (MXMLItem* item = folder.subItems.first; item; item = item->next)
        numbers += std::to_string(item->FindAttribute(MXMLKey(MString("n")))->value.ToInt());
    EXPECT_EQ(numbers, "13024") << "folders first, equal names in their order";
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
    // The random state is shared and the first merge may change it, so it is set again before the
    // second. Each merge also needs its own pair, since merging takes items out of the other tree.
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
