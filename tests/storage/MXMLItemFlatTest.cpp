// A root loaded with its attributes kept flat is the very tree the ordinary load gives: to
// lookups before it turns into nodes, to every member that turns it, and on bad input.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLFlatAttributes.h"
#include "storage/settings/MXMLItem.h"
#include "tests/storage/MXMLItemTestUtil.h"
#include "tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
MXMLKey Key(const std::string& name)
{
    return MXMLKey(S(name));
}

// An ASCII name held as 16-bit characters.
MXMLKey WideKey(const std::string& name)
{
    // Widens each byte on its own, so only an ASCII name stays the same name. An accented UTF-8
    // key becomes a different key, which is still a lookup that both loads have to answer alike.
    const std::u16string wide(name.begin(), name.end());
    return MXMLKey(MString::FromUTF16(wide.data(), int32_t(wide.size())));
}

std::string SavedBytes(const MXMLItem& item, bool compress)
{
    MMemoryStream stream;
    item.Save(stream, compress);
    return Bytes(stream);
}

// Loads the bytes; "" or the failure text.
std::string Load(const std::string& bytes, MXMLItem& item, bool flat)
{
    MMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    // Writing has moved the position to the end, and Load reads from where the stream stands.
    stream.Seek(0, 0);
    try
    {
        item.Load(stream, flat);
    }
    catch (const MException& e)
    {
        // The failure comes back as text, so a test can compare how the two loads fail as well as
        // whether they do.
        return "failed: " + Utf8(e.GetMessage());
    }
    return "";
}

// The whole tree as text, the flat list turned into nodes first.
std::string Settled(MXMLItem& item)
{
    // Called only for its effect: counting turns a flat list into nodes. This is why the item is
    // not const here.
    item.GetAttributeCount();
    return Dump(item);
}

std::string ValueText(const MVariant* value)
{
    // The kind is part of the text, so an integer 1 and a double 1 do not pass as equal, and a
    // stored empty text differs from "absent".
    return value ? std::to_string(value->GetKind()) + ":" + Utf8(value->ToString()) : "absent";
}

std::string Answer(const MXMLItem& plain, const MXMLKey& key)
{
    // The ordinary tree's node lookup is the reference that the flat lookups are measured against.
    const MXMLAttribute* node = plain.FindAttribute(key);
    return ValueText(node ? &node->value : nullptr);
}

// An extra attribute for BuildRoot. It carries a setter instead of a value, so that each case can
// choose the variant's kind.
struct Extra
{
    std::string key;
    std::function<void(MVariant&)> set;
};

MVariant Number(double v)
{
    MVariant value;
    value.SetDouble(v);
    return value;
}

// count numbers "p0".. with the extras inserted after the number at, appended without the
// search (repeats stay).
MXMLItem& BuildRoot(MXMLItem& root, int count, int at, const std::vector<Extra>& extras)
{
    root.SetName("root");
    const auto addExtras = [&] {
        for (const Extra& e : extras)
        {
            MVariant value;
            e.set(value);
            root.AppendAttribute(Key(e.key))->value = value;
        }
    };
    for (int i = 0; i < count; ++i)
    {
        if (i == at)
            addExtras();
        // Each number has its own value, 5.25 for "p5" for example, so an answer taken from the
        // wrong entry shows.
        root.AppendAttribute(Key("p" + std::to_string(i)))->value = Number(i + 0.25);
    }
    // The loop never reaches i == count, so extras meant for the very end are added here.
    if (at >= count)
        addExtras();
    // The root's own value and a sub-item with an attribute follow the list, so a load that
    // misjudged where the list ends would show in the dump.
    root.value.SetInt(3);
    MXMLItem* sub = root.AddSubItem("sub");
    sub->AppendAttribute(Key("inner"))->value = Number(7);
    return root;
}

// The keys come in stored order with repeats included. It walks the nodes, so it is meant for the
// ordinary tree.
std::vector<std::string> StoredKeys(MXMLItem& plain)
{
    std::vector<std::string> keys;
    for (const MXMLAttribute* node = plain.GetFirstAttribute(); node; node = node->next)
        keys.push_back(Utf8(node->key.GetName()));
    return keys;
}

