// AIFF, AIFC and MAF files: files written by sox read as libsndfile reads them, the rate's
// 80-bit number, byte orders and float data, and every header fault ends in its message.

#include "AudioTestSupport.h"

#include "audio/files/MAIFFFile.h"
#include "support/TempDir.h"

#include <random>

using audiotest::Bytes;
using audiotest::ByteStream;
using audiotest::CodeOf;
using audiotest::MessageOf;
using thrumwell::test::TempDir;

namespace
{

// Sign and exponent take two bytes, then a 64-bit mantissa with its integer bit stored. 0x400E
// less the bias 16383 is 15, so the top mantissa word 0xAC44 = 44100 is scaled by 2^(15-15) and
// reads 44100. The zeros inside mean it has to be copied by length, not as a C string.
const char* const k44100 = "\x40\x0e\xac\x44\0\0\0\0\0\0";

// A FORM file of the given type around the chunks.
std::string Form(const char* type, const Bytes& chunks)
{
    // The FORM size counts the 4-byte type and the chunks, but not the 8 bytes of "FORM" and the
    // size itself.
    return Bytes().Text("FORM").BE32(uint32_t(chunks.Size() + 4)).Text(type).Raw(chunks.Get()).Get();
}

// "COMM" of a plain AIFF (18 bytes), or of an AIFC with a compression type and empty name.
Bytes Common(uint32_t channels, uint32_t frames, uint32_t bits, const char* rate = k44100,
             const char* compression = nullptr)
{
    // 18 bytes are 2 for channels, 4 for frames, 2 for bits and 10 for the rate. An AIFC adds 6:
    // the 4-byte compression type, a zero name length and one byte that keeps the chunk even.
    Bytes b;
    b.Text("COMM")
        .BE32(compression ? 24 : 18)
        .BE16(channels)
        .BE32(frames)
        .BE16(bits)
        .Raw(std::string(rate, 10));
    if (compression)
        b.Text(compression).U8(0).U8(0);
    return b;
}

// The chunk size covers the offset and block fields (8 bytes), the gap of `offset` zeros and the
// samples: 400 bytes of data behind an offset of 4 give 412. No pad byte is added after odd data.
Bytes Sound(const std::string& data, uint32_t offset = 0)
{
    Bytes b;
    b.Text("SSND").BE32(uint32_t(data.size() + 8 + offset)).BE32(offset).BE32(0).Zeros(offset).Raw(data);
    return b;
}

} // namespace

TEST(AIFFFile, SoxFilesReadAsLibsndfileReadsThem)
{
    TempDir dir;
    // These files go through LoadAIFFFile by path; the other AIFF tests here hand ReadAIFF a
    // stream built in memory.
    audiotest::ExpectSoxFilesRead(
        dir.Path(),
        {{"s8.aiff", "-c 2 -b 8", 2.0 / 127, 8}, // signed bytes
         {"s16.aiff", "-c 2 -b 16", 4e-5, 16},
         {"s24.aiff", "-c 1 -b 24", 2e-7, 24},
         {"s32.aiff", "-c 2 -b 32", 1e-7, 32},
         {"s16.aifc", "-c 2 -t aifc -b 16", 4e-5, 16},
         {"f32.aifc", "-c 2 -t aifc -b 32 -e floating-point", 0.0, 32},
         {"f64.aifc", "-c 2 -t aifc -b 64 -e floating-point", 1e-7, 64}},
        [](MAudioSample& sample, const MString& path) { sample.LoadAIFFFile(path); });
}

