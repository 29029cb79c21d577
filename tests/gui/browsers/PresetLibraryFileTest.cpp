// The presets file as the preset window writes it: a write that fails half-way keeps the old
// file, the previous version stays as ".bak", and two instances that change the file in turn
// lose neither's changes.
#include "gui/browsers/presets/MPresetLibraryFile.h"

#include "PresetTestTrees.h"
#include "core/errors/MException.h"
#include "plugin/presets/MPresetManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace thrumwell::test;
namespace fs = std::filesystem;

namespace
{
struct Instance
{
    MPresetManager manager;
    MPresetLibraryFile file;
    explicit Instance(const std::string& path)
    {
        manager.SetPresetDirectory(nullptr, MString(), nullptr, MString::FromCString(path.c_str()));
        manager.LoadPresets();
        file.Take(manager);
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
    EXPECT_EQ(files, 2) << "no temporary file is left behind";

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
