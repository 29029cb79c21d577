#include "storage/settings/MXMLItem.h"
#include "core/errors/MException.h"
#include "tests/storage/MXMLItemTestUtil.h"
#include "tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace thrumwell::test;

namespace
{
std::string Message(const MException& e)
{
    return Utf8(e.GetMessage());
}
} // namespace

TEST(MXMLItem, KeysHashLowerCasedNamesAndCompareIgnoringCase)
{
    EXPECT_EQ(MXMLKey(MString("")).GetHash(), 0u);
    MXMLKey a(MString("Value")), b(MString("value")), c(MString("VALUE"));
    EXPECT_EQ(a.GetHash(), b.GetHash());
    EXPECT_EQ(a.GetHash(), c.GetHash());
    EXPECT_EQ(a.Compare(c), 0);
    // A constant key built with the hash written ahead matches a key made from a text.
    MXMLKey constant("value", HashNoCaseConst("value"));
    EXPECT_EQ(constant.GetHash(), a.GetHash());
    MXMLItem item("x");
    item.SetAttributeInt(a, 3);
    ASSERT_TRUE(item.HasAttribute(constant));
    EXPECT_EQ(item.GetAttribute().ToInt(), 3);
}

TEST(MXMLItem, LoadedNarrowKeysMatchWideKeysOnlyWhenTheCharactersMatch)
{
    // A loaded key holds bytes, a parameter's key 16-bit characters: every length, and two
    // names of one hash (the names differ, so only the characters can tell them apart).
    const char16_t wide[] = u"#abcdefghijklm";
    for (int32_t n = 0; n <= 14; ++n)
    {
        MXMLNodeKey loaded;
        loaded.SetBytes("#abcdefghijklm", n);
        const MXMLKey key(MString::FromUTF16(wide, n));
        EXPECT_EQ(loaded.Compare(key), 0) << n;
    }
    MXMLNodeKey loaded;
    loaded.SetBytes("#pwbptc", 7);
    const MXMLKey same(MString::FromUTF16(u"#pwbptc", 7)), other(MString::FromUTF16(u"#psojpc", 7));
    ASSERT_TRUE(MTextRef(same.GetName()).IsWide());
    ASSERT_EQ(loaded.GetHash(), other.GetHash());
    EXPECT_EQ(loaded.Compare(same), 0);
    EXPECT_NE(loaded.Compare(other), 0);
}

TEST(MXMLItem, SetAttributeKeepsPlaceAndAppendsNew)
{
    MXMLItem item("x");
    item.SetAttributeInt(MXMLKey(MString("a")), 1);
    item.SetAttributeInt(MXMLKey(MString("b")), 2);
    item.SetAttributeInt(MXMLKey(MString("A")), 5);
    ASSERT_EQ(item.attributes.count, 2);
    EXPECT_EQ(Utf8(item.attributes.first->key.GetName()), "a");
    EXPECT_EQ(item.attributes.first->value.ToInt(), 5);
    // Repeats (as a loader may produce): lookups, set and remove act on the first only.
    item.AddAttribute("b", Int(9));
    item.SetAttributeInt(MXMLKey(MString("b")), 7);
    EXPECT_EQ(item.attributes.first->next->value.ToInt(), 7);
    EXPECT_EQ(item.attributes.last->value.ToInt(), 9);
    item.RemoveAttribute(MXMLKey(MString("b")));
    ASSERT_TRUE(item.HasAttribute(MXMLKey(MString("b"))));
    EXPECT_EQ(item.GetAttribute().ToInt(), 9);
}

