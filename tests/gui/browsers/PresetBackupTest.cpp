// Backup and restore of all presets files: a byte-equal round trip, safety copies in one dated
// folder per restore, merging, and hostile backups that must change nothing.
#include "gui/browsers/presets/MPresetBackup.h"

#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileLock.h"
#include "storage/resources/MLargeResourceLibrary.h"
#include "storage/streams/MCompressionStreams.h"
#include "storage/streams/MFileStream.h"
#include "support/PeakMemory.h"
#include "support/TempDir.h"
#include "support/ZlibRepeats.h"
#include "tests/plugin/presets/PresetTestTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace thrumwell::test;
namespace fs = std::filesystem;

namespace
{
MString M(const std::string& s)
{
    return MString::FromCString(s.c_str());
}

// Every file below a folder with its bytes, relative paths as keys; links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_symlink() && entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] = ReadFileBytes(entry.path().string());
    return files;
}

// A backup whose entries are given as (path, bytes): written through the library writer with
// memory sources, so any path can be stored.
class MemorySources : public MLargeResourceLibrary::SourceProvider
{
public:
    std::map<const MXMLItem*, std::string> bytes;
    MStream* OpenSource(void*, MXMLItem* item) override
    {
        const auto at = bytes.find(item);
        if (at == bytes.end())
            return nullptr;
        auto* stream = new MMemoryStream();
        stream->Write(at->second.data(), int64_t(at->second.size()));
        stream->Seek(0, MStream::FromStart);
        return stream;
    }
};

void WriteBackup(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries)
{
    MXMLItem root(MString("PresetBackup"));
    MemorySources sources;
    for (const auto& [path, data] : entries)
    {
        MXMLItem* item = root.AddSubItem(MString("file"));
        item->SetAttributeText(MXMLKey(MString("path")), M(path));
        sources.bytes[item] = data;
    }
    MFileStream out(M(file), MFileStream::OpenWrite | MFileStream::OpenCreate);
    MLargeResourceLibrary::Write(nullptr, &root, out, sources, 3);
    out.Close();
}

const std::string kPresetsA = R"(<Presets><preset name="Init" info="a"/><preset name="Keep"/></Presets>)";
const std::string kPresetsB = R"(<Presets><Directory Name="Sub"><preset name="B"/></Directory></Presets>)";
} // namespace

TEST(PresetBackup, RoundTripIsByteEqualAndLeavesSafetyCopiesOut)
{
    TempDir data, restored, files;
    data.Write("Alpha.presets", kPresetsA);
    fs::create_directories(data.File("sub/deeper"));
    data.Write("sub/deeper/Beta.presets", kPresetsB);
    data.Write("notes.txt", "not a presets file");
    fs::create_directories(data.File("PRESETBACKUP/2020-01-01 00-00-00"));
    data.Write("PRESETBACKUP/2020-01-01 00-00-00/Alpha.presets", kPresetsA);

    // Links are left out: a restore never writes through one.
    TempDir elsewhere;
    elsewhere.Write("Far.presets", kPresetsA);
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), data.File("linked").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.File("Far.presets").c_str(), data.File("Near.presets").c_str()), 0);

    const std::string backup = files.File("all.presetbackup");
    const std::vector<MString> packed = MPresetBackup::Write(M(data.Path()), M(backup));
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(Str(packed[0]), "Alpha.presets");
    EXPECT_EQ(Str(packed[1]), "sub/deeper/Beta.presets");

    const MPresetBackup::RestoreResult result =
        MPresetBackup::Restore(M(backup), M(restored.Path()), MString("stamp"));
    EXPECT_EQ(result.count, 2);
    EXPECT_TRUE(result.errors.IsEmpty());
    EXPECT_TRUE(result.safetyFolder.IsEmpty()) << "nothing existed, so nothing was put aside";
    auto expected = Snapshot(data.Path());
    expected.erase("notes.txt");
    expected.erase("PRESETBACKUP/2020-01-01 00-00-00/Alpha.presets");
    // Each file was restored holding its lock, whose empty file stays as a save's does.
    expected["Alpha.presets.lock"] = expected["sub/deeper/Beta.presets.lock"] = "";
    EXPECT_EQ(Snapshot(restored.Path()), expected);

    // An empty folder backs up as the bare root and restores nothing.
    TempDir empty;
    EXPECT_TRUE(MPresetBackup::Write(M(empty.Path()), M(files.File("empty.presetbackup"))).empty());
    EXPECT_EQ(
        MPresetBackup::Restore(M(files.File("empty.presetbackup")), M(restored.Path()), MString("s")).count,
        0);
}

