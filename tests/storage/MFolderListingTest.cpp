/*
 * Builds small folder trees on disk and checks how MFileFinder and MFile list, walk, copy and
 * delete them, and which icon kind each entry gets. MakeTree gives each file contents that name
 * its own relative path, so a copy can be matched to its source. Names and List turn results into
 * standard containers, the first ignoring order and the second keeping it. ListingFixture links a
 * tree to a folder outside it, which reveals an operation that follows a link it should treat as
 * an entry. The icon tests compare the lookup through MListedFolder with the lookup by path, then
 * with fixed answers.
 */
#include "FileTestUtil.h"
#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileFinder.h"
#include "storage/files/MFileIcons.h"
#include "storage/module/MModule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using thrumwell::test::ReadFileBytes;
using thrumwell::test::TempDir;

namespace
{
// Folders get a trailing "/" so that one set can tell them from files. Being a set, it checks
// neither order nor repeated names.
std::set<std::string> Names(const MString& path, bool folders, bool files, MFileTypeList* filter = nullptr,
                            MFileFinder::Mode mode = MFileFinder::Browse)
{
    std::set<std::string> names;
    MFileFinder finder(path, folders, files, filter, mode);
    MFileFinderEntry entry;
    while (finder.Next(entry))
        names.insert(U(entry.name) + (entry.folder ? "/" : ""));
    // Once the end is reached, a further call must report the end again.
    EXPECT_FALSE(finder.Next(entry));
    return names;
}

// Keeps the order of the array, since the listing tests check sorting as well as content.
std::vector<std::string> List(const MStringArray& array)
{
    std::vector<std::string> out;
    for (const MString& s : array)
        out.push_back(U(s));
    return out;
}

void MakeTree(const TempDir& dir, const std::vector<std::string>& files)
{
    for (const std::string& f : files)
    {
        // The parent folder must exist before the file is written. CreatePath accepts an existing
        // folder, so several files may share one.
        MFile::CreatePath(MFile::GetParentPath(S(dir.File(f))));
        dir.Write(f, "data of " + f);
    }
}

// A preset tree with a link to an outside folder, names that browsing skips, and a sub-folder
// that cannot be read.
struct ListingFixture
{
    TempDir outside;
    TempDir tree;
    ListingFixture()
    {
        outside.Write("precious.txt", "keep me");
        // "..bak" begins like the parent entry ".." but is an ordinary file, which a check of the
        // first two characters would wrongly drop.
        MakeTree(tree, {"a.preset", ".a", "..bak", "sub/b.preset", "sub/.hidden", "locked/c.preset"});
        symlink(outside.Path().c_str(), tree.File("link").c_str());
        symlink(outside.File("precious.txt").c_str(), tree.File("sub/filelink").c_str());
    }
    // Separate from the constructor, which still has to write into the folder, and so that only
    // tests that want the failure get it.
    void Lock() { chmod(tree.File("locked").c_str(), 0); }
    // The body runs before the TempDir members are destroyed, so the folder is accessible again
    // when they go. If the test has already deleted the tree, chmod just fails and its result is
    // ignored.
    ~ListingFixture() { chmod(tree.File("locked").c_str(), 0700); }
};

bool LockedFolderIsReadable(const std::string& path)
{
    // Asks the system instead of reading the mode bits, because root may read a folder whose mode
    // is 0.
    return access(path.c_str(), R_OK) == 0;
}
} // namespace

TEST(MFileFinder, SkipsDotNamesWhenBrowsingButNotInTreeWalks)
{
    TempDir dir;
    MakeTree(dir, {"b.txt", ".x", "..y", "a/in"});
    mkdir(dir.File(".git").c_str(), 0700);
    // Browsing drops the dot files .x and ..y but keeps the folder .git.
    EXPECT_EQ(Names(S(dir.Path()), true, true), (std::set<std::string>{".git/", "a/", "b.txt"}));
    EXPECT_EQ(Names(S(dir.Path()), true, true, nullptr, MFileFinder::AllEntries),
              (std::set<std::string>{".git/", ".x", "..y", "a/", "b.txt"}));
}

