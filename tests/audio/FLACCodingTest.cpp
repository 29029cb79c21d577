// FLAC coding: files from the flac tool decode as libsndfile decodes them, a round trip stays
// within 1e-6 and `flac -t` accepts our bytes, and damaged or hostile streams (no stream
// information, frames that disagree with it, wrong MD5, expansion beyond the caller's cap,
// failing streams) end in the system's messages.

#include "AudioTestSupport.h"

#include "audio/flac/MFLACCoding.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"

#include <FLAC/stream_encoder.h>

#include <cmath>

using audiotest::ByteStream;
using audiotest::MessageOf;
using thrumwell::test::MeasuredRun;
using thrumwell::test::RunMeasured;
using thrumwell::test::TempDir;

namespace
{

// A FLAC stream made by libFLAC itself, of any depth, rate and channel count, with its
// stream information completed (MD5 included) as a file's would be.
struct Encoded
{
    std::string bytes;
    size_t position = 0;
};

std::string EncodeWithLibFLAC(uint32_t channels, uint32_t bits, uint32_t rate, const std::vector<int32_t>& interleaved)
{
    Encoded out;
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, bits);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    FLAC__stream_encoder_init_stream(
        encoder,
        [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void* client) {
            Encoded& e = *static_cast<Encoded*>(client);
            if (e.position + bytes > e.bytes.size())
                e.bytes.resize(e.position + bytes);
            e.bytes.replace(e.position, bytes, reinterpret_cast<const char*>(buffer), bytes);
            e.position += bytes;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        },
        [](const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
            static_cast<Encoded*>(client)->position = size_t(offset);
            return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        },
        [](const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
            *offset = static_cast<Encoded*>(client)->position;
            return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
        },
        nullptr, &out);
    FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), uint32_t(interleaved.size() / channels));
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    return out.bytes;
}

std::vector<int32_t> Sine(int32_t frames, int32_t channels, double amplitude)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            values.push_back(int32_t(std::lround(amplitude * std::sin(0.01 * i * (c + 1)))));
    return values;
}

// Where the stream information's 34 bytes start (right behind "fLaC" and its block header).
constexpr size_t kStreamInfo = 8;

// A stream whose reads throw once a number of bytes went by.
class FailingStream : public ByteStream
{
public:
    FailingStream(const std::string& bytes, int64_t failAt) : ByteStream(bytes), m_failAt(failAt) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        if (GetPosition() + count > m_failAt)
            throw MException(MString(), "Could not read the required data from stream.", MException::StreamData);
        return ByteStream::Read(buffer, count);
    }
    void Write(const void* data, int64_t count) override
    {
        if (GetSize() + count > m_failAt)
            throw MException(MString(), "Disk full.", MException::StreamData);
        ByteStream::Write(data, count);
    }

private:
    int64_t m_failAt;
};

} // namespace

TEST(FLACCoding, FilesOfTheFlacToolReadAsLibsndfileReadsThem)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        const char* sox;
    };
    const Case cases[] = {{"s16", "-r 44100 -c 2 -b 16"}, {"s24", "-r 48000 -c 1 -b 24"}, {"s8", "-r 22050 -c 2 -b 8"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string wav = dir.File(std::string(c.name) + ".wav"), flac = dir.File(std::string(c.name) + ".flac");
        ASSERT_TRUE(audiotest::Run(std::string("sox -n ") + c.sox + " " + wav + " synth 0.5 sine 440 sine 1500 vol 0.99"));
        ASSERT_TRUE(audiotest::Run("flac -s -f -o " + flac + " " + wav)) << "flac must be installed";
        MAudioSample sample;
        sample.LoadFLACFile(MString::FromCString(flac.c_str()), 0x7fffffff);
        audiotest::ExpectMatches(sample, audiotest::ReadReference(flac), 1e-7);
        EXPECT_EQ(sample.GetBitsPerSample(), c.name[1] == '1' ? 16 : c.name[1] == '2' ? 24 : 8);
    }
}

