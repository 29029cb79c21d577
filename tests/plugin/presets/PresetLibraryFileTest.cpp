// The presets file as the preset window writes it: a write that fails half-way keeps the old
// file, the previous version stays as ".bak", and two instances that change the file in turn
// lose neither's changes.
#include "plugin/presets/MPresetLibraryFile.h"

#include "PresetTestTrees.h"
#include "core/errors/MException.h"
#include "plugin/presets/MPresetManager.h"
#include "support/ForeignLockFile.h"
#include "support/SpawnSelf.h"
#include "support/TempDir.h"
#include "tests/core/TextTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace thrumwell::test;
namespace fs = std::filesystem;

namespace
{
struct Instance
{
    MPresetManager manager;
    MPresetLibraryFile& file = manager.GetLibraryFile();
    explicit Instance(const std::string& path)
    {
        manager.SetPresetDirectory(nullptr, MString(), nullptr, MString::FromCString(path.c_str()));
        manager.LoadPresets();
    }
    MXMLItem& Root() { return manager.GetPresets(); }
    MXMLItem* Folder(const char* name)
    {
        for (MXMLItem* item = Root().GetFirstSubItem(); item; item = item->GetNext())
            if (Attr(*item, "Name") == name)
                return item;
        return nullptr;
    }
    void Add(MXMLItem& folder, const char* name)
    {
        folder.AddSubItem(MString("preset"))
            ->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name));
    }
};

// The presets of a file an older version left: count of them, not yet normalised (each with
// its values as sub-items).
std::string UnnormalisedPresets(int count)
{
    std::string old = "<Presets>";
    for (int i = 0; i < count; ++i)
        old += "<preset name=\"P" + std::to_string(i) + "\"><Gain v=\"" + std::to_string(i) + "\"/></preset>";
    return old + "</Presets>";
}

// The file holds count presets, stored normalised (no sub-items).
void ExpectStoredNormalised(const std::string& path, int count)
{
    MXMLItem tree;
    tree.LoadFile(MString::FromCString(path.c_str()));
    EXPECT_EQ(tree.GetSubItemCount(), count);
    ASSERT_NE(tree.GetFirstSubItem(), nullptr);
    EXPECT_EQ(tree.GetFirstSubItem()->GetSubItemCount(), 0) << "the presets are stored normalised";
}

std::string Listing(const std::string& path)
{
    MXMLItem tree;
    tree.LoadFile(MString::FromCString(path.c_str()));
    std::string out = Names(tree);
    for (MXMLItem* item = tree.GetFirstSubItem(); item; item = item->GetNext())
        if (CompareNoCase(item->GetNameRef(), MString("Directory")) == 0)
            out += " " + Attr(*item, "Name") + ":" + Names(*item);
    return out;
}
} // namespace

TEST(PresetLibraryFile, FailedWriteKeepsTheOldFileAndBackupHoldsThePreviousVersion)
{
    TempDir dir;
    const std::string path = dir.Write("Set.presets", R"(<Presets><preset name="One"/></Presets>)");
    Instance a(path);
    a.Add(a.Root(), "Two");
    a.file.Save(a.manager);
    EXPECT_EQ(Listing(path), "One,Two");
    EXPECT_EQ(Listing(path + ".bak"), "One");
    const std::string saved = ReadFileBytes(path);

    a.Add(a.Root(), "Three");
    a.file.midWrite = [] { throw MException(MString(), MString("disk full")); };
    EXPECT_THROW(a.file.Save(a.manager), MException);
    EXPECT_EQ(ReadFileBytes(path), saved) << "the half-written file never replaced the old one";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3) << "no temporary file is left behind: the file, its backup and its lock";

    // A cache of a file that failed to read is never written over the file.
    std::filesystem::remove(path + ".bak");
    dir.Write("Set.presets", "\x01\x02garbage");
    Instance b(path);
    EXPECT_THROW(b.file.Save(b.manager), MException);
    EXPECT_EQ(ReadFileBytes(path), "\x01\x02garbage");
}

