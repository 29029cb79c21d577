// WAV files: files written by sox read as libsndfile reads them, every header fault ends in
// its message before anything is allocated, and the other chunks are kept.

#include "AudioTestSupport.h"

#include "audio/files/MWAVFile.h"
#include "support/TempDir.h"

#include <cstring>

using audiotest::Bytes;
using audiotest::ByteStream;
using audiotest::CodeOf;
using audiotest::MessageOf;
using thrumwell::test::TempDir;

namespace
{

// Bytes that start with a "fmt " chunk of 16 bytes.
Bytes Format(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits)
{
    // Whole bytes per sample, so 12 bits give 1 and 4 bits give 0. The fault tests pass extreme
    // values on purpose; the unsigned products here simply wrap.
    const uint32_t align = channels * (bits / 8);
    Bytes b;
    b.Text("fmt ").LE32(16).LE16(tag).LE16(channels).LE32(rate).LE32(rate * align).LE16(align).LE16(bits);
    return b;
}

// A RIFF WAVE file around the given chunks (the RIFF size is not read).
std::string Riff(const Bytes& chunks)
{
    return Bytes().Text("RIFF").LE32(uint32_t(chunks.Size() + 4)).Text("WAVE").Raw(chunks.Get()).Get();
}

// The values are interleaved by frame, so with two channels values[0] and values[1] are the left
// and right samples of the first frame. The data length counts bytes, two for each value.
std::string PCM16(uint32_t channels, const std::vector<int16_t>& values, uint32_t rate = 44100)
{
    Bytes chunks = Format(1, channels, rate, 16).Text("data").LE32(uint32_t(values.size() * 2));
    for (int16_t v : values)
        chunks.LE16(uint16_t(v));
    return Riff(chunks);
}

} // namespace

TEST(WAVFile, SoxFilesReadAsLibsndfileReadsThem)
{
    TempDir dir;
    // The number after the sox options is the allowed difference. It has to cover the different
    // scaling: libsndfile divides by 128 or 32768, while the reader here divides by 127 or 32767.
    // An 8-bit 255 reads as 1.00787 against 0.99219, a gap of 0.0157, just inside 2.0 / 127. The
    // 32-bit float files must match exactly.
    audiotest::ExpectSoxFilesRead(dir.Path(),
                                  {{"u8.wav", "-c 2 -b 8 -e unsigned", 2.0 / 127, 8},
                                   {"s16.wav", "-c 2 -b 16", 4e-5, 16},
                                   {"s16mono.wav", "-c 1 -b 16", 4e-5, 16},
                                   {"s24.wav", "-c 2 -b 24", 2e-7, 24}, // written in the extensible format
                                   {"s32.wav", "-c 2 -b 32", 1e-7, 32},
                                   {"f32.wav", "-c 2 -b 32 -e floating-point", 0.0, 32},
                                   {"f32x3.wav", "-c 3 -b 32 -e floating-point", 0.0, 32},
                                   {"f64.wav", "-c 2 -b 64 -e floating-point", 1e-7, 64}},
                                  [](MAudioSample& sample, const MString& path) {
                                      sample.LoadWAVFile(path);
                                      ASSERT_NE(sample.GetChunkList(), nullptr);
                                  });
}

