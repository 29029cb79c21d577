#include "params/kinds/MFilePathParameter.h"

#include "TestTree.h"
#include "platform/MPlatformText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Test texts are UTF-8, as file names are.
MString S(const std::string& text)
{
    return MPlatformPathFromNative(text);
}
std::string U(const MString& text)
{
    return MPlatformNativePath(text);
}

struct Folder
{
    thrumwell::test::TempDir dir;
    MFilePathParameter p;
    Folder(std::initializer_list<const char*> files, const char* current)
    {
        for (const char* f : files)
            dir.Write(f, "x");
        p.Setup(nullptr, "Sample", "Sample", "", MString::FromCString(current), 2, "wav");
        p.baseFolder = MString::FromCString(dir.Path().c_str());
    }
};
} // namespace

TEST(MFilePathParameter, StepsThroughTheFolder)
{
    Folder f({"b.wav", "a.wav", "c.wav", "notes.txt"}, "b.wav");
    EXPECT_DOUBLE_EQ(f.p.GetNormalized(), 0.5);
    EXPECT_EQ(f.p.GetFileCount(), 3);
    EXPECT_EQ(Str(f.p.NormalizedToText(1)), "c");
    EXPECT_TRUE(f.p.SetNormalized(0.25)); // round(0.5) = 0, the first file
    EXPECT_EQ(Str(f.p.path), "a.wav");
    EXPECT_EQ(Str(f.p.GetValueText()), "a");
    EXPECT_FALSE(f.p.SetNormalized(0.2));
    // Positions outside 0..1 stay inside the list.
    EXPECT_TRUE(f.p.SetNormalized(7));
    EXPECT_EQ(Str(f.p.path), "c.wav");
    EXPECT_TRUE(f.p.SetNormalized(-3));
    EXPECT_EQ(Str(f.p.path), "a.wav");
    EXPECT_FALSE(f.p.SetNormalized(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(Str(f.p.NormalizedToText(-9)), "a");
}

TEST(MFilePathParameter, EmptyFolderAndMissingFile)
{
    Folder empty({}, "gone.wav");
    EXPECT_EQ(Str(empty.p.NormalizedToText(0.4)), "Undefined");
    EXPECT_EQ(empty.p.GetNormalized(), 0);
    EXPECT_FALSE(empty.p.SetNormalized(1));

    Folder missing({"a.wav", "b.wav"}, "gone.wav");
    missing.p.GetNormalized();
    EXPECT_EQ(missing.p.GetCurrentIndex(), 0);
}

TEST(MFilePathParameter, StoreLoad)
{
    Folder f({"a.wav"}, "a.wav");
    f.p.customPath = true;
    TestTree node;
    f.p.StoreLoad(SaveTo(node), false);
    EXPECT_EQ(node.Text("#Sample"), "a.wav");
    EXPECT_EQ(node.Text("#SampleCustomPath"), "1");

    TestTree empty;
    f.p.StoreLoad(LoadFrom(empty), false);
    EXPECT_EQ(Str(f.p.path), "");
    EXPECT_FALSE(f.p.customPath);

    // Relative paths from a preset file never leave the base folder; the host's state keeps
    // the paths it saved.
    for (const char* outside : {"../secret.wav", "sub/../../x.wav", "/etc/passwd"})
    {
        TestTree preset;
        preset.MarkAsPresetTree();
        preset.SetAttribute("#Sample", TextValue(outside));
        f.p.StoreLoad(LoadFrom(preset), false);
        EXPECT_EQ(Str(f.p.path), "") << outside;

        // A shared preset's own custom-path flag does not lift the confinement.
        MVariant on;
        on.SetInt8(1);
        preset.SetAttribute("#SampleCustomPath", on);
        f.p.StoreLoad(LoadFrom(preset), false);
        EXPECT_EQ(Str(f.p.path), "") << outside;
        EXPECT_FALSE(f.p.customPath) << outside;

        TestTree state;
        state.SetAttribute("#Sample", TextValue(outside));
        f.p.StoreLoad(LoadFrom(state), false);
        EXPECT_EQ(Str(f.p.path), outside);
    }
    // The plug-in's own state keeps a path the user chose by hand as custom.
    {
        TestTree state;
        state.SetAttribute("#Sample", TextValue("/home/user/kick.wav"));
        MVariant on;
        on.SetInt8(1);
        state.SetAttribute("#SampleCustomPath", on);
        f.p.StoreLoad(LoadFrom(state), false);
        EXPECT_EQ(Str(f.p.path), "/home/user/kick.wav");
        EXPECT_TRUE(f.p.customPath);
    }
    TestTree ok;
    ok.MarkAsPresetTree();
    ok.SetAttribute("#Sample", TextValue("sub/a.wav"));
    f.p.StoreLoad(LoadFrom(ok), false);
    EXPECT_EQ(Str(f.p.path), "sub/a.wav");
}

TEST(MFilePathParameter, HostStateKeepsAnAbsolutePath)
{
    // A file the user picked anywhere (not a custom path of a listing parameter) comes back
    // from the host's project state as it was saved.
    MFilePathParameter p;
    p.Setup(nullptr, "Impulse", "Impulse", "", "", 1, "wav");
    p.path = "/home/user/impulses/hall.wav";
    TestTree state;
    p.StoreLoad(SaveTo(state), false);
    p.path = MString();
    p.StoreLoad(LoadFrom(state), false);
    EXPECT_EQ(Str(p.path), "/home/user/impulses/hall.wav");
}

TEST(MFilePathParameter, ListsThroughTheFolderListing)
{
    // UTF-8 names, extensions in any case, natural order ("take 2" before "take 10"), folders
    // left out, a link to a file listed like the file.
    thrumwell::test::TempDir dir;
    for (const char* f : {"take 10.wav", "take 2.wav", "Café.WAV", "loop.aif", "notes.txt"})
        dir.Write(f, "x");
    std::filesystem::create_directory(dir.File("folder.wav"));
    std::filesystem::create_symlink(dir.File("take 2.wav"), dir.File("zlink.wav"));

    MFilePathParameter p;
    p.Setup(nullptr, "Sample", "Sample", "", S("take 10.wav"), 2, S("*.wav; *.aif"));
    p.baseFolder = S(dir.Path());
    {
        MLockGuard guard(p.listLock);
        p.RefreshList();
    }
    std::vector<std::string> names;
    for (const MString& name : p.fileNames)
        names.push_back(U(name));
    EXPECT_EQ(names,
              (std::vector<std::string>{"Café.WAV", "loop.aif", "take 2.wav", "take 10.wav", "zlink.wav"}));
    EXPECT_EQ(p.GetCurrentIndex(), 3) << "the current file is found in the listing's order";

    EXPECT_TRUE(p.SetNormalized(0.0));
    EXPECT_EQ(U(p.path), "Café.WAV");
    EXPECT_EQ(U(p.GetValueText()), "Café");

    // No extension in the filter: every file.
    MFilePathParameter all;
    all.Setup(nullptr, "Any", "Any", "", S("notes.txt"), 2, S(" ; "));
    all.baseFolder = S(dir.Path());
    EXPECT_EQ(all.GetFileCount(), 0);
    all.GetNormalized();
    EXPECT_EQ(all.GetFileCount(), 6);
    EXPECT_EQ(U(all.fileNames[size_t(all.GetCurrentIndex())]), "notes.txt");
}