TEST(PresetLibraryFile, TwoInstancesChangingTheFileInTurnLoseNeither)
{
    TempDir dir;
    const std::string path = dir.Write(
        "Set.presets", R"(<Presets><preset name="Shared"/><preset name="Gone"/><preset name="Edit"/>)"
                       R"(<Directory Name="Bass"><preset name="B"/></Directory></Presets>)");
    Instance a(path), b(path);

    a.Add(a.Root(), "FromA");
    a.Add(*a.Folder("Bass"), "BassA");
    a.file.Save(a.manager);

    b.Add(b.Root(), "FromB");
    for (MXMLItem* item = b.Root().GetFirstSubItem(); item; item = item->GetNext())
        if (Attr(*item, "name") == "Gone")
        {
            item->Delete();
            break;
        }
    b.Root().AddSubItem(MString("Directory"))->SetAttributeText(MXMLKey(MString("Name")), MString("Lead"));
    EXPECT_TRUE(b.file.Save(b.manager)) << "the other instance's changes were merged";
    EXPECT_EQ(Listing(path), "Shared,Edit,[Bass],FromB,[Lead],FromA Bass:B,BassA Lead:");

    // And back: A sees B's file as changed, keeps B's work and adds its own.
    a.Add(a.Root(), "Again");
    a.file.Save(a.manager);
    EXPECT_EQ(Listing(path), "Shared,Edit,[Bass],FromA,Again,FromB,[Lead] Bass:B,BassA Lead:");

    // Unmergeable changes are overwritten only when the user says so.
    Instance c(path);
    c.Add(c.Root(), "FromC");
    a.Root().AddSubItem(MString("preset"))->AddSubItem(MString("Gain"));
    a.file.Save(a.manager);
    c.file.askOverwrite = [] { return false; };
    EXPECT_THROW(c.file.Save(c.manager), MException);
    c.file.askOverwrite = [] { return true; };
    c.file.Save(c.manager);
    EXPECT_EQ(Listing(path).find("FromC") != std::string::npos, true);
}

TEST(PresetLibraryFile, AChangeThatKeepsTheFilesSizeIsStillMerged)
{
    TempDir dir;
    const std::string path = dir.Write("Set.presets", R"(<Presets><preset name="One"/></Presets>)");
    Instance a(path);
    dir.Write("Set.presets", R"(<Presets><preset name="Two"/></Presets>)"); // another writer
    a.Add(a.Root(), "Three");
    a.file.Save(a.manager);
    EXPECT_EQ(Listing(path), "Three,Two") << "the other writer's rename is kept";
}

TEST(PresetLibraryFile, WhatTheOtherInstanceAddedOrChangedSurvivesOurRemoval)
{
    TempDir dir;
    const std::string path =
        dir.Write("Set.presets",
                  R"(<Presets><preset name="Solo" v="1"/>)"
                  R"(<Directory Name="Old"><preset name="Keep"/><preset name="Mod" v="1"/>)"
                  R"(<Directory Name="Sub"><preset name="S"/></Directory></Directory>)"
                  R"(<Directory Name="Thin"><preset name="T"/><preset name="U"/></Directory></Presets>)");
    Instance a(path), b(path);
    // A imports into "Old", edits one preset there and one at the top, and only removes in "Thin".
    a.Add(*a.Folder("Old"), "Imported");
    for (MXMLItem* item = a.Folder("Old")->GetFirstSubItem(); item; item = item->GetNext())
        if (Attr(*item, "name") == "Mod")
            item->SetAttributeText(MXMLKey(MString("v")), MString("2"));
    a.Root().GetFirstSubItem()->SetAttributeText(MXMLKey(MString("v")), MString("2"));
    a.Folder("Thin")->GetFirstSubItem()->Delete();
    a.file.Save(a.manager);

    // B, opened before, removes both folders and the changed preset.
    for (const char* name : {"Old", "Thin"})
        b.Folder(name)->Delete();
    b.Root().GetFirstSubItem()->Delete();
    EXPECT_TRUE(b.file.Save(b.manager));
    // A's addition and changes stay, each where it was; what A left alone stays removed, and a
    // folder A only removed from stays gone.
    EXPECT_EQ(Listing(path), "Solo,[Old] Old:Mod,Imported");
    MXMLItem tree;
    tree.LoadFile(MString::FromCString(path.c_str()));
    EXPECT_EQ(Attr(*tree.GetFirstSubItem(), "v"), "2");
}

