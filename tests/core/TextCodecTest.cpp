/*
 * Checks the text codecs by name lookup, by converting bytes to text and back, by reading and
 * writing lines through a buffered stream, and by comparing the single-byte tables with a data
 * file. Hex turns encoded bytes into digits and Decode takes a byte list, so expectations can
 * stand as literals. Lines loads a memory stream, rewinds it and reads it through a buffer of a
 * chosen size, which lets a test place a refill in the middle of a line or character. The last
 * test walks the code pages by index, so the fixture has to list them in that order.
 */
#include "CoreTestUtil.h"

#include "core/encoding/MCodePage.h"
#include "core/encoding/MTextCodec.h"

#include <map>
#include <sstream>

using namespace thrumwell::test;

namespace
{

// Gives two uppercase digits per byte without separators, so the bytes 41 00 come out as "4100"
// and an empty buffer gives an empty string.
std::string Hex(const MBuffer& buffer)
{
    std::string out;
    char piece[4];
    for (int64_t i = 0; i < buffer.GetSize(); ++i)
    {
        std::snprintf(piece, sizeof piece, "%02X", buffer.GetData()[i]);
        out += piece;
    }
    return out;
}

// The length passed on counts bytes, for UTF-16 as well, so a test can hand over an odd number of
// them.
MString Decode(const MTextCodec& codec, std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> data(bytes);
    return codec.Decode(data.data(), int64_t(data.size()));
}

// The small default chunk makes a line of more than a few characters span several refills.
std::vector<std::u16string> Lines(const MTextCodec& codec, const std::string& bytes, int32_t chunk = 8)
{
    MMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
    MStreamBuffer reader(&stream, chunk);
    std::vector<std::u16string> lines;
    MString line;
    // One MString is reused for each line, so its text is copied out before the next ReadLine. The
    // loop relies on ReadLine returning false once the data is used up.
    while (codec.ReadLine(reader, line))
        lines.push_back(U16(line));
    return lines;
}

// A stream that fails on its second read.
class FailingStream : public MMemoryStream
{
public:
    // The first read hands over four bytes at most, too few for the nine-byte line the test
    // writes, so the reader has to come back and meets the exception.
    int64_t Read(void* buffer, int64_t count) override
    {
        if (++m_reads > 1)
            throw MException(MString(), "disk gone", MException::StreamData);
        return MMemoryStream::Read(buffer, count < 4 ? count : 4);
    }

private:
    // Counts calls, not bytes, and Seek does not reset it: one object is good for a single
    // successful read.
    int m_reads = 0;
};

} // namespace

TEST(TextCodec, FindByName)
{
    // Addresses are compared, not names: the lookup must return the one shared codec object,
    // whatever the case or hyphens of the name.
    EXPECT_EQ(&MTextCodec::FindByName("UTF-8"), &MTextCodec::UTF8());
    EXPECT_EQ(&MTextCodec::FindByName("utf8"), &MTextCodec::UTF8());
    EXPECT_EQ(&MTextCodec::FindByName("Utf-16"), &MTextCodec::UTF16());
    EXPECT_EQ(&MTextCodec::FindByName(""), &MTextCodec::ASCII());
    // Latin-1 resolves to windows-1252. That is why byte 0x80 of "ISO-8859-1" is expected to be
    // the euro sign in the last test.
    EXPECT_EQ(Readable(MTextCodec::FindByName("iso-8859-1").Name()), "windows-1252");
    EXPECT_EQ(&MTextCodec::FindByName("latin2"), &MTextCodec::FindByName("ISO-8859-2"));
    EXPECT_EQ(&MTextCodec::FindByName("ISO 8859-8-I"), &MTextCodec::CodePage(8));
    EXPECT_MEXCEPTION(MTextCodec::FindByName("klingon"), "No codec found for encoding klingon.", 0);
    // The tables are rebuilt after a release.
    MTextCodec::ReleaseTables();
    EXPECT_EQ(Readable(MTextCodec::FindByName("hp-roman8").Name()), "roman8");
    EXPECT_EQ(Hex(MTextCodec::FindByName("CP1252").Encode(Text16(u"\u20ac"), false)), "80");
}

