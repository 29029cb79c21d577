// Directory tree nodes: listing and sort order, per-folder settings, leaves, paths and lookups.
#include "gui/browsers/tree/MDirectoryNode.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileIcons.h"
#include "storage/module/MModule.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using thrumwell::test::Str;
using thrumwell::test::TempDir;

namespace
{
MString NodeText(const std::string& text)
{
    return MString::FromCString(text.c_str());
}

std::vector<std::string> NodeNames(const MDirectoryNode& node)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < node.GetChildCount(); ++i)
        out.push_back(Str(node.GetChild(i)->name));
    return out;
}

void TouchFile(const std::string& path, const std::string& text = "")
{
    std::ofstream(path) << text;
}

// One distinct bitmap per built-in kind and per ".directoryicon" file, so that a node's icon
// tells which answer it got.
struct IconsByName : MFileIconProvider
{
    IconsByName() { previous = MSetFileIconProvider(this); }
    ~IconsByName() override { MSetFileIconProvider(previous); }
    MBitmap* GetDirectoryIcon(const MString& iconFile) override { return &icons[Str(iconFile)]; }
    MBitmap* GetBuiltInIcon(MFileIconKind kind) override
    {
        return &icons["kind " + std::to_string(int(kind))];
    }
    MBitmap* Kind(MFileIconKind kind) { return GetBuiltInIcon(kind); }
    std::map<std::string, MBitmap> icons;
    MFileIconProvider* previous = nullptr;
};

const MDirectoryNode& Child(const MDirectoryNode& node, const char* name)
{
    const int32_t i = node.FindChild(MString::FromCString(name));
    EXPECT_GE(i, 0) << name;
    return *node.GetChild(size_t(std::max(i, 0)));
}
} // namespace

TEST(DirectoryNode, FilesBeforeFoldersNaturalOrderAndPrioritiesFromFolderSettings)
{
    TempDir dir;
    for (const char* folder : {"10 kit", "2 kit", "Drums", "abc", "ABC", "Late"})
        MFile::CreatePath(NodeText(dir.File(folder)));
    TouchFile(dir.File("zeta.wav"));
    TouchFile(dir.File("alpha.wav"));
    // A folder that asks to come first, one in capitals of a font name, one that overflows.
    TouchFile(dir.File("Late/.dirsettings"), "<s priority=\"-1\" font=\"LARGE2\"/>");
    TouchFile(dir.File("Drums/.dirsettings"), "<s priority=\"300\" font=\"red\"/>");
    MFile::CreatePath(NodeText(dir.File(".hidden")));

    MDirectoryNode root(NodeText(dir.Path()), true, true, 0);
    root.EnsureChildren();
    const std::vector<std::string> names = NodeNames(root);
    ASSERT_EQ(names.size(), 8u) << "the hidden folder is not listed";
    EXPECT_EQ(names[0], "Late") << "priority -1 before everything";
    EXPECT_EQ(names[1], "alpha.wav") << "then files before folders";
    EXPECT_EQ(names[2], "zeta.wav");
    // Number runs compare by value where a number can begin (the core's natural order).
    const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("2 kit"), at("10 kit"));
    EXPECT_EQ(names.back(), "Drums") << "300 is 44 in 8 bits, after the priority-0 folders";
    EXPECT_EQ(root.GetChild(size_t(at("Drums")))->priority, 44);
    EXPECT_EQ(root.GetChild(0)->font, 5) << "large2";
    EXPECT_EQ(root.GetChild(size_t(at("Drums")))->font, 0) << "a name beyond the eight: font 0";
    EXPECT_EQ(root.GetChild(size_t(at("2 kit")))->font, -1) << "no settings: the default";
    // Siblings are linked.
    EXPECT_EQ(root.GetChild(1)->GetPrevious(), root.GetChild(0));
    EXPECT_EQ(root.GetChild(1)->GetNext(), root.GetChild(2));
}

// Each listing looks the icons and settings up afresh: a ".directoryicon" or ".dirsettings"
// added, changed or removed since the last listing shows the next time the folder is read.
TEST(DirectoryNode, IconsAndSettingsFollowTheFilesFromOneListingToTheNext)
{
    IconsByName provider;
    TempDir dir;
    for (const char* folder : {"top/a", "top/b"})
        MFile::CreatePath(NodeText(dir.File(folder)));
    TouchFile(dir.File("top/song.wav"));
    MDirectoryNode root(NodeText(dir.File("top")), true, true, 0);
    const auto relist = [&] {
        root.DropChildren();
        root.EnsureChildren();
        // Every child has the icon the per-path lookup gives it.
        for (size_t i = 0; i < root.GetChildCount(); ++i)
            EXPECT_EQ(root.GetChild(i)->icon, MFile::GetFileIcon(root.GetChild(i)->GetPath()))
                << Str(root.GetChild(i)->name);
    };
    relist();
    EXPECT_EQ(Child(root, "a").icon, provider.Kind(MFileIconKind::Folder));
    EXPECT_EQ(Child(root, "song.wav").icon, provider.Kind(MFileIconKind::Audio));

    TouchFile(dir.File(".directoryicon")); // two levels up: inherited by both folders
    relist();
    EXPECT_EQ(Child(root, "a").icon, &provider.icons[dir.File(".directoryicon")]);
    EXPECT_EQ(Child(root, "b").icon, &provider.icons[dir.File(".directoryicon")]);
    EXPECT_EQ(Child(root, "song.wav").icon, provider.Kind(MFileIconKind::Audio));

    TouchFile(dir.File("top/a/.directoryicon")); // a folder's own icon wins over an inherited one
    TouchFile(dir.File("top/b/.dirsettings"), "<s priority=\"-1\" font=\"large2\"/>");
    relist();
    EXPECT_EQ(Child(root, "a").icon, &provider.icons[dir.File("top/a/.directoryicon")]);
    EXPECT_EQ(Str(root.GetChild(0)->name), "b") << "priority -1 sorts first";
    EXPECT_EQ(Child(root, "b").font, 5);

    TouchFile(dir.File("top/b/.dirsettings"), "<s font=\"large1\"/>"); // same folder, new contents
    std::remove(dir.File(".directoryicon").c_str());
    relist();
    EXPECT_EQ(Str(root.GetChild(0)->name), "song.wav");
    EXPECT_EQ(Child(root, "b").font, 4);
    EXPECT_EQ(Child(root, "b").icon, provider.Kind(MFileIconKind::Folder));
    EXPECT_EQ(Child(root, "a").icon, &provider.icons[dir.File("top/a/.directoryicon")]);
}

