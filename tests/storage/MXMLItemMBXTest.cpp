/*
 * Holds the binary settings form to exact bytes and checks that the reader takes back what the
 * writer makes. SaveMBX turns a tree into bytes to compare with literals; ReadRaw feeds handmade
 * bytes to LoadMBX and returns the exception text. The later tests also use Save, Load and the
 * text form, to show that both forms keep the same limits on names and depth. SetDisableMBX is
 * process-wide, so a test that turns it on must turn it off.
 */
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MBXData.h"
#include "storage/settings/MXMLItem.h"
#include "tests/storage/MXMLItemTestUtil.h"
#include "tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;

namespace
{
std::string SaveMBX(const MXMLItem& item)
{
    MMemoryStream stream;
    item.Save(stream, false);
    return Bytes(stream);
}

// The length is given because the first byte is zero: from the bare literal the string would be
// empty.
const std::string kHead("\x00MBX", 4);

// Reads raw MBX bytes into a fresh item; returns the failure text or "" on success.
std::string ReadRaw(const std::string& bytes, MXMLItem& item)
{
    MMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end, so rewind before reading. LoadMBX is called directly
    // because it gives the reader's own message, where Load reports a broken tree with a general
    // text.
    stream.Seek(0, 0);
    try
    {
        item.LoadMBX(stream);
    }
    catch (const MException& e)
    {
        return Utf8(e.GetMessage());
    }
    return "";
}
} // namespace

TEST(MXMLItemMBX, ByteVectors)
{
    MXMLItem a("a");
    EXPECT_EQ(SaveMBX(a), kHead + std::string("Xa\0~", 4));

    // Integers take the narrowest width shown that holds them, low byte first: 300 is 0x012C,
    // written as V2 with 2C 01, while 70000 is 0x11170 and needs V4 with 70 11 01 00.
    struct Case
    {
        int64_t value;
        std::string bytes;
    } cases[] = {
        {300, std::string("V2\x2C\x01", 4)},
        {-1, std::string("V1\xFF", 3)},
        {70000, std::string("V4\x70\x11\x01\x00", 6)},
        {0, std::string("V1\x00", 3)},
    };
    for (const Case& c : cases)
    {
        MXMLItem item("a");
        item.value.SetInt64(c.value);
        EXPECT_EQ(SaveMBX(item), kHead + std::string("Xa\0", 3) + c.bytes + "~") << c.value;
    }

    MXMLItem attrs("a");
    attrs.SetAttributeText(MXMLKey(MString("t")), "abc");
    attrs.SetAttributeText(MXMLKey(MString("e")), "");
    const char16_t euro[] = u"\u20AC";
    attrs.SetAttributeText(MXMLKey(MString("u")), MString::FromUTF16(euro, 1));
    attrs.value.SetText(""); // an empty text writes no 'V'
    // An 's' text ends at a zero, so the empty one is just 's' and 0. The euro sign goes out as
    // 'u' with a four-byte length of 3, which counts its UTF-8 bytes and not characters.
    EXPECT_EQ(SaveMBX(attrs), kHead + std::string("Xa\0At\0sabc\0Ae\0s\0Au\0u\x03\0\0\0\xE2\x82\xAC~", 28));

    MXMLItem nested("r");
    nested.AddSubItem("b")->AddSubItem("c");
    nested.AddSubItem("d");
    // A '/' closes one open element: the two after c close c and b, the one after d closes d, and
    // '~' closes the root.
    EXPECT_EQ(SaveMBX(nested), kHead + std::string("Xr\0Xb\0Xc\0//Xd\0/~", 16));
}

TEST(MXMLItemMBX, EveryValueTypeRoundTrips)
{
    MXMLItem sample;
    BuildSample(sample);
    for (bool compress : {false, true})
    {
        MMemoryStream stream;
        sample.Save(stream, compress);
        stream.Seek(0, 0);
        MXMLItem back("old");
        back.Load(stream);
        EXPECT_EQ(back.Compare(sample), 0) << compress;
        EXPECT_EQ(Dump(back), Dump(sample));
        // Kinds come back as the narrowest that holds them; buffers keep their compressed mark.
        ASSERT_TRUE(back.HasAttribute(MXMLKey(MString("i16"))));
        // GetAttribute takes no key: it relies on the HasAttribute call just before it, so the two
        // must stay in this order.
        EXPECT_EQ(back.GetAttribute().GetKind(), MVariant::Int16);
        EXPECT_TRUE(back.FindSubItem("packed")->value.IsCompressed());
        EXPECT_FALSE(back.FindSubItem("block")->value.IsCompressed());
    }
}

