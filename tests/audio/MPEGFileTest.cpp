// MPEG audio: files from lame decode as libsndfile decodes them (tags in front skipped), mono
// stays one channel, loud audio is held to -1 .. +1, and bytes without frames give nothing.

#include "AudioTestSupport.h"

#include "support/TempDir.h"

using audiotest::ByteStream;
using thrumwell::test::TempDir;

TEST(MPEGFile, FilesOfLameReadAsLibsndfileReadsThem)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        const char* sox;
        const char* lame;
        int32_t channels;
    };
    const Case cases[] = {
        {"stereo", "-r 44100 -c 2", "--tt Title --ta Artist --add-id3v2 --pad-id3v2-size 3000", 2},
        {"mono", "-r 22050 -c 1", "-m m", 1},
        {"loud", "-r 48000 -c 2", "", 2}, // clips: held to +-1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string wav = dir.File(std::string(c.name) + ".wav"),
                          mp3 = dir.File(std::string(c.name) + ".mp3");
        const std::string gain = std::string(c.name) == "loud" ? "square 100 gain 3" : "sine 1000 vol 0.5";
        ASSERT_TRUE(
            audiotest::Run(std::string("sox -n -b 16 ") + c.sox + " " + wav + " synth 0.7 sine 440 " + gain));
        ASSERT_TRUE(audiotest::Run(std::string("lame --quiet ") + c.lame + " " + wav + " " + mp3))
            << "lame must be installed (scripts/setup-deps)";
        MAudioSample sample;
        sample.LoadMPEGFile(MString::FromCString(mp3.c_str()));
        EXPECT_EQ(sample.GetChannelCount(), c.channels);
        audiotest::Reference reference = audiotest::ReadReference(mp3);
        // libsndfile hands out the decoder's floats unheld.
        for (auto& channel : reference.channels)
            for (float& v : channel)
                v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
        audiotest::ExpectMatches(sample, reference, 1e-6);
        float peak = 0.0f;
        for (int32_t i = 0; i < sample.GetLength(); ++i)
            peak = std::max(peak, std::fabs(sample.GetChannel(0)[i]));
        EXPECT_LE(peak, 1.0f);
        if (std::string(c.name) == "loud")
        {
            EXPECT_EQ(peak, 1.0f);
        }
    }
}

TEST(MPEGFile, AStreamTurningStereoCopiesWhatTheFirstChannelHeld)
{
    // A mono stream of several decode blocks, then stereo frames of two different tones.
    TempDir dir;
    std::string bytes;
    const std::pair<const char*, const char*> parts[] = {{"-c 1", "synth 1 sine 440"},
                                                         {"-c 2", "synth 0.5 sine 440 sine 1000"}};
    for (const auto& [channels, synth] : parts)
    {
        const std::string wav = dir.File("part.wav"), mp3 = dir.File("part.mp3");
        ASSERT_TRUE(audiotest::Run(std::string("sox -n -b 16 -r 44100 ") + channels + " " + wav + " " +
                                   synth + " vol 0.5"));
        // The first part tells its own length, which the second outgrows.
        ASSERT_TRUE(
            audiotest::Run(std::string("lame --quiet ") + (bytes.empty() ? "" : "-t ") + wav + " " + mp3));
        bytes += thrumwell::test::ReadFileBytes(mp3);
    }
    MAudioSample sample;
    ByteStream stream(bytes);
    sample.ReadMPEG(stream);
    ASSERT_EQ(sample.GetChannelCount(), 2);
    ASSERT_GE(sample.GetLength(), 66150);
    const float *left = sample.GetChannel(0), *right = sample.GetChannel(1);
    for (int32_t i = 0; i < 44100; ++i)
        ASSERT_EQ(left[i], right[i]) << i;
    float difference = 0.0f;
    for (int32_t i = 48000; i < 66000; ++i)
        difference = std::max(difference, std::fabs(left[i] - right[i]));
    EXPECT_GT(difference, 0.1f);
}

// A stream that ends before the length its header tells gives what it holds: the same samples
// as the whole stream, up to where it ends.
TEST(MPEGFile, AStreamShorterThanItsHeaderSaysGivesWhatItHolds)
{
    TempDir dir;
    const std::string wav = dir.File("s.wav"), mp3 = dir.File("s.mp3");
    ASSERT_TRUE(audiotest::Run("sox -n -b 16 -r 44100 -c 2 " + wav + " synth 2 sine 440 sine 1000 vol 0.5"));
    ASSERT_TRUE(audiotest::Run("lame --quiet " + wav + " " + mp3));
    const std::string bytes = thrumwell::test::ReadFileBytes(mp3);
    MAudioSample whole, cut;
    ByteStream wholeStream(bytes), cutStream(bytes.substr(0, bytes.size() * 2 / 3));
    whole.ReadMPEG(wholeStream);
    cut.ReadMPEG(cutStream);
    ASSERT_EQ(whole.GetLength(), 88200);
    ASSERT_EQ(cut.GetChannelCount(), 2);
    EXPECT_GT(cut.GetLength(), 50000);
    ASSERT_LT(cut.GetLength(), whole.GetLength());
    for (int32_t c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(cut.GetChannel(c), cut.GetChannel(c) + cut.GetLength(), whole.GetChannel(c)))
            << c;
    EXPECT_EQ(cut.GetChannel(0)[cut.GetLength()], 0.0f) << "the guard samples after the end";
}

TEST(MPEGFile, BytesWithoutFramesGiveAnEmptySample)
{
    std::string noise(300000, '\0');
    uint32_t x = 12345;
    for (char& b : noise)
        b = char((x = x * 1103515245 + 12345) >> 24 & 0x7f); // no 0xff: no frame sync anywhere
    for (const std::string& bytes : {std::string(), noise})
    {
        MAudioSample sample;
        sample.Allocate(2, 10);
        ByteStream stream(bytes);
        sample.ReadMPEG(stream);
        EXPECT_EQ(sample.GetLength(), 0);
        EXPECT_EQ(sample.GetBufferCount(), 0);
    }
}