TEST(FLACCoding, RoundTripWithinOneMillionthAndTheFlacToolAcceptsIt)
{
    TempDir dir;
    MAudioSample shape;
    shape.Allocate(1, 8192);
    for (int32_t i = 0; i < 8192; ++i)
        shape.GetChannel(0)[i] = float(std::sin(2 * M_PI * i / 8192.0) * 0.999);
    ASSERT_EQ(shape.GetBitsPerSample(), 32); // encodes as 24-bit
    MMemoryStream bytes;
    EncodeFLAC(shape, bytes);
    const std::string path = dir.Write("shape.flac", std::string(reinterpret_cast<const char*>(bytes.GetData()),
                                                                  size_t(bytes.GetSize())));
    EXPECT_TRUE(audiotest::Run("flac -t -s " + path));

    MAudioSample decoded;
    bytes.Seek(0, MStream::FromStart);
    DecodeFLAC(decoded, bytes, 8193); // what a generator keeps: its 8192 points
    ASSERT_EQ(decoded.GetLength(), 8192);
    EXPECT_EQ(decoded.GetBitsPerSample(), 24);
    EXPECT_EQ(decoded.GetSampleRate(), 48000.0);
    for (int32_t i = 0; i < 8192; ++i)
        ASSERT_NEAR(decoded.GetChannel(0)[i], shape.GetChannel(0)[i], 1e-6) << i;

    // Decoding again into a sample of the same format reuses its buffers.
    float* before = decoded.GetChannel(0);
    bytes.Seek(0, MStream::FromStart);
    DecodeFLAC(decoded, bytes, 8193);
    EXPECT_EQ(decoded.GetChannel(0), before);

    // 16-bit: full scale 32765; values beyond +-1 are held there and a NaN is written as 0,
    // so an old shape with stray values still saves.
    MAudioSample wild;
    wild.Allocate(2, 3);
    wild.SetBitsPerSample(16);
    const float left[3] = {2.0f, -3.0f, std::nanf("")}, right[3] = {0.5f, -1.0f, 1.0f};
    std::memcpy(wild.GetChannel(0), left, sizeof left);
    std::memcpy(wild.GetChannel(1), right, sizeof right);
    MMemoryStream wildBytes;
    EncodeFLAC(wild, wildBytes);
    wildBytes.Seek(0, MStream::FromStart);
    MAudioSample back;
    DecodeFLAC(back, wildBytes, 0x7fffffff);
    ASSERT_EQ(back.GetLength(), 3);
    const float scale = 65536.0f * 4.656612875245797e-10f;
    EXPECT_FLOAT_EQ(back.GetChannel(0)[0], 32765 * scale);
    EXPECT_FLOAT_EQ(back.GetChannel(0)[1], -32765 * scale);
    EXPECT_EQ(back.GetChannel(0)[2], 0.0f);
    EXPECT_FLOAT_EQ(back.GetChannel(1)[0], 16382 * scale);
}

TEST(FLACCoding, RatesDepthsAndChannelCounts)
{
    const auto decode = [](const std::string& bytes, MAudioSample& sample) {
        ByteStream stream(bytes);
        DecodeFLAC(sample, stream, 0x7fffffff);
    };
    MAudioSample sample;
    EXPECT_EQ(MessageOf([&] { decode(EncodeWithLibFLAC(1, 16, 8000, Sine(1000, 1, 1000)), sample); }),
              "Could not load FLAC file.");
    decode(EncodeWithLibFLAC(1, 16, 11000, Sine(1000, 1, 1000)), sample);
    EXPECT_EQ(sample.GetSampleRate(), 11000.0);

    // Every depth reads at full scale, the ones between the usual depths too.
    for (const uint32_t bits : {8u, 12u, 16u, 20u, 24u, 32u})
    {
        const int32_t top = bits == 32 ? INT32_MAX : (1 << (bits - 1)) - 1;
        decode(EncodeWithLibFLAC(1, bits, 44100, {top, -top - 1, top / 2}), sample);
        EXPECT_NEAR(sample.GetChannel(0)[0], 1.0, 1.0 / 128) << bits;
        EXPECT_EQ(sample.GetChannel(0)[1], -1.0f) << bits;
        EXPECT_NEAR(sample.GetChannel(0)[2], 0.5, 1.0 / 128) << bits;
        EXPECT_EQ(sample.GetBitsPerSample(), int32_t(bits));
    }

    decode(EncodeWithLibFLAC(8, 16, 44100, Sine(100, 8, 20000)), sample);
    EXPECT_EQ(sample.GetChannelCount(), 8);
    EXPECT_NEAR(sample.GetChannel(7)[50], 20000 * std::sin(0.01 * 50 * 8) / 32768.0, 1e-4);
}