TEST(WAVFile, ValuesAndLayouts)
{
    // 1000 stereo frames: the extremes of 16 bits.
    std::vector<int16_t> values(2000, 0);
    values[0] = 32767;
    values[1] = -32768;
    MAudioSample sample;
    ByteStream stream(PCM16(2, values));
    sample.ReadWAV(stream);
    ASSERT_EQ(sample.GetChannelCount(), 2);
    ASSERT_EQ(sample.GetLength(), 1000);
    EXPECT_EQ(sample.GetChannel(0)[0], 1.0f);
    // The divisor is 32767, so the positive extreme gives exactly 1 and the negative one goes
    // slightly past -1: -32768 / 32767 = -1.0000305. Code that uses the samples can't assume a
    // range of -1 to 1.
    EXPECT_EQ(sample.GetChannel(1)[0], -1.0000305f);
    EXPECT_EQ(sample.GetSampleRate(), 44100.0);

    // 8 bits are unsigned and centred on 127.
    Bytes eight = Format(1, 1, 22050, 8).Text("data").LE32(3).U8(127).U8(0).U8(255);
    ByteStream eightStream(Riff(eight));
    sample.ReadWAV(eightStream);
    EXPECT_EQ(sample.GetChannel(0)[0], 0.0f);
    // (255 - 127) / 127 = 1.0078740. The same sample object is read into again, so each read has
    // to replace the format and length of the one before.
    EXPECT_EQ(sample.GetChannel(0)[2], 1.0078740f);

    // A data chunk of 4001 bytes holds 1000 frames, and a 7-byte chunk before it is skipped
    // with its pad byte.
    Bytes odd = Format(1, 2, 48000, 16).Text("junk").LE32(7).Zeros(8).Text("data").LE32(4001).Zeros(4001);
    ByteStream oddStream(Riff(odd));
    sample.ReadWAV(oddStream);
    EXPECT_EQ(sample.GetLength(), 1000);

    // The extensible format with the float sub-format reads floats (the tag alone says
    // nothing about them).
    Bytes extensible;
    extensible.Text("fmt ").LE32(40).LE16(0xFFFE).LE16(1).LE32(48000).LE32(192000).LE16(4).LE16(32);
    // The length of 14 is passed explicitly because the literal contains zero bytes and would
    // otherwise end at the first one. The chunk adds up to its declared 40 bytes: 16 for the basic
    // fields, 2 for the extension size, then 2 + 4 + 16 for the 22 bytes of extension.
    extensible.LE16(22).LE16(32).LE32(4).LE16(3).Raw(std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14));
    const float x = 0.625f;
    uint32_t bits;
    // Copying the bytes gives the float's bit pattern without breaking the aliasing rules, and
    // LE32 then writes it in file order.
    std::memcpy(&bits, &x, 4);
    extensible.Text("data").LE32(4).LE32(bits);
    ByteStream extensibleStream(Riff(extensible));
    sample.ReadWAV(extensibleStream);
    EXPECT_EQ(sample.GetChannel(0)[0], 0.625f);
}