TEST(MXMLItem, CachesAndRequiredLookupsThrowTheSystemTexts)
{
    MXMLItem item("x");
    item.SetAttributeInt(MXMLKey(MString("a")), 1);
    EXPECT_FALSE(item.HasAttribute(MXMLKey(MString("zz"))));
    EXPECT_EQ(Message(Thrown([&] { item.GetAttribute(); })),
              "There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.");
    ASSERT_TRUE(item.HasAttribute(MXMLKey(MString("a"))));
    item.RemoveAttribute(MXMLKey(MString("a")));
    EXPECT_THROW(item.GetAttribute(), MException);
    EXPECT_EQ(Message(Thrown([&] { item.GetRequiredAttribute(MXMLKey(MString("q"))); })),
              "Could not find required attribute (q).");
    EXPECT_EQ(Message(Thrown([&] { item.GetRequiredSubItem("Missing"); })),
              "Could not find required subitem (Missing).");
    EXPECT_FALSE(item.HasSubItem("none"));
    EXPECT_EQ(Message(Thrown([&] { item.GetSubItem(); })),
              "There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.");
    MXMLItem* sub = item.AddSubItem("Sub");
    ASSERT_TRUE(item.HasSubItem("sUB"));
    EXPECT_EQ(item.GetSubItem(), sub);
    item.RemoveSubItems("sub");
    EXPECT_THROW(item.GetSubItem(), MException);
    EXPECT_EQ(item.subItems.count, 0);
}

TEST(MXMLItem, SubItemLookups)
{
    MXMLItem root("r");
    MXMLItem* a = root.AddSubItem("a");
    MXMLItem* deep = a->AddSubItem("b")->AddSubItem("target");
    root.AddSubItem("target");
    ASSERT_TRUE(root.HasSubItemRecursive("TARGET"));
    EXPECT_EQ(root.GetSubItem(), deep); // document order: a's subtree comes first
    EXPECT_EQ(root.CountSubItemsRecursive("target"), 2);
    EXPECT_EQ(root.GetOrAddSubItem("a"), a);
    MXMLItem* added = root.GetOrAddSubItem("new");
    EXPECT_EQ(root.subItems.last, added);
    MXMLItem* byAttr = root.GetOrAddSubItemByAttribute("preset", "id", Int(4));
    EXPECT_EQ(root.FindSubItemByAttribute("PRESET", "ID", Int(4)), byAttr);
    EXPECT_EQ(root.FindSubItemByAttribute("preset", "id", Int(5)), nullptr);
    a->value.SetText("hello");
    EXPECT_EQ(root.FindSubItemByValue("a", "hello"), a);
    EXPECT_EQ(root.FindSubItemByValue("a", "other"), nullptr);

    MXMLSubItemIterator it;
    root.AddSubItem("resources");
    root.AddSubItem("resource");
    it.Start(root, "resource");
    int exact = 0;
    while (it.Next())
        ++exact;
    it.Start(root, "resource");
    int prefixed = 0;
    while (it.NextByPrefix())
        ++prefixed;
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(prefixed, 2);
}

TEST(MXMLItem, ClearAssignCompareAndMerge)
{
    MXMLItem sample;
    BuildSample(sample);
    sample.flags = MXMLItem::FlagPresetTree | MXMLItem::FlagKeep;
    MXMLItem copy("other");
    copy.Assign(sample);
    EXPECT_EQ(Utf8(copy.GetName()), "Pluginsettings");
    EXPECT_EQ(copy.flags, 0); // copies do not carry the mode bits
    EXPECT_EQ(copy.Compare(sample), 0);
    EXPECT_EQ(Dump(copy), Dump(sample));

    // Attribute order does not matter for the comparison; a changed value does.
    MXMLItem x("n"), y("n");
    x.SetAttributeInt(MXMLKey(MString("a")), 1);
    x.SetAttributeInt(MXMLKey(MString("b")), 2);
    y.SetAttributeInt(MXMLKey(MString("b")), 2);
    y.SetAttributeInt(MXMLKey(MString("a")), 1);
    EXPECT_EQ(x.Compare(y), 0);
    y.SetAttributeInt(MXMLKey(MString("a")), 3);
    EXPECT_NE(x.Compare(y), 0);
    copy.subItems.last->AddSubItem("extra");
    EXPECT_NE(copy.Compare(sample), 0);

    // Assigning an item from its own subtree and copying an item into itself are safe.
    MXMLItem* preset = copy.FindSubItem("preset");
    MXMLItem keep;
    keep.Assign(*preset);
    copy.Assign(*preset);
    EXPECT_EQ(copy.Compare(keep), 0);
    const int32_t before = copy.subItems.count;
    copy.CopySubItems(copy);
    EXPECT_EQ(copy.subItems.count, 2 * before);
    EXPECT_EQ(copy.subItems.last->parent, &copy);

    MXMLItem target("t");
    target.SetAttributeInt(MXMLKey(MString("name")), 1);
    target.AddSubItem("own");
    target.MergeAttributes(keep);
    EXPECT_EQ(Utf8(target.GetAttributeText(MXMLKey(MString("name")), "")), "p0");
    EXPECT_EQ(target.subItems.count, 2);

    sample.Clear();
    EXPECT_EQ(Utf8(sample.GetName()), "Pluginsettings");
    EXPECT_EQ(sample.flags, 0);
    EXPECT_EQ(sample.subItems.count + sample.attributes.count, 0);
    EXPECT_TRUE(sample.value.IsEmpty());
}

