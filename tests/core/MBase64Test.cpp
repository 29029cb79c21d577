// Base64 and hexadecimal value texts against Python's base64 module (fixture made by
// tests/data/make_base64_cases.py), through block and stream forms.

#include "TextTestUtil.h"

#include "core/encoding/MBase64.h"
#include "core/errors/MException.h"
#include "core/streams/MStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using thrumwell::test::Readable;

namespace
{
using ByteList = std::vector<uint8_t>;

// A stream over a byte vector that counts its writes.
struct MemoryStream : MStream
{
    // Declaring the two-argument constructor removes the implicit default one, so it is asked for
    // here. Tests that only write start with no bytes at position 0.
    MemoryStream() = default;
    MemoryStream(ByteList bytes, size_t at) : data(std::move(bytes)), position(at) {}

    ByteList data;
    // Only Read and Seek use the position. Write adds at the end of the data wherever the position
    // stands.
    size_t position = 0;
    int64_t writes = 0;

    int64_t Read(void* buffer, int64_t count) override
    {
        // A read is cut to what is left: with 10 bytes and position 7, a request for 8 returns 3.
        // The position must not be beyond the end.
        const int64_t n = std::min<int64_t>(count, int64_t(data.size() - position));
        // An empty vector may give a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (n > 0)
            std::memcpy(buffer, data.data() + position, size_t(n));
        position += size_t(n);
        return n;
    }
    void Write(const void* bytes, int64_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + count);
        // Counts calls, not bytes, which lets a test check that a large result came in one piece.
        ++writes;
    }
    int64_t Seek(int64_t offset, int32_t origin) override
    {
        // The offset is taken as counted from the start, so another origin fails the test.
        EXPECT_EQ(origin, 0);
        position = size_t(offset);
        return offset;
    }
};

struct Case
{
    ByteList bytes;
    std::string hex;
    std::string base64;
};

// Each line holds hexadecimal digits, a comma and the Base64 text. A file that can't be opened
// gives an empty list, which the caller has to reject.
std::vector<Case> LoadCases()
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/base64_cases.txt");
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line))
    {
        const size_t comma = line.find(',');
        Case c{{}, line.substr(0, comma), line.substr(comma + 1)};
        // Writing the bound as i + 1 keeps it right for an empty text, where size() - 1 would
        // wrap. "0a1b" gives the bytes 10 and 27.
        for (size_t i = 0; i + 1 < c.hex.size(); i += 2)
            c.bytes.push_back(uint8_t(std::stoi(c.hex.substr(i, 2), nullptr, 16)));
        cases.push_back(c);
    }
    return cases;
}

MString Text(const std::string& s)
{
    return MString::FromCString(s.c_str());
}

// Every call also checks that the returned count equals the number of bytes that reached the
// stream.
ByteList Decoded(MTextRef text, bool marked, int32_t* count = nullptr)
{
    MemoryStream stream;
    const int32_t n = MBase64::DecodeToStream(stream, text, marked);
    if (count)
        *count = n;
    EXPECT_EQ(size_t(n), stream.data.size());
    return stream.data;
}
} // namespace

TEST(MBase64, MatchesPythonForEveryFixtureCase)
{
    const std::vector<Case> cases = LoadCases();
    // Without this stop, a missing fixture would leave the loop with nothing to do and the test
    // would pass.
    ASSERT_GT(cases.size(), 50u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hex.substr(0, 16));
        // Block encoder.
        std::vector<char> chars((c.bytes.size() + 2) / 3 * 4 + 1);
        // Each group of up to three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
        // The one extra element keeps the buffer from being empty when there are no bytes.
        const int64_t written = MBase64::EncodeBlock(c.bytes.data(), int64_t(c.bytes.size()), chars.data());
        EXPECT_EQ(std::string(chars.data(), size_t(written)), c.base64);
        // Stream encoder, from the start of a stream read in part already.
        MemoryStream source{c.bytes, c.bytes.size() / 2};
        EXPECT_EQ(Readable(MBase64::EncodeStream(source, true, true)), "$" + c.base64);
        EXPECT_EQ(Readable(MBase64::Encode(c.bytes.data(), int64_t(c.bytes.size()), false)), c.base64);
        // Decoders: marked Base64, unmarked Base64, hexadecimal in both cases of letters.
        EXPECT_EQ(Decoded(Text("$" + c.base64), true), c.bytes);
        EXPECT_EQ(Decoded(Text(c.base64), false), c.bytes);
        // With the last argument true, a leading "$" selects Base64 and its absence hexadecimal.
        // With false the text is read as Base64 from its first character.
        EXPECT_EQ(Decoded(Text(c.hex), true), c.bytes);
        std::string upper = c.hex;
        for (char& ch : upper)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Decoded(Text(upper), true), c.bytes);
        // Line feeds are skipped.
        std::string broken;
        // Breaks come before characters 75, 151 and so on, each three characters into a group of
        // four, so the decoder has to carry a partial group across the line feed.
        for (size_t i = 0; i < c.base64.size(); ++i)
            broken += (i % 76 == 75 ? "\n" : "") + c.base64.substr(i, 1);
        EXPECT_EQ(Decoded(Text("$" + broken), true), c.bytes);
    }
}