TEST(TextCodec, Utf8Decoding)
{
    const MTextCodec& utf8 = MTextCodec::UTF8();
    EXPECT_EQ(U16(Decode(utf8, {0xC3, 0xA9})), u"\u00e9");
    // U+1F600 does not fit 16 bits and becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
    // upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
    EXPECT_EQ(U16(Decode(utf8, {0xF0, 0x9F, 0x98, 0x80})), u"\xD83D\xDE00");
    EXPECT_EQ(U16(Decode(utf8, {0xC3, 0x41})), u"\u0001");
    // A leading byte order mark is dropped and does not show up as U+FEFF.
    EXPECT_EQ(U16(Decode(utf8, {0xEF, 0xBB, 0xBF, 0x41})), u"A");
    // A three-byte sequence cut off after two bytes yields no character and no exception.
    EXPECT_EQ(U16(Decode(utf8, {0xE2, 0x82})), u"");
    // A zero byte ends the text even when the given length goes on.
    EXPECT_EQ(U16(Decode(utf8, {0x41, 0x00, 0x42})), u"A");
}

TEST(TextCodec, Utf8Encoding)
{
    // The literal is split because a hex escape takes as many hex digits as follow it, and the "a"
    // would become part of \xDE00.
    EXPECT_EQ(Hex(MTextToUTF8(Text16(u"\xD83D\xDE00"
                                     u"a"),
                              false)),
              "F09F988061");
    EXPECT_EQ(Hex(MTextToUTF8(Text16(u"\xDBFF\xDE41"), false)), "41");
    EXPECT_EQ(Hex(MTextToUTF8(Text16(u"\xDC00"), false)), "");
    // The flag asks for a terminating zero: one byte here, two in the UTF-16 case of the next
    // test.
    EXPECT_EQ(Hex(MTextToUTF8(Text16(u"\u20ac"), true)), "E282AC00");
}

TEST(TextCodec, SingleByteAndUtf16)
{
    EXPECT_EQ(U16(Decode(MTextCodec::ASCII(), {0x41, 0x00, 0x42})), u"A");
    // Five bytes make two whole units; the odd last byte is dropped.
    EXPECT_EQ(U16(Decode(MTextCodec::UTF16(), {0x41, 0x00, 0x42, 0x00, 0x43})), u"AB");
    EXPECT_EQ(Hex(MTextCodec::UTF16().Encode("AB", true)), "410042000000");
    EXPECT_EQ(Hex(MTextCodec::ASCII().Encode(Text16(u"\u0107x"), false)), "6378"); // folded accent
    EXPECT_EQ(U16(Decode(MTextCodec::FindByName("KOI8-R"), {0xC1})), u"\u0430");
    // No code page holds this Chinese character, and the encoder leaves it out instead of writing
    // a substitute such as a question mark.
    for (int32_t i = 0; i < kCodePageCount; ++i)
        EXPECT_EQ(Hex(MTextCodec::CodePage(i).Encode(Text16(u"\u4e2d"), false)), "");
}

