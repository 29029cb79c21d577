/*
 * Pins down how an MVariant converts, prints, compares, copies and serializes its value, with
 * exact texts, bytes and error messages as the expected results. Small builders make variants of a
 * chosen kind. Encoded writes one through an MBXWriter into a memory stream, and Decoded reads
 * such bytes back through MBXData, so the encoding tests can check either direction alone or both
 * as a round trip. BufferOf extracts binary content as a std::string for direct comparison. The
 * tests share no state, and the byte vectors fix the stored layout, so a change to one of them is
 * a change of format.
 */
#include "StorageTestUtil.h"

#include "storage/settings/MBXData.h"
#include "storage/settings/MVariant.h"

#include <cmath>
#include <cstring>
#include <zlib.h>

using namespace thrumwell::test;

namespace
{

// Narrows v to the width of the kind before storing it, so a value too large for that kind loses
// its high bits. A kind other than the three listed ends in SetInt8.
MVariant Int(int64_t v, int32_t kind)
{
    MVariant variant;
    switch (kind)
    {
    case MVariant::Int64:
        variant.SetInt64(v);
        break;
    case MVariant::Int32:
        variant.SetInt(int32_t(v));
        break;
    case MVariant::Int16:
        variant.SetInt16(int16_t(v));
        break;
    default:
        variant.SetInt8(int8_t(v));
    }
    return variant;
}

MVariant VariantText(const std::u16string& text)
{
    MVariant v;
    v.SetText(Text16(text));
    return v;
}

MVariant Real(double d)
{
    MVariant v;
    v.SetDouble(d);
    return v;
}

std::string Encoded(const MVariant& v, int32_t capacity = 64)
{
    MMemoryStream out;
    {
        MBXWriter writer(&out, capacity);
        v.WriteMBX(writer);
        // Has to run before Bytes looks at the stream, since output may still sit in the writer's
        // buffer.
        writer.FlushOut();
    }
    return Bytes(out);
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char piece[4];
    // The unsigned type matters: a negative char would be promoted to int and print as FFFFFFFF
    // for 0xFF, cut short by the four-byte piece. This way each byte gives two digits and a
    // terminator.
    for (unsigned char c : bytes)
    {
        std::snprintf(piece, sizeof piece, "%02X", c);
        out += piece;
    }
    return out;
}

// Reads one value from offset 0. If next is given, it receives the offset ReadMBX returns, which
// is the position just behind the value.
MVariant Decoded(const std::string& bytes, int64_t* next = nullptr)
{
    MBXData data(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    MVariant v;
    const int64_t end = v.ReadMBX(data, 0);
    if (next)
        *next = end;
    return v;
}

// With marked set, text starting with $ is read as Base64 and text without it as hexadecimal
// digits; with marked off, the text is Base64 with no $ in front. The limit caps the bytes
// delivered, counted after decompression.
std::string BufferOf(const MVariant& v, bool decompress, bool marked, int64_t limit = INT64_MAX)
{
    MMemoryStream out;
    v.GetBuffer(out, decompress, marked, limit);
    return Bytes(out);
}

} // namespace

TEST(Variant, IntegerAndTextConversions)
{
    // 65537 is 0x10001, and only the low 16 bits are kept, which leaves 1.
    EXPECT_EQ(Int(65537, MVariant::Int32).ToInt16(), 1);
    EXPECT_EQ(Int(-1, MVariant::Int32).ToInt(), -1);
    EXPECT_TRUE(Int(-1, MVariant::Int32).ToBool());
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Plain
    // truncation would give 3 for 3.5, and rounding away from zero would give 3 for 2.5.
    EXPECT_EQ(Real(2.5).ToInt(), 2);
    EXPECT_EQ(Real(3.5).ToInt(), 4);
    EXPECT_EQ(Real(-2.5).ToInt(), -2);
    // 3e9 is above INT32_MAX (2147483647), and an out-of-range double or a NaN yields INT32_MIN.
    // ToInt64 gives the same answer although 3e9 would fit in 64 bits, so a double is limited to
    // the 32-bit range there too.
    EXPECT_EQ(Real(3e9).ToInt(), INT32_MIN);
    EXPECT_EQ(Real(3e9).ToInt64(), INT32_MIN);
    EXPECT_EQ(Real(NAN).ToInt(), INT32_MIN);
    const MVariant minus12 = VariantText(u"-12");
    EXPECT_EQ(minus12.ToInt16(), -12);
    EXPECT_EQ(minus12.ToInt(), -12);
    EXPECT_EQ(minus12.ToInt64(), -12);
    EXPECT_TRUE(minus12.ToBool());
    const MVariant point9 = VariantText(u"0.9");
    EXPECT_EQ(point9.ToInt(), 0);
    EXPECT_FALSE(point9.ToBool());
    EXPECT_DOUBLE_EQ(point9.ToDouble(), 0.9);
    EXPECT_DOUBLE_EQ(VariantText(u"0,5").ToDouble(), 0.5);
    EXPECT_DOUBLE_EQ(VariantText(u"  7.25e1xyz").ToDouble(), 72.5);
    EXPECT_EQ(VariantText(u" 5").ToInt(), 0);
    EXPECT_EQ(VariantText(u"+5").ToInt(), 0);
    EXPECT_EQ(VariantText(u"12ab").ToInt(), 12);
    // Only the low byte of the parsed number decides: 256 is 0x100 with low byte 0, 257 is 0x101
    // with low byte 1.
    EXPECT_FALSE(VariantText(u"256").ToBool());
    EXPECT_TRUE(VariantText(u"257").ToBool());
    EXPECT_EQ(VariantText(u"4294967297").ToInt(), 1); // wraps in 32 bits
}

TEST(Variant, TextForms)
{
    // A float is written as the shortest text that reads back to the same float.
    const struct
    {
        float value;
        const char* text;
    } floats[] = {
        {-1e-7f, "-1e-07"}, {1.5f, "1.5"}, {0.3333333f, "0.3333333"}, {0.1f, "0.1"}, {3e38f, "3e+38"}};
    MVariant f;
    for (const auto& c : floats)
    {
        f.SetFloat(c.value);
        EXPECT_EQ(Readable(f.ToString()), c.text);
    }
    // The double texts agree with printf's %.12g. 123456789012 has twelve digits and stays plain,
    // 1e12 would need thirteen and turns to an exponent, and 0.00001 does so because its exponent
    // is below -4.
    EXPECT_EQ(Readable(Real(0.1).ToString()), "0.1");
    EXPECT_EQ(Readable(Real(1e12).ToString()), "1e+12");
    EXPECT_EQ(Readable(Real(123456789012.0).ToString()), "123456789012");
    EXPECT_EQ(Readable(Real(0.00001).ToString()), "1e-05");
    EXPECT_EQ(Readable(Int(-42, MVariant::Int8).ToString()), "-42");
    // A binary block becomes text as a $ followed by its Base64 form, the same form BufferOf
    // accepts with marked set.
    MVariant block;
    block.SetBuffer("abc", 3, false);
    EXPECT_EQ(Readable(block.ToString()), "$YWJj");
}

TEST(Variant, FloatTextReadsBackExactly)
{
    // Every float written as text reads back to itself through the text conversion that
    // settings trees use, across the whole range including subnormals.
    uint32_t bits = 0x9E3779B9u;
    for (int i = 0; i < 200000; ++i)
    {
        // Unsigned arithmetic wraps at 32 bits, and with this multiplier and odd increment no bit
        // pattern repeats within the run. The start value is fixed, so a failure can be
        // reproduced.
        bits = bits * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // Patterns for infinity and NaN are left out; a NaN would fail the equality below even if
        // it were read back correctly.
        if (!std::isfinite(value))
            continue;
        MVariant f;
        f.SetFloat(value);
        MVariant text;
        text.SetText(f.ToString());
        // ASSERT rather than EXPECT ends the test at the first mismatch instead of reporting up to
        // 200000 of them.
        ASSERT_EQ(text.ToFloat(), value) << Readable(f.ToString());
    }
}

TEST(Variant, Comparison)
{
    MVariant single;
    single.SetFloat(0.1f);
    // Widened to double, 0.1f is about 1.5e-9 away from 0.1, which is more than the comparison
    // forgives.
    EXPECT_NE(single.Compare(Real(0.1)), 0);
    EXPECT_EQ(Int(5, MVariant::Int32).Compare(VariantText(u"5")), 0);
    // Numbers compare with a small tolerance: a difference of 5e-11 counts as equal, 2e-10 does
    // not.
    EXPECT_EQ(Int(5, MVariant::Int32).Compare(Real(5.00000000005)), 0);
    EXPECT_NE(Int(5, MVariant::Int32).Compare(Real(5.0000000002)), 0);
    EXPECT_LT(VariantText(u"a").Compare(VariantText(u"b")), 0);
    // Text comparison respects case but ignores accents, so a zero result does not prove that two
    // texts are identical.
    EXPECT_NE(VariantText(u"a").Compare(VariantText(u"A")), 0);
    EXPECT_EQ(VariantText(u"\u00e9").Compare(VariantText(u"e")), 0);
    EXPECT_EQ(Real(NAN).Compare(Real(1)), -1);
    MVariant a, b;
    a.SetBuffer("ab", 2, false);
    b.SetBuffer("abc", 3, false);
    // The shorter block sorts first when it is a prefix of the longer one.
    EXPECT_EQ(a.Compare(b), -1);
}

TEST(Variant, CopiesOwnTheirBlocks)
{
    MVariant a;
    a.SetBuffer("bytes", 5, false);
    MVariant b(a);
    MVariant c;
    c = a;
    // Clearing the source comes before the copies are read, so a copy that shared the block of a
    // would show here.
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(BufferOf(b, false, true), "bytes");
    EXPECT_EQ(BufferOf(c, false, true), "bytes");
    EXPECT_NE(b.GetBlock()->GetData(), c.GetBlock()->GetData());
    EXPECT_FALSE(Int(0, MVariant::Int32).IsEmpty());
    // Appending to a number drops the number: the result is the appended text alone, with no "3"
    // in front.
    MVariant appended = Int(3, MVariant::Int32);
    appended.AppendText("x");
    appended.AppendText(Text16(u"\u00e9"));
    EXPECT_EQ(U16(appended.ToString()), u"x\u00e9");
}

TEST(Variant, BuffersStoredPlainCompressedOrAsText)
{
    std::string data(20000, 'z');
    // Breaks up the run of z with varying bytes, yet leaves enough repetition for the compressed
    // block to stay below 20000 bytes.
    for (size_t i = 0; i < data.size(); i += 7)
        data[i] = char(i);
    MVariant packed;
    packed.SetBuffer(data.data(), int64_t(data.size()), true);
    EXPECT_TRUE(packed.IsCompressed());
    EXPECT_LT(packed.GetBlock()->GetSize(), 20000);
    // The block is a plain zlib stream.
    std::vector<char> out(data.size());
    // uncompress takes the room in the output through size and returns the length written there.
    // Z_OK means that the complete stream fitted into the original length.
    uLongf size = uLongf(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, packed.GetBlock()->GetData(),
                         uLong(packed.GetBlock()->GetSize())),
              Z_OK);
    EXPECT_EQ(BufferOf(packed, true, true), data);
    EXPECT_EQ(BufferOf(packed, true, true, 100), data.substr(0, 100));