TEST(DirectoryNode, PathsLookupsAndLeaves)
{
    TempDir dir;
    MFile::CreatePath(NodeText(dir.File("Audio/Drums/Kicks")));
    MFile::CreatePath(NodeText(dir.File("Audio/Only/.cache")));
    MDirectoryNode root(NodeText(dir.File("Audio")), false, false, 0);
    EXPECT_EQ(Str(root.GetPath()), dir.File("Audio"));
    EXPECT_EQ(Str(root.GetPathInTree()), "");
    root.EnsureChildren();
    const int32_t drums = root.FindChild(MString("Drums"));
    ASSERT_GE(drums, 0);
    MDirectoryNode& d = *root.GetChild(size_t(drums));
    d.EnsureChildren();
    ASSERT_EQ(d.GetChildCount(), 1u);
    EXPECT_EQ(Str(d.GetChild(0)->GetPath()), dir.File("Audio/Drums/Kicks"));
    EXPECT_EQ(Str(d.GetChild(0)->GetPathInTree()), "Drums/Kicks");
    EXPECT_EQ(d.GetChild(0)->level, 2);
    EXPECT_EQ(root.FindChild(MString("Missing")), -1);

    MDirectoryNode& only = *root.GetChild(size_t(root.FindChild(MString("Only"))));
    EXPECT_TRUE(only.IsLeaf()) << "its only subfolder is hidden";
    EXPECT_TRUE(only.GetChildren().empty()) << "IsLeaf makes no nodes";
    EXPECT_FALSE(d.IsLeaf());
    EXPECT_TRUE(d.GetChild(0)->IsLeaf());

    // A folder that cannot be listed shows no children and is no leaf.
    MDirectoryNode gone(NodeText(dir.File("gone")), false, false, 0);
    EXPECT_FALSE(gone.IsLeaf());
    gone.EnsureChildren();
    EXPECT_TRUE(gone.GetChildren().empty());
}

TEST(DirectoryNode, TheWholeFileSystemListsTheRootThenTheStandardFolders)
{
    MDirectoryNode root(MString(), false, false, 0);
    root.EnsureChildren();
    ASSERT_EQ(root.GetChildCount(), 5u);
    EXPECT_EQ(Str(root.GetChild(0)->name), "/");
    EXPECT_EQ(root.GetChild(0)->priority, 0);
    EXPECT_EQ(Str(root.GetChild(0)->GetPath()), "/");
    for (size_t i = 1; i < 5; ++i)
    {
        EXPECT_EQ(root.GetChild(i)->priority, 1) << i;
        EXPECT_TRUE(root.GetChild(i)->isAbsolute);
        EXPECT_EQ(Str(root.GetChild(i)->GetPath()), Str(root.GetChild(i)->name)) << "full paths of their own";
        EXPECT_EQ(Str(root.GetChild(i)->caption), Str(MFile::GetFileName(root.GetChild(i)->name)));
    }
}

// A symbolic link whose target is gone is no folder: the tree neither lists it among the
// folders nor offers to open it; with files shown it is a file entry.
TEST(DirectoryNode, ADanglingLinkIsNoFolderNode)
{
    TempDir dir;
    MFile::CreatePath(NodeText(dir.File("Kits")));
    MFile::CreatePath(NodeText(dir.File("Gone")));
    ASSERT_EQ(symlink(dir.File("Kits").c_str(), dir.File("kits-link").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("Gone").c_str(), dir.File("gone-link").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("never-was").c_str(), dir.File("nowhere-link").c_str()), 0);
    MFile::RemoveDirectory(NodeText(dir.File("Gone")));
    for (int32_t both = 0; both < 4; ++both)
    {
        const bool showFiles = (both & 1) != 0, showIcons = (both & 2) != 0;
        MDirectoryNode root(NodeText(dir.Path()), showFiles, showIcons, 0);
        root.EnsureChildren();
        SCOPED_TRACE(both);
        EXPECT_TRUE(Child(root, "kits-link").isDirectory) << "a link to a folder is a folder";
        for (const char* dangling : {"gone-link", "nowhere-link"})
        {
            const int32_t i = root.FindChild(MString::FromCString(dangling));
            if (!showFiles)
                EXPECT_LT(i, 0) << dangling << " listed among the folders";
            else if (i >= 0)
            {
                EXPECT_FALSE(root.GetChild(size_t(i))->isDirectory) << dangling;
                EXPECT_TRUE(root.GetChild(size_t(i))->IsLeaf()) << dangling;
            }
        }
    }
}
