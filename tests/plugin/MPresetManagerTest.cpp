/*
 * Runs the preset manager against real preset files and checks its tree, the bytes left on disk
 * and the values that reach the settings owner. Most tests write XML text to a temporary file,
 * point the manager at it through the fixture, call one operation and then compare the owner's
 * settings or counters. The random generator is one shared state, so tests that depend on its
 * draws store a seed just before the call. The clipboard backend and the warning sink are shared
 * too, and the tests that swap them put the previous one back at the end.
 */
#include "PluginTestSupport.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/system/ProcessorLevel.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MClipboard.h"
#include "storage/settings/MXMLItem.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/ZlibRepeats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using thrumwell::test::ReadFileBytes;
using thrumwell::test::TempDir;

const MXMLKey kValue("value", HashNoCaseConst("value"));
const MXMLKey kId("id", HashNoCaseConst("id"));

// An owner with a few named settings, stored as attributes named after them (as parameters
// store themselves), and one setting ("window") that presets leave out.
struct Owner : MPresetClient
{
    // The keys double as attribute names, and LoadPreset looks up just the keys present here. A
    // test that assigns a new map must therefore list each setting it wants loaded.
    std::map<std::string, int> settings{{"gain", 0}, {"mode", 0}};
    int window = 0;
    // Both are running counts. loads goes up even when a tree holds nothing for the owner, which
    // lets tests tell text refused before loading from an empty tree that was handed over.
    int loads = 0, postProcessed = 0;

    // The base class writes its part first, then the settings are added on top. The root flag
    // decides about "window": a tree marked as a preset tree goes without it, while the clipboard
    // copy, whose tree lacks the flag, carries it.
    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override
    {
        MPresetClient::SavePreset(preset, index, parent, quiet, name);
        for (auto& [id, v] : settings)
            preset.SetAttributeInt(MXMLKey(Text(id)), v);
        if (!(preset.GetRootFlags() & MXMLItem::FlagPresetTree))
            preset.SetAttributeInt(MXMLKey(MString("window")), window);
        return true;
    }
    // An attribute that is absent leaves its setting as it was, so a partial tree changes just
    // what it names. The result reports whether a named setting was found; "window" alone is
    // stored but does not count, so such a tree still returns false.
    bool LoadPreset(MXMLItem& tree, MParameterView*) override
    {
        ++loads;
        bool any = false;
        for (auto& [id, v] : settings)
            if (const MXMLAttribute* a = tree.FindAttribute(MXMLKey(Text(id))))
            {
                v = a->value.ToInt();
                any = true;
            }
        if (const MXMLAttribute* w = tree.FindAttribute(MXMLKey(MString("window"))))
            window = w->value.ToInt();
        return any;
    }
    void OnPresetRandomized() override { ++postProcessed; }
};

// The extra text goes in unescaped right after the name, so it has to start with a space. The Part
// child gives the preset some content, which the tests use to see whether it has been compressed
// away or unpacked again.
std::string Preset(const std::string& name, int gain, int mode = 0, const std::string& extra = "")
{
    return "<preset name=\"" + name + "\"" + extra + " gain=\"" + std::to_string(gain) + "\" mode=\"" +
           std::to_string(mode) + "\"><Part/></preset>";
}

// Folders spell the attribute "Name", presets "name". As with presets, extra needs its own leading
// space.
std::string Folder(const std::string& name, const std::string& content, const std::string& extra = "")
{
    return "<Directory Name=\"" + name + "\"" + extra + ">" + content + "</Directory>";
}

std::string File(const std::string& content)
{
    return "<Testpresets>" + content + "</Testpresets>";
}

// The member order matters: path is initialised from dir, and the manager, which is given a
// pointer to owner, is declared after it and so destroyed before it.
struct PresetFixture : ::testing::Test
{
    TempDir dir;
    Owner owner;
    MPresetManager manager;
    std::string path = dir.File("Test.presets");

