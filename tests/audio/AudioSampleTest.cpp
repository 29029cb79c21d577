// The in-memory sample: buffers and guards, borrowing, the conversion of interleaved frames,
// resampling and rendering.

#include "AudioTestSupport.h"

#include "audio/sample/MSampleConversion.h"
#include "audio/sample/MSampleRendering.h"

#include <cmath>
#include <cstdint>
#include <vector>

using audiotest::MessageOf;

namespace
{

void ExpectGuardsZero(const MAudioSample& sample)
{
    for (int32_t c = 0; c < sample.GetChannelCount(); ++c)
    {
        const float* data = sample.GetChannel(c);
        const int32_t n = sample.GetLength();
        EXPECT_EQ(data[-1], 0.0f);
        EXPECT_EQ(data[n], 0.0f);
        EXPECT_EQ(data[n + 1], 0.0f);
        EXPECT_EQ(data[n + 2], 0.0f);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data - 1) % 32, 0u);
    }
}

} // namespace

TEST(AudioSample, AllocationKeepsGuardsAndAlignment)
{
    MAudioSample sample;
    EXPECT_EQ(sample.GetSampleRate(), 48000.0);
    EXPECT_EQ(sample.GetBitsPerSample(), 32);
    EXPECT_EQ(sample.GetLength(), 0);
    sample.Allocate(3, 1001);
    ASSERT_EQ(sample.GetBufferCount(), 3);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 1001; ++i)
            sample.GetChannel(c)[i] = 0.5f; // every sample writable
    ExpectGuardsZero(sample);

    // The same format again changes nothing; a new one frees and allocates.
    float* before = sample.GetChannel(0);
    sample.Allocate(3, 1001);
    EXPECT_EQ(sample.GetChannel(0), before);
    sample.Allocate(2, 7);
    EXPECT_EQ(sample.GetLength(), 7);
    ExpectGuardsZero(sample);

    // After Free the channel count stays: Allocate(count, 0) is then nothing at all.
    sample.Free();
    EXPECT_EQ(sample.GetChannelCount(), 2);
    sample.Allocate(2, 0);
    EXPECT_EQ(sample.GetBufferCount(), 0);
    EXPECT_EQ(sample.GetChannel(0), nullptr);

    // Impossible lengths fail before any allocation and leave the sample empty.
    EXPECT_EQ(MessageOf([&] { sample.Allocate(1, -5); }), "Out of memory.");
    EXPECT_EQ(MessageOf([&] { sample.Allocate(1, MAudioSample::kMaxLength + 1); }), "Out of memory.");
    EXPECT_EQ(sample.GetLength(), 0);
}

TEST(AudioSample, BorrowingNeverFreesTheOwnersBuffers)
{
    std::vector<float> left(100, 1.0f), right(100, 2.0f);
    float* tables[2] = {left.data(), right.data()};
    {
        MAudioSample external;
        external.AttachExternal(tables, 2, 90, 10);
        EXPECT_TRUE(external.IsBorrowed());
        EXPECT_EQ(external.GetChannel(1), right.data() + 10);
        EXPECT_EQ(external.GetLength(), 90);
    } // destroyed while borrowing: nothing freed (the sanitizer build would see it)

    MAudioSample owner;
    owner.Allocate(2, 50);
    owner.SetName("take");
    owner.SetSampleRate(44100.0);
    MAudioSample view;
    view.AttachView(owner, 0x7fffffff, 0);
    EXPECT_EQ(view.GetChannel(1), owner.GetChannel(1));
    EXPECT_EQ(view.GetLength(), 50);
    EXPECT_EQ(view.GetSampleRate(), 44100.0);
    EXPECT_EQ(thrumwell::test::Str(view.GetName()), "take");
    view.AttachView(owner, 20, 5);
    EXPECT_EQ(view.GetLength(), 20);
    EXPECT_EQ(view.GetAllocatedLength(), 50);
    EXPECT_EQ(view.GetChannel(0), owner.GetChannel(0) + 5);
    view.Detach();
    EXPECT_FALSE(view.IsBorrowed());
    EXPECT_EQ(view.GetLength(), 0);
    view.Free();
    EXPECT_EQ(owner.GetChannel(0)[-1], 0.0f); // the owner's buffers are still its own
}

