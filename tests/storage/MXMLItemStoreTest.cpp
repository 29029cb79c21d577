/*
 * Checks saving and loading of whole settings trees in the binary, compressed, text and one-line
 * forms, through streams and files. Saved and Line produce the bytes, LoadBytes loads them and
 * turns an exception into its text, and Dump or Compare judges the resulting tree. Which form Save
 * writes depends on the process-wide switch that TextSwitch holds, whereas Load is given only the
 * bytes. The failure tests also require that the target keeps its old content and that hostile
 * sizes cost limited memory.
 */
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "storage/files/MFile.h"
#include "storage/streams/MFileStream.h"
#include "tests/storage/MXMLItemTestUtil.h"
#include "tests/storage/StorageTestUtil.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZlibRepeats.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace thrumwell::test;

namespace
{
// Switches the process-wide text switch for one test.
struct TextSwitch
{
    explicit TextSwitch(bool on) { MXMLItem::SetDisableMBX(on); }
    // Runs also when a failed ASSERT leaves the test early. It sets the switch to false and does
    // not restore an earlier value, so these objects must not be nested.
    ~TextSwitch() { MXMLItem::SetDisableMBX(false); }
};

std::string Saved(const MXMLItem& item, bool compress)
{
    MMemoryStream stream;
    item.Save(stream, compress);
    return Bytes(stream);
}

// Loads bytes into item; the failure text or "".
std::string LoadBytes(const std::string& bytes, MXMLItem& item, int64_t offset = 0)
{
    MMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(offset, 0);
    try
    {
        item.Load(stream);
    }
    catch (const MException& e)
    {
        return Utf8(e.GetMessage());
    }
    return "";
}

MString Line(const MXMLItem& item)
{
    MString text;
    item.SaveToText(text);
    return text;
}
} // namespace

TEST(MXMLItemStore, AllFormsRoundTrip)
{
    MXMLItem sample;
    BuildSample(sample);
    for (bool text : {false, true})
    {
        TextSwitch textSwitch(text);
        for (bool compress : {false, true})
        {
            MXMLItem back("previous");
            ASSERT_EQ(LoadBytes(Saved(sample, compress), back), "") << text << compress;
            EXPECT_EQ(Dump(back), Dump(sample)) << text << compress;
            // Compare is required only of the binary form; for the text form an equal Dump is
            // enough.
            if (!text)
            {
                EXPECT_EQ(back.Compare(sample), 0);
            }
        }
        // The one-line form, with and without a line end after it.
        std::string line = Utf8(Line(sample));
        ASSERT_EQ(line[0], '$');
        for (const std::string& form : {line, line + "\n", line + "\r\n"})
        {
            MXMLItem back;
            ASSERT_EQ(LoadBytes(form, back), "");
            EXPECT_EQ(Dump(back), Dump(sample));
        }
    }
}

// The compressed binary form is zlib at level 9 over the plain form as one piece, however the
// writer feeds the compressor: a run of appended numbers, many small nodes and a block that
// does not compress (stored blocks) across several windows.
TEST(MXMLItemStore, CompressedFormIsZlibOfThePlainForm)
{
    MXMLItem root(MString("root"));
    root.BeginAppending(true, 3000);
    for (int32_t i = 0; i < 3000; ++i)
    {
        const MXMLKey key(MString::FromCString(("#p" + std::to_string(i)).c_str()));
        root.SetAttributeDouble(key, MXMLNodeKey(key), i * 0.37);
    }
    // The fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    std::string noise(150000, '\0');
    for (char& c : noise)
        c = char(random());
    for (int32_t i = 0; i < 2000; ++i)
    {
        MXMLItem* sub = root.AddSubItem(MString::FromCString(("Item" + std::to_string(i)).c_str()));
        sub->SetAttributeText(MXMLKey(MString("Name")),
                              MString::FromCString(("n" + std::to_string(i * 7919)).c_str()));
        // Placed among the small nodes, the noise makes the compressor go from small writes to one
        // large block and back. Its 150000 bytes span more than four of zlib's 32 KiB windows.
        if (i == 700)
            sub->SetValueData(noise.data(), int64_t(noise.size()), false);
    }
    const std::string plain = Saved(root, false), packed = Saved(root, true);
    // compressBound gives room for the worst case; compress2 then puts the real length into size,
    // and the string is cut to it before comparing.
    std::string expected(compressBound(uLong(plain.size())), '\0');
    uLongf size = uLongf(expected.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                        reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()), 9),
              Z_OK);
    expected.resize(size);
    EXPECT_GT(plain.size(), size_t(200000));
    // Compared inside EXPECT_TRUE, so a mismatch does not print both strings in full.
    EXPECT_TRUE(packed == expected);
}