    // Writes the file before the manager is pointed at it. A test may call this repeatedly to swap
    // the contents under the same path; tests that inspect the tree directly call LoadPresets
    // afterwards.
    void Use(const std::string& content)
    {
        dir.Write("Test.presets", content);
        manager.SetPresetDirectory(&owner, "Test", nullptr, Text(path));
    }
    // Returns the path of each browsable preset in browse order. The paths are computed against
    // the same list that CollectPresets filled, as GetPresetPath takes both the preset and the
    // list.
    std::vector<std::string> BrowseNames()
    {
        manager.LoadPresets();
        std::vector<MXMLItem*> list;
        MPresetManager::CollectPresets(manager.GetPresets(), list, true);
        std::vector<std::string> names;
        for (MXMLItem* p : list)
            names.push_back(Str(MPresetManager::GetPresetPath(*p, list)));
        return names;
    }
};

// Loading normalises the file once (presets compressed, the exchange folder flattened); an
// unchanged stamp keeps the cache even when the bytes changed behind it.
TEST_F(PresetFixture, LoadCompressesOnceAndKeepsACurrentCache)
{
    // Two carries attributes that must survive compression. The exchange folder nests X, a folder
    // with Y and an empty folder below that, so flattening has to lift a preset and also drop
    // folders.
    Use(File(
        Preset("One", 1) + Preset("Two", 2, 0, " info=\"about\" Favourite=\"1\"") +
        Folder("ONLINE EXCHANGE", Preset("X", 3) + Folder("Sub", Preset("Y", 4) + Folder("Deeper", "")))));
    ASSERT_TRUE(manager.LoadPresets());
    // The file as the load rewrote it. It is parsed again below and later serves as the base for
    // the altered bytes.
    const std::string written = ReadFileBytes(path);
    MXMLItem onDisk;
    onDisk.LoadFile(Text(path));
    MXMLItem* two = onDisk.GetFirstSubItem()->GetNext();
    // The Part child now lives in the compressed value, so no sub-item is left, yet info can still
    // be read without decompressing.
    EXPECT_EQ(two->GetSubItemCount(), 0);
    EXPECT_TRUE(two->GetValue().IsCompressed());
    EXPECT_EQ(Str(two->GetAttributeText(MXMLKey(MString("info")), MString())), "about");
    MXMLItem* exchange = two->GetNext();
    ASSERT_EQ(exchange->GetSubItemCount(), 2); // X, then Y moved up; no folder is left
    EXPECT_EQ(Str(exchange->GetLastSubItem()->GetAttributeText(MXMLKey(MString("name")), MString())), "Y");

    MXMLItem full;
    MPresetManager::DecompressPreset(*two, full);
    EXPECT_EQ(full.GetSubItemCount(), 1);
    EXPECT_EQ(Str(full.GetAttributeText(MXMLKey(MString("info")), MString())), "about");

    // Same size and write time: not read again.
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::string changed = written;
    // XOR with a non-zero value is certain to change the byte while the length stays the same, so
    // size cannot give the change away.
    changed[changed.size() / 2] ^= 0x55;
    dir.Write("Test.presets", changed);
    // The order is fixed by utimensat: access time first, then modification time. Writing the
    // changed bytes moved the modification time, and this puts the old one back.
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(manager.LoadPresets());
    // One, Two and the exchange folder, still from the cached tree.
    EXPECT_EQ(manager.GetPresets().GetSubItemCount(), 3);
}

void ParseTree(const std::string& xml, MXMLItem& tree)
{
    MMemoryStream stream;
    stream.Write(xml.data(), int64_t(xml.size()));
    // Writing leaves the position at the end of the stream, so without the seek Load would find
    // nothing to read.
    stream.Seek(0, MStream::FromStart);
    tree.Load(stream);
}

TEST_F(PresetFixture, NamelessPresetsAreDroppedWhenEmptyAndBlockTheRewriteOtherwise)
{
    // The second preset has neither a name nor anything else to lose, so the load leaves just A.
    Use(File(Preset("A", 1) + "<preset/>"));
    manager.LoadPresets();
    EXPECT_EQ(manager.GetPresets().GetSubItemCount(), 1);

    // Here the nameless preset has an info attribute. A is still plain text, which a normal load
    // would compress and write back, so identical bytes afterwards prove that the rewrite was held
    // off.
    const std::string blocked = File(Preset("A", 1) + "<preset info=\"x\"/>");
    Use(File(Preset("B", 1)));
    manager.LoadPresets();
    dir.Write("Test.presets", blocked);
    manager.ReloadPresets();
    EXPECT_EQ(ReadFileBytes(path), blocked);
}