// A save of another process that lands while ours is half-way (the seam) waits for ours; it is
// not renamed under ours and then lost to our rename and our next merge.
TEST(PresetLibraryFile, ASaveDuringAnotherSaveWaitsForItAndLosesNothing)
{
    TempDir dir;
    const std::string path = dir.Write("Set.presets", R"(<Presets><preset name="One"/></Presets>)");
    Instance a(path), b(path);
    a.Add(a.Root(), "FromA");
    b.Add(b.Root(), "FromB");
    b.file.lockWaitMs = 100;
    std::string during;
    a.file.midWrite = [&] {
        try
        {
            b.file.Save(b.manager);
        }
        catch (const MException& e)
        {
            during = Readable(e.GetMessage());
        }
    };
    a.file.Save(a.manager);
    EXPECT_EQ(during, "File \"" + path +
                          "\" is being written by another program; nothing was saved. Please try again.");
    EXPECT_EQ(Listing(path), "One,FromA");
    EXPECT_TRUE(b.file.Save(b.manager));
    EXPECT_EQ(Listing(path), "One,FromB,FromA");
    a.file.midWrite = nullptr;
    a.Add(a.Root(), "Again");
    a.file.Save(a.manager);
}

// The manager's own writes of the file take the same road as the window's: a preset moved to a
// folder, and the normalising write of a load, keep what another instance saved after this one
// read the file.
TEST(PresetLibraryFile, AMoveAndTheWriteAfterALoadKeepAnotherSaveSinceTheRead)
{
    TempDir dir;
    const std::string moved =
        dir.Write("Move.presets", R"(<Presets><Directory Name="Bass"/><preset name="Loose"/></Presets>)");
    Instance a(moved), b(moved);
    b.Add(b.Root(), "FromB");
    b.file.Save(b.manager);
    a.manager.MovePresetToFolder(*a.Root().GetLastSubItem(), *a.Folder("Bass"));
    EXPECT_EQ(Listing(moved), "[Bass],FromB Bass:Loose");

    // A file an older version left with its presets not yet normalised: this instance reads it
    // while another one is half-way through a save; whichever normalises it, the other save
    // survives, and this instance has it at its next load at the latest.
    const std::string path = dir.Write("Old.presets", "<Presets/>");
    Instance other(path);
    dir.Write("Old.presets", UnnormalisedPresets(20000));
    other.Add(other.Root(), "FromOther");
    std::optional<Instance> reader;
    std::thread loading;
    other.file.midWrite = [&] {
        // Our read is over when the file is closed (nothing else opens it meanwhile).
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_CLOSE_NOWRITE), 0);
        loading = std::thread([&] { reader.emplace(path); });
        pollfd ready{watch, POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 60000), 1) << "the load read the file";
        close(watch);
    };
    other.file.Save(other.manager);
    if (loading.joinable())
        loading.join();
    ASSERT_TRUE(reader);
    const std::string listing = Listing(path);
    EXPECT_NE(listing.find("FromOther"), std::string::npos)
        << "the other save survives the normalising write";
    reader->manager.ReloadPresets();
    EXPECT_NE(Names(reader->Root()).find("FromOther"), std::string::npos)
        << "and this instance's cache has it";
    ExpectStoredNormalised(path, 20001);
}