// One source tree for BuildRoot; what is the label printed when a check fails.
struct TreeCase
{
    const char* what;
    int count;
    int at;
    std::vector<Extra> extras;
    // Whether the loaded root stays flat: a short list, or an attribute the run does not take
    // with attributes after it, gives nodes during the load.
    bool flat = true;
};

const auto kInt8 = [](MVariant& v) { v.SetInt8(-5); };
const auto kText = [](MVariant& v) { v.SetText(MString("short")); };

std::vector<TreeCase> Cases()
{
    // A list of 40 numbers stays flat and one of 10 does not. The extras vary value kinds, key
    // lengths, repeats and accents; the last four cases place an attribute that the run cannot
    // take in the middle or at the front.
    return {
        {"numbers only", 40, 40, {}},
        {"short list (nodes)", 10, 10, {}, false},
        {"every kept kind",
         40,
         20,
         {{"i8", kInt8},
          {"i16", [](MVariant& v) { v.SetInt16(-300); }},
          {"i32", [](MVariant& v) { v.SetInt(70000); }},
          {"i64", [](MVariant& v) { v.SetInt64(int64_t(1) << 40); }},
          {"f", [](MVariant& v) { v.SetFloat(1.5f); }},
          {"t", kText},
          {"long", [](MVariant& v) { v.SetText(MString("a text longer than fits inside a variant")); }},
          {"empty", [](MVariant& v) { v.SetText(MString()); }},
          {"", kInt8}}},
        {"repeated keys, case and accents",
         40,
         40,
         {{"p5", kInt8}, {"P7", kText}, {"p39", kInt8}, {"ETE", kInt8}, {"ete", kText}, {"EtE", kText}}},
        {"accented keys",
         40,
         0,
         {{"\xC3\xA9t\xC3\xA9", kInt8}, {"ETE", kText}, {"\xC3\x89T\xC3\x89", kText}}},
        {"long keys",
         40,
         10,
         {{"abcdefg", kInt8},
          {"abcdefgh", kInt8},
          {"ABCDEFGHI", kText},
          {"a_key_of_eighteen_", kInt8},
          {"a_key_of_nineteen__", kInt8},
          {"an_attribute_key_of_thirty_ch", kText},
          {"ABCDEFGH", kText}}},
        {"a blank key ends the run", 40, 20, {{"a b", kInt8}, {"p3", kText}}, false},
        {"a block ends the run",
         40,
         25,
         {{"block", [](MVariant& v) { v.SetBlock("xyz", 3, false); }}, {"p1", kInt8}},
         false},
        {"wide text value ends the run",
         40,
         30,
         {{"u", [](MVariant& v) { v.SetText(MString::FromUTF16(u"\u20AC", 1)); }}},
         false},
        {"a block first: no run", 40, 0, {{"block", [](MVariant& v) { v.SetBlock("q", 1, true); }}}, false},
    };
}

// Lookups a walk makes: every stored key (narrow and wide), case variants and missing keys.
std::vector<MXMLKey> Probes(const std::vector<std::string>& keys)
{
    std::vector<MXMLKey> probes;
    for (const std::string& k : keys)
    {
        probes.push_back(Key(k));
        probes.push_back(WideKey(k));
        std::string upper = k;
        // The cast keeps bytes above 127 inside the range toupper accepts; a negative char would
        // be undefined behaviour.
        for (char& c : upper)
            c = char(std::toupper(uint8_t(c)));
        probes.push_back(Key(upper));
    }
    // Some of these are stored in single cases, such as "" and "a b", so the expected answer is
    // taken from the ordinary tree and not assumed to be "absent". "p40" comes right after the
    // last number of a 40-number list, and "p" is the start of all of them.
    for (const char* missing : {"nope", "p40", "p", "", "a b", "ab", "\xC3\xA9te"})
        probes.push_back(Key(missing));
    return probes;
}
} // namespace