// A presets file that cannot be read keeps the list the manager had, is never written over
// (not by the load, not by a later move) and is reported once per version of the file.
TEST_F(PresetFixture, CorruptOrCutFileFailsAndStaysUnchanged)
{
    // Static because the sink lambda captures nothing and can name it only with static storage.
    static std::vector<std::string> warnings;
    MWarningSink previous = MSetWarningSink([](const MString& text) { warnings.push_back(Str(text)); });
    Use(File(Preset("One", 1) + Preset("Two", 2)));
    ASSERT_TRUE(manager.LoadPresets());
    const std::string good = ReadFileBytes(path); // compressed binary form by now
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The corrupt case overwrites bytes 5 to 12 and keeps the length; its explicit count of 8 is
    // needed because the literal contains a zero byte. The cut text stops after 40 characters: 13
    // for the root tag and 27 of the preset, ending right after gain="1" with the tag still open.
    const Case cases[] = {
        {"cut binary", good.substr(0, good.size() / 2)},
        {"corrupt binary", std::string(good).replace(5, 8, "\xff\xfe\x00\x01garb", 8)},
        {"cut text", File(Preset("One", 1)).substr(0, 40)},
        {"not a tree", "hello"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        warnings.clear();
        dir.Write("Test.presets", c.bytes);
        EXPECT_FALSE(manager.LoadPresets());
        EXPECT_FALSE(manager.LoadPresets()); // reported once only
        EXPECT_FALSE(manager.ReloadPresets());
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(manager.GetLoadError().IsEmpty());
        EXPECT_EQ(manager.GetPresets().GetSubItemCount(), 2); // the old list
        // Browsing goes on with the two presets kept in memory although the file behind them is
        // unreadable.
        EXPECT_TRUE(manager.StepPreset(nullptr, 1));
        MXMLItem folder("Directory");
        // The move has to throw rather than save, since saving would replace the unreadable file
        // with the old list. The byte comparison that follows confirms that nothing was written.
        EXPECT_THROW(manager.MovePresetToFolder(*manager.GetPresets().GetFirstSubItem(), folder), MException);
        EXPECT_EQ(ReadFileBytes(path), c.bytes);
    }
    // A readable file ends the error state: the load succeeds and the stored message is cleared.
    dir.Write("Test.presets", good);
    EXPECT_TRUE(manager.LoadPresets());
    EXPECT_TRUE(manager.GetLoadError().IsEmpty());
    MSetWarningSink(previous);
}

// A presets file that never ends (a FIFO, a link to /dev/zero) is refused at once, and one
// that inflates into a huge tree within bounded memory; the list stays as it was. Each load
// runs in a child process, which measures its peak.
TEST_F(PresetFixture, EndlessAndExplodingFilesFailWithinBounds)
{
    Use(File(Preset("One", 1) + Preset("Two", 2)));
    ASSERT_TRUE(manager.LoadPresets());
    const std::string good = ReadFileBytes(path);
    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    // The makers return void because ASSERT_EQ expands to a return without a value. A failed
    // assertion therefore leaves only the lambda, and the loop carries on.
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"/dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
        {"empty elements",
         [&] {
             dir.Write("Test.presets",
                       thrumwell::test::ZlibOfRepeats("<Presets>", "<a/>", int64_t(15) << 20, "</Presets>"));
         }},
    };
    for (const Case& c : cases)
    {
        // mkfifo and symlink fail when the name exists. In the last case, writing without removing
        // the link first would go through it to /dev/zero instead of creating a file.
        std::remove(path.c_str());
        c.make();
        // The alarm ends a child that hangs, for example on opening a FIFO that has no writer, so
        // the test run itself cannot get stuck. The child returns 0 only if the reload failed and
        // both presets are still in the list.
        const thrumwell::test::MeasuredRun run = thrumwell::test::RunMeasured([&] {
            alarm(30);
            return !manager.ReloadPresets() && manager.GetPresets().GetSubItemCount() == 2 ? 0 : 1;
        });
        EXPECT_EQ(run.code, 0) << c.what;
        // 256 << 20 is 256 MiB in bytes; the message shifts the measured growth back by 20 bits to
        // print MiB.
        EXPECT_LT(run.peakGrowthBytes, int64_t(256) << 20)
            << c.what << ": " << (run.peakGrowthBytes >> 20) << " MiB";
    }
    std::remove(path.c_str());
    dir.Write("Test.presets", good);
    EXPECT_TRUE(manager.LoadPresets());
}