TEST(PresetBackup, RestoreMergesAndKeepsOneDatedSafetyFolderPerRestore)
{
    TempDir data, files;
    const std::string backup = files.File("b.presetbackup");
    WriteBackup(backup, {{"Alpha.presets",
                          R"(<Presets><preset name="init" info="new"/><preset name="Added"/></Presets>)"},
                         {"Plugpresets.xml", kPresetsB}});
    data.Write("Alpha.presets", kPresetsA);

    auto result = MPresetBackup::Restore(M(backup), M(data.Path()), MString("2026-12-19 10-00-00"));
    EXPECT_EQ(result.count, 2);
    ASSERT_EQ(result.processed.size(), 2u);
    EXPECT_EQ(Str(result.processed[1]), "Plug.presets") << "the old name form is converted";
    EXPECT_EQ(ReadFileBytes(data.File("PRESETBACKUP/2026-12-19 10-00-00/Alpha.presets")), kPresetsA);
    MXMLItem merged;
    merged.LoadFile(M(data.File("Alpha.presets")));
    EXPECT_EQ(Names(merged), "init,Keep,Added") << "an uncompressed backup preset is copied whole";
    EXPECT_EQ(Attr(*merged.GetFirstSubItem(), "ExchangeIndex"), "0");

    // A second restore in the same second keeps the first safety copy.
    const std::string afterFirst = ReadFileBytes(data.File("Alpha.presets"));
    result = MPresetBackup::Restore(M(backup), M(data.Path()), MString("2026-12-19 10-00-00"));
    EXPECT_EQ(ReadFileBytes(data.File("PRESETBACKUP/2026-12-19 10-00-00/Alpha.presets")), kPresetsA);
    EXPECT_EQ(ReadFileBytes(data.File("PRESETBACKUP/2026-12-19 10-00-00 (2)/Alpha.presets")), afterFirst);

    // A current file with an unnamed preset of sub-items is replaced by the backup's version.
    data.Write("Alpha.presets", R"(<Presets><preset><Gain/></preset></Presets>)");
    WriteBackup(backup, {{"Alpha.presets", kPresetsA}});
    result = MPresetBackup::Restore(M(backup), M(data.Path()), MString("third"));
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(ReadFileBytes(data.File("Alpha.presets")), kPresetsA);
}

// Another process saving a file when the restore reaches it: the restore writes neither over
// its save nor beside it (no new file, no safety copy) and says which files it left.
TEST(PresetBackup, ARestoreTakesEachFilesLockAndLeavesAFileThatIsBeingSaved)
{
    TempDir data, files;
    const std::string backup = files.File("l.presetbackup");
    WriteBackup(backup, {{"Alpha.presets", R"(<Presets><preset name="Added"/></Presets>)"}, {"New.presets", kPresetsB}});
    data.Write("Alpha.presets", kPresetsA);
    {
        const MFileLock alpha(M(data.File("Alpha.presets"))), fresh(M(data.File("New.presets")));
        const auto before = Snapshot(data.Path());
        const auto result = MPresetBackup::Restore(M(backup), M(data.Path()), MString("s"), 50);
        EXPECT_EQ(result.count, 0);
        std::string expected;
        for (const char* name : {"Alpha.presets", "New.presets"})
            expected += "File \"" + data.File(name) +
                        "\" is being written by another program; nothing was saved. Please try again.\n";
        EXPECT_EQ(Str(result.errors), expected);
        EXPECT_EQ(Snapshot(data.Path()), before);
    }
    const auto result = MPresetBackup::Restore(M(backup), M(data.Path()), MString("s"), 50);
    EXPECT_EQ(result.count, 2);
    EXPECT_TRUE(result.errors.IsEmpty()) << Str(result.errors);
    MXMLItem merged;
    merged.LoadFile(M(data.File("Alpha.presets")));
    EXPECT_EQ(Names(merged), "Init,Keep,Added");
    EXPECT_EQ(ReadFileBytes(data.File("New.presets")), kPresetsB);
}