TEST(MXMLItem, ValueDataModes)
{
    MXMLItem item("v");
    const uint8_t three[] = {1, 2, 3};
    item.SetValueData(three, 3, true);
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(Message(Thrown([&] { item.GetValueData(buffer, 4, true, 0); })),
              "Value doesn't have correct format.");
    std::fill(buffer, buffer + 4, 9);
    EXPECT_EQ(item.GetValueData(buffer, 4, true, 1), 3);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 9);
    EXPECT_EQ(item.GetValueData(buffer, 4, true, 2), 3);
    EXPECT_EQ(buffer[3], 0);
    MXMLItem empty("e");
    EXPECT_EQ(empty.GetValueData(buffer, 4, true, 2), 0);
    EXPECT_EQ(buffer[0], 0);
    item.SetValueData(three, 0, false);
    EXPECT_TRUE(item.value.IsEmpty());
}

TEST(MXMLItem, TreeIteratorAndPoolReuse)
{
    MXMLItem leaf("leaf");
    MXMLTreeIterator walk;
    walk.Start(leaf);
    EXPECT_TRUE(walk.Next());
    EXPECT_EQ(walk.GetCurrent(), &leaf);
    EXPECT_FALSE(walk.Next());

    // Freed places come back last freed, first reused.
    MXMLItem* a = MXMLItem::NewItem("a");
    MXMLItem* b = MXMLItem::NewItem("b");
    MXMLItem::FreeItem(a);
    MXMLItem::FreeItem(b);
    MXMLItem* first = MXMLItem::NewItem("c");
    MXMLItem* second = MXMLItem::NewItem("d");
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
    MXMLItem::FreeItem(first);
    MXMLItem::FreeItem(second);
}

TEST(MXMLItem, DeepTreesCopyCompareAndDestroyWithoutRecursion)
{
    // Far deeper than any call stack would take with one frame per level.
    MXMLItem root("r");
    MXMLItem* item = &root;
    for (int i = 0; i < 300000; ++i)
        item = item->AddSubItem("n");
    item->value.SetText("bottom");
    MXMLItem copy;
    copy.Assign(root);
    EXPECT_EQ(copy.Compare(root), 0);
    EXPECT_EQ(copy.CountSubItemsRecursive("n"), 300000);
    item->value.SetText("changed");
    EXPECT_NE(copy.Compare(root), 0);
}

TEST(MXMLItem, DeleteLinksNeighbours)
{
    MXMLItem root("r");
    MXMLItem* a = root.AddSubItem("a");
    MXMLItem* b = root.AddSubItem("b");
    MXMLItem* c = root.AddSubItem("c");
    b->Delete();
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->previous, a);
    EXPECT_EQ(root.subItems.count, 2);
    a->Delete();
    c->Delete();
    EXPECT_EQ(root.subItems.first, nullptr);
    EXPECT_EQ(root.subItems.last, nullptr);
}