TEST_F(PresetFixture, LegacyFileIsReadAndNotRewritten)
{
    // This path lies outside the names handed out by the fixture's dir, so the parent folder is
    // created first and the file is deleted by hand at the end.
    const MString legacy = MModule::GetDataPath_File_User(MString("Oldpresets.xml"), false);
    MFile::CreatePath(MFile::GetParentPath(legacy));
    const std::string bytes = "<Oldpresets>" + Preset("Kept", 1) + "</Oldpresets>";
    dir.Write("legacy", bytes);
    MFile::CopyFile(Text(dir.File("legacy")), legacy);
    // With an empty path the manager locates the files itself from the name "Old", and finds
    // Oldpresets.xml.
    manager.SetPresetDirectory(&owner, "Old", nullptr, MString());
    manager.LoadPresets();
    EXPECT_EQ(manager.GetPresets().GetSubItemCount(), 1);
    // Neither a new main file nor a change to the old one may result from loading, even though the
    // preset in it is not compressed.
    EXPECT_FALSE(MFile::Exists(manager.GetMainFilePath()));
    EXPECT_EQ(ReadFileBytes(Str(legacy)), bytes);
    MFile::DeleteFile(legacy);
}

// Browse order: presets of a folder in file order, then its folders sorted by name; the
// randomizer folders directly under the root are left out, deeper ones are not.
TEST_F(PresetFixture, BrowseOrderPathsAndIndexes)
{
    // R2 is written after three folders but comes second, since the root's own presets go first.
    // Folder b precedes A in the file and follows it in the list. The two presets called P can be
    // told apart only by their folder path.
    Use(File(Preset("R1", 1) + Folder("b", Preset("P", 1)) + Folder("Randomizer", Preset("Hidden", 1)) +
             Folder("A", Folder("B", Preset("P", 2)) + Folder("Randomizer", Preset("Deep", 1))) +
             Preset("R2", 1) + Folder("c", Preset("Q", 1))));
    const std::vector<std::string> expected = {"R1", "R2", "A~B~P", "A~Randomizer~Deep", "b~P", "c~Q"};
    EXPECT_EQ(BrowseNames(), expected);

    std::vector<MXMLItem*> list;
    MPresetManager::CollectPresets(manager.GetPresets(), list, true);
    MXMLItem& tree = manager.GetPresets();
    // Turning a list entry into a path and looking that path up must lead back to the same index.
    for (int32_t i = 0; i < int32_t(list.size()); ++i)
        EXPECT_EQ(MPresetManager::FindPresetIndex(tree, list,
                                                  MPresetManager::GetPresetPath(*list[size_t(i)], list)),
                  i);
    // A path of "~" and a number is taken as a list index. With six presets, 6 is just past the
    // end; negative numbers, numbers too large for 64 bits, an empty path and unknown folders or
    // names give -1 as well.
    const std::pair<const char*, int32_t> indexes[] = {
        {"~2", 2}, {"~-1", -1},   {"~6", -1},  {"~99999999999999999999", -1},
        {"", -1},  {"A~X~P", -1}, {"Nope", -1}};
    for (auto [path, index] : indexes)
        EXPECT_EQ(MPresetManager::FindPresetIndex(tree, list, MString::FromCString(path)), index) << path;
}