TEST(MFileFinder, FlagsFilterAndFailures)
{
    TempDir dir;
    MakeTree(dir, {"x.wav", "y.txt", "sub/z.wav"});
    MFileTypeList wavs;
    wavs.Add(S("Audio"), S("wav"));
    EXPECT_EQ(Names(S(dir.Path()), false, true, &wavs), (std::set<std::string>{"x.wav"}));
    EXPECT_EQ(Names(S(dir.Path()), true, false), (std::set<std::string>{"sub/"}));
    // With only files requested, the empty path gives an empty listing and no exception. With
    // folders requested it lists the root and the special folders instead.
    EXPECT_TRUE(Names(S(""), false, true).empty());

    // The reason is the failure's own, not whatever errno held before.
    const std::string plain = dir.File("y.txt");
    // Plants a stale error that differs from the expected "Not a directory", so a message built
    // from an old errno would be noticed.
    errno = EACCES;
    try
    {
        // The constructor itself throws; no call of Next is needed to learn that the path cannot
        // be listed.
        MFileFinder finder(S(plain), true, true, nullptr);
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(U(e.GetMessage()),
                  "Could not access path \"" + plain + "\" to get file list. Not a directory");
    }

    const std::string missing = dir.File("missing");
    try
    {
        MFileFinder finder(S(missing), true, true, nullptr);
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(U(e.GetMessage()),
                  "Could not access path \"" + missing + "\" to get file list. No such file or directory");
    }
}

TEST(MFileFinder, DriveModeListsRootThenSpecialFolders)
{
    MFileFinder finder(S(""), true, false, nullptr);
    MFileFinderEntry entry;
    ASSERT_TRUE(finder.Next(entry));
    EXPECT_EQ(U(entry.name), "/");
    EXPECT_EQ(entry.folder, 1);
    // The order of these numbers matters: the entries must arrive in exactly this sequence after
    // the root.
    for (int32_t special : {2, 12, 4, 16})
    {
        ASSERT_TRUE(finder.Next(entry));
        EXPECT_EQ(U(entry.name), U(MModule::GetSystemPath(special)));
        // fullPath marks a name that is already a whole path and not a child of the listed folder.
        // MFileEntry then shows only the last component as its caption and keeps the whole path.
        EXPECT_EQ(entry.fullPath, 1);
        EXPECT_EQ(entry.priority, 1);
        MFileEntry node(entry);
        EXPECT_EQ(U(node.caption), U(MFile::GetFileName(entry.name)));
        EXPECT_EQ(U(node.path), U(entry.name));
    }
    EXPECT_FALSE(finder.Next(entry));
    EXPECT_FALSE(finder.Next(entry));
}

TEST(MFileList, RecursiveNaturalOrderRelativeAndAbsolute)
{
    TempDir dir;
    MakeTree(dir, {"10.wav", "9.wav", "sub/b.wav", "sub/c/d.wav", "sub/c/e.txt"});
    symlink(dir.Path().c_str(), dir.File("sub/loop").c_str()); // listed, never entered
    MFileTypeList wavs;
    wavs.Add(S("Audio"), S("wav"));
    const MString root = S(dir.Path());

    MStringArray files;
    // Natural order puts 9 before 10, where plain text order would not. The files of a folder come
    // before its sub-folders, and names are relative to the base, which is the third argument.
    MFile::GetFileList(false, true, root, root, true, files, &wavs);
    EXPECT_EQ(List(files), (std::vector<std::string>{"9.wav", "10.wav", "sub/b.wav", "sub/c/d.wav"}));

    MStringArray all;
    // The filter applies to files only, so folders appear whatever their names. sub/loop is listed
    // as a folder but leads back to the root of this walk, so nothing appears beneath it.
    MFile::GetFileList(true, true, root, root, true, all, &wavs);
    EXPECT_EQ(List(all), (std::vector<std::string>{"9.wav", "10.wav", "sub", "sub/b.wav", "sub/c",
                                                   "sub/c/d.wav", "sub/loop"}));

    MStringArray absolute;
    // An empty base leaves the names absolute, and the null filter lets e.txt through.
    MFile::GetFileList(false, true, S(""), S(dir.File("sub/c")), false, absolute, nullptr);
    EXPECT_EQ(List(absolute), (std::vector<std::string>{dir.File("sub/c/d.wav"), dir.File("sub/c/e.txt")}));

    MStringArray single;
    // A path that names a file gives that one file, still relative to the base.
    MFile::GetFileList(false, true, root, S(dir.File("9.wav")), false, single, nullptr);
    EXPECT_EQ(List(single), (std::vector<std::string>{"9.wav"}));

    // The root is listed like any folder: with no base, every name is absolute.
    MStringArray top;
    MFile::GetFileList(true, false, S(""), S("/"), false, top, nullptr);
    // Fatal on an empty result, since the loop below would otherwise pass without checking
    // anything.
    ASSERT_FALSE(top.IsEmpty());
    for (const std::string& name : List(top))
        EXPECT_EQ(name.rfind('/', 0), 0u) << name;
}

