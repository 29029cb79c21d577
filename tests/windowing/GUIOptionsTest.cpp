// The global GUI options file "GPU.xml" and the GUI timer's period it sets.

#include "WindowingFixture.h"

#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "support/TempDir.h"
#include "windowing/options/MGUIOptionsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

using namespace thrumwell::test;

namespace
{
std::string OptionsPath()
{
    return Str(MModule::GetDataPath_File_User(MString("GPU.xml"), false));
}

void WriteOptions(const std::string& text)
{
    const std::string path = OptionsPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    // Creates the last folder only, so its parent must exist. The result is ignored because the
    // folder is often there already.
    mkdir(folder.c_str(), 0700);
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before a load reads it.
    std::ofstream(path, std::ios::binary) << text;
}

void RemoveOptions()
{
    // A missing file makes this fail without effect, which lets SetUp and TearDown call it
    // unconditionally.
    std::remove(OptionsPath().c_str());
}

// The options are shared by the whole process and the file by all these tests, so both are put
// back before and after each one.
class GUIOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MGUIOptions::ResetToBuiltIn();
        RemoveOptions();
    }
    void TearDown() override
    {
        RemoveOptions();
        MGUIOptions::ResetToBuiltIn();
    }
};
} // namespace

// The built-in values differ from those an existing file gives to options it does not name: enable
// is 2 here but 1 there, the memory 10000 against 4000, and the sample root is empty rather than
// the default folder.
TEST_F(GUIOptionsTest, NoFileKeepsTheBuiltInValues)
{
    LoadGUIOptions();
    EXPECT_EQ(MGUIOptions::enable.load(), 2);
    EXPECT_FALSE(MGUIOptions::enablePluginKeyboardInput.load());
    EXPECT_EQ(MGUIOptions::sampleMaxMemory.load(), 10000);
    EXPECT_TRUE(MGUIOptions::SampleRoot().IsEmpty());
    EXPECT_EQ(MGUIOptions::fps.load(), 40);
}

// One file per row; every option the row does not name takes its absent value.
TEST_F(GUIOptionsTest, LoadTable)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        int32_t enable, fps;
        bool keyboard, hdpi, disableMBX, tablet;
        int32_t maxMemory;
    };
    // Numbers are read from their leading digits, so "30fps" gives 30. "fast" has none and ends at
    // 1, the lower end of the clamp, not at the absent value 40.
    const Case cases[] = {
        {"empty root", "", 1, 40, true, true, false, false, 4000},
        {"fps 60", R"(FPS="60")", 1, 60, true, true, false, false, 4000},
        {"fps 0 is clamped", R"(FPS="0")", 1, 1, true, true, false, false, 4000},
        {"negative fps is clamped", R"(FPS="-25")", 1, 1, true, true, false, false, 4000},
        {"huge fps is clamped", R"(FPS="100000")", 1, 1000, true, true, false, false, 4000},
        {"fps not a number", R"(FPS="fast")", 1, 1, true, true, false, false, 4000},
        {"leading digits", R"(FPS="30fps" SampleMaxMemory="123abc")", 1, 30, true, true, false, false, 123},
        {"switches", R"(Enable="0" EnablePluginKeyboardInput="0" HDPI="0" DisableMBX="1" TabletMode="1")", 0, 40,
         false, false, true, true, 4000},
    };
    for (const Case& c : cases)
    {
        // Reset for each row, so a value left by the previous one cannot pass for the absent
        // value.
        MGUIOptions::ResetToBuiltIn();
        WriteOptions(std::string("<?xml version=\"1.0\"?>\n<GPU ") + c.attributes + "/>\n");
        LoadGUIOptions();
        EXPECT_EQ(MGUIOptions::enable.load(), c.enable) << c.name;
        EXPECT_EQ(MGUIOptions::fps.load(), c.fps) << c.name;
        EXPECT_EQ(MGUIOptions::enablePluginKeyboardInput.load(), c.keyboard) << c.name;
        EXPECT_EQ(MGUIOptions::hdpi.load(), c.hdpi) << c.name;
        // Kept by MXMLItem rather than MGUIOptions, so the load has to pass it on.
        EXPECT_EQ(MXMLItem::GetDisableMBX(), c.disableMBX) << c.name;
        EXPECT_EQ(MGUIOptions::tabletMode.load(), c.tablet) << c.name;
        EXPECT_EQ(MGUIOptions::sampleMaxMemory.load(), c.maxMemory) << c.name;
        EXPECT_EQ(Str(MGUIOptions::SampleRoot()), Str(MGUIOptions::DefaultSampleRoot())) << c.name;
    }
}