// Loads the same bytes both ways and compares the answers. The order of the checks matters: all
// lookups on the flat list come first, because once Settled has turned it into nodes there is no
// flat list left to test.
TEST(MXMLItemFlat, LookupsAndSettledTreeMatchTheOrdinaryLoad)
{
    for (const TreeCase& c : Cases())
    {
        MXMLItem source;
        BuildRoot(source, c.count, c.at, c.extras);
        for (bool compress : {false, true})
        {
            const std::string bytes = SavedBytes(source, compress);
            MXMLItem plain, flat;
            ASSERT_EQ(Load(bytes, plain, false), "") << c.what;
            ASSERT_EQ(Load(bytes, flat, true), "") << c.what;
            // Taken from the ordinary tree, since walking the nodes of the other one would end its
            // flat state too early.
            const std::vector<std::string> keys = StoredKeys(plain);
            EXPECT_EQ(flat.MayRepeatKeys(), plain.MayRepeatKeys()) << c.what;
            // Null when the load has already made nodes; the walks below are then skipped and only
            // the plain lookups run.
            const MXMLFlatAttributes* entries = flat.GetFlatAttributes();
            EXPECT_EQ(entries != nullptr, c.flat) << c.what;
            // Lookups in any order, by key and by walk, leave the list flat.
            const std::vector<MXMLKey> probes = Probes(keys);
            for (const MXMLKey& key : probes)
                EXPECT_EQ(ValueText(flat.FindValue(key)), Answer(plain, key))
                    << c.what << " " << Utf8(key.GetName());
            if (entries)
                for (bool forward : {true, false})
                {
                    // The cursor starts before the first entry and is kept from probe to probe.
                    // Forward, the stored keys come mostly in list order; backward, they come
                    // against it. In both directions a key that lies behind the cursor must still
                    // be found.
                    int32_t cursor = -1;
                    for (size_t i = 0; i < probes.size(); ++i)
                    {
                        const MXMLKey& key = probes[forward ? i : probes.size() - 1 - i];
                        const MXMLNodeKey quick(key);
                        EXPECT_EQ(ValueText(entries->FindAfter(key, quick, cursor)), Answer(plain, key))
                            << c.what << " " << Utf8(key.GetName());
                    }
                }
            // A walk before any other lookup reads the numbers straight from the bytes; lookups
            // of every other key after it, and the list read as nodes, still see every value.
            MXMLItem walked;
            // A fresh load is needed here, because flat has already answered many lookups.
            ASSERT_EQ(Load(bytes, walked, true), "") << c.what;
            if (const MXMLFlatAttributes* first = walked.GetFlatAttributes())
            {
                int32_t cursor = -1;
                for (const MXMLKey& key : probes)
                {
                    const MXMLNodeKey quick(key);
                    EXPECT_EQ(ValueText(first->FindAfter(key, quick, cursor)), Answer(plain, key))
                        << c.what << " first walk " << Utf8(key.GetName());
                }
                for (size_t i = 0; i < probes.size(); i += 2)
                    EXPECT_EQ(ValueText(walked.FindValue(probes[i])), Answer(plain, probes[i]))
                        << c.what << " after the walk " << Utf8(probes[i].GetName());
            }
            EXPECT_EQ(Settled(walked), Dump(plain)) << c.what << ": settled after a walk";
            // Both keys are missing in every case, so the answer is null and no node has to be
            // made for it.
            for (const char* missing : {"nope", "p40"})
                EXPECT_EQ(flat.FindAttribute(Key(missing)), nullptr) << c.what;
            // The same pointer as before the lookups, or null both times where the load made
            // nodes.
            EXPECT_EQ(flat.GetFlatAttributes(), entries) << c.what << ": lookups leave the list flat";
            // Read as nodes: the same tree, written back to the same bytes.
            EXPECT_EQ(Settled(flat), Dump(plain)) << c.what;
            // The flat list has been given up, so entries is not used from here on.
            EXPECT_EQ(flat.GetFlatAttributes(), nullptr) << c.what;
            EXPECT_EQ(flat.MayRepeatKeys(), plain.MayRepeatKeys()) << c.what;
            EXPECT_EQ(SavedBytes(flat, false), SavedBytes(plain, false)) << c.what;
        }
    }
}