namespace
{
// The attribute list as a plain vector of lower-cased names and values: the reference that
// long, indexed lists must match in order and in every lookup.
using AttributeModel = std::vector<std::pair<std::string, int64_t>>;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

AttributeModel::iterator FirstOf(AttributeModel& model, const std::string& name)
{
    const std::string lower = Lower(name);
    return std::find_if(model.begin(), model.end(), [&](const auto& a) { return a.first == lower; });
}

void ExpectMatches(MXMLItem& item, const AttributeModel& model, int32_t names, const std::string& step)
{
    AttributeModel listed;
    for (const MXMLAttribute* node = item.attributes.first; node; node = node->next)
        listed.emplace_back(Lower(Utf8(node->key.GetName())), node->value.ToInt64());
    ASSERT_EQ(listed, model) << step;
    std::map<std::string, int64_t> first;
    for (const auto& [name, number] : model)
        first.emplace(name, number);
    for (int32_t n = 0; n < names; ++n)
    {
        const std::string name = "key" + std::to_string(n);
        const auto expected = first.find(name);
        const MXMLAttribute* found = item.FindAttribute(MXMLKey(MString::FromCString(name.c_str())));
        ASSERT_EQ(found != nullptr, expected != first.end()) << step << " " << name;
        if (found)
        {
            ASSERT_EQ(found->value.ToInt64(), expected->second) << step << " " << name;
        }
    }
}
} // namespace

// Long lists are looked up through an index: random sets, repeats, removals (also of repeats
// and from the middle), renames, swaps and reloads in both stored forms must find exactly what
// a scan of the list finds, and keep the order.
TEST(MXMLItem, LongAttributeListsFindWhatAScanFinds)
{
    std::mt19937 random(19);
    constexpr int32_t kNames = 400;
    auto anyName = [&] {
        std::string name = "Key" + std::to_string(random() % kNames);
        if (random() % 2)
            name[0] = 'k', name[1] = 'E';
        return name;
    };
    MXMLItem item("x");
    AttributeModel model;
    for (int32_t step = 0; step < 4000; ++step)
    {
        const std::string name = anyName();
        const int64_t number = step;
        const uint32_t op = random() % 100;
        if (op < 45)
        {
            item.SetAttribute(MXMLKey(MString::FromCString(name.c_str())), Int(number));
            const auto at = FirstOf(model, name);
            if (at == model.end())
                model.emplace_back(Lower(name), number);
            else
                at->second = number;
        }
        else if (op < 60)
        {
            item.AddAttribute(MString::FromCString(name.c_str()), Int(number));
            model.emplace_back(Lower(name), number);
        }
        else if (op < 75)
        {
            item.RemoveAttribute(MXMLKey(MString::FromCString(name.c_str())));
            if (const auto at = FirstOf(model, name); at != model.end())
                model.erase(at);
        }
        else if (op < 85 && !model.empty())
        {
            // Unlink a node anywhere, a repeated one included.
            const size_t at = random() % model.size();
            MXMLAttribute* node = item.attributes.first;
            for (size_t i = 0; i < at; ++i)
                node = node->next;
            item.UnlinkAttribute(node, false);
            model.erase(model.begin() + std::ptrdiff_t(at));
        }
        else if (op < 93)
        {
            // Rename: the value moves to another key at the end.
            const std::string to = anyName();
            if (const auto at = FirstOf(model, name); at != model.end() && FirstOf(model, to) == model.end())
            {
                const int64_t moved = at->second;
                item.RemoveAttribute(MXMLKey(MString::FromCString(name.c_str())));
                item.SetAttribute(MXMLKey(MString::FromCString(to.c_str())), Int(moved));
                model.erase(at);
                model.emplace_back(Lower(to), moved);
            }
        }
        else if (op < 96)
        {
            MXMLItem other("y");
            other.SwapContent(item);
            AttributeModel none;
            ExpectMatches(item, none, kNames, "swapped out");
            item.SwapContent(other);
        }
        else if (op < 98)
        {
            MMemoryStream stream;
            item.Save(stream, false);
            MXMLItem loaded;
            stream.Seek(0, MStream::FromStart);
            loaded.Load(stream);
            item.Clear();
            item.SwapContent(loaded);
        }
        else
        {
            MMemoryStream stream;
            item.WriteText(stream, false, true);
            MXMLItem parsed;
            stream.Seek(0, MStream::FromStart);
            parsed.ParseText(stream);
            item.Assign(parsed);
            item.SetName("x");
        }
        ExpectMatches(item, model, kNames, "step " + std::to_string(step));
        if (HasFatalFailure())
            return;
    }
    item.Clear();
    model.clear();
    ExpectMatches(item, model, kNames, "cleared");
}