TEST(AIFFFile, RatesByteOrdersAndLayouts)
{
    EXPECT_EQ(DecodeExtended80(reinterpret_cast<const uint8_t*>(k44100)), 44100.0);
    // 0x400D is exponent 14 and 0xFA00 is 64000, so the value is 64000 * 2^(14-15) = 32000. The
    // next line sets only the sign bit (0xC0).
    EXPECT_EQ(DecodeExtended80(reinterpret_cast<const uint8_t*>("\x40\x0d\xfa\0\0\0\0\0\0\0")), 32000.0);
    EXPECT_EQ(DecodeExtended80(reinterpret_cast<const uint8_t*>("\xc0\x0d\xfa\0\0\0\0\0\0\0")), -32000.0);
    EXPECT_EQ(DecodeExtended80(reinterpret_cast<const uint8_t*>("\0\0\0\0\0\0\0\0\0\0")), 0.0);
    // An exponent of all ones with just the integer bit set is infinity; the decoder passes it on,
    // and ReadAIFF refuses such a rate in the header fault test.
    EXPECT_TRUE(std::isinf(DecodeExtended80(reinterpret_cast<const uint8_t*>("\x7f\xff\x80\0\0\0\0\0\0\0"))));

    // 100 stereo frames of 16 bits: 7F FF reads 1.0, big-endian in AIFF, little-endian in
    // AIFC "sowt"; an odd chunk before the common chunk is skipped with its pad byte.
    std::string big, little;
    for (int i = 0; i < 200; ++i)
    {
        // Values stay positive up to the last one, 199 * 100 = 19900, which is the right channel
        // of frame 99 and is checked below. The two strings hold the same numbers with their bytes
        // swapped.
        const uint16_t v = i == 0 ? 0x7fff : uint16_t(i * 100);
        big += char(v >> 8), big += char(v);
        little += char(v), little += char(v >> 8);
    }
    Bytes plain;
    // The size says 5 although 6 bytes follow, as the pad byte is not counted. A reader that
    // ignored it would look for "COMM" one byte early. The sound offset of 4 also makes the reader
    // step over four zeros before the first sample.
    plain.Text("ANNO").BE32(5).Text("hello").U8(0).Raw(Common(2, 100, 16).Get()).Raw(Sound(big, 4).Get());
    Bytes sowt;
    sowt.Text("FVER")
        .BE32(4)
        .BE32(0xA2805140)
        .Raw(Common(2, 100, 16, k44100, "sowt").Get())
        .Raw(Sound(little).Get());
    for (const std::string& file : {Form("AIFF", plain), Form("AIFC", sowt)})
    {
        MAudioSample sample;
        ByteStream stream(file);
        sample.ReadAIFF(stream);
        ASSERT_EQ(sample.GetChannelCount(), 2);
        ASSERT_EQ(sample.GetLength(), 100);
        EXPECT_EQ(sample.GetChannel(0)[0], 1.0f);
        // The factor is the float nearest 1/32767, so the comparison is exact only if the reader
        // multiplies in single precision by the same constant.
        EXPECT_EQ(sample.GetChannel(1)[99], 19900 * 3.0518509e-05f);
        EXPECT_EQ(sample.GetSampleRate(), 44100.0);
        EXPECT_EQ(sample.GetBitsPerSample(), 16);
    }

    // 24 bits 80 00 00 read -1.0000001.
    MAudioSample sample;
    // The explicit length 3 keeps the two zero bytes. The sound chunk is then 11 bytes, odd, and
    // the file ends without a pad byte, which the reader has to accept.
    ByteStream stream(
        Form("AIFF", Bytes().Raw(Common(1, 1, 24).Get()).Raw(Sound(std::string("\x80\0\0", 3)).Get())));
    sample.ReadAIFF(stream);
    EXPECT_EQ(sample.GetChannel(0)[0], -1.0000001f);
}

// Big-endian 16- and 24-bit data of one and two channels over several of the reader's pieces and
// a last partial one, odd in length: every sample is its formula's (sign-extended integer times
// the depth's float scale), as one sample at a time gives it.
TEST(AIFFFile, BigEndianFramesReadExactlyAcrossPieces)
{
    for (const uint32_t bits : {16u, 24u})
        for (const uint32_t channels : {1u, 2u})
        {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
            // Every combination gives slightly more than 65536 bytes: 24-bit stereo has 65536 / 6
            // + 7 = 10929 frames, or 65574 bytes. With 3- and 6-byte frames, 32768 is not a
            // multiple of the frame size, so a piece of that many bytes would end inside a frame.
            const uint32_t bytes = bits / 8, frames = 2 * 32768 / (bytes * channels) + 7;
            std::string data(size_t(frames) * channels * bytes, '\0');
            // A fixed seed for each combination makes the bytes the same on every run, so a
            // failing sample index can be reproduced.
            std::mt19937 rng(bits + channels);
            for (char& b : data)
                b = char(rng());
            data[0] = char(0x80), data[1] = 0; // the most negative value first
            // Only for 24 bits does the third byte belong to the first sample; for 16 bits it
            // starts the second and stays random.
            if (bytes == 3)
                data[2] = 0;
            ByteStream stream(Form("AIFF", Common(channels, frames, bits).Raw(Sound(data).Get())));
            MAudioSample sample;
            sample.ReadAIFF(stream);
            ASSERT_EQ(sample.GetLength(), int32_t(frames));
            ASSERT_EQ(sample.GetChannelCount(), int32_t(channels));
            for (uint32_t i = 0; i < frames * channels; ++i)
            {
                // Samples are interleaved in the file: number i belongs to channel i % channels
                // and frame i / channels.
                const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + size_t(i) * bytes;
                // The 24-bit bytes go into the top of a 32-bit word, so that the arithmetic shift
                // by 8 extends the sign: 80 00 00 becomes 0x80000000 and then -8388608.
                const float expected =
                    bytes == 2
                        ? float(int16_t(p[0] << 8 | p[1])) * 3.0518509e-05f
                        : float(int32_t(uint32_t(p[0] << 24 | p[1] << 16 | p[2] << 8)) >> 8) * 1.1920930e-07f;
                // ASSERT stops at the first wrong sample; EXPECT could print tens of thousands of
                // failures.
                ASSERT_EQ(sample.GetChannel(int32_t(i % channels))[i / channels], expected) << "sample " << i;
            }
            // A literal checks the extreme value independently of the formula above: -32768 *
            // 3.0518509e-05 is -1.0000305.
            EXPECT_EQ(sample.GetChannel(0)[0], bytes == 2 ? -1.0000305f : -1.0000001f);
        }
}

