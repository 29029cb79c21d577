#include "StorageTestUtil.h"

#include "kernels/small/ByteScrambler.h"
#include "storage/settings/MPackedValueMemo.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MCompressionStreams.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <bzlib.h>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

using namespace thrumwell::test;

namespace
{

void Fill(MMemoryStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
}

using thrumwell::test::ReadAll;

template <class Wrapper>
std::string Compress(const std::string& data, int32_t level = 100, bool scramble = false)
{
    MMemoryStream packed;
    Wrapper wrapper;
    if constexpr (std::is_same_v<Wrapper, MZlibStream>)
        wrapper.SetScramble(scramble);
    wrapper.Attach(&packed, true, level);
    wrapper.Write(data.data(), int64_t(data.size()));
    EXPECT_EQ(wrapper.GetPosition(), int64_t(data.size()));
    wrapper.Finish();
    wrapper.Detach();
    return Bytes(packed);
}

template <class Wrapper> std::string Decompress(const std::string& packed, bool scramble = false)
{
    MMemoryStream source;
    Fill(source, packed);
    Wrapper wrapper;
    if constexpr (std::is_same_v<Wrapper, MZlibStream>)
        wrapper.SetScramble(scramble);
    wrapper.Attach(&source, false, 100);
    return ReadAll(wrapper);
}

bool HavePython()
{
    return std::system("python3 -c 'import zlib, bz2' >/dev/null 2>&1") == 0;
}

} // namespace

TEST(Compression, LinkedZlibReportsItsOwnVersion)
{
    EXPECT_STREQ(MZlibStream::LibraryVersion(), zlibVersion());
    EXPECT_EQ(MZlibStream::ZlibLevel(100), 9);
    EXPECT_EQ(MZlibStream::ZlibLevel(1), 0);
    EXPECT_EQ(MBzip2Stream::BlockSize(5), 1);
    EXPECT_EQ(MBzip2Stream::BlockSize(100), 9);
}

TEST(Compression, ReadsStreamsWrittenByPython)
{
    const std::string payload = Fixture("compression/payload.bin");
    ASSERT_EQ(payload.size(), 40000u);
    EXPECT_EQ(Decompress<MZlibStream>(Fixture("compression/payload.zlib")), payload);
    EXPECT_EQ(Decompress<MBzip2Stream>(Fixture("compression/payload.bz2")), payload);
    EXPECT_EQ(Decompress<MZlibStream>(Fixture("compression/empty.zlib")), "");
}

TEST(Compression, WritesStreamsAnIndependentDecoderReads)
{
    const std::string payload = Fixture("compression/payload.bin");
    const std::string packedZ = Compress<MZlibStream>(payload);
    const std::string packedB = Compress<MBzip2Stream>(payload);

    // zlib's and libbz2's one-shot decoders, called directly.
    std::vector<char> out(payload.size() + 16);
    uLongf size = uLongf(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(packedZ.data()), uLong(packedZ.size())),
              Z_OK);
    EXPECT_EQ(std::string(out.data(), size), payload);
    unsigned bsize = unsigned(out.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &bsize, const_cast<char*>(packedB.data()),
                                         unsigned(packedB.size()), 0, 0),
              BZ_OK);
    EXPECT_EQ(std::string(out.data(), bsize), payload);

    // And Python's modules, when they are installed.
    if (!HavePython())
        GTEST_SKIP() << "python3 not available";
    TempDir dir;
    const std::string z = dir.Write("p.zlib", packedZ);
    const std::string b = dir.Write("p.bz2", packedB);
    const std::string ref = std::string(THRUMWELL_TEST_DATA) + "/compression/payload.bin";
    const std::string script = "python3 -c \"import zlib,bz2,sys; p=open('" + ref +
                               "','rb').read(); sys.exit(0 if zlib.decompress(open('" + z +
                               "','rb').read())==p and bz2.decompress(open('" + b +
                               "','rb').read())==p else 1)\"";
    EXPECT_EQ(std::system(script.c_str()), 0);
}

