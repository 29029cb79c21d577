// List row mark-up, the GUI's stable sort and the removal rules of its pointer arrays.

#include "core/containers/MArray.h"
#include "core/errors/MException.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/elements/containers/MGuiSort.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
const char* const kRowStart = "<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX "
                              "fillalpha=50 padding=3><center>";
const char* const kRowMiddle = "</center></td><td valign=center><left>";
const char* const kRowEnd = "</td></tr>";

std::string Row(const std::string& icon, const std::string& text)
{
    return kRowStart + icon + kRowMiddle + text + kRowEnd;
}

std::string Narrow(const MString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.Length(); ++i)
        out += char(s[i]);
    return out;
}
} // namespace

TEST(ListRowMarkup, EscapesTextAndNamesTheIcon)
{
    struct Case
    {
        const char* text;
        int32_t icon;
        bool bold;
        std::string expected;
    };
    const Case cases[] = {
        {"a<b", -1, false, Row("", "a&lt;b")},
        {"Tom & \"Jerry's\" >", -1, false, Row("", "Tom &amp; &quot;Jerry&apos;s&quot; &gt;")},
        {"<b>x</b>", -1, false, Row("", "&lt;b&gt;x&lt;/b&gt;")},
        {"{0} {1}", -1, false, Row("", "{0} {1}")},
        {"Gain", -1, true, Row("", "<b>Gain")},
        {"Back", 0, false, Row("<img icon=left align=center valign=center>", "Back")},
        {"Down", 3, true, Row("<img icon=down align=center valign=center>", "<b>Down")},
        {"Item", 138, false, Row("<img icon=controlitem align=center valign=center>", "Item")},
        // Indexes that name no standard icon are refused: the cell stays empty.
        {"x", 139, false, Row("", "x")},
        {"x", -2, false, Row("", "x")},
        {"x", 1 << 30, false, Row("", "x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(MListItem::BuildMenuCaption(MString::FromCString(c.text), c.icon, c.bold)),
                  c.expected)
            << c.text << " " << c.icon;
}

TEST(GuiSort, StableForEqualKeysAndLongLists)
{
    // Names that differ only in case compare equal and keep their order.
    std::vector<std::unique_ptr<MXMLItem>> owned;
    std::vector<MXMLItem*> items;
    const char* const names[] = {"beta", "Alpha", "ALPHA", "gamma", "alpha", "", "Beta"};
    for (const char* name : names)
    {
        owned.push_back(std::make_unique<MXMLItem>(MString("Directory")));
        if (*name)
            owned.back()->SetAttributeText(MXMLKey(MString("Name")), MString::FromCString(name));
        items.push_back(owned.back().get());
    }
    MGuiSort::SortItemsByName(items.data(), int32_t(items.size()));
    const int expected[] = {5, 1, 2, 4, 0, 6, 3};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i], owned[size_t(expected[i])].get()) << i;

    // Far beyond the old stack limit (25,599): the work area is on the heap; the order is
    // stable against std::stable_sort.
    struct Record
    {
        int key;
        int serial;
    };
    std::mt19937 random(7);
    std::vector<Record> records(100000);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = {int(random() % 50), int(i)};
    std::vector<Record*> sorted, reference;
    for (Record& r : records)
        sorted.push_back(&r);
    reference = sorted;
    MSortPointers(sorted.data(), int32_t(sorted.size()), [](const Record* a, const Record* b) { return a->key - b->key; });
    std::stable_sort(reference.begin(), reference.end(), [](const Record* a, const Record* b) { return a->key < b->key; });
    EXPECT_EQ(sorted, reference);
}

TEST(GuiArrays, RemovalChecksTheIndexAndShrinks)
{
    struct Counted
    {
        explicit Counted(int* deaths) : deaths(deaths) {}
        ~Counted() { ++*deaths; }
        int* deaths;
    };
    int deaths = 0;
    const auto fill = [&](MPointerArray<Counted>& a, int n) {
        for (int i = 0; i < n; ++i)
            a.Add(new Counted(&deaths));
    };
    MPointerArray<Counted> five;
    fill(five, 5);
    Counted* kept = five[2];
    for (int32_t bad : {-1, 5})
    {
        try
        {
            five.RemoveAt(bad, false, true);
            ADD_FAILURE() << bad;
        }
        catch (const MException& e)
        {
            EXPECT_EQ(e.GetMessage(), MString("Index out of range."));
        }
        EXPECT_EQ(five.GetCount(), 5);
    }
    five.RemoveAt(2, true, true); // kept by the caller
    EXPECT_EQ(five.GetCount(), 4);
    EXPECT_EQ(five.GetCapacity(), 4);
    EXPECT_EQ(deaths, 0);
    delete kept;
    five.RemoveAt(0, false, false);
    EXPECT_EQ(deaths, 2);

    MPointerArray<Counted> three;
    fill(three, 3);
    EXPECT_EQ(three.GetCapacity(), 4);
    three.RemoveAt(1, false, true);
    EXPECT_EQ(three.GetCount(), 2);
    EXPECT_EQ(three.GetCapacity(), 2);
    three.DeleteAll(false, true);
    five.DeleteAll(false, true);
    EXPECT_EQ(deaths, 8);
}