TEST_F(PresetFixture, StepAndRandomPresets)
{
    // Each gain equals the preset's position, so the owner's gain shows which preset was loaded.
    Use(File(Preset("P0", 0) + Preset("P1", 1) + Preset("P2", 2)));
    EXPECT_TRUE(manager.StepPreset(nullptr, 1)); // no current preset: the first
    EXPECT_EQ(owner.settings["gain"], 0);
    EXPECT_EQ(Str(manager.currentPreset.path), "P0");
    manager.StepPreset(nullptr, -1); // from the first to the last
    EXPECT_EQ(owner.settings["gain"], 2);
    manager.StepPreset(nullptr, 1); // from the last to the first
    EXPECT_EQ(owner.settings["gain"], 0);
    // Both starts without a current preset fit a position of -1: one step forward gives 0, and one
    // step back gives -2, which wraps to 1 in a list of three.
    manager.currentPreset = MCurrentPreset();
    manager.StepPreset(nullptr, -1); // no current preset: the second-to-last
    EXPECT_EQ(owner.settings["gain"], 1);

    Use(File(Preset("Only", 7)));
    manager.StepPreset(nullptr, 1);
    RandomState().store(12345);
    EXPECT_TRUE(manager.LoadRandomPreset(nullptr)); // ten draws, then the current one anyway
    EXPECT_EQ(owner.settings["gain"], 7);
    // With no preset in the file there is nothing to step to or draw, and both calls report false.
    Use(File(""));
    EXPECT_FALSE(manager.StepPreset(nullptr, 1));
    EXPECT_FALSE(manager.LoadRandomPreset(nullptr));
}

TEST_F(PresetFixture, SharedAttributesStopAtTheFirstMissingNumber)
{
    // Number 1 is missing, so the scan takes attribute 0, stops at the gap and never gets to 2.
    Use(File(Folder("F", Preset("P", 1), " SharedAttribute0=\"a\" SharedAttribute2=\"c\"")));
    manager.LoadPresets(); // compresses P
    MXMLItem* preset = manager.GetPresets().GetFirstSubItem()->GetFirstSubItem();
    ASSERT_TRUE(preset->GetValue().IsCompressed());
    MXMLItem tree;
    MPresetManager::DecompressPreset(*preset, tree);
    // The original preset is passed along with the tree because the shared attributes stand on its
    // folder, F, and the decompressed tree is separate from that folder.
    MPresetManager::ApplySharedAttributes(*preset, tree);
    EXPECT_EQ(Str(tree.GetAttributeText(MXMLKey(MString("SharedAttribute0")), MString())), "a");
    EXPECT_FALSE(tree.FindAttribute(MXMLKey(MString("SharedAttribute2"))));
    EXPECT_THROW(manager.GetPresetTree(0, tree), MException); // no preset directly under the root
}

// ---------------------------------------------------------------------------------------------
// Randomizer

TEST(MPresetRandomizer, DefaultIterations)
{
    // The three tables are read in parallel: m[2] = 3 expects 1 normally and 3 with the flag set.
    // Neighbouring inputs pin the steps, such as 5 and 6, where the normal result goes from 1 to
    // 2, and 15 and 16, where it goes from 2 to 3. With the flag, the samples from 16 up stay at
    // 8.
    const int32_t m[] = {1, 2, 3, 5, 6, 10, 15, 16, 32, 56, 100, 130};
    const int32_t normal[] = {1, 1, 1, 1, 2, 2, 2, 3, 4, 5, 6, 7};
    const int32_t multi[] = {1, 2, 3, 3, 3, 5, 7, 8, 8, 8, 8, 8};
    for (size_t i = 0; i < std::size(m); ++i)
    {
        EXPECT_EQ(MPresetManager::DefaultIterations(m[i], false), normal[i]) << m[i];
        EXPECT_EQ(MPresetManager::DefaultIterations(m[i], true), multi[i]) << m[i];
    }
}