TEST(AIFFFile, EveryHeaderFaultHasItsMessage)
{
    // Eight bytes are exactly the 4 mono frames of 16 bits that `comm` announces, so rows using
    // both unchanged fail for their own fault and not for a wrong data size.
    const std::string data(8, '\x10');
    const std::string comm = Common(1, 4, 16).Get();
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The message depends on where reading stops. Bad chunk sizes, chunk order and common fields
    // give the "not an AIFF" text, but a sound chunk that is too long or too small for its offset
    // gives the samples text. In "sound smaller than its offset", 8 bytes less the 8 of fields and
    // the offset of 4 leave -4. The rate 8000 is well formed (64000 * 2^(12-15)) and still
    // refused.
    const Case cases[] = {
        {"not FORM", "RIFF\0\0\0\x10WAVE", "Invalid file contents. The stream is not an AIFF standard file."},
        {"form WAVE", Form("WAVE", Bytes().Raw(comm)),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"cut header", "FORM\0\0", "Could not read the required data from stream."},
        {"no sound chunk", Form("AIFF", Bytes().Raw(comm)), "Could not read the required data from stream."},
        {"sound before common", Form("AIFF", Sound(data).Raw(comm)),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"negative chunk",
         Form("AIFF", Bytes().Text("ANNO").BE32(uint32_t(-8)).Raw(comm).Raw(Sound(data).Get())),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"chunk beyond the file", Form("AIFF", Bytes().Raw(comm).Text("ANNO").BE32(1000).Zeros(10)),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"short common chunk", Form("AIFF", Bytes().Text("COMM").BE32(10).Zeros(10).Raw(Sound(data).Get())),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"no channels", Form("AIFF", Common(0, 4, 16).Raw(Sound(data).Get())),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"rate 8000", Form("AIFF", Common(1, 4, 16, "\x40\x0b\xfa\0\0\0\0\0\0\0").Raw(Sound(data).Get())),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"infinite rate", Form("AIFF", Common(1, 4, 16, "\x7f\xff\x80\0\0\0\0\0\0\0").Raw(Sound(data).Get())),
         "Invalid file contents. The stream is not an AIFF standard file."},
        {"4 bits", Form("AIFF", Common(1, 4, 4).Raw(Sound(data).Get())), "Invalid source bitrate."},
        {"12 bits", Form("AIFF", Common(1, 4, 12).Raw(Sound(data).Get())), "Invalid source bitrate."},
        {"sound smaller than its offset",
         Form("AIFF", Bytes().Raw(comm).Text("SSND").BE32(8).BE32(4).BE32(0).Zeros(4)),
         "Invalid file contents. Could not load AIFF samples."},
        {"cut sound", Form("AIFF", Bytes().Raw(comm).Text("SSND").BE32(1 << 30).BE32(0).BE32(0).Zeros(16)),
         "Invalid file contents. Could not load AIFF samples."},
    };
    for (const Case& c : cases)
    {
        // A new sample for each case, so that the length 0 checked below belongs to this failure
        // alone.
        MAudioSample sample;
        ByteStream stream(c.bytes);
        EXPECT_EQ(MessageOf([&] { sample.ReadAIFF(stream); }), c.message) << c.name;
        EXPECT_EQ(sample.GetLength(), 0) << c.name;
    }
}

