// The stream interface's default services and the memory stream.

#include "CoreTestUtil.h"
#include "core/streams/MMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace thrumwell::test;

namespace
{

// A stream with only Read and Write, recording the sizes of the writes; reads come from a
// fixed text.
class BareStream : public MStream
{
public:
    explicit BareStream(std::string data = {}) : m_data(std::move(data)) {}
    void Write(const void* data, int64_t count) override
    {
        // The sizes show how the services of the base class split their output.
        writes.push_back(count);
        written.append(static_cast<const char*>(data), size_t(count));
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        // Gives fewer bytes near the end and 0 at the end. The position never passes the size, so
        // the unsigned subtraction cannot wrap.
        const int64_t n = std::min<int64_t>(count, int64_t(m_data.size() - m_at));
        std::memcpy(buffer, m_data.data() + m_at, size_t(n));
        m_at += size_t(n);
        return n;
    }
    int64_t GetPosition() override { return int64_t(m_at); }

    std::vector<int64_t> writes;
    std::string written;

private:
    std::string m_data;
    size_t m_at = 0;
};

// Hands out the result code beside the text: 0 for a finished line, 1 when the buffer filled up
// first, 2 when no data was left. The buffer starts uninitialised, so ReadLine has to terminate it
// even when it reads nothing. Capacity may not exceed 300.
std::string ReadLineOf(MStream& stream, int64_t capacity, int32_t& result)
{
    char buffer[300];
    result = stream.ReadLine(buffer, capacity);
    return buffer;
}

} // namespace

TEST(StreamDefaults, UnimplementedServicesNameThemselves)
{
    BareStream stream;
    MStream& base = stream;
    EXPECT_MEXCEPTION(base.Flush(), "Service \"flush stream\" is not implemented.", 1);
    EXPECT_MEXCEPTION(base.GetSize(), "Service \"stream size detection\" is not implemented.", 1);
    EXPECT_MEXCEPTION(base.Truncate(), "Service \"truncate stream\" is not implemented.", 1);
    EXPECT_MEXCEPTION(base.GetSubstream(), "Service \"return substream\" is not implemented.", 1);
    EXPECT_MEXCEPTION(base.IsEnd(), "Service \"end of stream test\" is not implemented.", 1);
    // Unlike the services above, this one has a default answer and does not throw.
    EXPECT_TRUE(base.IsOpen());
}

TEST(StreamDefaults, WriteZerosInPiecesAndWriteLine)
{
    BareStream stream;
    stream.WriteZeros(2500);
    stream.WriteZeros(0);
    stream.WriteZeros(-5);
    // 2500 = 1024 + 1024 + 452; the calls with 0 and -5 write nothing at all.
    EXPECT_EQ(stream.writes, (std::vector<int64_t>{1024, 1024, 452}));
    stream.written.clear();
    stream.WriteLine(MString());
    EXPECT_EQ(stream.written, "\r\n");
    stream.written.clear();
    stream.WriteText(Text16(u"\u00e9"));
    EXPECT_EQ(stream.written, "\xC3\xA9");
}

TEST(StreamDefaults, ReadLineByBytes)
{
    int32_t result;
    BareStream a("abcdefg\n");
    // A capacity of 5 holds four characters and the terminator. The rest of the line stays in the
    // stream and comes with the next call.
    EXPECT_EQ(ReadLineOf(a, 5, result), "abcd");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadLineOf(a, 5, result), "efg");
    EXPECT_EQ(result, 0);
    BareStream b("\r\n");
    // The carriage return is dropped. The result 0 tells this empty line from the end of the data,
    // which gives 2.
    EXPECT_EQ(ReadLineOf(b, 5, result), "");
    EXPECT_EQ(result, 0);
    BareStream c("");
    ReadLineOf(c, 5, result);
    EXPECT_EQ(result, 2);
    BareStream d("x");
    // A last line without a line feed still counts as finished; only the call after it reports the
    // end.
    EXPECT_EQ(ReadLineOf(d, 5, result), "x");
    EXPECT_EQ(result, 0);
    ReadLineOf(d, 5, result);
    EXPECT_EQ(result, 2);
}