TEST(PresetBackup, HostileBackupsChangeNothingAndSayWhy)
{
    TempDir data, outside, files;
    data.Write("Alpha.presets", kPresetsA);
    outside.Write("victim.presets", "untouched");
    ASSERT_EQ(symlink(outside.Path().c_str(), data.File("link").c_str()), 0);
    ASSERT_EQ(symlink(outside.File("victim.presets").c_str(), data.File("Linked.presets").c_str()), 0);
    const std::string outsideName = fs::path(outside.Path()).filename().string();
    const auto before = Snapshot(outside.Path());
    const std::string alphaBefore = ReadFileBytes(data.File("Alpha.presets"));

    const std::string hostile[] = {
        "/tmp/abs.presets",
        "C:/abs.presets",
        "../" + outsideName + "/victim.presets",
        "sub/../../x.presets",
        "sub\\..\\..\\x.presets",
        "./Alpha.presets",
        "sub//Alpha.presets",
        "PRESETBACKUP/Alpha.presets",
        "prESETbackup\\Alpha.presets",
        "link/victim.presets",
        "Linked.presets",
        "Alpha.txt",
        ".presets",
    };
    for (const std::string& path : hostile)
    {
        // A good entry first: it must not be written either.
        WriteBackup(files.File("h.presetbackup"), {{"New.presets", kPresetsB}, {path, "<Presets/>"}});
        try
        {
            MPresetBackup::Restore(M(files.File("h.presetbackup")), M(data.Path()), MString("s"));
            ADD_FAILURE() << path << " was restored";
        }
        catch (const MException& e)
        {
            EXPECT_NE(Str(e.GetMessage()).find(path.substr(path.size() - 8)), std::string::npos)
                << Str(e.GetMessage());
        }
        EXPECT_FALSE(fs::exists(data.File("New.presets"))) << path;
        EXPECT_FALSE(fs::exists(data.File("PRESETBACKUP"))) << path;
        EXPECT_EQ(ReadFileBytes(data.File("Alpha.presets")), alphaBefore) << path;
        EXPECT_EQ(Snapshot(outside.Path()), before) << path;
    }

    // A link planted as the folder of safety copies: refused before anything is written.
    ASSERT_EQ(symlink(outside.Path().c_str(), data.File("PRESETBACKUP").c_str()), 0);
    WriteBackup(files.File("s.presetbackup"), {{"New.presets", kPresetsB}, {"Alpha.presets", kPresetsA}});
    EXPECT_THROW(MPresetBackup::Restore(M(files.File("s.presetbackup")), M(data.Path()), MString("s")),
                 MException);
    EXPECT_FALSE(fs::exists(data.File("New.presets")));
    EXPECT_EQ(ReadFileBytes(data.File("Alpha.presets")), alphaBefore);
    EXPECT_EQ(Snapshot(outside.Path()), before);
}