// The normalising write after a load is optional: while another process's save holds the
// file's lock the load does not wait for it (it is on the host's GUI thread) and leaves the
// file as it was; a later load normalises it.
TEST(PresetLibraryFile, ALoadDoesNotWaitForAnotherSaveToNormaliseTheFile)
{
    TempDir dir;
    const std::string path = dir.Write("Old.presets", UnnormalisedPresets(200));
    const std::string before = ReadFileBytes(path);
    MPresetManager manager;
    manager.GetLibraryFile().lockWaitMs = 600000; // what a waiting save would wait
    manager.SetPresetDirectory(nullptr, MString(), nullptr, MString::FromCString(path.c_str()));
    {
        std::optional<MFileLock> held(std::in_place, MString::FromCString(path.c_str())); // the other save
        auto loaded = std::async(std::launch::async, [&] { return manager.LoadPresets(); });
        const bool returned = loaded.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        held.reset(); // a load that waits gets the lock now and ends
        EXPECT_TRUE(loaded.get());
        EXPECT_TRUE(returned) << "the load waited for the other save";
    }
    EXPECT_EQ(manager.GetPresets().GetSubItemCount(), 200);
    EXPECT_EQ(manager.GetPresets().GetFirstSubItem()->GetSubItemCount(), 0) << "the cache is normalised";
    EXPECT_TRUE(ReadFileBytes(path) == before) << "the file is left as it was";

    EXPECT_TRUE(manager.ReloadPresets()); // a later load normalises the file
    ExpectStoredNormalised(path, 200);
}

// A lock file of another user (root's 0644, left by a host once run with sudo) in the user's
// own presets folder: the user's save still works, and so does the normalising write of a load.
TEST(PresetLibraryFile, ALockFileOfAnotherUserDoesNotStopTheSave)
{
    TempDir dir;
    const std::string path =
        dir.Write("Set.presets", R"(<Presets><preset name="One"><Gain v="1"/></preset></Presets>)");
    const std::string lock = dir.Write("Set.presets.lock", "");
    const std::string failed = RunWithForeignLockFiles(dir.Path(), {lock}, [&]() -> std::string {
        Instance a(path);
        if (Listing(path) != "One")
            return "the load's normalising write: " + Listing(path);
        MXMLItem tree;
        tree.LoadFile(MString::FromCString(path.c_str()));
        if (tree.GetFirstSubItem()->GetSubItemCount() != 0)
            return "the load did not normalise the file";
        a.Add(a.Root(), "Two");
        try
        {
            a.file.Save(a.manager);
        }
        catch (const MException& e)
        {
            return Readable(e.GetMessage());
        }
        return Listing(path) == "One,Two" ? std::string() : "saved: " + Listing(path);
    });
    EXPECT_EQ(failed, "");
}

// The presets folder comes with the first save; nothing before it makes one.
TEST(PresetLibraryFile, TheFirstSaveMakesTheFolder)
{
    TempDir dir;
    const std::string path = dir.File("Maker/Product/Set.presets");
    Instance a(path);
    EXPECT_FALSE(fs::exists(dir.File("Maker")));
    a.Add(a.Root(), "One");
    a.file.Save(a.manager);
    EXPECT_EQ(Listing(path), "One");
}

