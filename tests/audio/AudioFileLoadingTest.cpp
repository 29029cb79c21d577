// Loading by extension, the fallback chain for other names, and paths that are no regular file.

#include "AudioTestSupport.h"

#include "audio/files/MAudioFileLoading.h"
#include "audio/flac/MFLACCoding.h"
#include "support/TempDir.h"

#include <sys/stat.h>

using audiotest::MessageOf;
using thrumwell::test::Str;
using thrumwell::test::TempDir;

namespace
{

MString Path(const std::string& path)
{
    return MString::FromCString(path.c_str());
}

} // namespace

TEST(AudioFileLoading, ExtensionsOfPaths)
{
    // The extension is what follows the last dot after the last separator, and both slashes
    // separate: the dot in "a.b" is in a folder and does not count. Case is kept, a final dot
    // gives nothing, and a name that is only an extension still has one.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\a.b\\sound", ""}, {"x/y.WAV", "WAV"},   {"take.aiffx", "aiffx"}, {"a/b.c/d", ""},
        {"noname", ""},         {"a\\b/c.mp3", "mp3"}, {"dots..", ""},         {".flac", "flac"},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(Str(GetExtension(Path(path))), extension) << path;
}

TEST(AudioFileLoading, ByExtensionThenTheFallbackChain)
{
    TempDir dir;
    // 0.1 s at 44100 Hz is 4410 frames, the length expected below. The other three files are made
    // from this one, so a missing tool ends the test here.
    ASSERT_TRUE(audiotest::Run("sox -n -r 44100 -c 1 -b 16 " + dir.File("tone.wav") + " synth 0.1 sine 440"));
    ASSERT_TRUE(audiotest::Run("sox " + dir.File("tone.wav") + " " + dir.File("tone.aif")));
    ASSERT_TRUE(audiotest::Run("flac -s -o " + dir.File("tone.flac") + " " + dir.File("tone.wav")));
    ASSERT_TRUE(audiotest::Run("lame --quiet " + dir.File("tone.wav") + " " + dir.File("tone.mp3")));
    // The contents are kept in memory so that each can be written again under a name that does not
    // match its format.
    const std::string wav = thrumwell::test::ReadFileBytes(dir.File("tone.wav"));
    const std::string aiff = thrumwell::test::ReadFileBytes(dir.File("tone.aif"));
    const std::string flac = thrumwell::test::ReadFileBytes(dir.File("tone.flac"));
    const std::string mp3 = thrumwell::test::ReadFileBytes(dir.File("tone.mp3"));
    ASSERT_FALSE(wav.empty() || aiff.empty() || flac.empty() || mp3.empty());

    struct Case
    {
        const char* name;
        const std::string* bytes;
        int32_t length; // 0: fails
        const char* message;
    };
    // A known extension binds the file to one reader: AIFF data named "broken.wav" fails with the
    // RIFF message, though the same data as "take.dat" loads through the chain. MP3 data named
    // "song.bin" fails because the chain does not try MPEG.
    const Case cases[] = {
        {"y.WAV", &wav, 4410, ""},
        {"x.dat", &wav, 4410, ""},             // step 1
        {"take.aiffx", &aiff, 4410, ""},       // by its "aif" start
        {"take.dat", &aiff, 4410, ""},         // step 2
        {"sound.bin", &flac, 4410, ""},        // step 4
        {"song.mpeg", &mp3, 4410, ""},         // MPEG only for its own extensions
        {"song.bin", &mp3, 0, "Unknown audio format "},
        {"broken.wav", &aiff, 0, "Invalid file contents. The stream is not a RIFF standard file."},
        {"broken.flac", &wav, 0, "Could not load FLAC file."},
    };
    for (const Case& c : cases)
    {
        // The path is kept because the "Unknown audio format" message ends with it and the folder
        // is a temporary one.
        const std::string path = dir.Write(c.name, *c.bytes);
        MAudioSample sample;
        const std::string message = MessageOf([&] { sample.LoadFile(Path(path)); });
        if (c.length > 0)
        {
            EXPECT_EQ(message, "") << c.name;
            EXPECT_EQ(sample.GetLength(), c.length) << c.name; // lame keeps the length exactly
        }
        else if (std::string(c.message) == "Unknown audio format ")
            EXPECT_EQ(message, c.message + path + ".") << c.name;
        else
            EXPECT_EQ(message, c.message) << c.name;
    }

    // A file that a reader takes but that holds no frame: empty through the fallback chain.
    const std::string empty = dir.Write(
        "empty.dat", audiotest::Bytes()
                         .Text("RIFF").LE32(38).Text("WAVE").Text("fmt ").LE32(16).LE16(1).LE16(2).LE32(44100)
                         .LE32(176400).LE16(4).LE16(16).Text("data").LE32(2).Zeros(2).Get());
    // The file's data chunk has 2 bytes, but a stereo frame of 16 bits takes 4, so it holds 2 / 4
    // = 0 whole frames.
    MAudioSample sample;
    EXPECT_EQ(MessageOf([&] { sample.LoadFile(Path(empty)); }), "Empty audio file.");
}

TEST(AudioFileLoading, OnlyRegularFilesAreRead)
{
    TempDir dir;
    // One pipe has a known extension and goes straight to its reader; the other goes through the
    // fallback chain.
    ASSERT_EQ(mkfifo(dir.File("pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("folder.flac").c_str(), 0700), 0);
    // Starts with the quote that closes the path in the message.
    const std::string refused = "\" could not be opened. Make sure that it exists.\nError: \"Not a regular file\".";
    MAudioSample sample;
    // A pipe without a writer would block an ordinary open for good.
    EXPECT_EQ(MessageOf([&] { sample.LoadFile(Path(dir.File("pipe.wav"))); }),
              "File \"" + dir.File("pipe.wav") + refused);
    EXPECT_EQ(MessageOf([&] { sample.LoadFile(Path(dir.File("folder.flac"))); }),
              "File \"" + dir.File("folder.flac") + refused);
    // The device opens without error and never ends, so it has to be refused by its kind and not
    // by a failed open or read.
    EXPECT_EQ(MessageOf([&] { sample.LoadMAFFile(Path("/dev/zero")); }), "File \"/dev/zero" + refused);
    // Through the chain the refusals of the single readers do not show; only the final message
    // does. None of them may block on the pipe.
    EXPECT_EQ(MessageOf([&] { sample.LoadFile(Path(dir.File("pipe.dat"))); }),
              "Unknown audio format " + dir.File("pipe.dat") + ".");
    // Searching backwards from position 0 tests only that the message starts with this text; the
    // rest is left open.
    EXPECT_EQ(MessageOf([&] { sample.LoadMPEGFile(Path(dir.File("missing.mp3"))); }).rfind("File \"", 0), 0u);
}