// Gain takes steps of 5 in 0..100 and mode is 0..3 in every preset: whatever the randomizer
// merges, the owner gets values from that grid, and one seed always gives the same settings.
TEST_F(PresetFixture, RandomizerIsDeterministicAndStaysOnTheGrid)
{
    std::string content;
    // i * 35 % 105 gives 0, 35 or 70, already multiples of 5, so dividing and multiplying by 5
    // changes nothing. Since gain repeats every 3 presets and mode every 4, the twelve presets
    // cover each pairing once; i = 4 gives gain 35 and mode 0.
    for (int i = 0; i < 12; ++i)
        content += Preset("P" + std::to_string(i), (i * 35) % 105 / 5 * 5, i % 4);
    Use(File(content));
    std::set<std::pair<int, int>> seen;
    for (uint64_t seed = 1; seed <= 40; ++seed)
    {
        std::map<std::string, int> results[2];
        for (auto& result : results)
        {
            // -1 lies off the grid for both settings, so a run that left one of them unset would
            // fail the range checks below.
            owner.settings = {{"gain", -1}, {"mode", -1}};
            // Seeded again before each of the two runs; otherwise the second would continue the
            // sequence of the first and could not be compared with it.
            RandomState().store(seed);
            manager.Randomize();
            result = owner.settings;
        }
        EXPECT_EQ(results[0], results[1]) << seed;
        const int gain = results[0]["gain"], mode = results[0]["mode"];
        EXPECT_TRUE(gain >= 0 && gain <= 100 && gain % 5 == 0) << gain;
        EXPECT_TRUE(mode >= 0 && mode <= 3) << mode;
        seen.insert({gain, mode});
    }
    // Guards against a randomizer that is repeatable merely because it keeps giving the same few
    // results.
    EXPECT_GT(seen.size(), 5u);
    EXPECT_TRUE(manager.currentPreset.path.IsEmpty());
    // 40 seeds with two runs each.
    EXPECT_EQ(owner.postProcessed, 80);
}