TEST(FLACCoding, DamagedAndHostileStreamsFail)
{
    const std::string good = EncodeWithLibFLAC(1, 16, 44100, Sine(20000, 1, 10000));
    ASSERT_EQ(good.substr(0, 4), "fLaC");
    // Frames alone, without "fLaC" and the metadata blocks: no stream information.
    size_t frames = 4;
    for (bool last = false; !last;)
    {
        last = (uint8_t(good[frames]) & 0x80) != 0;
        frames += 4 + (size_t(uint8_t(good[frames + 1])) << 16 | size_t(uint8_t(good[frames + 2])) << 8 |
                       size_t(uint8_t(good[frames + 3])));
    }
    // Stream information saying stereo over mono frames: no frame may read a missing channel.
    std::string stereo = good;
    stereo[kStreamInfo + 12] = char(uint8_t(stereo[kStreamInfo + 12]) | 0x02);
    // A wrong MD5 of the audio (checked only when asked for), and a damaged frame (its CRC
    // fails it with or without the MD5).
    std::string md5 = good;
    md5[kStreamInfo + 20] = char(~md5[kStreamInfo + 20]);
    std::string damaged = good;
    damaged[good.size() / 2] = char(~damaged[good.size() / 2]);
    struct Case
    {
        const char* name;
        std::string bytes;
        FLACCheck check;
    };
    const Case cases[] = {{"frames only", good.substr(frames), FLACCheck::Frames},
                          {"channel count", stereo, FLACCheck::Frames},
                          {"MD5", md5, FLACCheck::FramesAndMD5},
                          {"damaged frame", damaged, FLACCheck::Frames},
                          {"damaged frame, MD5", damaged, FLACCheck::FramesAndMD5},
                          {"not FLAC", std::string(5000, 'x'), FLACCheck::Frames},
                          {"empty", "", FLACCheck::Frames}};
    for (const Case& c : cases)
    {
        MAudioSample sample;
        sample.Allocate(1, 3);
        sample.GetChannel(0)[0] = 0.25f;
        ByteStream stream(c.bytes);
        EXPECT_EQ(MessageOf([&] { DecodeFLAC(sample, stream, 0x7fffffff, c.check); }), "Could not load FLAC file.")
            << c.name;
        EXPECT_EQ(sample.GetLength(), 3) << c.name; // a failed decode leaves the sample as it was
        EXPECT_EQ(sample.GetChannel(0)[0], 0.25f) << c.name;
    }
    {
        // A cut file says what disagrees, and stays unloaded.
        MAudioSample sample;
        ByteStream stream(good.substr(0, good.size() - 100));
        EXPECT_EQ(MessageOf([&] { DecodeFLAC(sample, stream, 0x7fffffff); }),
                  "Could not load FLAC file: the header says 20000 samples per channel, the file holds 16384.");
        EXPECT_EQ(sample.GetLength(), 0);
    }
    {
        MAudioSample sample;
        ByteStream stream(md5);
        DecodeFLAC(sample, stream, 0x7fffffff, FLACCheck::Frames);
        EXPECT_EQ(sample.GetLength(), 20000) << "the audio is whole; only its MD5 is wrong";
    }

    // A few hundred bytes of silence stand for a million samples: the caller's cap stops them.
    MAudioSample silence;
    silence.SetFormat(1, 48000.0, 1 << 20, true);
    MMemoryStream silent;
    EncodeFLAC(silence, silent);
    EXPECT_LT(silent.GetSize(), 5000);
    silent.Seek(0, MStream::FromStart);
    MAudioSample capped;
    EXPECT_EQ(MessageOf([&] { DecodeFLAC(capped, silent, 8193); }),
              "Could not load FLAC file: it is longer than 8192 samples per channel.");
    silent.Seek(0, MStream::FromStart);
    DecodeFLAC(capped, silent, 0x7fffffff);
    EXPECT_EQ(capped.GetLength(), 1 << 20);

    // Exceptions of the streams stay out of libFLAC and come back as the system's messages.
    FailingStream reading(good, 3000);
    MAudioSample sample;
    EXPECT_EQ(MessageOf([&] { DecodeFLAC(sample, reading, 0x7fffffff); }), "Could not load FLAC file.");
    MAudioSample shape;
    shape.Allocate(1, 100000);
    for (int32_t i = 0; i < 100000; ++i)
        shape.GetChannel(0)[i] = float(std::sin(i * 0.37));
    FailingStream writing("", 5000);
    const std::string message = MessageOf([&] { EncodeFLAC(shape, writing); });
    EXPECT_EQ(message.rfind("Error encoding FLAC stream.", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Error encoding FLAC stream.").size()) << "libFLAC's text follows";

    // A short sample is all written when the encoder finishes.
    MAudioSample shortShape;
    shortShape.Allocate(1, 1000);
    for (int32_t i = 0; i < 1000; ++i)
        shortShape.GetChannel(0)[i] = float(std::sin(i * 0.37));
    FailingStream finishing("", 100);
    const std::string finished = MessageOf([&] { EncodeFLAC(shortShape, finishing); });
    EXPECT_EQ(finished.rfind("Error finishing FLAC stream.", 0), 0u) << finished;

    MAudioSample tooMany;
    tooMany.Allocate(9, 10);
    MMemoryStream nowhere;
    EXPECT_EQ(MessageOf([&] { EncodeFLAC(tooMany, nowhere); }).rfind("Error initializing FLAC encoder.", 0), 0u);
}

// A mono 16-bit 48 kHz stream that declares no total, of `frames` frames of 65,535 samples of
// silence each (a constant subframe), built by hand: libFLAC would take seconds to encode it.
std::string UndeclaredSilence(int32_t frames)
{
    const auto crc = [](const std::string& bytes, size_t from, int width, uint32_t polynomial) {
        uint32_t value = 0;
        const uint32_t top = 1u << (width - 1), mask = (top << 1) - 1;
        for (size_t i = from; i < bytes.size(); ++i)
        {
            value ^= uint32_t(uint8_t(bytes[i])) << (width - 8);
            for (int bit = 0; bit < 8; ++bit)
                value = ((value & top) ? (value << 1) ^ polynomial : value << 1) & mask;
        }
        return value;
    };
    std::string out = "fLaC";
    out += std::string("\x80\x00\x00\x22", 4); // the last metadata block: stream information
    out += std::string("\xff\xff\xff\xff", 4);  // block sizes
    out += std::string(6, '\0');                  // frame sizes unknown
    const uint64_t format = uint64_t(48000) << 44 | uint64_t(15) << 36; // mono, 16 bits, total 0
    for (int i = 7; i >= 0; --i)
        out += char(uint8_t(format >> (8 * i)));
    out += std::string(16, '\0'); // no MD5
    for (int32_t n = 0; n < frames; ++n)
    {
        const size_t start = out.size();
        out += std::string("\xff\xf8\x70\x08", 4); // 16-bit block size at the end, 16-bit mono
        if (n < 0x80)
            out += char(n);
        else if (n < 0x800)
            out += std::string{char(0xc0 | n >> 6), char(0x80 | (n & 0x3f))};
        else
            out += std::string{char(0xe0 | n >> 12), char(0x80 | ((n >> 6) & 0x3f)), char(0x80 | (n & 0x3f))};
        out += std::string("\xff\xfe", 2); // 65,535 samples
        out += char(crc(out, start, 8, 0x07));
        out += std::string(3, '\0'); // a constant subframe of 0
        const uint32_t check = crc(out, start, 16, 0x8005);
        out += char(check >> 8);
        out += char(check & 0xff);
    }
    return out;
}

// The stream information's total is checked against what arrives, and a declared length
// beyond the limit is refused before anything is decoded: 240 KB that declare 2^30 samples
// cost no gigabyte. The peak is measured in a child process.
TEST(FLACCoding, DeclaredLengthsAreCheckedAndBoundTheMemory)
{
    MAudioSample silence;
    silence.SetFormat(2, 48000.0, 1 << 20, true);
    MMemoryStream encoded;
    EncodeFLAC(silence, encoded);
    const std::string good(reinterpret_cast<const char*>(encoded.GetData()), size_t(encoded.GetSize()));
    // The 36-bit total: the low 4 bits of byte 13 of the stream information, then 4 bytes.
    const auto declaring = [&](uint64_t total) {
        std::string bytes = good;
        bytes[kStreamInfo + 13] = char((uint8_t(bytes[kStreamInfo + 13]) & 0xf0) | uint8_t(total >> 32));
        for (int i = 0; i < 4; ++i)
            bytes[kStreamInfo + 14 + i] = char(uint8_t(total >> (24 - 8 * i)));
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message; // null: decodes
    };
    const Case cases[] = {
        {"as declared", good, nullptr},
        {"undeclared", declaring(0), nullptr},
        {"declares more than arrives", declaring((1 << 20) + 1),
         "Could not load FLAC file: the header says 1048577 samples per channel, the file holds 1048576."},
        {"declares less than arrives", declaring((1 << 20) - 4096),
         "Could not load FLAC file: the header says 1044480 samples per channel, the file holds 1048576."},
        {"declares 2^30", declaring(uint64_t(1) << 30),
         "Could not load FLAC file: the header says 1073741824 samples per channel, the file holds 1048576."},
        // 16,500 frames of 65,535 silent samples in about 200 KB, no total declared: counted
        // against the limit before any buffer grows.
        {"undeclared, beyond the limit", UndeclaredSilence(16500),
         "Could not load FLAC file: it is longer than 268435456 samples per channel."},
    };
    for (const Case& c : cases)
    {
        const MeasuredRun run = RunMeasured([&] {
            ByteStream stream(c.bytes);
            MAudioSample sample;
            const std::string message = MessageOf([&] { DecodeFLAC(sample, stream, 0x7fffffff); });
            if (!c.message)
                return message.empty() && sample.GetLength() == (1 << 20) ? 0 : 1;
            return message == c.message ? 0 : 2;
        });
        EXPECT_EQ(run.code, 0) << c.name;
        // Two channels of 2^20 floats each, and their copy in the sample: 16 MiB.
        EXPECT_LT(run.peakGrowthBytes, int64_t(40) << 20)
            << c.name << ": " << (run.peakGrowthBytes >> 20) << " MiB";
    }
}