TEST(MXMLItemFlat, EveryMemberThatReadsTheListSeesTheOrdinaryTree)
{
    MXMLItem source;
    // The extras repeat two of the numbers, one of them in another case, so steps that find, set
    // or remove by name show which of the two entries they act on.
    BuildRoot(source, 40, 40, {{"p5", kInt8}, {"P7", kText}});
    const std::string bytes = SavedBytes(source, true);
    struct Step
    {
        const char* what;
        // Returns what the step saw. Steps that only change the tree use the comma operator to
        // return an empty text and are judged by the tree they leave.
        std::function<std::string(MXMLItem&)> run;
    } steps[] = {
        {"first attribute", [](MXMLItem& t) { return Utf8(t.GetFirstAttribute()->key.GetName()); }},
        {"count", [](MXMLItem& t) { return std::to_string(t.GetAttributeCount()); }},
        {"find a present key",
         [](MXMLItem& t) { return Utf8(t.FindAttribute(Key("P5"))->value.ToString()); }},
        {"has and get",
         [](MXMLItem& t) { return t.HasAttribute(Key("p7")) ? Utf8(t.GetAttribute().ToString()) : ""; }},
        {"set a new key", [](MXMLItem& t) { return t.SetAttributeInt(Key("new"), 4), std::string(); }},
        {"set a present key",
         [](MXMLItem& t) { return t.SetAttributeDouble(Key("P5"), 9.5), std::string(); }},
        {"set a repeated key",
         [](MXMLItem& t) { return t.SetAttribute(Key("p7"), Number(2)), std::string(); }},
        {"remove", [](MXMLItem& t) { return t.RemoveAttribute(Key("p5")), std::string(); }},
        {"append without search",
         [](MXMLItem& t) { return t.AppendAttribute(Key("p1"))->value.SetInt(1), std::string(); }},
        {"text form",
         [](MXMLItem& t) {
             MMemoryStream stream;
             t.WriteText(stream, false, false);
             return Bytes(stream);
         }},
        {"binary form", [](MXMLItem& t) { return SavedBytes(t, false); }},
        {"copy",
         [](MXMLItem& t) {
             MXMLItem copy;
             copy.Assign(t);
             // The copy is dumped without being settled first, so Assign alone must have brought
             // over the whole list.
             return Dump(copy);
         }},
        {"merge into another",
         [](MXMLItem& t) {
             MXMLItem other;
             // The target already has a p5, so the merge meets a key known on both sides, and one
             // that the source holds twice.
             other.SetAttributeInt(Key("p5"), 1);
             other.MergeAttributes(t);
             return Dump(other);
         }},
        {"compare",
         [](MXMLItem& t) {
             MXMLItem copy;
             copy.Assign(t);
             return std::to_string(copy.Compare(t));
         }},
        {"swap the content away and back",
         [](MXMLItem& t) {
             MXMLItem other("other");
             other.SwapContent(t);
             // Read while the content is in the other item: p9 must still give 9.25 there. The
             // second swap brings it back, so the checks after the step see the full tree.
             const std::string seen = ValueText(other.FindValue(Key("p9")));
             other.SwapContent(t);
             return seen;
         }},
        {"clear", [](MXMLItem& t) { return t.Clear(), std::string(); }},
        {"begin appending is refused",
         [](MXMLItem& t) {
             t.BeginAppending(true, 10);
             // p2 is already in the list. If only one of the trees appended here without a search,
             // it would hold p2 twice and the dumps would differ.
             t.SetAttributeDouble(Key("p2"), 1);
             t.EndAppending();
             return std::string();
         }},
    };
    for (const Step& step : steps)
    {
        // Every step gets newly loaded trees, so none of them depends on what an earlier step
        // changed.
        MXMLItem plain, flat;
        ASSERT_EQ(Load(bytes, plain, false), "");
        ASSERT_EQ(Load(bytes, flat, true), "");
        // If the list were already nodes, the step would compare two ordinary trees and prove
        // nothing.
        ASSERT_NE(flat.GetFlatAttributes(), nullptr);
        EXPECT_EQ(step.run(flat), step.run(plain)) << step.what;
        // Equal answers are not enough: the trees left behind must match too, both as text and as
        // saved bytes.
        EXPECT_EQ(Settled(flat), Dump(plain)) << step.what;
        EXPECT_EQ(SavedBytes(flat, false), SavedBytes(plain, false)) << step.what;
    }
}