TEST_F(GUIOptionsTest, BrokenFileChangesNothing)
{
    // 50 is neither the built-in 40 nor the file's 60, so both a reset and a partly applied file
    // would show.
    MGUIOptions::fps = 50;
    // The tag is never closed, so parsing fails only after a readable FPS attribute.
    WriteOptions("<GPU FPS=\"60\"");
    LoadGUIOptions();
    EXPECT_EQ(MGUIOptions::fps.load(), 50);
    EXPECT_EQ(MGUIOptions::enable.load(), 2);
}

TEST_F(GUIOptionsTest, SaveWritesOnlyWhatDiffersAndKeepsTheRest)
{
    LoadGUIOptions(); // no file: the built-in values, some of which differ from absent
    // The built-in values that differ from the absent ones are moved to them here, which leaves
    // the save nothing to write but the bare root.
    MGUIOptions::enable = 1;
    MGUIOptions::enablePluginKeyboardInput = true;
    MGUIOptions::sampleMaxMemory = 4000;
    MGUIOptions::SampleRoot() = MGUIOptions::DefaultSampleRoot();
    SaveGUIOptions();
    MXMLItem tree;
    tree.LoadFile(MString::FromCString(OptionsPath().c_str()));
    EXPECT_EQ(Str(tree.GetName()), "GPU");
    EXPECT_EQ(tree.GetAttributeCount(), 0);

    MGUIOptions::fps = 60;
    SaveGUIOptions();
    tree.Clear();
    tree.LoadFile(MString::FromCString(OptionsPath().c_str()));
    // Exactly one attribute: the changed rate is added and the options at their absent values stay
    // out.
    ASSERT_EQ(tree.GetAttributeCount(), 1);
    EXPECT_EQ(tree.GetRequiredAttribute(MXMLKey(MString("FPS"))).ToInt(), 60);

    // A file with a sub-item and a foreign attribute keeps both; HDPI off is written as 0 and
    // disappears again once it is back on.
    WriteOptions("<?xml version=\"1.0\"?>\n<GPU Other=\"7\"><Keep A=\"1\"/></GPU>\n");
    // The save has to merge into the file written above, not replace it, for Other and Keep to
    // survive.
    MGUIOptions::hdpi = false;
    SaveGUIOptions();
    tree.Clear();
    tree.LoadFile(MString::FromCString(OptionsPath().c_str()));
    EXPECT_EQ(tree.GetRequiredAttribute(MXMLKey(MString("Other"))).ToInt(), 7);
    EXPECT_EQ(tree.GetRequiredAttribute(MXMLKey(MString("HDPI"))).ToInt(), 0);
    EXPECT_NE(tree.FindSubItem(MString("Keep")), nullptr);
    MGUIOptions::hdpi = true;
    SaveGUIOptions();
    tree.Clear();
    tree.LoadFile(MString::FromCString(OptionsPath().c_str()));
    EXPECT_EQ(tree.FindAttribute(MXMLKey(MString("HDPI"))), nullptr);
    // Checked last, after several saves over the same file.
    const std::string text = ReadFileBytes(OptionsPath());
    EXPECT_EQ(text.find("<?xml"), 0u) << "written as XML text";
}

TEST_F(GUIOptionsTest, SampleRootInAnotherCaseCountsAsTheDefault)
{
    MString other = MGUIOptions::DefaultSampleRoot();
    other.Append("");
    MString upper;
    for (int32_t i = 0; i < other.Length(); ++i)
    {
        char16_t c = other[i];
        // Changes ASCII letters only, 'a' (97) to 'A' (65); other characters of the path stay as
        // they are.
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        upper.Append(MString::FromUTF16(&c, 1));
    }
    MGUIOptions::SampleRoot() = upper;
    // A change that does need saving, so the missing SampleRoot cannot be put down to a save that
    // had nothing to write.
    MGUIOptions::fps = 41;
    SaveGUIOptions();
    MXMLItem tree;
    tree.LoadFile(MString::FromCString(OptionsPath().c_str()));
    EXPECT_EQ(tree.FindAttribute(MXMLKey(MString("SampleRoot"))), nullptr);
}