    // Through text and back, with and without decompression.
    MVariant asText;
    asText.SetText(packed.ToString());
    EXPECT_EQ(BufferOf(asText, true, true), data);
    MVariant plain;
    plain.SetBuffer("abc", 3, false);
    MVariant plainText;
    plainText.SetText(plain.ToString());
    EXPECT_EQ(BufferOf(plainText, false, true), "abc");
    // Hexadecimal text takes two digits per byte, and a single digit left at the end is dropped:
    // "0aF" gives only 0x0a.
    EXPECT_EQ(BufferOf(VariantText(u"0aFF"), false, true), "\x0a\xff");
    EXPECT_EQ(BufferOf(VariantText(u"0aF"), false, true), "\x0a");
    // Base64 reading ends at the first equals sign, so the second group is not decoded. A line
    // break inside the text, as in the next case, is skipped.
    EXPECT_EQ(BufferOf(VariantText(u"YWJj=YWJj"), false, false), "abc");
    EXPECT_EQ(BufferOf(VariantText(u"$YW\nJj"), false, true), "abc");
    EXPECT_MEXCEPTION(BufferOf(VariantText(u"0g"), false, true),
                      "Invalid character to be converted to a number.", 0);

    MVariant empty;
    // A size of zero makes the variant empty even with compression asked for, and reading it gives
    // no bytes. A number, by contrast, is refused as a buffer.
    empty.SetBuffer("x", 0, true);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(BufferOf(empty, true, true), "");
    EXPECT_MEXCEPTION(BufferOf(Real(1), false, true), "Not a buffer variant.", 0);
}