TEST(AudioSample, SetFormatReallocatesOnlyOnChangeAndClears)
{
    MAudioSample sample;
    sample.SetFormat(2, 44100.0, 64, true);
    EXPECT_EQ(sample.GetSampleRate(), 44100.0);
    EXPECT_EQ(sample.GetChannel(1)[63], 0.0f);
    float* before = sample.GetChannel(0);
    before[3] = 7.0f;
    sample.SetFormat(2, 44100.0 + 1e-12, 64, false);
    EXPECT_EQ(sample.GetChannel(0), before);
    EXPECT_EQ(before[3], 7.0f);
    sample.SetFormat(2, 44100.0, 64, true);
    EXPECT_EQ(before[3], 0.0f);
    sample.SetFormat(2, 48000.0, 64, false);
    EXPECT_EQ(sample.GetSampleRate(), 48000.0);
}

TEST(AudioSample, InterleavedConversionCases)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t bits;
        bool isFloat;
        float expected;
    };
    auto pack = [](auto value) {
        std::vector<uint8_t> b(sizeof value);
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    };
    const Case cases[] = {
        {"8-bit 127", {127}, 8, false, 0.0f},
        {"8-bit 0", {0}, 8, false, -1.0f},
        {"8-bit 255", {255}, 8, false, 1.0078740f},
        {"16-bit 32767", pack(int16_t(32767)), 16, false, 1.0f},
        {"16-bit -32768", pack(int16_t(-32768)), 16, true, -1.0000305f},
        {"24-bit 80 00 00", {0x00, 0x00, 0x80}, 24, false, -1.0000001f},
        {"32-bit int max", pack(int32_t(2147483647)), 32, false, 1.0f},
        {"32-bit float", pack(0.3f), 32, true, 0.3f},
        {"32-bit float NaN", pack(std::nanf("")), 32, true, 0.0f},
        {"32-bit float inf", pack(-INFINITY), 32, true, -100.0f},
        {"64-bit float 1000", pack(1000.0), 64, true, 100.0f},
        {"64-bit float -0.25", pack(-0.25), 64, true, -0.25f},
        {"64-bit int", pack(int64_t(1) << 62), 64, false, 0.5f},
    };
    for (const Case& c : cases)
    {
        MAudioSample sample;
        ConvertInterleavedSamples(sample, c.bytes.data(), int64_t(c.bytes.size()), c.bits, 1, c.isFloat, 0, 0);
        ASSERT_EQ(sample.GetLength(), 1) << c.name;
        EXPECT_EQ(sample.GetChannel(0)[0], c.expected) << c.name;
    }
}

TEST(AudioSample, ConversionLayoutsAndFailures)
{
    // Stereo frames with one extra channel skipped, a partial frame at the end ignored.
    const int16_t frames[] = {100, -200, 7, 300, -400, 7, 1};
    MAudioSample sample;
    sample.SetSampleRate(22050.0);
    ConvertInterleavedSamples(sample, frames, sizeof frames, 16, 2, false, 1, 0);
    ASSERT_EQ(sample.GetLength(), 2);
    EXPECT_EQ(sample.GetChannelCount(), 2);
    EXPECT_EQ(sample.GetSampleRate(), 22050.0);
    EXPECT_EQ(sample.GetChannel(1)[1], -400 * 3.0518509e-05f);

    // A positive offset writes into the room the caller made; beyond it is refused.
    sample.Allocate(2, 4);
    ConvertInterleavedSamples(sample, frames, 12, 16, 2, false, 1, 2);
    EXPECT_EQ(sample.GetChannel(0)[3], 300 * 3.0518509e-05f);
    EXPECT_EQ(MessageOf([&] { ConvertInterleavedSamples(sample, frames, 12, 16, 2, false, 1, 3); }),
              "Index out of range.");

    // 32-bit float stereo takes the pair split; both channels hold their values.
    const float pairs[] = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f, 0.5f, -0.5f};
    ConvertInterleavedSamples(sample, pairs, sizeof pairs, 32, 2, true, 0, 0);
    ASSERT_EQ(sample.GetLength(), 5);
    EXPECT_EQ(sample.GetChannel(1)[4], -0.5f);
    EXPECT_EQ(sample.GetChannel(0)[2], 0.3f);

    // An unknown depth fails after the sample was sized (12 bits count as one byte each).
    EXPECT_EQ(MessageOf([&] { ConvertInterleavedSamples(sample, frames, 6, 12, 1, false, 0, 0); }),
              "Invalid source bitrate.");
    EXPECT_EQ(sample.GetLength(), 6);
    EXPECT_EQ(MessageOf([&] { ConvertInterleavedSamples(sample, frames, 6, 4, 1, false, 0, 0); }),
              "Invalid source bitrate.");
}