TEST(PresetBackup, DecompressionBombsAndDamagedFilesAreRefusedBeforeWriting)
{
    TempDir data, files;
    data.Write("Alpha.presets", kPresetsA);
    const std::string alphaBefore = ReadFileBytes(data.File("Alpha.presets"));

    // 1 GiB of zeros packed into about a megabyte; the definition claims 1 GiB, or a small
    // size the data then overruns.
    const std::string packed = ZeroBomb(int64_t(1) << 30);
    ASSERT_LT(packed.size(), size_t(4) << 20);
    for (const int64_t claimed : {int64_t(1) << 30, int64_t(1000)})
    {
        const std::string bomb = files.File("bomb.presetbackup");
        {
            MFileStream out(M(bomb), MFileStream::OpenWrite | MFileStream::OpenCreate);
            out.Write(packed.data(), int64_t(packed.size()));
            MXMLItem root(MString("PresetBackup"));
            MXMLItem* item = root.AddSubItem(MString("file"));
            item->SetAttributeText(MXMLKey(MString("path")), MString("Bomb.presets"));
            MVariant v;
            v.SetInt64(0);
            item->SetAttribute(MXMLKey(MString("filestart")), v);
            v.SetInt64(claimed);
            item->SetAttribute(MXMLKey(MString("filesize")), v);
            MLargeResourceLibrary::WriteDefinition(&root, out, 3);
            out.Close();
        }
        EXPECT_THROW(MPresetBackup::Restore(M(bomb), M(data.Path()), MString("s")), MException) << claimed;
        EXPECT_FALSE(fs::exists(data.File("Bomb.presets")));
    }

    // Damaged data, and a current file that is no settings tree: nothing is written.
    WriteBackup(files.File("d.presetbackup"),
                {{"New.presets", kPresetsB}, {"Bad.presets", "\x01\x02garbage"}});
    EXPECT_THROW(MPresetBackup::Restore(M(files.File("d.presetbackup")), M(data.Path()), MString("s")),
                 MException);
    data.Write("Alpha.presets", "\x01\x02garbage");
    WriteBackup(files.File("e.presetbackup"), {{"New.presets", kPresetsB}, {"Alpha.presets", kPresetsA}});
    EXPECT_THROW(MPresetBackup::Restore(M(files.File("e.presetbackup")), M(data.Path()), MString("s")),
                 MException);
    EXPECT_FALSE(fs::exists(data.File("New.presets")));
    EXPECT_FALSE(fs::exists(data.File("PRESETBACKUP")));
    std::string truncated = ReadFileBytes(files.File("e.presetbackup"));
    truncated.resize(truncated.size() / 2);
    data.Write("Alpha.presets", alphaBefore);
    EXPECT_THROW(
        MPresetBackup::Restore(M(files.Write("t.presetbackup", truncated)), M(data.Path()), MString("s")),
        MException);
    EXPECT_EQ(ReadFileBytes(data.File("Alpha.presets")), alphaBefore);
}

// Two entries for one presets file: the second merges into what the first wrote, after a
// safety copy of it, and nothing of the first is lost.
TEST(PresetBackup, SecondEntryForTheSameFileMergesIntoTheFirst)
{
    TempDir data, files;
    const std::string backup = files.File("twice.presetbackup");
    WriteBackup(backup, {{"Twice.presets", R"(<Presets><preset name="First"/></Presets>)"},
                         {"Twice.presets", R"(<Presets><preset name="Second"/></Presets>)"}});
    const auto result = MPresetBackup::Restore(M(backup), M(data.Path()), MString("s"));
    EXPECT_TRUE(result.errors.IsEmpty()) << Str(result.errors);
    MXMLItem restored;
    restored.LoadFile(M(data.File("Twice.presets")));
    EXPECT_EQ(Names(restored), "First,Second");
    EXPECT_EQ(ReadFileBytes(data.File("PRESETBACKUP/s/Twice.presets")),
              R"(<Presets><preset name="First"/></Presets>)");

    // The same with a file there before: its safety copy is the one from before the restore.
    TempDir again;
    again.Write("Twice.presets", R"(<Presets><preset name="Old"/></Presets>)");
    MPresetBackup::Restore(M(backup), M(again.Path()), MString("s"));
    MXMLItem merged;
    merged.LoadFile(M(again.File("Twice.presets")));
    EXPECT_EQ(Names(merged), "Old,First,Second");
    EXPECT_EQ(ReadFileBytes(again.File("PRESETBACKUP/s/Twice.presets")),
              R"(<Presets><preset name="Old"/></Presets>)");
}

