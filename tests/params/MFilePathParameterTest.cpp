#include "params/MFilePathParameter.h"

#include "MemorySettingsNode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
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
    MemorySettingsNode node;
    f.p.StoreLoad(SaveTo(node), false);
    EXPECT_EQ(node.Text("#Sample"), "a.wav");
    EXPECT_EQ(node.Text("#SampleCustomPath"), "1");

    MemorySettingsNode empty;
    f.p.StoreLoad(LoadFrom(empty), false);
    EXPECT_EQ(Str(f.p.path), "");
    EXPECT_FALSE(f.p.customPath);

    // Relative paths from a preset never leave the base folder.
    for (const char* bad : {"../secret.wav", "sub/../../x.wav", "/etc/passwd"})
    {
        MemorySettingsNode preset;
        preset.SetAttribute("#Sample", MStoredValue::FromText(MString::FromCString(bad)));
        f.p.StoreLoad(LoadFrom(preset), false);
        EXPECT_EQ(Str(f.p.path), "") << bad;
    }
    MemorySettingsNode ok;
    ok.SetAttribute("#Sample", MStoredValue::FromText("sub/a.wav"));
    f.p.StoreLoad(LoadFrom(ok), false);
    EXPECT_EQ(Str(f.p.path), "sub/a.wav");
}
