// Texts meeting streams, variants and settings items: the stream form, the byte conversions as
// members, and short identifiers read from variants and "id" attributes.

#include "StorageTestUtil.h"

#include "storage/settings/MVariant.h"
#include "storage/settings/MXMLItem.h"

using namespace thrumwell::test;

namespace
{

std::string StreamForm(const MString& text)
{
    MMemoryStream stream;
    text.WriteToStream(stream);
    return Bytes(stream);
}

std::string Str(const MBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), size_t(buffer.GetSize()));
}

} // namespace

TEST(MStringStreamForm, CountThenBytes)
{
    // Every text goes out as UTF-8, a literal (whose bytes are characters 0 to 255) too.
    static const char latinLiteral[] = "caf\xE9";
    struct Case
    {
        MString text;
        std::string expected;
    } cases[] = {
        {MString(), std::string("\0\0", 2)},
        {MString("abc"), std::string("\x03\x00"
                                     "abc",
                                     5)},
        {MString(latinLiteral), std::string("\x05\x00"
                                            "caf\xC3\xA9",
                                            7)},
        // U+00E9, U+20AC and U+1D11E (a surrogate pair) in one 16-bit text.
        {Text16(u"\u00E9\u20AC\U0001D11E"), std::string("\x09\x00\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", 11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StreamForm(c.text), c.expected) << U(c.text);

    // The same text made as a literal and as a changed (16-bit) text has one form.
    MString changed(latinLiteral);
    changed.Append(MString("!"));
    changed.Remove(4, 1);
    ASSERT_TRUE(changed.IsWide());
    EXPECT_EQ(StreamForm(changed), StreamForm(MString(latinLiteral)));

    // A count above 255 uses both bytes, low first.
    const MString long300 = S(std::string(300, 'x'));
    const std::string form = StreamForm(long300);
    ASSERT_EQ(form.size(), 302u);
    EXPECT_EQ(uint8_t(form[0]), 0x2C);
    EXPECT_EQ(uint8_t(form[1]), 0x01);
}

TEST(MStringStreamForm, LongestFormAndRefusal)
{
    // 32767 bytes is the largest count a reader takes as a positive 16-bit number.
    const MString longest = S(std::string(32767, 'a'));
    const std::string form = StreamForm(longest);
    ASSERT_EQ(form.size(), 32769u);
    EXPECT_EQ(uint8_t(form[0]), 0xFF);
    EXPECT_EQ(uint8_t(form[1]), 0x7F);

    // 16384 characters of U+00E9 are 32768 UTF-8 bytes: refused, and nothing is written.
    MString wide;
    for (int i = 0; i < 16384; ++i)
        wide.Append(Text16(u"\u00E9"));
    MMemoryStream stream;
    EXPECT_MEXCEPTION(wide.WriteToStream(stream), "Text too long for its stream form.", 0);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(MStringStreamForm, ByteConversionsAsMembers)
{
    const MString text = Text16(u"A\u00E9\u0101\u20AC");
    // ASCII encoder: U+0101 folds to 'a', U+20AC has no fold and keeps its low 8 bits.
    EXPECT_EQ(Str(text.ToLatin1(false)), std::string("A\xE9"
                                                     "a\xAC"));
    EXPECT_EQ(Str(text.ToLatin1(true)), std::string("A\xE9"
                                                    "a\xAC\0",
                                                    5));
    EXPECT_EQ(Str(text.ToUTF8(false)), std::string("A\xC3\xA9\xC4\x81\xE2\x82\xAC"));
    EXPECT_EQ(Str(text.ToUTF8(true)), std::string("A\xC3\xA9\xC4\x81\xE2\x82\xAC\0", 9));
    // A literal's bytes are characters 0 to 255: 233 becomes two UTF-8 bytes.
    static const char literal[] = "\xE9";
    EXPECT_EQ(Str(MString(literal).ToUTF8(false)), std::string("\xC3\xA9"));
    EXPECT_FALSE(MString(literal).ToLatin1(false).IsBorrowed());
}

TEST(MStringStreamForm, ShortIdentifierFromVariant)
{
    MVariant number;
    number.SetInt8(1);
    MString4 id = "old";
    id = number.ToString();
    EXPECT_EQ(U(MString(id)), "1");

    MVariant real;
    real.SetDouble(0.5);
    id = real.ToString();
    EXPECT_EQ(U(MString(id)), "0.5");

    // A text longer than the inline room still arrives whole.
    MVariant text;
    text.SetText(S("Frequency"));
    id = text.ToString();
    EXPECT_EQ(U(MString(id)), "Frequency");
}

TEST(MStringStreamForm, ReadIdAttribute)
{
    MXMLItem item(S("value"));
    MString4 id = "val";
    ReadIdAttribute(item, id);
    EXPECT_EQ(U(MString(id)), "val") << "no attribute: the identifier keeps its value";

    item.SetAttributeInt(MXMLKey(S("ID")), 42);
    ReadIdAttribute(item, id);
    EXPECT_EQ(U(MString(id)), "42") << "the key matches ignoring case; numbers give their text";

    item.SetAttributeText(MXMLKey(S("id")), S("Gain"));
    ReadIdAttribute(item, id);
    EXPECT_EQ(U(MString(id)), "Gain");
}
