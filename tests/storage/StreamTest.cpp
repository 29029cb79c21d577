#include "StorageTestUtil.h"

#include "core/MMemoryStream.h"
#include "storage/MFileMapping.h"
#include "storage/MFileStream.h"
#include "storage/MSizeStream.h"
#include "support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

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
        writes.push_back(count);
        written.append(static_cast<const char*>(data), size_t(count));
    }
    int64_t Read(void* buffer, int64_t count) override
    {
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
    EXPECT_TRUE(base.IsOpen());
}

TEST(StreamDefaults, WriteZerosInPiecesAndWriteLine)
{
    BareStream stream;
    stream.WriteZeros(2500);
    stream.WriteZeros(0);
    stream.WriteZeros(-5);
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
    EXPECT_EQ(ReadLineOf(a, 5, result), "abcd");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadLineOf(a, 5, result), "efg");
    EXPECT_EQ(result, 0);
    BareStream b("\r\n");
    EXPECT_EQ(ReadLineOf(b, 5, result), "");
    EXPECT_EQ(result, 0);
    BareStream c("");
    ReadLineOf(c, 5, result);
    EXPECT_EQ(result, 2);
    BareStream d("x");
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
    stream.Seek(4, MStream::FromStart);
    EXPECT_EQ(stream.GetPosition(), 4);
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
    stream.Seek(0, MStream::FromStart);
    EXPECT_EQ(U(stream.ReadRequiredLine()), longLine);
    EXPECT_EQ(U(stream.ReadRequiredLine()), "");
    EXPECT_EQ(U(stream.ReadRequiredLine()), "last");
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
    EXPECT_EQ(target.writes, (std::vector<int64_t>{65536, 4464}));

    BareStream lines("a\nb\n");
    EXPECT_EQ(Readable(lines.ReadTextLines(3)), "\\u000Aa\\u000Ab");

    MMemoryStream text;
    const uint8_t bytes[] = {97, 0, 98, 13, 10, 7};
    text.Write(bytes, 6);
    EXPECT_EQ(Readable(text.ReadAllText(true)), "a\\u000Ab\\u000A");
    MMemoryStream hex;
    const uint8_t hexBytes[] = {0, 171, 255};
    hex.Write(hexBytes, 3);
    EXPECT_EQ(Readable(hex.ReadAllHex(true)), "00ABFF");
}

TEST(MemoryStream, GrowsExactlyThenByPowersOfTwo)
{
    MMemoryStream stream;
    stream.Write("abcde", 5);
    EXPECT_EQ(stream.GetCapacity(), 5);
    stream.Write("f", 1);
    EXPECT_EQ(stream.GetCapacity(), 8);
    stream.Write("ghi", 3);
    EXPECT_EQ(stream.GetCapacity(), 16);
    stream.Seek(2, 0);
    stream.Write("XYZ", 3);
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
    EXPECT_EQ(stream.Seek(-3, 2), 7);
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
    EXPECT_EQ(std::string(buffer, 3), std::string("a\0b", 3));
    EXPECT_EQ(stream.ReadLine(buffer, 256), 0);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(stream.ReadLine(buffer, 256), 2);

    stream.Seek(0, 0);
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
    EXPECT_EQ(stream.Read(out, 100), 10);
    stream.Seek(0, 0);
    stream.Write("ab", 2);
    EXPECT_EQ(block[1], 'b');
    stream.Seek(9, 0);
    EXPECT_THROW(stream.Write("xyz", 3), MException); // would pass the outside block's end
    EXPECT_EQ(stream.GetSize(), 10);
    MBuffer taken;
    stream.TakeBlock(taken);
    EXPECT_EQ(taken.GetData(), reinterpret_cast<uint8_t*>(block));
    EXPECT_TRUE(taken.IsBorrowed());
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(FileStream, OpenModesAndMessages)
{
    TempDir dir;
    const MString missing = MString::FromCString(dir.File("missing.bin").c_str());
    const MException e = Thrown([&] { MFileStream file(missing, MFileStream::OpenWrite); });
    EXPECT_EQ(e.GetCode(), 257);
    EXPECT_NE(Readable(e.GetMessage()).find("could not be opened. Make sure that it exists."),
              std::string::npos);
    EXPECT_THROW(MFileStream(missing, 0), MException);
    EXPECT_MEXCEPTION(MFileStream(MString(), 1),
                      "Empty filename cannot be created. This is an internal error.", 0);
    MFileStream closed;
    EXPECT_MEXCEPTION(closed.Read(nullptr, 1), "File stream is not initialized.", 258);

    const std::string path = dir.Write("old.bin", "old contents");
    {
        MFileStream file(MString::FromCString(path.c_str()),
                         MFileStream::OpenWrite | MFileStream::OpenCreate);
        EXPECT_EQ(file.GetSize(), 0); // starts empty
    }
    EXPECT_EQ(ReadFileBytes(path), "");
}

TEST(FileStream, ReadAtEndAndDirectionSwitches)
{
    TempDir dir;
    const std::string path = dir.Write("data.bin", "0123456789ABCDEFGHIJ");
    MFileStream file(MString::FromCString(path.c_str()), MFileStream::OpenRead | MFileStream::OpenWrite);
    EXPECT_EQ(file.GetSize(), 20);
    file.Seek(10, 0);
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 10);
    EXPECT_TRUE(file.IsEnd());
    // Read then write then read on one handle, without seeking in between.
    file.Seek(0, 0);
    EXPECT_EQ(file.Read(buffer, 2), 2);
    file.Write("xy", 2);
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "45");
    file.Seek(6, 0);
    file.Truncate();
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), "01xy45");
}