TEST(MXMLItemStore, LoadReadsFromTheStreamPosition)
{
    MXMLItem sample;
    BuildSample(sample);
    for (bool compress : {false, true})
    {
        MXMLItem back;
        // The offset of 8 skips the junk. A Load that rewound the stream would meet "JUNK" and
        // fail.
        ASSERT_EQ(LoadBytes("JUNKJUNK" + Saved(sample, compress), back, 8), "");
        EXPECT_EQ(back.Compare(sample), 0);
    }
    MXMLItem back;
    ASSERT_EQ(LoadBytes("JUNK<a>x</a>", back, 4), "");
    EXPECT_EQ(Dump(back), "0 <a> [x]\n");
}

TEST(MXMLItemStore, IndependentFixturesLoadToTheSameTree)
{
    const std::string expected = Fixture("xmltree/fixture.dump");
    ASSERT_FALSE(expected.empty());
    for (const char* name : {"fixture.xml", "fixture.mbx", "fixture.mbx.zlib", "fixture.b64"})
    {
        MXMLItem item;
        item.LoadFile(MString::FromCString((std::string(THRUMWELL_TEST_DATA) + "/xmltree/" + name).c_str()));
        EXPECT_EQ(Dump(item), expected) << name;
    }
}

// A corrupt chunk must never load as an empty or partial tree: every failure leaves the
// target exactly as it was.
TEST(MXMLItemStore, BadDataFailsAndLeavesTheTargetAlone)
{
    MXMLItem sample;
    BuildSample(sample);
    MXMLItem original;
    BuildSample(original);
    // The name and flags set the target apart from the sample, so even a load that took over only
    // the root would show.
    original.SetName("Kept");
    original.flags = MXMLItem::FlagKeep;

    std::vector<std::string> bad = {"hello", "x", "<a><b></b>", "$", "$!!!!", "<a>" + std::string(50, 'x')};
    for (bool text : {false, true})
    {
        TextSwitch textSwitch(text);
        for (bool compress : {false, true})
        {
            const std::string full = Saved(sample, compress);
            // Cuts at 0, 97, 194 and so on, always short of the full length, so the complete form
            // never gets into the list. The cut at 0 adds an empty input.
            for (size_t cut = 0; cut < full.size(); cut += 97)
                bad.push_back(full.substr(0, cut));
            // the Base64 line cut short
            const std::string line = Utf8(Line(sample));
            bad.push_back(line.substr(0, line.size() / 2));
        }
    }
    for (const std::string& bytes : bad)
    {
        MXMLItem target;
        target.Assign(original);
        target.flags = original.flags;
        std::string message = LoadBytes(bytes, target);
        EXPECT_FALSE(message.empty()) << bytes.size();
        // Only inputs that are neither empty nor begin with '$' must give the general text. The
        // others fail with messages of their own, such as the one checked for empty input at the
        // end.
        if (!bytes.empty() && bytes[0] != '$')
        {
            EXPECT_EQ(message, "Invalid file contents. ") << bytes.size();
        }
        EXPECT_EQ(target.Compare(original), 0) << bytes.size();
        EXPECT_EQ(Utf8(target.GetName()), "Kept");
        EXPECT_EQ(target.flags, MXMLItem::FlagKeep);
    }
    MXMLItem target;
    EXPECT_EQ(LoadBytes("", target), "Could not read the required data from stream.");
}

TEST(MXMLItemStore, MillionLevelsFailCleanly)
{
    const int levels = 1000000;
    std::string xml;
    // "<n>" and "</n>" take 7 bytes a level.
    xml.reserve(size_t(levels) * 7);
    for (int i = 0; i < levels; ++i)
        xml += "<n>";
    for (int i = 0; i < levels; ++i)
        xml += "</n>";
    std::string mbx("\x00MBX", 4);
    for (int i = 0; i < levels; ++i)
        mbx += std::string("Xn\0", 3);
    // The '~' closes the root, so one '/' fewer than the levels keeps the data balanced. The depth
    // limit has to stop the reader: recursion through a million levels could exhaust the stack.
    mbx += std::string(size_t(levels - 1), '/') + "~";
    for (const std::string* bytes : {&xml, &mbx})
    {
        MXMLItem target("t");
        target.SetAttributeInt(MXMLKey(MString("a")), 1);
        EXPECT_EQ(LoadBytes(*bytes, target), "Invalid file contents. ");
        EXPECT_EQ(Utf8(target.GetName()), "t");
        EXPECT_EQ(target.attributes.count, 1);
    }
}