TEST_F(GUIOptionsTest, BinaryFileIsReadAndRewrittenAsText)
{
    MXMLItem tree(MString("GPU"));
    tree.SetAttributeInt(MXMLKey(MString("FPS")), 25);
    // This test does not go through WriteOptions, so it has to make sure of the folder itself.
    MFile::CreateFolderOf(MString::FromCString(OptionsPath().c_str()));
    tree.SaveFile(MString::FromCString(OptionsPath().c_str()), MXMLItem::Uncompressed);
    // Makes sure the file does not start as XML text already; otherwise the last check would prove
    // nothing.
    ASSERT_NE(ReadFileBytes(OptionsPath()).find("<?xml"), 0u);
    LoadGUIOptions();
    EXPECT_EQ(MGUIOptions::fps.load(), 25);
    // No option was changed after the load, so it is the save itself that turns the file into
    // text.
    SaveGUIOptions();
    EXPECT_EQ(ReadFileBytes(OptionsPath()).find("<?xml"), 0u);
}

// The timer period is 1000 / FPS; the clamp keeps a hand-edited 0 or negative rate usable.
TEST_F(GUIOptionsTest, TimerPeriods)
{
    // With no rate given, 1000 / 40 is 25. At 60 the division truncates 16.67 to 16, and 0 and -3
    // both become a rate of 1, a period of 1000.
    const struct
    {
        const char* file;
        int32_t period;
    } cases[] = {{"", 25}, {R"(FPS="60")", 16}, {R"(FPS="1000")", 1}, {R"(FPS="0")", 1000}, {R"(FPS="-3")", 1000}};
    for (const auto& c : cases)
    {
        MGUIOptions::ResetToBuiltIn();
        WriteOptions(std::string("<GPU ") + c.file + "/>");
        // Set before the module is built, so its timer starts from time 0 and the count below is
        // exact.
        MWindowSystemHeadless::UseFakeClock(0);
        {
            // Nothing here calls LoadGUIOptions: starting the module must read the file, which is
            // therefore written first. The inner block ends the module before the system clock
            // returns.
            MWindowsModule module(MString("Timer Test"));
            EXPECT_EQ(MWindows::Instance.load()->GetTimerPeriod(), c.period) << c.file;
            int32_t ticks = 0;
            struct Counter : MEventTarget
            {
                int32_t* ticks;
                void Tick(MEventPayload*) { ++*ticks; }
            } counter;
            counter.ticks = &ticks;
            MWindows::Instance.load()->timerEvent.Connect(&counter, &Counter::Tick);
            // Time moves one millisecond per dispatch, the shortest period in the table, so no
            // tick is jumped over.
            for (int64_t t = 1; t <= 2000; ++t)
            {
                MWindowSystemHeadless::SetTime(t);
                MTimer::DispatchAll();
            }
            // The loop includes 2000 itself, so a tick due then counts: 80 ticks at a period of
            // 25, 125 at 16 and 2 at 1000.
            EXPECT_EQ(ticks, 2000 / c.period) << c.file;
        }
        MWindowSystemHeadless::UseSystemClock();
    }
}

TEST_F(GUIOptionsTest, SaveOptionsRestartsTheTimer)
{
    MWindowsModule module(MString("Timer Test"));
    MWindows* manager = MWindows::Instance.load();
    // SetUp removed the file, so this is the built-in rate of 40.
    EXPECT_EQ(manager->GetTimerPeriod(), 25);
    MGUIOptions::fps = 50;
    // Changing fps alone is not what this test relies on; the new period, 1000 / 50 = 20, is read
    // after SaveOptions.
    manager->SaveOptions();
    EXPECT_EQ(manager->GetTimerPeriod(), 20);
    MGUIOptions::fps = 0; // set by code, not by the file: still a usable period
    manager->SaveOptions();
    // The same period as a rate of 1, so a rate of 0 never reaches the division.
    EXPECT_EQ(manager->GetTimerPeriod(), 1000);
}