namespace
{
// One of the processes of the test below: for the given time it adds, renames and removes
// presets of its own (named "<id>-<n>") at the top of the file, saving after each change, then
// writes what it holds and its counts to result.
void RunPresetWorker(const std::string& path, const std::string& id, double seconds,
                     const std::string& result)
{
    Instance me(path);
    std::set<std::string> mine;
    std::mt19937 random(std::hash<std::string>()(id) ^ uint32_t(getpid()));
    int64_t saves = 0, adds = 0, renames = 0, removes = 0, failures = 0, vanished = 0, next = 0;
    auto find = [&](const std::string& name) -> MXMLItem* {
        for (MXMLItem* item = me.Root().GetFirstSubItem(); item; item = item->GetNext())
            if (Attr(*item, "name") == name)
                return item;
        return nullptr;
    };
    auto save = [&] {
        try
        {
            me.file.Save(me.manager);
            ++saves;
            return true;
        }
        catch (const MException&)
        {
            ++failures;
            return false;
        }
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        const uint32_t op = mine.empty() ? 0 : random() % 3;
        const std::string name = id + "-" + std::to_string(next++);
        if (op == 0)
        {
            me.Add(me.Root(), name.c_str());
            mine.insert(name);
            ++adds;
        }
        else
        {
            auto at = mine.begin();
            std::advance(at, random() % mine.size());
            MXMLItem* item = find(*at);
            if (!item)
                ++vanished; // saved, and gone from the merged tree
            else if (op == 1)
            {
                item->SetAttributeText(MXMLKey(MString("name")), MString::FromCString(name.c_str()));
                mine.insert(name);
                ++renames;
            }
            else
            {
                item->Delete();
                ++removes;
            }
            mine.erase(at);
        }
        save();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
    for (int attempt = 0; attempt < 20 && !save(); ++attempt)
        ;
    std::ofstream out(result);
    out << saves << " " << adds << " " << renames << " " << removes << " " << failures << " " << vanished
        << "\n";
    for (const std::string& name : mine)
        out << name << "\n";
}
} // namespace

// Two real processes (this program run twice more) change one presets file as fast as they
// can: every preset either saved last is in the file, and none it removed or renamed is back.
// THRUMWELL_PRESET_SECONDS makes the run longer.
TEST(PresetLibraryFile, TwoProcessesSavingOneFileLoseNothing)
{
    if (const char* worker = std::getenv("THRUMWELL_PRESET_WORKER"))
    {
        // path|id|seconds|result
        std::vector<std::string> parts;
        std::stringstream in(worker);
        for (std::string part; std::getline(in, part, '|');)
            parts.push_back(part);
        ASSERT_EQ(parts.size(), 4u);
        RunPresetWorker(parts[0], parts[1], std::stod(parts[2]), parts[3]);
        return;
    }
    TempDir dir;
    const std::string path = dir.Write("Set.presets", R"(<Presets><preset name="Shared"/></Presets>)");
    const char* wanted = std::getenv("THRUMWELL_PRESET_SECONDS");
    const std::string seconds = wanted && *wanted ? wanted : "3";
    std::vector<pid_t> children;
    for (const char* id : {"A", "B"})
    {
        const pid_t pid = SpawnSelf("PresetLibraryFile.TwoProcessesSavingOneFileLoseNothing",
                                    std::string("THRUMWELL_PRESET_WORKER=") + path + "|" + id + "|" +
                                        seconds + "|" + dir.File(std::string(id) + ".result"));
        ASSERT_GE(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children)
    {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    MXMLItem file;
    file.LoadFile(MString::FromCString(path.c_str()));
    std::set<std::string> inFile;
    for (MXMLItem* item = file.GetFirstSubItem(); item; item = item->GetNext())
        inFile.insert(Attr(*item, "name"));
    EXPECT_EQ(inFile.count("Shared"), 1u);
    for (const char* id : {"A", "B"})
    {
        std::ifstream in(dir.File(std::string(id) + ".result"));
        int64_t saves = -1, adds = 0, renames = 0, removes = 0, failures = 0, vanished = 0;
        in >> saves >> adds >> renames >> removes >> failures >> vanished;
        std::set<std::string> mine;
        for (std::string name; in >> name;)
            mine.insert(name);
        int64_t lost = 0, back = 0;
        for (const std::string& name : mine)
            lost += inFile.count(name) ? 0 : 1;
        for (const std::string& name : inFile)
            back += name.rfind(std::string(id) + "-", 0) == 0 && !mine.count(name) ? 1 : 0;
        std::printf(
            "process %s: %lld saves (%lld adds, %lld renames, %lld removes), %lld failed saves, "
            "%lld presets vanished on the way, %lld saved ones missing at the end, %lld removed ones back\n",
            id, (long long)saves, (long long)adds, (long long)renames, (long long)removes,
            (long long)failures, (long long)vanished, (long long)lost, (long long)back);
        EXPECT_GT(saves, 10) << id;
        EXPECT_EQ(failures, 0) << id;
        EXPECT_EQ(vanished, 0) << id;
        EXPECT_EQ(lost, 0) << id;
        EXPECT_EQ(back, 0) << id;
    }
}