TEST(MXMLItemFlat, RootAttributesAfterTheRunFollowItInOrder)
{
    // A root attribute after a sub-item (no writer puts one there, but the form allows it).
    std::string bytes("\0MBXXroot\0", 10);
    // Adds k0 to k19, each with its index as a double in the machine's own byte form. The lengths
    // are passed explicitly because the pieces contain zero bytes.
    for (int i = 0; i < 20; ++i)
    {
        const double v = i;
        bytes += "Ak" + std::to_string(i) + std::string("\0d", 2) +
                 std::string(reinterpret_cast<const char*>(&v), 8);
    }
    // The literal is split on purpose: an A right after \x05 would be read as one more hex digit,
    // and a 1 right after \0 as part of an octal escape.
    const char tail[] = "Xsub\0/Alate\0"
                        "1\x05"
                        "Ak3\0"
                        "1\x06~";
    // Takes the zero bytes inside the literal along and leaves out only the one that closes it.
    bytes += std::string(tail, sizeof tail - 1);
    MXMLItem plain, flat;
    ASSERT_EQ(Load(bytes, plain, false), "");
    ASSERT_EQ(Load(bytes, flat, true), "");
    EXPECT_EQ(Settled(flat), Dump(plain));
    // k3 is there twice, and the lookup gives the first one, whose value is its index 3.
    EXPECT_EQ(flat.FindAttribute(Key("k3"))->value.ToInt(), 3);
    // 20 from the loop, then "late" and the second k3 from the tail.
    EXPECT_EQ(flat.GetAttributeCount(), 22);
}

TEST(MXMLItemFlat, CutOrFlippedInputFailsAsTheOrdinaryLoadAndLeavesTheTargetAlone)
{
    MXMLItem source;
    BuildRoot(source, 30, 15, {{"p5", kInt8}, {"t", kText}});
    for (bool compress : {false, true})
    {
        const std::string good = SavedBytes(source, compress);
        std::vector<std::string> inputs;
        // Every cut from the empty input up to one byte short of the whole.
        for (size_t n = 0; n < good.size(); ++n)
            inputs.push_back(good.substr(0, n));
        for (size_t i = 0; i < good.size(); ++i)
        {
            std::string flipped = good;
            // Flips one bit in each byte, and the bit moves along with the position: bit 0 in byte
            // 0, bit 1 in byte 9, since 9 % 8 is 1.
            flipped[i] = char(flipped[i] ^ (1 << (i % 8)));
            inputs.push_back(flipped);
        }
        for (const std::string& input : inputs)
        {
            MXMLItem plain, flat;
            // Both targets get an attribute beforehand, so that a load which fails halfway can be
            // seen to have touched them.
            for (MXMLItem* item : {&plain, &flat})
                item->SetAttributeInt(Key("before"), 1);
            const std::string plainResult = Load(input, plain, false);
            const std::string flatResult = Load(input, flat, true);
            // Equal texts mean that both loads succeed or both fail with the same message.
            ASSERT_EQ(flatResult, plainResult) << input.size();
            // After a failure the target must be exactly what it was: an item without a name that
            // holds only the attribute set above.
            if (!flatResult.empty())
                ASSERT_EQ(Settled(flat), "0 <> [] before=[1]\n");
            else
            {
                // A flipped bit may still give a loadable tree with another key or value, so the
                // ordinary tree says what is right. p5 is a repeated key, and p16 is a number
                // stored after the extras.
                for (const char* key : {"p5", "p16", "t", "before"})
                    ASSERT_EQ(ValueText(flat.FindValue(Key(key))), Answer(plain, Key(key)));
                ASSERT_EQ(Settled(flat), Dump(plain));
            }
        }
    }
}