TEST(Compression, EmptyStreamAndPiecewiseReads)
{
    const std::string empty = Compress<MZlibStream>("");
    EXPECT_EQ(Decompress<MZlibStream>(empty), "");

    std::string data(5000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    MMemoryStream source;
    Fill(source, Compress<MZlibStream>(data));
    MZlibStream reader;
    reader.Attach(&source, false, 100);
    char buffer[4096];
    EXPECT_EQ(reader.Read(buffer, 4096), 4096);
    EXPECT_FALSE(reader.IsEnd());
    EXPECT_EQ(reader.Read(buffer, 4096), 904);
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_EQ(reader.Read(buffer, 4096), 0);
    EXPECT_EQ(reader.GetPosition(), 5000);
}

TEST(Compression, DamagedStreamsEndInTheStatedFailure)
{
    const std::string payload = Fixture("compression/payload.bin");
    struct Case
    {
        const char* fixture;
        bool bzip2;
    };
    for (const Case c : {Case{"compression/payload.zlib", false}, Case{"compression/payload.bz2", true}})
    {
        SCOPED_TRACE(c.fixture);
        const std::string packed = Fixture(c.fixture);
        const std::string cut = packed.substr(0, packed.size() / 2);
        std::string flipped = packed;
        flipped[flipped.size() / 2] ^= 0x10;
        if (c.bzip2)
        {
            EXPECT_MEXCEPTION(Decompress<MBzip2Stream>(cut), "Source compressed stream has invalid content.",
                              0);
            EXPECT_MEXCEPTION(Decompress<MBzip2Stream>(flipped),
                              "Source compressed stream has invalid content.", 256);
        }
        else
        {
            EXPECT_MEXCEPTION(Decompress<MZlibStream>(cut), "Source compressed stream has invalid content.",
                              0);
            EXPECT_MEXCEPTION(Decompress<MZlibStream>(flipped),
                              "Source compressed stream has invalid content.", 256);
        }
    }
}

TEST(Compression, KeptStatesServeLikeFreshOnes)
{
    // Streams reuse the states of ended ones: after a damaged stream, an unfinished compressor,
    // two streams open at once and another level, every stream still gives the bytes of a
    // fresh state.
    const std::string payload = Fixture("compression/payload.bin");
    const std::string reference = Fixture("compression/payload.zlib");
    const auto fresh = [&](int32_t level) {
        uLongf size = compressBound(uLong(payload.size()));
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(payload.data()), uLong(payload.size()),
                  MZlibStream::ZlibLevel(level));
        packed.resize(size);
        return packed;
    };
    std::string flipped = reference;
    flipped[flipped.size() / 2] ^= 0x10;
    for (int32_t round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(Compress<MZlibStream>(payload), fresh(100));
        EXPECT_EQ(Compress<MZlibStream>(payload, 40), fresh(40));
        EXPECT_MEXCEPTION(Decompress<MZlibStream>(flipped), "Source compressed stream has invalid content.",
                          256);
        EXPECT_EQ(Decompress<MZlibStream>(reference), payload);
        // Bytes after the stream stay unread in the state that reads the next one.
        EXPECT_EQ(Decompress<MZlibStream>(reference + "and more"), payload);
        EXPECT_EQ(Decompress<MZlibStream>(reference), payload);
        {
            MMemoryStream packed;
            MZlibStream unfinished;
            unfinished.Attach(&packed, true, 100);
            unfinished.Write(payload.data(), int64_t(payload.size() / 2));
        }
        MMemoryStream first, second;
        MZlibStream a, b;
        a.Attach(&first, true, 100);
        b.Attach(&second, true, 100);
        for (MZlibStream* open : {&a, &b})
        {
            open->Write(payload.data(), int64_t(payload.size()));
            open->Finish();
            open->Detach();
        }
        EXPECT_EQ(Bytes(first), fresh(100));
        EXPECT_EQ(Bytes(second), fresh(100));
    }
}

TEST(Compression, CheckValueIsLeftOutOnlyWhenAsked)
{
    // A stream whose check value is wrong: read as our own data it gives the bytes; every
    // other read, also through the decompressor kept from that read, refuses it.
    const std::string payload = Fixture("compression/payload.bin");
    std::string badCheck = Fixture("compression/payload.zlib");
    badCheck.back() ^= 0x01;
    const auto read = [&](bool check) {
        MMemoryStream source;
        Fill(source, badCheck);
        MZlibStream wrapper;
        wrapper.Attach(&source, false, 100);
        if (!check)
            wrapper.SetCheckValue(false);
        return ReadAll(wrapper);
    };
    EXPECT_MEXCEPTION(read(true), "Source compressed stream has invalid content.", 256);
    for (int32_t round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(read(false), payload);
        EXPECT_MEXCEPTION(read(true), "Source compressed stream has invalid content.", 256);
        EXPECT_MEXCEPTION(Decompress<MZlibStream>(badCheck), "Source compressed stream has invalid content.",
                          256);
    }
    MZlibStream detached;
    EXPECT_MEXCEPTION(detached.SetCheckValue(false), "Compression stream is not initialized.",
                      MException::StreamNotInitialized);
}