TEST_F(PresetFixture, RandomizerFoldersMergeAndPostProcessing)
{
    // Merge 0: the base preset alone, marked as edited; the sub-folder forbids post-processing.
    Use(File(Preset("Outside", 99) + Folder("Randomizer", Folder("S", Preset("A", 1) + Preset("B", 2),
                                                                 " Merge=\"0\" AllowPostProcessing=\"0\""))));
    int randomized = 0;
    struct Counter : MEventTarget
    {
        // A local struct cannot use the enclosing function's automatic variables, so the counter
        // is reached through a pointer that is set before connecting.
        int* count;
        void On(MEventPayload*) { ++*count; }
    } counter;
    counter.count = &randomized;
    manager.randomized.Connect(&counter, &Counter::On);
    RandomState().store(7);
    manager.Randomize();
    // The source is the Randomizer folder, so the gain of 99 from the preset outside it must not
    // turn up.
    EXPECT_TRUE(owner.settings["gain"] == 1 || owner.settings["gain"] == 2);
    EXPECT_EQ(owner.postProcessed, 0);
    EXPECT_EQ(randomized, 1);

    // A single preset in the source: nothing is loaded, events still come.
    Use(File(Folder("Randomizer Multi", Preset("Only", 5))));
    owner.loads = 0;
    manager.Randomize();
    EXPECT_EQ(owner.loads, 0);
    // This folder does not forbid post-processing, so the count rises from 0 to 1. The event count
    // carries on from the first half.
    EXPECT_EQ(owner.postProcessed, 1);
    EXPECT_EQ(randomized, 2);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

TEST_F(PresetFixture, ClipboardRoundTripsAndRefusesOtherText)
{
    // An in-process backend keeps the test off the system clipboard. SetBackend returns the one it
    // replaces, which the last line of the test needs.
    MInProcessClipboard clipboard;
    MClipboardBackend* previous = MClipboard::SetBackend(&clipboard);
    Use(File(""));
    for (uint32_t keys : {0u, uint32_t(MPresetManager::KeyAlt)})
    {
        owner.settings = {{"gain", 42}, {"mode", 3}};
        owner.window = 9; // not kept in presets, but copied
        ASSERT_TRUE(manager.ClipboardCopy(nullptr, keys));
        MString text;
        ASSERT_TRUE(clipboard.GetText(text));
        // The modifier picks the text format: with Alt the copy is readable XML, without it the
        // text starts with "$". Pasting has to recognise both.
        EXPECT_EQ(Str(text).substr(0, keys ? 5 : 1), keys ? "<?xml" : "$");
        // Cleared between copy and paste, so the values checked below can have come only from the
        // clipboard.
        owner.settings = {{"gain", 0}, {"mode", 0}};
        owner.window = 0;
        EXPECT_TRUE(manager.ClipboardPaste(nullptr));
        EXPECT_EQ(owner.settings["gain"], 42);
        EXPECT_EQ(owner.settings["mode"], 3);
        EXPECT_EQ(owner.window, 9);
    }
    // Plain text, the "$" marker followed by invalid base64, and XML with mismatched tags. In each
    // case the paste fails before the owner is asked to load, so gain keeps the 42 from the last
    // good paste.
    for (const char* other : {"hello", "$not base64!", "<a></b>"})
    {
        clipboard.SetText(MString::FromCString(other));
        owner.loads = 0;
        EXPECT_FALSE(manager.ClipboardPaste(nullptr)) << other;
        EXPECT_EQ(owner.loads, 0);
        EXPECT_EQ(owner.settings["gain"], 42);
    }
    clipboard.Clear();
    EXPECT_FALSE(manager.ClipboardPaste(nullptr));
    clipboard.SetText(MString());
    EXPECT_FALSE(manager.ClipboardPaste(nullptr)); // an empty tree reaches the owner, who takes nothing
    // loads was last reset inside the loop, so this one call belongs to the empty text; pasting
    // from the cleared clipboard did not reach the owner.
    EXPECT_EQ(owner.loads, 1);

    // An empty preset name leaves the manager inactive, and it then refuses both copying and
    // pasting.
    MPresetManager inactive;
    inactive.SetPresetDirectory(&owner, MString(), nullptr, MString());
    EXPECT_FALSE(inactive.ClipboardCopy(nullptr, 0));
    EXPECT_FALSE(inactive.ClipboardPaste(nullptr));
    MClipboard::SetBackend(previous);
}

// ---------------------------------------------------------------------------------------------
// Preset bar and preset window data

TEST_F(PresetFixture, PresetBarButtonsCaptionAndClicks)
{
    Use(File(Preset("First", 1) + Preset("Second", 2)));
    manager.CreateRandomButton();
    // The returned index points at the Presets button. Previous and Next follow it in the button
    // list, which is why presets + 2 is clicked as Next below.
    const int32_t presets = manager.CreatePresetBar(1, true, true);
    manager.CreateClipboardButtons();
    std::vector<std::pair<std::string, int32_t>> order;
    for (const MPresetBarButton& b : manager.GetBarButtons())
        order.push_back({Str(b.id), b.orderKey});
    // Copy and Paste share order key 165. The stable sort keeps them in the order they were
    // created, which a plain sort would not guarantee.
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.second < b.second; });
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"Presets", 156}, {"Previous", 157}, {"Next", 158},  {"Random", 159},
        {"Copy", 165},    {"Paste", 165},    {"Random", 166}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(Str(manager.GetBarButtons()[size_t(presets)].caption), "Presets");
    // No preset is current yet, so Next loads the first one, and the caption changes from the
    // default to its name.
    EXPECT_TRUE(manager.ClickBarButton(presets + 2, nullptr, 0)); // Next
    EXPECT_EQ(Str(manager.GetBarButtons()[size_t(presets)].caption), "First");
    EXPECT_TRUE(manager.ClickBarButton(presets, nullptr, 0));
    EXPECT_TRUE(manager.IsPresetWindowOpen());
    EXPECT_TRUE(
        manager.ClickBarButton(presets, nullptr, MPresetManager::KeyCtrl)); // random, closes the window
    EXPECT_FALSE(manager.IsPresetWindowOpen());

    // Switching to an empty name makes the manager inactive. After the caption update the buttons
    // are disabled, and a click on one returns false.
    manager.SetPresetDirectory(&owner, MString(), nullptr, MString());
    manager.UpdatePresetCaption();
    for (const MPresetBarButton& b : manager.GetBarButtons())
        EXPECT_FALSE(b.enabled);
    EXPECT_FALSE(manager.ClickBarButton(presets, nullptr, 0));
    manager.OnPresetBarDestroyed();
    EXPECT_TRUE(manager.GetBarButtons().empty());
}