// Appending without the search must leave the item as the searching setters do: repeated keys
// fold into their first node with the last value, in short and indexed lists alike, and a
// lookup midway sees the settled item.
TEST(MXMLItem, AppendingEndsAsTheSearchingSettersLeaveIt)
{
    struct Case
    {
        const char* what;
        int32_t count;    // distinct keys
        int32_t repeat;   // every repeat-th set repeats an earlier key (0: none)
        int32_t lookupAt; // a lookup after this many sets (-1: none)
    };
    const Case cases[] = {
        {"short, distinct", 5, 0, -1}, {"short, repeats", 10, 3, -1},        {"long, distinct", 300, 0, -1},
        {"long, repeats", 300, 7, -1}, {"long, lookup midway", 300, 5, 120},
    };
    for (const Case& c : cases)
    {
        MXMLItem plain("x"), appended("x");
        appended.BeginAppending();
        int32_t set = 0;
        for (int32_t i = 0; i < c.count; ++i, ++set)
        {
            const MXMLKey key(MString::FromCString(("K" + std::to_string(i)).c_str()));
            const MXMLKey again(MString::FromCString(("k" + std::to_string(i / 2)).c_str()));
            const bool repeats = c.repeat && i % c.repeat == c.repeat - 1;
            for (MXMLItem* item : {&plain, &appended})
            {
                if (i % 3 == 0)
                    item->SetAttributeDouble(key, i + 0.5);
                else if (i % 3 == 1)
                    item->SetAttributeInt(key, i);
                else
                    item->SetAttribute(key, Int(i));
                if (repeats)
                    item->SetAttributeInt(again, -i);
            }
            if (set == c.lookupAt)
            {
                ASSERT_TRUE(appended.HasAttribute(again)) << c.what;
                EXPECT_EQ(appended.GetAttribute().ToInt(), plain.FindAttribute(again)->value.ToInt())
                    << c.what;
                appended.SetAttributeInt(again, 77);
                plain.SetAttributeInt(again, 77);
            }
        }
        appended.EndAppending();
        EXPECT_EQ(appended.attributes.count, plain.attributes.count) << c.what;
        EXPECT_EQ(appended.Compare(plain), 0) << c.what;
        for (MXMLAttribute *a = appended.attributes.first, *p = plain.attributes.first; a && p;
             a = a->next, p = p->next)
            ASSERT_EQ(Utf8(a->key.GetName()), Utf8(p->key.GetName())) << c.what;
        // The index made at the end serves later sets.
        appended.SetAttributeInt(MXMLKey(MString("K0")), 42);
        EXPECT_EQ(appended.FindAttribute(MXMLKey(MString("K0")))->value.ToInt(), 42) << c.what;
        EXPECT_EQ(appended.attributes.count, plain.attributes.count) << c.what;
    }
}

namespace
{
std::string SavedText(const MXMLItem& item, bool text)
{
    MMemoryStream stream;
    if (text)
        item.WriteText(stream, false, false);
    else
        item.Save(stream, false);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}
} // namespace