TEST(MBase64, EdgeCases)
{
    // Starting at -1 tells a count of 0 that was written from one that never was.
    int32_t count = -1;
    EXPECT_EQ(Decoded("$YWJj", true, &count), (ByteList{'a', 'b', 'c'}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Decoded("0aFF", true), (ByteList{10, 255}));
    // The odd last digit has no partner and gives no byte.
    EXPECT_EQ(Decoded("0aF", true, &count), (ByteList{10}));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Decoded("$", true, &count), ByteList{});
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Decoded("", true, &count), ByteList{});
    EXPECT_EQ(Decoded("$YWJj", false, &count), ByteList{}); // the mark is no Base64 character
    // Decoding ends at the padding sign, so the second group is not read.
    EXPECT_EQ(Decoded("YWJj=YWJj", false), (ByteList{'a', 'b', 'c'}));
    // A carriage return ends decoding, unlike a line feed.
    EXPECT_EQ(Decoded("YWJj\rZGVm", false), (ByteList{'a', 'b', 'c'}));
    // The slash ends decoding here, although it is a digit of the standard Base64 alphabet.
    EXPECT_EQ(Decoded("YWJjZGVm/2Jj", false), (ByteList{'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(Decoded("YWJjZG/", false),
              (ByteList{'a', 'b', 'c'}));                   // a partial group before a stop is dropped
    EXPECT_EQ(Decoded("YWI", false), (ByteList{'a', 'b'})); // a pending group at the end counts
    // Two characters carry 12 bits, enough for one byte; the single character below carries 6 and
    // gives none.
    EXPECT_EQ(Decoded("YQ", false), (ByteList{'a'}));
    EXPECT_EQ(Decoded("Y", false), ByteList{});
    // The low byte of U+0141 is 0x41, the letter "A". A decoder that cut units to 8 bits would
    // read on past it.
    const char16_t wide[] = u"YWJj\u0141YWJj";
    EXPECT_EQ(Decoded(MTextRef(wide, 9), false), (ByteList{'a', 'b', 'c'}));

    MemoryStream empty;
    EXPECT_EQ(Readable(MBase64::EncodeStream(empty, true, true)), "$");
    EXPECT_EQ(Readable(MBase64::EncodeStream(empty, false, false)), "");
}

TEST(MBase64, BadHexadecimalThrowsAfterTheBytesBeforeIt)
{
    MemoryStream stream;
    try
    {
        MBase64::DecodeToStream(stream, "0a1bzz33", true);
        // Records the failure without leaving the test, so the stream is still compared below.
        ADD_FAILURE() << "no exception";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Readable(e.GetMessage()), "Invalid character to be converted to a number.");
    }
    EXPECT_EQ(stream.data, (ByteList{0x0a, 0x1b}));
}

TEST(MBase64, LargeBlocksGoThroughInOneWrite)
{
    ByteList block(100000);
    // The multiple of 7 alone would repeat every 256 bytes. Adding i / 256 shifts each such
    // stretch by one, so stretches that changed places would show.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7 + i / 256);
    const MString text = MBase64::Encode(block.data(), int64_t(block.size()), true);
    MemoryStream stream;
    EXPECT_EQ(MBase64::DecodeToStream(stream, text, true), int32_t(block.size()));
    EXPECT_EQ(stream.data, block);
    EXPECT_EQ(stream.writes, 1);
}