TEST(AudioSample, SincTableAndResampling)
{
    const double* table = GetSincTable();
    EXPECT_EQ(table[0], 0.8314723729548406);
    EXPECT_NEAR(table[128], 0.1586992324220288, 1e-5);
    EXPECT_NEAR(table[1024], 0.014894145069194628, 1e-5);
    EXPECT_NEAR(table[2048], -0.0002483677962776488, 1e-6);
    EXPECT_EQ(table[kSincTableSize - 1], 0.0);

    MAudioSample one;
    one.Allocate(1, 1);
    one.GetChannel(0)[0] = 1.0f;
    one.SetName("one");
    one.Resample(8192, true, false);
    ASSERT_EQ(one.GetLength(), 8192);
    EXPECT_FLOAT_EQ(one.GetChannel(0)[0], 0.8314724f);
    EXPECT_EQ(thrumwell::test::Str(one.GetName()), "one");
    ExpectGuardsZero(one);

    // The same length changes nothing, also with the ratio scaling.
    float* before = one.GetChannel(0);
    one.Resample(8192, true, true);
    EXPECT_EQ(one.GetChannel(0), before);

    // A slow sine comes through both methods almost unchanged, and the ratio scaling
    // multiplies by old / new length.
    for (bool sinc : {true, false})
    {
        MAudioSample sine;
        sine.Allocate(2, 3000);
        for (int32_t i = 0; i < 3000; ++i)
            sine.GetChannel(0)[i] = sine.GetChannel(1)[i] = float(std::sin(2 * M_PI * i / 300.0));
        sine.Resample(2000, sinc, true);
        ASSERT_EQ(sine.GetLength(), 2000);
        for (int32_t i = 40; i < 1960; i += 7)
            ASSERT_NEAR(sine.GetChannel(1)[i], 1.5 * std::sin(2 * M_PI * i / 200.0), sinc ? 2e-3 : 5e-3)
                << (sinc ? "sinc " : "linear ") << i;
        ExpectGuardsZero(sine);
    }

    // An empty sample resamples to silence.
    MAudioSample empty;
    empty.SetFormat(1, 48000.0, 0, false);
    empty.Free();
    empty.Resample(16, true, false);
    EXPECT_EQ(empty.GetLength(), 16);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(empty.GetChannel(0)[i], 0.0f);
}

TEST(AudioSample, RenderSampleStepsClearsAndAccumulates)
{
    MAudioSample source;
    source.Allocate(1, 10);
    for (int32_t i = 0; i < 10; ++i)
        source.GetChannel(0)[i] = float(i);
    MAudioSample target;
    target.Allocate(2, 3000);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 3000; ++i)
            target.GetChannel(c)[i] = 5.0f;

    // Starting 1.5 samples early at half speed: three cleared frames, then 0, 0.5, 1, ...,
    // up to the frames that can be read, then cleared to the end.
    double end = RenderSample(target, 0, 40, source, -1.5, 0.5, 2.0f, false);
    for (int32_t c = 0; c < 2; ++c)
    {
        const float* out = target.GetChannel(c);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[2], 0.0f);
        EXPECT_EQ(out[3], 0.0f);
        EXPECT_EQ(out[4], 1.0f);
        EXPECT_EQ(out[7], 4.0f);
        EXPECT_EQ(out[20], 17.0f);
        EXPECT_EQ(out[21], 0.0f); // position 9 (readable) is the one left out
        EXPECT_EQ(out[39], 0.0f);
        EXPECT_EQ(out[40], 5.0f);
    }
    EXPECT_EQ(end, 9.0); // the position after the last frame read

    // Accumulating leaves the frames before the start untouched and adds the rest.
    for (int32_t i = 0; i < 8; ++i)
        target.GetChannel(0)[i] = 1.0f;
    RenderSample(target, 0, 8, source, -1.0, 1.0, 1.0f, true);
    EXPECT_EQ(target.GetChannel(0)[0], 1.0f);
    EXPECT_EQ(target.GetChannel(0)[1], 1.0f);
    EXPECT_EQ(target.GetChannel(0)[3], 3.0f);

    // More than one piece: 2500 frames from a long ramp at step 1 copy it.
    MAudioSample ramp;
    ramp.Allocate(1, 4000);
    for (int32_t i = 0; i < 4000; ++i)
        ramp.GetChannel(0)[i] = float(i) * 0.25f;
    end = RenderSample(target, 100, 2500, ramp, 10.0, 1.0, 1.0f, false);
    EXPECT_EQ(end, 2510.0);
    EXPECT_EQ(target.GetChannel(1)[100 + 2499], 2509 * 0.25f);
    EXPECT_EQ(target.GetChannel(0)[100 + 1024], 1034 * 0.25f);
}