TEST(Compression, UnfinishedCompressorCannotBeDetached)
{
    MMemoryStream packed;
    MZlibStream zlib;
    zlib.Attach(&packed, true, 100);
    zlib.Write("abc", 3);
    EXPECT_MEXCEPTION(zlib.Detach(), "ZLIB stream has not been terminated.", 256);
    EXPECT_EQ(zlib.GetSubstream(), &packed);
    zlib.Finish();
    zlib.Detach();
    EXPECT_EQ(zlib.GetSubstream(), nullptr);

    MBzip2Stream bz;
    bz.Attach(&packed, true, 100);
    EXPECT_MEXCEPTION(bz.Detach(), "BZIP2 stream has not been terminated.", 256);
    // Destroying an unfinished compressor releases it silently.
}

TEST(Compression, ScrambledStreamsReadBackOnlyWithTheOption)
{
    const std::string payload = Fixture("compression/payload.bin");
    const std::string plain = Compress<MZlibStream>(payload);
    const std::string scrambled = Compress<MZlibStream>(payload, 100, true);
    EXPECT_NE(plain, scrambled);
    EXPECT_EQ(Decompress<MZlibStream>(scrambled, true), payload);
    EXPECT_THROW(Decompress<MZlibStream>(scrambled, false), MException);
    // The stream's bytes are the plain stream through the scrambler from the initial key.
    std::string unscrambled = scrambled;
    uint8_t key = kScrambleInitialKey;
    ScrambleBytes(reinterpret_cast<uint8_t*>(unscrambled.data()), int32_t(unscrambled.size()), &key);
    EXPECT_EQ(unscrambled, plain);
}

// Forwards reads to a memory stream: a source the reader takes in blocks.
class ForwardingStream : public MStream
{
public:
    explicit ForwardingStream(MMemoryStream& inner) : m_inner(inner) {}
    int64_t Read(void* buffer, int64_t count) override { return m_inner.Read(buffer, count); }

private:
    MMemoryStream& m_inner;
};

TEST(Compression, MemoryStreamsAreInflatedInPlace)
{
    // A memory stream's bytes are inflated where they lie, any other source through blocks:
    // both give the same bytes and the same failures, for any read size and a stream that
    // starts after other bytes; the memory stream then stands right after the zlib stream.
    const std::string payload = Fixture("compression/payload.bin");
    const std::string packed = Fixture("compression/payload.zlib");
    const std::string before(300, 'b'), after(5000, 'a');
    std::string flipped = packed;
    flipped[flipped.size() / 2] ^= 0x10;
    struct Case
    {
        std::string bytes;
        int64_t piece;
        const char* failure; // null: reads the payload
        int32_t code;
    };
    const Case cases[] = {
        {packed, 4096, nullptr, 0},
        {packed + after, 1, nullptr, 0},
        {packed + after, 1 << 20, nullptr, 0},
        {packed.substr(0, packed.size() / 2), 4096, "Source compressed stream has invalid content.", 0},
        {flipped + after, 1 << 20, "Source compressed stream has invalid content.", 256},
    };
    for (const Case& c : cases)
        for (bool inPlace : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.bytes.size() << " " << c.piece << " " << inPlace);
            MMemoryStream source;
            Fill(source, before + c.bytes);
            source.Seek(int64_t(before.size()), MStream::FromStart);
            ForwardingStream forwarding(source);
            MZlibStream zlib;
            zlib.Attach(inPlace ? static_cast<MStream*>(&source) : &forwarding, false, 100);
            if (c.failure)
            {
                EXPECT_MEXCEPTION(ReadAll(zlib, c.piece), c.failure, c.code);
                continue;
            }
            EXPECT_EQ(ReadAll(zlib, c.piece), payload);
            EXPECT_TRUE(zlib.IsEnd());
            EXPECT_EQ(zlib.GetPosition(), int64_t(payload.size()));
            if (inPlace)
            {
                EXPECT_EQ(source.GetPosition(), int64_t(before.size() + packed.size()));
                EXPECT_TRUE(ReadAll(source) == c.bytes.substr(packed.size())); // the bytes after it
            }
        }
}

// A zlib or bzip2 reader with an output limit.
struct LimitedReader
{
    MZlibStream zlib;
    MBzip2Stream bzip2;
    MStream& Attach(bool useBzip2, MMemoryStream& source, int64_t limit)
    {
        if (useBzip2)
        {
            bzip2.SetOutputLimit(limit);
            bzip2.Attach(&source, false, 100);
            return bzip2;
        }
        zlib.SetOutputLimit(limit);
        zlib.Attach(&source, false, 100);
        return zlib;
    }
};