TEST_F(PresetFixture, WindowFoldersKeysAndMoves)
{
    Use(File(Folder("b", "") + Folder("A", Folder("Randomizer", Preset("Deep", 1)) + Folder("z", "")) +
             Folder("c", "") + Folder("A", "") + Preset("Loose", 1)));
    manager.LoadPresets();
    MPresetFolderNode root;
    root.AddChildFolders(manager.GetPresets());
    std::vector<std::string> names;
    // Walks the siblings through their next links rather than the vector, which also checks that
    // the links follow the sorted order. Each entry is the name plus the child count: the first A
    // has two sub-folders in the file but one child node.
    for (MPresetFolderNode* n = root.children.front().get(); n; n = n->next)
        names.push_back(Str(n->name) + std::to_string(n->children.size()));
    EXPECT_EQ(names, (std::vector<std::string>{"A1", "A0", "b0", "c0"})); // equal names keep file order
    EXPECT_EQ(root.children[0]->children[0]->depth, 2);

    MXMLItem nameless, withContent;
    // The key joins the attributes in file order and leaves out ExchangeIndex, so presets that
    // differ only in that index get the same key.
    ParseTree("<preset a=\"1\" ExchangeIndex=\"7\" b=\"2\"/>", nameless);
    EXPECT_EQ(Str(MPresetManager::GetPresetContentKey(nameless)), "a=1;b=2;");
    ParseTree("<preset><x/></preset>", withContent);
    EXPECT_THROW(MPresetManager::GetPresetContentKey(withContent), MException);
    // The first call reaches Deep, two folders down, and Loose at the root. The second, with the
    // same false argument, changes neither because both now carry an index.
    EXPECT_EQ(MPresetManager::SetExchangeIndex(manager.GetPresets(), false, "X"), 2);
    EXPECT_EQ(MPresetManager::SetExchangeIndex(manager.GetPresets(), false, "Y"), 0);

    // A moved preset becomes the last of its folder and the file is written once.
    MXMLItem* loose = manager.GetPresets().GetLastSubItem();
    // The nodes are sorted A, A, b, c, so index 3 is "c". Its folder pointer refers to the item in
    // the manager's own tree, which is what the move needs as its target.
    MXMLItem* target = root.children[3]->folder; // "c"
    manager.MovePresetToFolder(*loose, *target);
    MXMLItem onDisk;
    onDisk.LoadFile(Text(path));
    EXPECT_EQ(onDisk.GetSubItemCount(), 4);
    // In file order the root holds b, A, c, A, so the third item is "c". Comparing pointers shows
    // that the item itself was moved, not copied.
    EXPECT_EQ(manager.GetPresets().GetFirstSubItem()->GetNext()->GetNext()->GetLastSubItem(), loose);
}

TEST(MPresetManagerWords, RandomWordNeverReturnsTheFirstLine)
{
    const MString path = MModule::GetDataPath_File_User(MString("WORDLIST1.txt"), false);
    MFile::CreatePath(MFile::GetParentPath(path));
    TempDir dir;
    dir.Write("w", "first\n  second \nthird\n");
    MFile::CopyFile(Text(dir.File("w")), path);
    std::set<std::string> words;
    int lastLine = 0;
    // A random offset picks a line, and the word is taken from the line after it with its spaces
    // trimmed. An offset in "first" gives second, one in the middle line gives third, and one in
    // "third" has no line after it and throws. Two hundred seeds are enough to meet each outcome.
    for (uint64_t seed = 0; seed < 200; ++seed)
    {
        RandomState().store(seed);
        try
        {
            words.insert(Str(MPresetManager::RandomWord(1)));
        }
        catch (const MException&)
        {
            ++lastLine; // the offset fell into the last line
        }
    }
    EXPECT_EQ(words, (std::set<std::string>{"second", "third"}));
    EXPECT_GT(lastLine, 0);
    // With an empty word list there is no line to take, so the call throws whatever the seed.
    dir.Write("w", "");
    MFile::CopyFile(Text(dir.File("w")), path);
    EXPECT_THROW(MPresetManager::RandomWord(1), MException);
    MFile::DeleteFile(path);
}

} // namespace