TEST(FileStream, ReplacesAtomicallyAndKeepsTheOldFileOnFailure)
{
    TempDir dir;
    const std::string path = dir.Write("settings.xml", "old");
    const MString name = MString::FromCString(path.c_str());
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.Write("new", 3);
        EXPECT_EQ(ReadFileBytes(path), "old"); // nothing replaced before the close
        file.Close();
    }
    EXPECT_EQ(ReadFileBytes(path), "new");

    // An exception while writing: the temporary file is dropped, the old file stays.
    try
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.Write("half", 4);
        throw MException(MString(), "interrupted", 0);
    }
    catch (const MException&)
    {}
    EXPECT_EQ(ReadFileBytes(path), "new");

    // Destroyed normally: committed.
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.WriteText("third");
    }
    EXPECT_EQ(ReadFileBytes(path), "third");
    // No temporary files left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(FileStream, FailedCommitIsReportedAndLosesNothing)
{
    // The folder moves away while the file is written: the rename into place fails, Close
    // reports it, and the old file keeps its contents.
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    const std::string path = dir.Write("sub/keep.bin", "precious");
    MFileStream file(MString::FromCString(path.c_str()), MFileStream::OpenWrite | MFileStream::OpenCreate);
    file.Write("abc", 3);
    std::filesystem::rename(dir.File("sub"), dir.File("moved"));
    const MException e = Thrown([&] { file.Close(); });
    EXPECT_EQ(e.GetCode(), 256);
    EXPECT_EQ(Readable(e.GetMessage()).rfind("Error writing to file \"" + path + "\", error \"", 0), 0u);
    EXPECT_EQ(ReadFileBytes(dir.File("moved/keep.bin")), "precious");
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileStream, Utf8FileNames)
{
    TempDir dir;
    const MString name =
        Text16(std::u16string(dir.Path().begin(), dir.Path().end()) + u"/pr\u00e9set \u20ac.xml");
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.Write("x", 1);
    }
    EXPECT_EQ(ReadFileBytes(dir.Path() + "/pr\xC3\xA9set \xE2\x82\xAC.xml"), "x");
}

TEST(FileMapping, ReadsAndReportsFailures)
{
    TempDir dir;
    const std::string path = dir.Write("map.bin", "mapped bytes");
    MFileMapping mapping;
    mapping.Open(MString::FromCString(path.c_str()));
    char buffer[64] = {};
    EXPECT_EQ(mapping.Read(buffer, 64), 12);
    EXPECT_STREQ(buffer, "mapped bytes");
    EXPECT_EQ(mapping.Seek(-5, 2), 7);
    EXPECT_TRUE(mapping.IsOpen());
    mapping.Close();
    EXPECT_FALSE(mapping.IsOpen());

    const std::string empty = dir.Write("empty.bin", "");
    const MException e = Thrown([&] { mapping.Open(MString::FromCString(empty.c_str())); });
    EXPECT_EQ(Readable(e.GetMessage()).rfind("Could not create file mapping for " + empty, 0), 0u);
    const MException missing = Thrown([&] { mapping.Open("/no/such/file"); });
    EXPECT_EQ(
        Readable(missing.GetMessage()).rfind("Could not open file /no/such/file for mapping. Error: ", 0),
        0u);
}

TEST(SizeStream, WindowBoundsReadsWritesAndSeeks)
{
    MMemoryStream inner;
    inner.WriteZeros(200);
    inner.Seek(100, 0);
    MSizeStream window;
    window.Init(&inner, 10, true, false);
    window.Seek(4, 0);
    EXPECT_EQ(inner.GetPosition(), 104);
    EXPECT_EQ(window.Seek(20, 0), 10);
    window.Seek(0, 0);
    EXPECT_MEXCEPTION(window.Write("0123456789AB", 12),
                      "The stream cannot be written, because its size is out of range.", 256);
    EXPECT_EQ(window.GetPosition(), 10);
    char buffer[50];
    window.Seek(0, 0);
    EXPECT_EQ(window.Read(buffer, 50), 10);
    EXPECT_TRUE(window.IsEnd());

    MSizeStream fixed;
    fixed.Init(&inner, 10, false, false);
    fixed.Seek(0, 1);
    fixed.Seek(0, 0);
    EXPECT_MEXCEPTION(fixed.Seek(3, 0), "Seeking operation is forbidden for the size-stream.", 256);
}