TEST(TextCodec, ReadLinesFromStreams)
{
    // CR LF counts as one line end, and a last line without a line end is still returned.
    EXPECT_EQ(Lines(MTextCodec::ASCII(), "ab\r\ncd"), (std::vector<std::u16string>{u"ab", u"cd"}));
    EXPECT_EQ(Lines(MTextCodec::UTF8(), std::string(70, 'x')),
              (std::vector<std::u16string>{std::u16string(70, 'x')}));
    // A line end at the start gives an empty first line, but one at the very end does not add an
    // empty last line.
    EXPECT_EQ(Lines(MTextCodec::UTF8(), "\n\xC3\xA9\n"), (std::vector<std::u16string>{u"", u"\u00e9"}));
    // The length 7 is given because the literal contains zero bytes. A chunk of 3 splits the
    // two-byte units across refills, and the lone "c" at the end has no second byte, so it forms
    // no line.
    EXPECT_EQ(Lines(MTextCodec::UTF16(), std::string("a\0\n\0b\0c", 7), 3),
              (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(Lines(MTextCodec::CodePage(0), "\xC1\n"), (std::vector<std::u16string>{u"\u0430"}));
}

TEST(TextCodec, ReadErrorIsNotEndOfData)
{
    FailingStream stream;
    stream.Write("abcdefgh\n", 9);
    stream.Seek(0, 0);
    MStreamBuffer reader(&stream, 4);
    MString line;
    // The exception has to pass through ReadLine. If it were turned into a false return, a damaged
    // file would look like a short one.
    EXPECT_MEXCEPTION(MTextCodec::UTF8().ReadLine(reader, line), "disk gone", 256);
}

TEST(TextCodec, Utf16HeaderAndWriter)
{
    MMemoryStream stream;
    // The header goes straight to the stream, so it must be written before the buffered writer
    // puts anything there.
    MTextCodec::UTF16().WriteHeader(stream);
    MStreamBuffer writer(&stream, 6);
    MTextCodec::UTF16().WriteLine(writer, "hi");
    MTextCodec::UTF16().Write(writer, Text16(u"\u00e9"));
    // Text may still sit in the buffer, so the stream is complete only after the flush: 2 header
    // bytes, 6 for "hi" with its line end and 2 for the accented letter make 10.
    writer.FlushOut();
    EXPECT_EQ(Bytes(stream), std::string("\xFF\xFEh\0i\0\n\0\xE9\0", 10));
    stream.Seek(0, 0);
    // Passes by not throwing.
    MTextCodec::UTF16().ReadHeader(stream);
    MMemoryStream bad;
    bad.Write("\xFE\xFF", 2);
    bad.Seek(0, 0);
    EXPECT_MEXCEPTION(MTextCodec::UTF16().ReadHeader(bad), "Invalid UTF8 header.", 0);
    MMemoryStream shortStream;
    shortStream.Write("\xFF", 1);
    shortStream.Seek(0, 0);
    // Too few bytes is a stream error with code 256, unlike a complete but wrong mark, which gives
    // code 0.
    EXPECT_MEXCEPTION(MTextCodec::UTF16().ReadHeader(shortStream),
                      "Could not read the required data from stream.", 256);
}

// Bytes 128 to 255 of every code page against Python's codecs, apart from the cells the
// system's tables deliberately differ in.
TEST(TextCodec, CodePagesMatchThePublishedMappings)
{
    std::istringstream fixture(Fixture("codepages/expected.txt"));
    std::map<std::string, std::map<int, char16_t>> departures;
    std::vector<std::pair<std::string, std::vector<char16_t>>> pages;
    std::string line;
    while (std::getline(fixture, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // A line starting with "!" holds a page name, a byte and a character, both in hex. A4 and
        // FFFD, say, would store 0xFFFD under key 164 for that page.
        if (name[0] == '!')
        {
            std::string byte, character;
            fields >> byte >> character;
            departures[name.substr(1)][std::stoi(byte, nullptr, 16)] =
                char16_t(std::stoi(character, nullptr, 16));
            continue;
        }
        std::vector<char16_t> table;
        std::string cell;
        while (fields >> cell)
            table.push_back(char16_t(std::stoi(cell, nullptr, 16)));
        pages.emplace_back(name, table);
    }
    // Stops the test here, because the loop below indexes pages up to kCodePageCount.
    ASSERT_EQ(pages.size(), size_t(kCodePageCount));
    for (int32_t i = 0; i < kCodePageCount; ++i)
    {
        // The fixture writes spaces in names as underscores, since its fields are split at white
        // space. The changed copy serves the codec lookup; departures are still keyed by the name
        // as written.
        std::string name = pages[i].first;
        for (char& c : name)
            if (c == '_')
                c = ' ';
        SCOPED_TRACE(name);
        const MTextCodec& codec = MTextCodec::FindByName(MString::FromCString(name.c_str()));
        EXPECT_EQ(&codec, &MTextCodec::CodePage(i));
        ASSERT_EQ(pages[i].second.size(), 128u);
        for (int b = 128; b < 256; ++b)
        {
            // Entry 0 of a table belongs to byte 128, so byte 0xA4 (164) is entry 36.
            char16_t expected = pages[i].second[b - 128];
            auto page = departures.find(pages[i].first);
            if (page != departures.end() && page->second.count(b))
                expected = page->second[b];
            const uint8_t byte = uint8_t(b);
            const MString decoded = codec.Decode(&byte, 1);
            ASSERT_EQ(decoded.Length(), 1);
            EXPECT_EQ(int(decoded[0]), int(expected)) << "byte " << b;
            // Every assigned character encodes back to its byte.
            if (expected != 0xFFFD)
            {
                // Unassigned bytes decode to 0xFFFD, which stands for no particular byte, so the
                // way back is tested for the others alone.
                EXPECT_EQ(Hex(codec.Encode(decoded, false)), Hex(MBuffer::Borrow(&byte, 1)));
            }
        }
    }
    // The departures the tables are known for.
    EXPECT_EQ(U16(Decode(MTextCodec::FindByName("ISO-8859-8"), {0xAF})), u"\u203E");
    EXPECT_EQ(U16(Decode(MTextCodec::FindByName("greek"), {0xA4})), u"\uFFFD");
    EXPECT_EQ(U16(Decode(MTextCodec::FindByName("ISO-8859-1"), {0x80})), u"\u20ac");
}
