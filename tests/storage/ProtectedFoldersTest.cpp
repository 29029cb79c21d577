// Deleting, renaming and the browsers' checks refuse the root and the user's standard folders, also
// through a link, and path containment compares whole components.
#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using thrumwell::test::Str;

namespace
{
MString PathText(const std::string& text)
{
    return MString::FromCString(text.c_str());
}
} // namespace

TEST(ProtectedFolders, RootHomeAndStandardFoldersAreNeverDeleted)
{
    thrumwell::test::TempDir dir;
    const MString home = MModule::GetSystemPath(2);
    // An empty home would make the symlink below fail and leave the link case with nothing to
    // point at, so the test stops here.
    ASSERT_FALSE(home.IsEmpty());
    ASSERT_EQ(symlink(Str(home).c_str(), dir.File("home-link").c_str()), 0);
    ASSERT_EQ(symlink("/", dir.File("root-link").c_str()), 0);
    for (const MString& path : {PathText("/"), home, MModule::GetSystemPath(4),
                                PathText(dir.File("home-link")), PathText(dir.File("root-link"))})
    {
        EXPECT_TRUE(MFile::IsProtectedFolder(path)) << Str(path);
        // The paths are the machine's real ones, and a standard folder may be absent, so the throw
        // is expected just for paths that exist. Links are left out of the delete check, but the
        // rename below must refuse them too.
        if (MFile::Exists(path) && !MFile::IsLink(path))
        {
            EXPECT_THROW(MFile::Delete(path), MException) << Str(path);
        }
        if (MFile::Exists(path))
        {
            EXPECT_THROW(MFile::Rename(path, PathText(dir.File("moved"))), MException) << Str(path);
        }
    }
    // Each rename above aims at this one name, so its absence shows that none of them went
    // through.
    EXPECT_FALSE(MFile::Exists(PathText(dir.File("moved"))));
    // The counterpart: an ordinary folder, even with a subfolder in it, is not protected and can
    // be deleted.
    MFile::CreatePath(PathText(dir.File("plain/inner")));
    EXPECT_FALSE(MFile::IsProtectedFolder(PathText(dir.File("plain"))));
    MFile::Delete(PathText(dir.File("plain")));
    EXPECT_FALSE(MFile::Exists(PathText(dir.File("plain"))));
}

TEST(ProtectedFolders, ContainmentComparesWholeComponents)
{
    struct Case
    {
        const char *path, *folder;
        bool inside;
    };
    // A plain prefix test would accept "/x/Samples2/a.wav", since it starts with "/x/Samples"; the
    // next character is '2' and not a slash, so the answer is false. A folder counts as inside
    // itself, and a trailing slash on either side changes nothing.
    for (const Case& c : {Case{"/x/Samples/a.wav", "/x/Samples", true}, Case{"/x/Samples", "/x/Samples", true},
                          Case{"/x/Samples/", "/x/Samples", true}, Case{"/x/Samples2/a.wav", "/x/Samples", false},
                          Case{"/x/SamplesOld/x", "/x/Samples", false}, Case{"/x", "/x/Samples", false},
                          Case{"/lib/Samples/x", "/lib/Samples/", true}, Case{"/any/thing", "/", true},
                          Case{"", "/x", false}})
        EXPECT_EQ(MFile::IsPathInside(PathText(c.path), PathText(c.folder)), c.inside)
            << c.path << " in " << c.folder;
}