TEST(StreamDefaults, SeekForwardOnly)
{
    BareStream stream("0123456789");
    stream.Seek(0, MStream::FromCurrent);
    EXPECT_EQ(stream.GetPosition(), 0);
    // BareStream has no Seek of its own and only Read moves its position, so the default gets
    // forward by reading.
    stream.Seek(4, MStream::FromStart);
    EXPECT_EQ(stream.GetPosition(), 4);
    // The position is 4, so going to 1 would mean going back, which reading cannot do.
    EXPECT_MEXCEPTION(stream.Seek(1, MStream::FromStart),
                      "Service \"backward seek in a stream\" is not implemented.", 1);
    EXPECT_MEXCEPTION(stream.Seek(0, 3), "Invalid seek origin.", 2);
}

TEST(StreamDefaults, ReadRequiredLine)
{
    // A line longer than ReadTextLine's 256-byte pieces, an empty line, then a last line
    // without its line end; after that the end of the data is a failure.
    const std::string longLine(600, 'w');
    MMemoryStream stream;
    const std::string data = longLine + "\r\n\nlast";
    stream.Write(data.data(), int64_t(data.size()));
    // Write left the position at the end, where the first line could not be read.
    stream.Seek(0, MStream::FromStart);
    EXPECT_EQ(Readable(stream.ReadRequiredLine()), longLine);
    EXPECT_EQ(Readable(stream.ReadRequiredLine()), "");
    EXPECT_EQ(Readable(stream.ReadRequiredLine()), "last");
    EXPECT_MEXCEPTION(stream.ReadRequiredLine(), "Could not load a line from stream.", 256);

    MMemoryStream empty;
    EXPECT_MEXCEPTION(empty.ReadRequiredLine(), "Could not load a line from stream.", 256);
}

TEST(StreamDefaults, CopyAndTextHelpers)
{
    MMemoryStream source;
    std::string big(100000, 'q');
    source.Write(big.data(), int64_t(big.size()));
    source.Seek(0, 0);
    BareStream target;
    EXPECT_EQ(source.CopyTo(target, 70000), 70000);
    // The copy goes in blocks of 65536 bytes, and 70000 - 65536 = 4464 remain. It stops at the
    // count asked for, although the source holds 100000 bytes.
    EXPECT_EQ(target.writes, (std::vector<int64_t>{65536, 4464}));

    BareStream lines("a\nb\n");
    // A line feed is put before each line, the first included. Asking for three lines when only
    // two exist is no failure.
    EXPECT_EQ(Readable(lines.ReadTextLines(3)), "\\u000Aa\\u000Ab");

    MMemoryStream text;
    const uint8_t bytes[] = {97, 0, 98, 13, 10, 7};
    text.Write(bytes, 6);
    // The whole text comes back although Write left the position at the end. Of the six bytes, the
    // zero, the carriage return and the 7 are dropped.
    EXPECT_EQ(Readable(text.ReadAllText(true)), "a\\u000Ab\\u000A");
    MMemoryStream hex;
    const uint8_t hexBytes[] = {0, 171, 255};
    hex.Write(hexBytes, 3);
    // Two uppercase digits per byte with leading zeros kept: 0, 171, 255 give 00, AB, FF.
    EXPECT_EQ(Readable(hex.ReadAllHex(true)), "00ABFF");
}