// A binary appending save keeps its numbers as bytes: written out, in either form, and turned
// into nodes, the item must be what the searching setters leave, with the same value kinds,
// whatever comes between the numbers (other values, repeated keys, names the run cannot hold,
// a lookup midway), and whether the key comes in its node form too.
TEST(MXMLItem, BinaryAppendingSavesAndSettlesAsTheSearchingSettersLeaveIt)
{
    struct Case
    {
        const char* what;
        int32_t count;    // keys set
        int32_t repeat;   // every repeat-th set repeats an earlier key (0: none)
        int32_t lookupAt; // a lookup after this many sets (-1: none)
    };
    const Case cases[] = {
        {"distinct", 700, 0, -1},
        {"repeats", 60, 7, -1},
        {"lookup midway", 200, 0, 90},
    };
    const std::u16string wide = u"w\u0101de";
    for (const Case& c : cases)
        for (int32_t form = 0; form < 3; ++form) // binary, text, settled
        {
            const std::string what = std::string(c.what) + " form " + std::to_string(form);
            MXMLItem plain("x"), appended("x");
            appended.BeginAppending(true);
            bool savable = true;
            for (int32_t i = 0; i < c.count; ++i)
            {
                // Mostly numbers, with names of every length, and now and then a value, a name
                // outside 8 bits or an empty name that go into nodes.
                const auto name = [](int32_t n) {
                    return MString::FromCString(
                        ("#p" + std::to_string(n) + std::string(size_t(n % 23), 'n')).c_str());
                };
                MString text = name(i);
                if (i % 17 == 5)
                {
                    MString mixed = MString::FromUTF16(wide.data(), int32_t(wide.size()));
                    mixed.Append(text);
                    text = mixed;
                }
                if (i == 11 && c.repeat)
                    text = MString();
                // A name holding the character 0 cannot be saved: only settled.
                if (i == 2 && form == 2)
                {
                    const std::u16string zero(u"z\0z", 3);
                    text = MString::FromUTF16(zero.data(), int32_t(zero.size()));
                    savable = false;
                }
                const MXMLKey key(text);
                // The node form as a parameter walk passes it along, on every other number.
                const MXMLNodeKey node(key);
                const MXMLKey again(name(i / 2));
                const bool repeats = c.repeat && i % c.repeat == c.repeat - 1;
                for (MXMLItem* item : {&plain, &appended})
                {
                    if (i % 9 == 4)
                        item->SetAttributeInt(key, i);
                    else if (i % 13 == 6)
                        item->SetAttribute(key, Text(MString("t")));
                    else if (item == &appended && i % 2 == 0)
                        item->SetAttributeDouble(key, node, i * 0.25 - 3.0);
                    else
                        item->SetAttributeDouble(key, i * 0.25 - 3.0);
                    if (repeats)
                        item->SetAttributeDouble(again, -i);
                }
                if (i == c.lookupAt)
                {
                    ASSERT_TRUE(appended.HasAttribute(again)) << what;
                    EXPECT_EQ(appended.GetAttribute().ToDouble(),
                              plain.FindAttribute(again)->value.ToDouble())
                        << what;
                    appended.SetAttributeDouble(again, 7.0);
                    plain.SetAttributeDouble(again, 7.0);
                }
            }
            plain.AddSubItem(MString("sub"))->SetAttributeDouble(MXMLKey(MString("in")), 1.5);
            appended.AddSubItem(MString("sub"))->SetAttributeDouble(MXMLKey(MString("in")), 1.5);
            if (form < 2)
            {
                EXPECT_EQ(SavedText(appended, form == 1), SavedText(plain, form == 1)) << what;
                continue;
            }
            // Counting the attributes settles the item.
            ASSERT_EQ(appended.GetAttributeCount(), plain.attributes.count) << what;
            EXPECT_EQ(appended.Compare(plain), 0) << what;
            for (MXMLAttribute *a = appended.attributes.first, *p = plain.attributes.first; a && p;
                 a = a->next, p = p->next)
            {
                ASSERT_EQ(Utf8(a->key.GetName()), Utf8(p->key.GetName())) << what;
                EXPECT_EQ(a->key.GetHash(), p->key.GetHash()) << what;
                EXPECT_EQ(a->value.GetKind(), p->value.GetKind()) << what;
            }
            if (savable)
            {
                EXPECT_EQ(SavedText(appended, false), SavedText(plain, false)) << what;
            }
        }
}