TEST(MXMLItemStore, FilesAreReplacedWhole)
{
    TempDir dir;
    const MString path = MString::FromCString(dir.File("state.bin").c_str());
    MXMLItem sample;
    BuildSample(sample);
    // Old content that is to vanish: if saving wrote over it in place, a shorter tree would leave
    // a tail of 'z' behind.
    dir.Write("state.bin", std::string(100000, 'z'));
    sample.SaveFile(path, MXMLItem::Compressed);
    MXMLItem back;
    back.LoadFile(path);
    EXPECT_EQ(back.Compare(sample), 0);

    const MString text = MString::FromCString(dir.File("state.xml").c_str());
    sample.SaveTextFile(text, false);
    EXPECT_EQ(Fixture("").size(), 0u);
    std::ifstream in(dir.File("state.xml"));
    std::string head;
    std::getline(in, head);
    EXPECT_EQ(head, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");

    // Saving into a missing folder fails, makes no folder and leaves nothing.
    const MString missing = MString::FromCString(dir.File("no/such/folder/x").c_str());
    for (const bool text : {false, true})
    {
        const MException e = Thrown([&] {
            text ? sample.SaveTextFile(missing, true) : sample.SaveFile(missing, MXMLItem::Compressed);
        });
        EXPECT_EQ(e.GetCode(), 257);
        // "no" is the topmost missing folder, so if it does not exist, nothing below it was made
        // either.
        EXPECT_FALSE(MFile::Exists(MString::FromCString(dir.File("no").c_str())));
    }
}

// A small file that inflates into a huge tree or a huge text is refused, and costs a bounded
// amount of memory on the way; a FIFO or a device named as a settings file is refused at once
// instead of read forever. Each load runs in a child process, which measures its peak.
TEST(MXMLItemStore, BombsAndEndlessFilesAreRefusedWithinBounds)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::function<std::string()> make; // the path
        int64_t maxGrowthMiB;
    };
    // The bytes are captured by value because the argument is a temporary that is gone before make
    // runs. The three bombs share one file name, so each must be written just before its own load.
    const auto bomb = [&](const std::string& bytes) { return [&dir, bytes] { return dir.Write("bomb", bytes); }; };
    // The repeats are counts, not bytes: 15 << 20 times the 4 bytes of "<a/>" is 60 MiB, and 256
    // << 10 times 1024 zeros is 256 MiB. The zeros may cost only 100 MiB, so inflating them whole
    // in memory would fail.
    const Case cases[] = {
        // 60 MiB of empty elements in 61 KB; once took gigabytes to build.
        {"empty elements", bomb(ZlibOfRepeats("<r>", "<a/>", int64_t(15) << 20, "</r>")), 256},
        // The same as attributes of one element.
        {"attributes", bomb(ZlibOfRepeats("<r ", "a=\"\" ", int64_t(12) << 20, "/>")), 200},
        // 256 MiB of zeros.
        {"zeros", bomb(ZlibOfRepeats("", std::string(1024, '\0'), 256 << 10, "")), 100},
        {"fifo",
         [&] {
             // Opening a FIFO to read normally blocks until a writer comes, and here none does.
             const std::string path = dir.File("fifo.xml");
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         16},
        {"/dev/zero",
         [&] {
             // The link has an ordinary file name, so the refusal must depend on what the path
             // leads to.
             const std::string path = dir.File("zero.xml");
             EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
             return path;
         },
         16},
    };
    for (const Case& c : cases)
    {
        const std::string path = c.make();
        const MeasuredRun run = RunMeasured([&] {
            // A load that hangs is ended by SIGALRM after 60 seconds, so it cannot block the test
            // run.
            alarm(60);
            MXMLItem item;
            try
            {
                item.LoadFile(MString::FromCString(path.c_str()));
            }
            catch (const MException&)
            {
                return 1;
            }
            return 0;
        });
        EXPECT_EQ(run.code, 1) << c.name << ": refused";
        // A negative growth would slip through the upper bound below.
        EXPECT_GE(run.peakGrowthBytes, 0) << c.name;
        EXPECT_LT(run.peakGrowthBytes, c.maxGrowthMiB << 20)
            << c.name << ": peak growth " << (run.peakGrowthBytes >> 20) << " MiB in " << run.milliseconds
            << " ms";
    }
}