TEST(MAFFile, ScaleValuesAndEveryFault)
{
    // Builds a MAF file in little-endian order. The number of values is independent of the channel
    // and sample counts, which lets a case announce more than it holds.
    const auto maf = [](const char* magic, int32_t rate, int32_t channels, int32_t samples, float scale,
                        const std::vector<int32_t>& values) {
        uint32_t scaleBits;
        // Copies the float's bit pattern; a cast would convert its value, and the NaN case could
        // not be written.
        std::memcpy(&scaleBits, &scale, 4);
        Bytes b;
        // The header is 4 + 32 + 4 * 4 + 8 = 60 bytes, hence the 59-byte case below.
        b.Text(magic)
            .Zeros(32)
            .LE32(uint32_t(rate))
            .LE32(uint32_t(channels))
            .LE32(uint32_t(samples))
            .LE32(scaleBits)
            .Zeros(8);
        for (int32_t v : values)
            b.LE32(uint32_t(v));
        return b.Get();
    };
    for (float scale : {1.0f, 0.5f})
    {
        MAudioSample sample;
        // Values are stored channel after channel, not interleaved: the first two are channel 0
        // and -2147483647 starts channel 1. Full scale therefore reads as the scale itself, 0.5
        // for a scale of 0.5.
        ByteStream stream(maf("MAF1", 44100, 2, 2, scale, {2147483647, 0, -2147483647, 1 << 30}));
        sample.ReadMAF(stream);
        ASSERT_EQ(sample.GetLength(), 2);
        EXPECT_EQ(sample.GetChannelCount(), 2);
        EXPECT_EQ(sample.GetChannel(0)[0], scale);
        EXPECT_EQ(sample.GetChannel(1)[0], -scale);
        EXPECT_EQ(sample.GetScale(), scale);
        EXPECT_EQ(sample.GetSampleRate(), 44100.0);
        EXPECT_EQ(sample.GetBitsPerSample(), 32);
    }
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // "one sample early" needs 2 * 2 values and has 3. A count of 0x7ffffff0 passes the header
    // check and fails on the file's size, while 0x7fffffff is already refused as a header. The
    // product 512 * 0x7ffffff0 does not fit in 32 bits, so the size has to be worked out in a
    // wider type.
    const Case cases[] = {
        {"59 bytes", maf("MAF1", 44100, 1, 1, 1.0f, {}).substr(0, 59), "No MAF header found."},
        {"magic", maf("MAF2", 44100, 1, 1, 1.0f, {5}), "Invalid MAF header."},
        {"no channels", maf("MAF1", 44100, 0, 1, 1.0f, {5}), "Invalid MAF header."},
        {"no samples", maf("MAF1", 44100, 1, 0, 1.0f, {5}), "Invalid MAF header."},
        {"rate 0", maf("MAF1", 0, 1, 1, 1.0f, {5}), "Invalid MAF header."},
        {"rate 8000", maf("MAF1", 8000, 1, 1, 1.0f, {5}), "Invalid MAF header."},
        {"NaN scale", maf("MAF1", 44100, 1, 1, std::nanf(""), {5}), "Invalid MAF header."},
        {"one sample early", maf("MAF1", 44100, 2, 2, 1.0f, {1, 2, 3}), "Could not load samples."},
        // Refused against the file's size before anything is allocated.
        {"65536 channels", maf("MAF1", 44100, 65536, 1, 1.0f, {1}), "Could not load samples."},
        {"2^40 samples", maf("MAF1", 44100, 512, 0x7ffffff0, 1.0f, {1}), "Could not load samples."},
        {"2^31 samples", maf("MAF1", 44100, 1, 0x7fffffff, 1.0f, {1}), "Invalid MAF header."},
    };
    for (const Case& c : cases)
    {
        MAudioSample sample;
        ByteStream stream(c.bytes);
        EXPECT_EQ(MessageOf([&] { sample.ReadMAF(stream); }),
                  std::string("Invalid file contents. ") + c.message)
            << c.name;
        // The first read has consumed its stream, so the error code is taken from a second one. It
        // reuses the sample, which must fail the same way after a failed read.
        EXPECT_EQ(CodeOf([&] {
                      ByteStream again(c.bytes);
                      sample.ReadMAF(again);
                  }),
                  256)
            << c.name;
    }
}