TEST(WAVFile, EveryHeaderFaultHasItsMessage)
{
    const std::string fmt16 = Format(1, 2, 44100, 16).Get();
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    auto chunks = [&](const Bytes& b) { return Riff(b); };
    // Sizes and the channel count are read as signed numbers, so 0x80000000 as a data size and
    // 0x8000 as a channel count count as negative. The rate is reported unsigned, as 2147483648.
    // Some messages serve two faults: a file that runs out of chunks gets the message of the chunk
    // still being looked for.
    const Case cases[] = {
        {"short header", "RIFF\x04\0\0\0WA", "No WAVe header found."},
        {"not RIFF", Bytes().Text("RIFX").LE32(4).Text("WAVE").Raw(fmt16).Get(),
         "The stream is not a RIFF standard file."},
        {"not WAVE", Bytes().Text("RIFF").LE32(4).Text("AVI ").Raw(fmt16).Get(), "Note a WAVe file."},
        {"cut identifier", chunks(Bytes().Text("fm")), "No chunk identifier found."},
        {"cut format", chunks(Bytes().Text("fmt ").LE32(16).LE16(1).LE16(2)), "No format chunk found."},
        {"format tag 2", chunks(Bytes().Text("fmt ").LE32(16).LE16(2).LE16(1).LE32(44100).Zeros(8)),
         "Invalid WAVe file format tag contents."},
        {"short format chunk", chunks(Bytes().Text("fmt ").LE32(10).LE16(1).LE16(1).LE32(44100).Zeros(8)),
         "No format chunk found."},
        {"cut data length", chunks(Bytes().Raw(fmt16).Text("data").LE16(1)), "No data chunk length found."},
        {"empty data", chunks(Bytes().Raw(fmt16).Text("data").LE32(0)), "Invalid data chunk length."},
        {"negative data", chunks(Bytes().Raw(fmt16).Text("data").LE32(0x80000000u)),
         "Invalid data chunk length."},
        {"cut chunk length", chunks(Bytes().Raw(fmt16).Text("LIST").LE16(1)),
         "No unknown chunk length found."},
        {"chunk length -3", chunks(Bytes().Raw(fmt16).Text("LIST").LE32(uint32_t(-3)).Zeros(8)),
         "Invalid unknown chunk length."},
        {"lying data size", chunks(Bytes().Raw(fmt16).Text("data").LE32(0x7fffffff).Zeros(64)),
         "The data chunk says 2147483647 bytes of samples, the file holds 64."},
        {"data before format", chunks(Bytes().Text("data").LE32(4).Zeros(4).Raw(fmt16)),
         "No format chunk found."},
        {"no data", chunks(Bytes().Raw(fmt16).Text("LIST").LE32(4).Zeros(4)), "No data chunk length found."},
        {"no chunks", chunks(Bytes()), "No format chunk found."},
        {"no channels", chunks(Format(1, 0, 44100, 16).Text("data").LE32(4).Zeros(4)),
         "The WAVe file declares 0 channels; at least 1 is needed."},
        {"negative channels", chunks(Format(1, 0x8000, 44100, 16).Text("data").LE32(4).Zeros(4)),
         "The WAVe file declares -32768 channels; at least 1 is needed."},
        {"rate 8000", chunks(Format(1, 1, 8000, 16).Text("data").LE32(4).Zeros(4)),
         "The WAVe file's sample rate of 8000 Hz is not supported (11000 to 9999999 Hz)."},
        {"rate 2^31", chunks(Format(1, 1, 0x80000000u, 16).Text("data").LE32(4).Zeros(4)),
         "The WAVe file's sample rate of 2147483648 Hz is not supported (11000 to 9999999 Hz)."},
    };
    for (const Case& c : cases)
    {
        MAudioSample sample;
        ByteStream stream(c.bytes);
        EXPECT_EQ(MessageOf([&] { sample.ReadWAV(stream); }), std::string("Invalid file contents. ") + c.message)
            << c.name;
        // The first read has used up its stream, so the code is checked on a new one. The same
        // sample takes both failed reads and must still be empty afterwards.
        EXPECT_EQ(CodeOf([&] { ByteStream again(c.bytes); sample.ReadWAV(again); }), 256) << c.name;
        EXPECT_EQ(sample.GetLength(), 0) << c.name;
    }

    // Depths without a converter fail with the conversion's own message (code 0), before
    // the sample is sized; 12 bits count as one byte.
    for (uint32_t bits : {12u, 4u, 0u})
    {
        Bytes b = Format(1, 1, 44100, bits).Text("data").LE32(8).Zeros(8);
        MAudioSample sample;
        ByteStream stream(Riff(b));
        EXPECT_EQ(MessageOf([&] { sample.ReadWAV(stream); }), "Invalid source bitrate.") << bits;
        EXPECT_EQ(sample.GetLength(), 0);
    }
}