// Entries are parsed one at a time: a backup of several large trees merged into files the
// folder has costs about one of them, not all (they were all parsed and kept before anything
// was written). One small entry that inflates to a tree beyond the loaders' bound is refused.
TEST(PresetBackup, EntriesAreParsedOneAtATimeWithinBoundedMemory)
{
    TempDir files;
    const std::string big = ZlibOfRepeats("<Presets>", "<a/>", 150000, "</Presets>");
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back({"Big" + std::to_string(i) + ".presets", big});
    WriteBackup(files.File("big.presetbackup"), entries);
    WriteBackup(files.File("bomb.presetbackup"),
                {{"Bomb.presets", ZlibOfRepeats("<Presets>", "<a/>", int64_t(15) << 20, "</Presets>")}});
    struct Case
    {
        const char* name;
        int64_t maxGrowthMiB;
    } const cases[] = {{"big", 100}, {"bomb", 240}};
    for (const Case& c : cases)
    {
        TempDir data;
        for (int i = 0; i < 8; ++i)
            data.Write("Big" + std::to_string(i) + ".presets", kPresetsA);
        const MeasuredRun run = RunMeasured([&] {
            alarm(120);
            try
            {
                MPresetBackup::Restore(M(files.File(std::string(c.name) + ".presetbackup")), M(data.Path()),
                                       MString("s"));
                return 0;
            }
            catch (const MException&)
            {
                return 1;
            }
        });
        EXPECT_EQ(run.code, c.name == std::string("big") ? 0 : 1) << c.name;
        EXPECT_GE(run.peakGrowthBytes, 0) << c.name;
        EXPECT_LT(run.peakGrowthBytes, c.maxGrowthMiB << 20)
            << c.name << ": peak growth " << (run.peakGrowthBytes >> 20) << " MiB in " << run.milliseconds << " ms";
    }
}

namespace
{
std::atomic<int64_t> g_fileSyncs{0};
} // namespace

// Counts the file syncs of this test program and passes them on.
extern "C" int fsync(int fd)
{
    g_fileSyncs.fetch_add(1);
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}

// A backup of 10,000 new files in 100 folders is restored with a bounded number of syncs: the
// new files are made durable together at the end, not two syncs each (which took most of a
// minute on the GUI thread).
TEST(PresetBackup, TenThousandNewFilesAreSyncedOnce)
{
    TempDir data, files;
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 10000; ++i)
        entries.push_back({"F" + std::to_string(i % 100) + "/P" + std::to_string(i) + ".presets",
                           R"(<Presets><preset name="P)" + std::to_string(i) + R"("/></Presets>)"});
    WriteBackup(files.File("many.presetbackup"), entries);
    const int64_t before = g_fileSyncs.load();
    const auto start = std::chrono::steady_clock::now();
    const auto result =
        MPresetBackup::Restore(M(files.File("many.presetbackup")), M(data.Path()), MString("s"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.count, 10000);
    EXPECT_TRUE(result.errors.IsEmpty()) << Str(result.errors);
    EXPECT_LE(g_fileSyncs.load() - before, 10) << "in " << seconds << " s";
    EXPECT_EQ(ReadFileBytes(data.File("F7/P4207.presets")), R"(<Presets><preset name="P4207"/></Presets>)");
}

TEST(PresetBackup, ANameThatIsNotUtf8ComesBackWithItsOwnBytes)
{
    TempDir data, restored, files;
    const std::string name = "Caf\xE9 \xFF.presets"; // Latin-1 bytes, not UTF-8
    data.Write(name, kPresetsA);
    const std::string backup = files.File("all.presetbackup");
    ASSERT_EQ(MPresetBackup::Write(M(data.Path()), M(backup)).size(), 1u);
    const MPresetBackup::RestoreResult result = MPresetBackup::Restore(M(backup), M(restored.Path()), MString("s"));
    EXPECT_EQ(result.count, 1) << Str(result.errors);
    EXPECT_EQ(ReadFileBytes(restored.File(name)), kPresetsA);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(restored.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{name, name + ".lock"}));
}