TEST(Variant, DamagedCompressedTextIsAnError)
{
    // VariantText that is not a zlib stream, asked for decompressed, is a failure, not raw bytes.
    MVariant notZlib;
    notZlib.SetText("$YWJjZGVm");
    MMemoryStream out;
    EXPECT_MEXCEPTION(notZlib.GetBuffer(out, true, true, INT64_MAX),
                      "Source compressed stream has invalid content.", 256);
    // The failure has to come before anything is written, so the caller's stream stays empty.
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(ValueEncoding, ByteVectors)
{
    struct Case
    {
        MVariant value;
        std::string hex;
    };
    MVariant one;
    one.SetFloat(1.0f);
    MVariant literal;
    literal.SetText("abc");
    MVariant buffer, zbuffer;
    // SetBlock stores the bytes as given and its last argument only marks them as compressed: both
    // encodings below carry the same 78797A. SetBuffer with true does the compressing itself.
    buffer.SetBlock("xyz", 3, false);
    zbuffer.SetBlock("xyz", 3, true);
    // The first byte is an ASCII type code, and numbers follow with the low byte first. Integers
    // take the narrowest of 1, 2, 4 or 8 bytes that holds the value, whatever their kind: 300 is
    // 0x012C, hence 32 2C 01, and -32769 just misses 16 bits. Text takes the zero-terminated s
    // form when one byte per character is enough, as for E9; the euro sign needs the u form, with
    // a four-byte count of UTF-8 bytes. An empty variant is written as an empty text.
    const Case cases[] = {
        {Int(100, MVariant::Int64), "3164"},
        {Int(300, MVariant::Int32), "322C01"},
        {Int(-32769, MVariant::Int32), "34FF7FFFFF"},
        {Int(2147483648LL, MVariant::Int64), "380000008000000000"},
        {Int(-1, MVariant::Int16), "31FF"},
        {one, "660000803F"},
        {literal, "7361626300"},
        {VariantText(u"abc"), "7361626300"},
        {MVariant(), "7300"},
        {VariantText(u"\u00e9"), "73E900"},
        {VariantText(u"\u20ac"), "7503000000E282AC"},
        {buffer, "620300000078797A"},
        {zbuffer, "7A0300000078797A"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Hex(Encoded(c.value)), c.hex);
        EXPECT_EQ(Hex(Encoded(c.value, 16)), c.hex); // the same bytes whatever the buffer size
    }
    // The original width is not kept: 100 stored from an Int64 comes back as an Int8.
    EXPECT_EQ(Decoded(Encoded(Int(100, MVariant::Int64))).GetKind(), MVariant::Int8);
}

TEST(ValueEncoding, EveryTypeCodeRoundTrips)
{
    MVariant f, d, big;
    f.SetFloat(-3.25f);
    d.SetDouble(1.0 / 3.0);
    // Far larger than the 256-byte writer buffer used below. The bytes are no zlib stream, which
    // is fine here because they are only stored and compared, not decompressed.
    std::string large(100000, 'q');
    big.SetBlock(large.data(), int64_t(large.size()), true);
    const MVariant values[] = {Int(-128, 3),
                               Int(127, 0),
                               Int(-32768, 1),
                               Int(32767, 1),
                               Int(INT32_MIN, 0),
                               Int(INT64_MAX, 0),
                               Int(INT64_MIN, 0),
                               f,
                               d,
                               VariantText(u"plain"),
                               VariantText(u"\u4e2d\xD83D\xDE00"),
                               big};
    for (const MVariant& v : values)
    {
        const std::string bytes = Encoded(v, 256);
        int64_t next = 0;
        const MVariant back = Decoded(bytes, &next);
        // The reader must stop exactly behind the value, or whatever is stored next would be read
        // from the wrong offset.
        EXPECT_EQ(next, int64_t(bytes.size()));
        // Compare works across kinds, so an integer that came back in a narrower kind still
        // matches. The compressed mark is checked separately.
        EXPECT_EQ(back.Compare(v), 0) << Readable(v.ToString());
        EXPECT_EQ(back.IsCompressed(), v.IsCompressed());
    }
    // 64-bit counts.
    EXPECT_EQ(BufferOf(Decoded(std::string("B\x02\0\0\0\0\0\0\0hi", 11)), false, true), "hi");
    // The explicit length 11 is one code byte, eight count bytes and two content bytes; without it
    // the std::string would end at the first zero byte.
    EXPECT_TRUE(Decoded(std::string("Z\x02\0\0\0\0\0\0\0hi", 11)).IsCompressed());
    // A text holding U+0000 takes the counted form, whose zero bytes are characters.
    EXPECT_EQ(Encoded(VariantText(std::u16string(u"a\0b", 3))), std::string("u\x03\0\0\0a\0b", 8));
    EXPECT_EQ(U16(Decoded(std::string("u\x05\0\0\0\0a\0\0b", 10)).ToString()),
              std::u16string(u"\0a\0\0b", 5));
}

TEST(ValueEncoding, MalformedInputFailsClearly)
{
    struct Case
    {
        std::string bytes;
        const char* message;
    };
    // A lone s has no text at all, while "sabc" has text but no terminator, and the two give
    // different messages. The counted and fixed-width forms fail when fewer bytes remain than they
    // call for, such as two of the four that code 4 needs.
    const Case cases[] = {
        {std::string("s", 1), "Invalid buffer GetStringLength call."},
        {std::string("sabc", 4), "Not a terminated string for GetStringLength."},
        {std::string("u\x05\0\0\0ab", 7), "Data range not available."},
        {std::string("u\xff\xff\xff\xff", 5), "Data range not available."},
        {std::string("b\x10\0\0\0", 5), "Data range not available."},
        {std::string("4\x01\x02", 3), "Data range not available."},
        {std::string("d", 1), "Data range not available."},
        // A 64-bit count that would wrap the offset past the end of the block.
        {std::string("B\xf8\xff\xff\xff\xff\xff\xff\x7f", 9), "Data range not available."},
        {std::string("Z\xff\xff\xff\xff\xff\xff\xff\xff", 9), "Data range not available."},
        {std::string("B\x01\0\0", 4), "Data range not available."},
        {std::string("!", 1), "Unknown variant type."},
        {std::string("x", 1), "Unknown variant type."},
    };
    for (const Case& c : cases)
    {
        // Names the failing case by its bytes in hex, since several cases share a message.
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_MEXCEPTION(Decoded(c.bytes), c.message, 0);
    }
    MBXData data(reinterpret_cast<const uint8_t*>("ab"), 2);
    // Offset and count must not simply be added: INT64_MAX plus 1 overflows, and a wrapped
    // negative end would pass a comparison with the size 2.
    EXPECT_MEXCEPTION(data.CheckRange(INT64_MAX, 1), "Data range not available.", 0);
    EXPECT_MEXCEPTION(data.CheckRange(1, INT64_MAX), "Data range not available.", 0);
    EXPECT_MEXCEPTION(data.CheckRange(-1, 1), "Data range not available.", 0);
    // A failed read must leave the variant as it was; the code byte here is the letter a, which no
    // value starts with.
    MVariant untouched = VariantText(u"keep");
    EXPECT_THROW(untouched.ReadMBX(data, 0), MException);
    EXPECT_EQ(U16(untouched.ToString()), u"keep");
}