TEST(MFileList, BrowsingEntersLinkedFoldersOnceAlongEachPath)
{
    // Presets in a linked folder are found; links that lead back up end the descent there.
    TempDir outside;
    TempDir dir;
    MakeTree(outside, {"b.preset", "deep/c.preset"});
    MakeTree(dir, {"a.preset"});
    // The walk goes from dir through linked to outside, then to deep. There back leads to dir and
    // self to deep, both already on the current path, so the descent stops and each preset is
    // found once.
    symlink(outside.Path().c_str(), dir.File("linked").c_str());
    symlink(dir.Path().c_str(), outside.File("deep/back").c_str());
    symlink(outside.File("deep").c_str(), outside.File("deep/self").c_str());
    const MString root = S(dir.Path());
    MStringArray files;
    MFile::GetFileList(false, true, root, root, true, files, nullptr);
    EXPECT_EQ(List(files), (std::vector<std::string>{"a.preset", "linked/b.preset", "linked/deep/c.preset"}));

    // Tree operations still treat the link as an entry of its own.
    MFile::Delete(root);
    EXPECT_EQ(ReadFileBytes(outside.File("b.preset")), "data of b.preset");
}

TEST(MFileTree, DeleteRemovesLinksWithoutFollowingThem)
{
    ListingFixture f;
    MFile::Delete(S(f.tree.Path()));
    EXPECT_FALSE(MFile::Exists(S(f.tree.Path())));
    EXPECT_EQ(ReadFileBytes(f.outside.File("precious.txt")), "keep me");

    // A link given as the root is removed itself, never what it points to.
    TempDir dir;
    symlink(f.outside.Path().c_str(), dir.File("root-link").c_str());
    MFile::Delete(S(dir.File("root-link")));
    EXPECT_FALSE(MFile::Exists(S(dir.File("root-link"))));
    EXPECT_EQ(ReadFileBytes(f.outside.File("precious.txt")), "keep me");

    EXPECT_EQ(U(MFile::GetFileName(S(f.tree.Path()))).empty(), false);
    // IsDirectory accepts the empty path as a folder, so Delete needs its own refusal of it.
    EXPECT_THROW(MFile::Delete(S("")), MException);
    EXPECT_THROW(MFile::Delete(S(dir.File("missing"))), MException);
}

TEST(MFileTree, ForEachFileReportsFoldersAfterTheirContents)
{
    TempDir dir;
    MakeTree(dir, {"f", "sub/g"});
    std::vector<std::string> visited;
    // The lambda captures nothing; the vector reaches it through the context pointer, which is
    // handed back on each call.
    MFile::ForEachFile(
        S(dir.Path()),
        [](const MString& path, void* context, bool folder) {
            static_cast<std::vector<std::string>*>(context)->push_back(U(path) + (folder ? "/" : ""));
        },
        &visited, true);
    // Three visits are f, sub/g and sub itself, so the root is not reported.
    ASSERT_EQ(visited.size(), 3u);
    const auto at = [&](const std::string& s) {
        return std::find(visited.begin(), visited.end(), s) - visited.begin();
    };
    // Contents come before their folder, the order needed by an operation that removes folders, as
    // those must be empty first.
    EXPECT_LT(at(dir.File("sub/g")), at(dir.File("sub") + "/"));
    // The helper gives the vector's size, 3, for a path that was not visited, so a smaller value
    // proves that f was.
    EXPECT_LT(at(dir.File("f")), 3);
}