TEST(MemoryStream, GrowsExactlyThenByPowersOfTwo)
{
    MMemoryStream stream;
    stream.Write("abcde", 5);
    // The first block fits exactly. After that the capacity goes to the next power of two that is
    // large enough: 6 bytes need 8, and 9 bytes need 16.
    EXPECT_EQ(stream.GetCapacity(), 5);
    stream.Write("f", 1);
    EXPECT_EQ(stream.GetCapacity(), 8);
    stream.Write("ghi", 3);
    EXPECT_EQ(stream.GetCapacity(), 16);
    stream.Seek(2, 0);
    stream.Write("XYZ", 3);
    // Writing bytes 2 to 4 replaces what was there and leaves the size at 9.
    EXPECT_EQ(stream.GetSize(), 9);
    EXPECT_EQ(Bytes(stream), "abXYZfghi");
    EXPECT_MEXCEPTION(stream.Write("a", -1), "Trying to write a block of negative size.", 0);
    char buffer[4];
    EXPECT_MEXCEPTION(stream.Read(buffer, -1), "Trying to read a block of negative size.", 0);
}

TEST(MemoryStream, SeekClampsWithoutOverflow)
{
    MMemoryStream stream;
    stream.Write("0123456789", 10);
    EXPECT_EQ(stream.Seek(-5, 0), 0);
    EXPECT_EQ(stream.Seek(100, 0), 10);
    // Origin 2 counts from the end: 10 - 3 = 7.
    EXPECT_EQ(stream.Seek(-3, 2), 7);
    // From position 7 the plain sum would overflow a signed 64-bit integer, so the limit has to be
    // applied without forming it.
    EXPECT_EQ(stream.Seek(INT64_MAX, 1), 10);
    EXPECT_EQ(stream.Seek(INT64_MIN, 2), 0);
    EXPECT_MEXCEPTION(stream.Seek(0, 7), "Invalid seek origin.", 2);
}

TEST(MemoryStream, ReadLineKeepsZeroBytesAndSkipsCarriageReturns)
{
    MMemoryStream stream;
    const char data[] = {'a', 0, 'b', 13, 10, 'c'};
    stream.Write(data, 6);
    stream.Seek(0, 0);
    char buffer[256];
    EXPECT_EQ(stream.ReadLine(buffer, 256), 0);
    // Compared by length, because the zero byte inside the line would end a C string comparison
    // after the "a".
    EXPECT_EQ(std::string(buffer, 3), std::string("a\0b", 3));
    EXPECT_EQ(stream.ReadLine(buffer, 256), 0);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(stream.ReadLine(buffer, 256), 2);

    stream.Seek(0, 0);
    // A capacity of 1 has room for the terminator only, so the text is empty and the line counts
    // as unfinished.
    EXPECT_EQ(stream.ReadLine(buffer, 1), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_MEXCEPTION(stream.ReadLine(buffer, -1), "Trying to read a string of negative size.", 0);
}

TEST(MemoryStream, BorrowedBlockIsReadInPlaceAndNeverGrown)
{
    char block[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    MMemoryStream stream;
    stream.Attach(block, 10);
    char out[10];
    // Attach makes all 10 bytes readable at once from position 0; asking for 100 gives just those
    // 10.
    EXPECT_EQ(stream.Read(out, 100), 10);
    stream.Seek(0, 0);
    stream.Write("ab", 2);
    // The write went into the caller's array itself and not into a copy.
    EXPECT_EQ(block[1], 'b');
    stream.Seek(9, 0);
    EXPECT_THROW(stream.Write("xyz", 3), MException); // would pass the outside block's end
    // A write of 3 bytes at position 9 would end at 12. It is refused and the size stays as it
    // was.
    EXPECT_EQ(stream.GetSize(), 10);
    MBuffer taken;
    stream.TakeBlock(taken);
    EXPECT_EQ(taken.GetData(), reinterpret_cast<uint8_t*>(block));
    // The buffer receives the same pointer and still counts as borrowed, so it must not free this
    // stack array. The stream is empty afterwards.
    EXPECT_TRUE(taken.IsBorrowed());
    EXPECT_EQ(stream.GetSize(), 0);
}