TEST(Compression, DecompressedSizeIsBounded)
{
    // 4 MB of zeros compress to a few kilobytes: a reader with a 1 MB limit stops with a
    // clear failure instead of delivering it all, whether read in pieces or asked for in one
    // read (a short count would pass for the end of the data with a caller that reads until
    // it gets less than it asked for).
    const std::string zeros(4 << 20, '\0');
    for (bool bzip2 : {false, true})
        for (int64_t piece : {int64_t(65536), int64_t(2) << 20})
        {
            SCOPED_TRACE(testing::Message() << bzip2 << " " << piece);
            MMemoryStream source;
            Fill(source, bzip2 ? Compress<MBzip2Stream>(zeros) : Compress<MZlibStream>(zeros));
            LimitedReader limited;
            MStream& reader = limited.Attach(bzip2, source, 1 << 20);
            EXPECT_MEXCEPTION(ReadAll(reader, int32_t(piece)), "Decompressed data exceeds the allowed size.",
                              256);
        }
    // Data of exactly the limit passes.
    for (int64_t piece : {300, 2000})
    {
        MMemoryStream exact;
        Fill(exact, Compress<MZlibStream>(std::string(1000, 'x')));
        LimitedReader limited;
        EXPECT_EQ(ReadAll(limited.Attach(false, exact, 1000), piece).size(), 1000u) << piece;
    }
}

// The memo gives the bytes zlib gives for every block, whether it had the block already, another
// one, or one too large to keep; and it unpacks only the very packed bytes it kept.
TEST(Compression, PackedValueMemoNeverServesAnotherBlock)
{
    const std::string small(48, 'a'), other = std::string(47, 'a') + "b",
                                      large(size_t(MPackedValueMemo::kMaxKept) + 1, 'c');
    MPackedValueMemo memo;
    std::string lastKept;
    for (const std::string* block : {&small, &small, &other, &small, &large, &large})
    {
        MBuffer packed;
        memo.Pack(block->data(), int64_t(block->size()), packed);
        std::string reference(compressBound(uLong(block->size())), '\0');
        uLongf size = uLongf(reference.size());
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(reference.data()), &size,
                            reinterpret_cast<const Bytef*>(block->data()), uLong(block->size()), 9),
                  Z_OK);
        reference.resize(size);
        const std::string got(reinterpret_cast<const char*>(packed.GetData()), size_t(packed.GetSize()));
        EXPECT_EQ(got, reference) << block->size();
        MBuffer plain;
        const bool kept = block != &large;
        ASSERT_EQ(memo.Unpack(got.data(), int64_t(got.size()), plain), kept) << block->size();
        if (kept)
        {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.GetData()), size_t(plain.GetSize())),
                      *block);
            lastKept = got;
        }
        std::string flipped = got;
        flipped[flipped.size() / 2] ^= 1;
        EXPECT_FALSE(memo.Unpack(flipped.data(), int64_t(flipped.size()), plain));
    }
    // The large block was not kept: the last small one still is.
    MBuffer plain;
    EXPECT_TRUE(memo.Unpack(lastKept.data(), int64_t(lastKept.size()), plain));

    // Item values: as MXMLItem's own compressed values, in both directions.
    MXMLItem item, reference;
    for (const std::string* block : {&small, &other, &other})
    {
        memo.SetValueData(item, block->data(), int64_t(block->size()));
        reference.SetValueData(block->data(), int64_t(block->size()), true);
        EXPECT_EQ(item.GetValue().Compare(reference.GetValue()), 0);
        EXPECT_TRUE(item.GetValue().IsCompressed());
        std::string read(block->size(), '\0');
        EXPECT_EQ(memo.GetValueData(reference, read.data(), int32_t(read.size()), 0), int32_t(read.size()));
        EXPECT_EQ(read, *block);
    }
    // A value the memo does not hold reads through the item, failures included.
    reference.SetValueData(small.data(), int64_t(small.size()), true);
    std::string read(small.size() + 1, '\0');
    EXPECT_EQ(memo.GetValueData(reference, read.data(), int32_t(small.size()), 0), int32_t(small.size()));
    EXPECT_EQ(read.substr(0, small.size()), small);
    EXPECT_THROW(memo.GetValueData(reference, read.data(), int32_t(read.size()), 0), MException);
}