TEST(MFileTree, CopyCopiesEveryEntryAndRefusesItsOwnSubFolder)
{
    ListingFixture f;
    TempDir target;
    const std::string copy = target.File("copy");
    MFile::CopyFileOrFolder(S(f.tree.Path()), S(copy));
    for (const char* name : {"a.preset", ".a", "..bak", "sub/b.preset", "sub/.hidden", "locked/c.preset"})
        EXPECT_EQ(ReadFileBytes(copy + "/" + name), std::string("data of ") + name) << name;
    // Links are copied as links, not as the folders they point to.
    char buffer[4096] = {};
    // readlink writes no terminator. The zeroed buffer and the one byte held back supply it.
    ASSERT_GT(readlink((copy + "/link").c_str(), buffer, sizeof buffer - 1), 0);
    EXPECT_EQ(std::string(buffer), f.outside.Path());
    EXPECT_TRUE(MFile::IsLink(S(copy + "/sub/filelink")));

    try
    {
        // The target lies inside the source, so a walk could meet its own output. The check after
        // the catch shows that the refusal comes before anything is created.
        MFile::CopyFileOrFolder(S(f.tree.Path()), S(f.tree.File("sub/inner")));
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_NE(U(e.GetMessage()).find("into itself"), std::string::npos);
    }
    EXPECT_FALSE(MFile::Exists(S(f.tree.File("sub/inner"))));
    EXPECT_THROW(MFile::CopyFileOrFolder(S(f.tree.Path()), S(f.tree.Path())), MException);
    // Through a link that leads back into the source.
    EXPECT_THROW(MFile::CopyFileOrFolder(S(f.outside.Path()), S(f.tree.File("link/x"))), MException);
}

TEST(MFileTree, UnreadableFolderFailsLoudly)
{
    ListingFixture f;
    f.Lock();
    // Must follow Lock, as it tests whether the new permissions have any effect for this user.
    if (LockedFolderIsReadable(f.tree.File("locked")))
        GTEST_SKIP() << "running as root: a folder without permissions is still readable, nothing to test";
    TempDir target;
    try
    {
        MFile::CopyFileOrFolder(S(f.tree.Path()), S(target.File("copy")));
        FAIL() << "the copy reported success";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(U(e.GetMessage()), "Could not access path \"" + f.tree.File("locked") +
                                         "\" to get file list. Permission denied");
    }
    // Deleting must report the unreadable folder too, and even a delete that fails midway must
    // leave the linked outside file alone.
    EXPECT_THROW(MFile::Delete(S(f.tree.Path())), MException);
    EXPECT_EQ(ReadFileBytes(f.outside.File("precious.txt")), "keep me");
}

TEST(MFileIcons, KindsFromFoldersAndExtensions)
{
    TempDir dir;
    MakeTree(dir, {"a.WAV", "readme", "b.png", "c.txt", "deco/.directoryicon", "deco/inner/x"});
    // The extension is matched without regard to case, as "WAV" shows.
    EXPECT_EQ(MGetFileIconKind(S(dir.File("a.WAV")), nullptr), MFileIconKind::Audio);
    EXPECT_EQ(MGetFileIconKind(S(dir.File("b.png")), nullptr), MFileIconKind::Image);
    EXPECT_EQ(MGetFileIconKind(S(dir.File("c.txt")), nullptr), MFileIconKind::Text);
    EXPECT_EQ(MGetFileIconKind(S(dir.File("readme")), nullptr), MFileIconKind::File);
    EXPECT_EQ(MGetFileIconKind(S(dir.Path()), nullptr), MFileIconKind::Folder);
    MString icon;
    // deco/inner has no icon file of its own and takes the one of its parent deco. The second
    // argument receives the path of the file that decided.
    EXPECT_EQ(MGetFileIconKind(S(dir.File("deco/inner")), &icon), MFileIconKind::DirectoryIcon);
    EXPECT_EQ(U(icon), dir.File("deco/.directoryicon"));
    // This folder may not exist on the machine running the test, so the expected kind depends on
    // whether it does.
    EXPECT_EQ(MGetFileIconKind(MModule::GetSystemPath(16), nullptr),
              MFile::IsDirectory(MModule::GetSystemPath(16)) ? MFileIconKind::Downloads
                                                             : MFileIconKind::File);
    // Created first, so that the next expectation holds on a machine that lacks the folder.
    MFile::CreatePath(MModule::GetSystemPath(4));
    EXPECT_EQ(MGetFileIconKind(MModule::GetSystemPath(4), nullptr), MFileIconKind::Documents);
    EXPECT_EQ(MFile::GetFileIcon(S(dir.File("a.WAV"))), nullptr); // no graphics provider yet
}