TEST(WAVFile, OtherChunksAreKept)
{
    TempDir dir;
    Bytes smpl;
    // Nine 32-bit fields make 36 bytes and the loop's six make 24, which gives the chunk size of
    // 60 used below. The fourth field is the unity note 60; the loop runs from 100 to 900 with a
    // play count of 3.
    smpl.LE32(1).LE32(2).LE32(22675).LE32(60).LE32(0).LE32(0).LE32(0).LE32(1).LE32(0); // one loop
    smpl.LE32(7).LE32(0).LE32(100).LE32(900).LE32(0).LE32(3);
    Bytes inst;
    // Seven bytes, an odd size, so the chunk is followed by a pad byte below. The second byte,
    // 0xfe, is signed and must come back as a fine tune of -2.
    inst.U8(60).U8(0xfe).U8(3).U8(10).U8(100).U8(1).U8(127);
    // The "smpl" chunk behind a data chunk of odd size, once with the pad byte RIFF asks for
    // and once without (as some writers leave it out): found both times.
    for (bool pad : {true, false})
    {
        Bytes chunks = Format(1, 1, 44100, 8).Text("inst").LE32(7).Raw(inst.Get()).U8(0);
        chunks.Text("data").LE32(999).Zeros(999);
        if (pad)
            chunks.U8(0);
        chunks.Text("smpl").LE32(60).Raw(smpl.Get()).Text("note").LE32(3).Text("abc").U8(0);
        const std::string path = dir.Write(pad ? "padded.wav" : "unpadded.wav", Riff(chunks));
        MAudioSample sample;
        sample.LoadWAVFile(MString::FromCString(path.c_str()));
        EXPECT_EQ(sample.GetLength(), 999);
        const WAVChunkList* list = sample.GetChunkList();
        ASSERT_NE(list, nullptr);
        // The three records are "inst", "smpl" and "note" in file order; the format and data
        // chunks are not recorded.
        ASSERT_EQ(list->records.size(), 3u) << pad;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->records[2].GetData()), 4), "note");
        // A record keeps its 8-byte chunk header in front of the contents, so the size sits at
        // offset 4. "note" was written with 3 bytes.
        int32_t size;
        std::memcpy(&size, list->records[2].GetData() + 4, 4);
        EXPECT_EQ(size, 4); // rounded up to even
        EXPECT_TRUE(list->instrumentPresent && list->samplerPresent && list->loopPresent);
        EXPECT_EQ(list->instrument.unshiftedNote, 60);
        EXPECT_EQ(list->instrument.fineTune, -2);
        EXPECT_EQ(list->sampler.midiUnityNote, 60u);
        EXPECT_EQ(list->firstLoop.start, 100u);
        EXPECT_EQ(list->firstLoop.playCount, 3u);
    }

    // A chunk of 2 MB ends the walk; the samples and the chunks before it stay.
    {
        Bytes chunks = Format(1, 1, 44100, 8).Text("data").LE32(4).Zeros(4).Text("one ").LE32(2).Zeros(2);
        // 2 << 20 is 2097152 bytes. The walk stops at this chunk and does not skip over it, so
        // "two " is not recorded although it is well formed.
        chunks.Text("big ").LE32(2 << 20).Zeros(2 << 20).Text("two ").LE32(2).Zeros(2);
        const std::string path = dir.Write("big.wav", Riff(chunks));
        MAudioSample sample;
        sample.LoadWAVFile(MString::FromCString(path.c_str()));
        EXPECT_EQ(sample.GetLength(), 4);
        ASSERT_EQ(sample.GetChunkList()->records.size(), 1u);
    }

    // A broken chunk behind the samples: its error stays inside the chunk walk.
    {
        Bytes chunks = Format(1, 1, 44100, 8).Text("data").LE32(4).Zeros(4).Text("one ").LE32(2).Zeros(2);
        chunks.Text("bad ").LE32(uint32_t(-8));
        const std::string path = dir.Write("broken.wav", Riff(chunks));
        MAudioSample sample;
        sample.LoadWAVFile(MString::FromCString(path.c_str()));
        EXPECT_EQ(sample.GetLength(), 4);
        EXPECT_EQ(sample.GetChunkList()->records.size(), 1u);
        // LoadWAVFile hides the error because the samples are already good. Calling Read directly
        // on the same bytes shows that the walk itself does throw, and that it starts at the RIFF
        // header and not behind the samples.
        WAVChunkList list;
        ByteStream stream(Riff(chunks));
        EXPECT_EQ(MessageOf([&] { list.Read(stream); }), "Invalid file contents. The file format seems to be broken.");
    }

    // Thousands of empty chunks keep at most kKeptRecords records.
    {
        Bytes chunks = Format(1, 1, 44100, 8).Text("data").LE32(2).Zeros(2);
        // An empty chunk takes just 8 bytes in the file, so a small file can hold a great many.
        // Going 100 past the limit shows that Read drops the surplus without throwing.
        for (int i = 0; i < WAVChunkList::kKeptRecords + 100; ++i)
            chunks.Text("tiny").LE32(0);
        WAVChunkList list;
        ByteStream stream(Riff(chunks));
        list.Read(stream);
        EXPECT_EQ(list.records.size(), size_t(WAVChunkList::kKeptRecords));
    }
}