TEST(MXMLItemMBX, ReaderFailures)
{
    // An empty message means that some failure is required but its text is left open. In the "Vu"
    // case the length says 16 while only 3 bytes remain.
    struct Case
    {
        std::string bytes;
        const char* message;
    } cases[] = {
        {std::string("\x00MB", 3), "Not an MBX file."},
        {std::string("<xml", 4), "Not an MBX file."},
        {kHead + std::string("Xa\0Q", 4), "Incorrect MBX command identifier."},
        {kHead + std::string("Xa\0/", 4), "Incorrect MBX ending."},
        {kHead + std::string("Xa\0Xb\0~", 7), "Unexpected MBX end."},
        {kHead + std::string("Xa\0V!", 5), "Unknown variant type."},
        {kHead + std::string("Xa\0Vu\x10\0\0\0ab~", 12), "Data range not available."},
        {kHead + std::string("Xa", 2), "Not a terminated string for GetStringLength."},
        {kHead + std::string("Xa\0", 3), ""}, // ends before '~': any failure
        {kHead + std::string("Xa\0V4\x01", 6), ""},
        {kHead + std::string("A", 1), ""},
    };
    for (const Case& c : cases)
    {
        MXMLItem item;
        std::string message = ReadRaw(c.bytes, item);
        EXPECT_FALSE(message.empty()) << c.message;
        if (*c.message)
        {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(MXMLItemMBX, AttributeNamesLoseSpacesElementNamesKeepThem)
{
    MXMLItem item;
    ASSERT_EQ(ReadRaw(kHead + std::string("Xa b\0Ax y\tz\0s1\0~", 16), item), "");
    EXPECT_EQ(Utf8(item.GetName()), "a b");
    EXPECT_EQ(Utf8(item.attributes.first->key.GetName()), "xyz");
    // The hash must belong to the shortened name, or a key built from "xyz" would not match the
    // loaded one.
    EXPECT_EQ(item.attributes.first->key.GetHash(), MXMLKey(MString("xyz")).GetHash());
}

TEST(MXMLItemMBX, NestingBeyondTheLimitFails)
{
    std::string bytes = kHead;
    // Opens kMaxLoadDepth + 2 elements. With a limit of 3 that is 5 openings, 4 '/' and the '~',
    // so the data is balanced and only its depth can be refused.
    for (int i = 0; i <= MXMLItem::kMaxLoadDepth + 1; ++i)
        bytes += std::string("Xn\0", 3);
    bytes += std::string(MXMLItem::kMaxLoadDepth + 1, '/') + "~";
    MXMLItem item;
    EXPECT_EQ(ReadRaw(bytes, item), "Invalid file contents. Settings tree is nested too deeply.");
}

TEST(MXMLItemMBX, TextsHoldingZeroRoundTrip)
{
    // A zero-padded text used to save as a cut "s" text whose rest broke the whole load.
    const std::u16string padded(u"name\0\0\0\0", 8);
    const std::u16string wide(u"\u00E9t\u00E9\0\u4E2D\0", 6);
    MXMLItem item("root");
    item.SetAttributeText(MXMLKey(MString("label")), Text16(padded));
    item.AddSubItem("sub")->value.SetText(Text16(wide));
    // Written after both texts, so it loads correctly only if the reader consumed exactly their
    // bytes, zeros included.
    item.AddSubItem("after")->SetAttributeInt(MXMLKey(MString("n")), 7);
    for (bool compress : {false, true})
    {
        MMemoryStream stream;
        item.Save(stream, compress);
        stream.Seek(0, 0);
        MXMLItem back("old");
        back.Load(stream);
        EXPECT_EQ(U16(back.attributes.first->value.ToString()), padded);
        EXPECT_EQ(U16(back.FindSubItem("sub")->value.ToString()), wide);
        EXPECT_EQ(back.FindSubItem("after")->attributes.first->value.ToInt(), 7);
    }
}

TEST(MXMLItemMBX, NamesHoldingZeroAreRefusedAtSave)
{
    // Names end at a zero in both forms: such a tree is refused before anything is written.
    for (bool text : {false, true})
    {
        MXMLItem named("root");
        named.AddSubItem(Text16(std::u16string(u"a\0", 2)));
        MXMLItem keyed("root");
        keyed.AddSubItem("sub")->SetAttributeInt(MXMLKey(Text16(std::u16string(u"k\0", 2))), 1);
        for (MXMLItem* item : {&named, &keyed})
        {
            MMemoryStream stream;
            EXPECT_MEXCEPTION(text ? item->WriteText(stream, false, false) : item->Save(stream, false),
                              "A settings tree name contains the character 0 and cannot be saved.", 0);
            EXPECT_EQ(stream.GetSize(), 0);
        }
    }
}

TEST(MXMLItemMBX, BothFormsShareTheNestingLimit)
{
    // A tree at the limit saves and loads back in either form; one level more is refused
    // by both writers and both readers.
    MXMLItem root("r");
    MXMLItem* item = &root;
    // item ends kMaxLoadDepth levels below the root and is used again further down, to add the one
    // level that breaks the limit.
    for (int i = 0; i < MXMLItem::kMaxLoadDepth; ++i)
        item = item->AddSubItem("n");
    for (bool text : {false, true})
    {
        MXMLItem::SetDisableMBX(text);
        MMemoryStream stream;
        root.Save(stream, false);
        stream.Seek(0, 0);
        MXMLItem back;
        back.Load(stream);
        EXPECT_EQ(back.CountSubItemsRecursive("n"), MXMLItem::kMaxLoadDepth) << text;
    }
    // The Save below and later tests count on the binary form.
    MXMLItem::SetDisableMBX(false);

    item->AddSubItem("n");
    for (bool text : {false, true})
    {
        MMemoryStream stream;
        EXPECT_MEXCEPTION(text ? root.WriteText(stream, false, true) : root.Save(stream, false),
                          "Settings tree is nested too deeply to be saved.", 0);
    }
    std::string xml;
    for (int i = 0; i <= MXMLItem::kMaxLoadDepth + 1; ++i)
        xml += "<n>";
    for (int i = 0; i <= MXMLItem::kMaxLoadDepth + 1; ++i)
        xml += "</n>";
    MMemoryStream stream;
    stream.Attach(xml.data(), int64_t(xml.size()));
    MXMLItem back;
    EXPECT_MEXCEPTION(back.ParseText(stream), "Invalid file contents. Settings tree is nested too deeply.",
                      256);
}