// A listing's lookup must give each entry what the per-path lookup gives it: own and inherited
// ".directoryicon" files (also through a link, and a dangling link counts), files by extension,
// the standard folders, and a listing of the root.
TEST(MFileIcons, AListingsLookupAnswersAsThePathLookupDoes)
{
    TempDir dir, outside;
    MakeTree(dir, {"plain/x", "own/.directoryicon", "own/inner/x", "song.flac", "notes.TXT", "readme",
                   "deco/.directoryicon", "deco/inner/deeper/x", "deco/inner/y.png", "deco/inner/own/.directoryicon"});
    MakeTree(outside, {"iconic/.directoryicon"});
    // One link leads to a folder with an icon file. The next is itself an icon file whose target
    // is never created, and it must count all the same.
    symlink(outside.File("iconic").c_str(), dir.File("linked").c_str());
    symlink(outside.File("gone").c_str(), dir.File("plain/.directoryicon").c_str());
    MFile::CreatePath(MModule::GetSystemPath(4));
    const std::vector<MString> folders = {S(dir.Path()), S(dir.File("deco/inner")), S(dir.File("own")),
                                          MFile::GetParentPath(MModule::GetSystemPath(4)), MString("/")};
    int checked = 0;
    for (const MString& folder : folders)
    {
        const MListedFolder listed(folder);
        MFileFinder finder(folder, true, true, nullptr);
        MFileFinderEntry entry;
        while (finder.Next(entry))
        {
            const MString path = MFile::CombinePath(folder, entry.name);
            MString expectedFile, file;
            // The lookup by path is the reference here; both the kind and the icon file must
            // agree.
            const MFileIconKind expected = MGetFileIconKind(path, &expectedFile);
            EXPECT_EQ(listed.GetIconKind(entry.name, entry.folder != 0, &file), expected) << U(path);
            EXPECT_EQ(U(file), U(expectedFile)) << U(path);
            ++checked;
        }
    }
    // Guards against listings that come back almost empty, which would make the loop pass with
    // little compared.
    EXPECT_GT(checked, 12);
    MString file;
    const MListedFolder top(S(dir.Path()));
    // These answers are written out because the loop above would also pass if both lookups were
    // wrong in the same way.
    EXPECT_EQ(top.GetIconKind(MString("own"), true, &file), MFileIconKind::DirectoryIcon);
    EXPECT_EQ(U(file), dir.File("own/.directoryicon"));
    EXPECT_EQ(top.GetIconKind(MString("linked"), true, &file), MFileIconKind::DirectoryIcon);
    EXPECT_EQ(U(file), dir.File("linked/.directoryicon"));
    EXPECT_EQ(top.GetIconKind(MString("plain"), true, nullptr), MFileIconKind::DirectoryIcon);
    EXPECT_EQ(top.GetIconKind(MString("song.flac"), false, nullptr), MFileIconKind::Audio);
    EXPECT_TRUE(top.EntryHolds(MString("plain"), "x"));
    EXPECT_FALSE(top.EntryHolds(MString("plain"), "y"));
    const MListedFolder inner(S(dir.File("deco/inner")));
    // Neither deeper nor deco/inner holds an icon file, so the search has to climb above the
    // listed folder to deco.
    EXPECT_EQ(inner.GetIconKind(MString("deeper"), true, &file), MFileIconKind::DirectoryIcon);
    EXPECT_EQ(U(file), dir.File("deco/.directoryicon"));
    const MListedFolder home(MFile::GetParentPath(MModule::GetSystemPath(4)));
    EXPECT_EQ(home.GetIconKind(MFile::GetFileName(MModule::GetSystemPath(4)), true, nullptr),
              MFileIconKind::Documents);
}

TEST(MFileIcons, FourProcessWideFilters)
{
    const struct
    {
        // A reference, so the process-wide list itself is examined and not a copy.
        MFileTypeList& list;
        const char* extension;
    } filters[] = {{AudioFileTypes(), "flac"},
                   {ImageFileTypes(), "mimg"},
                   {TextFileTypes(), "pdf"},
                   {ModelFileTypes(), "nam"}};
    for (const auto& f : filters)
    {
        ASSERT_EQ(f.list.GetCount(), 1);
        EXPECT_FALSE(f.list.GetType(0).GetName().IsEmpty());
        EXPECT_TRUE(f.list.Matches(S(std::string("/x/file.") + f.extension))) << f.extension;
    }
    // A matching extension alone would not show that the filter rejects anything, so one foreign
    // extension is tried as well.
    EXPECT_FALSE(ModelFileTypes().Matches(S("/x/file.wav")));
}
