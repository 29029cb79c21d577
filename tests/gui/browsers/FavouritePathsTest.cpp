// Favourite folders: the stored order against the shown order, case rules of adding and
// removing, foreign items kept, and a damaged file.
#include "gui/browsers/tree/MFavouritePaths.h"
#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"
#include "support/TextAndStreams.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using thrumwell::test::ReadFileBytes;
using thrumwell::test::Str;

TEST(FavouritePaths, AddedInOrderShownSortedAndRemovedExactly)
{
    const MString file = MFavouritePaths::GetFilePath();
    if (MFile::Exists(file))
        MFile::DeleteFile(file);
    EXPECT_TRUE(MFavouritePaths::LoadSorted().empty()) << "no file: no favourites";
    for (const char* path : {"/m/zeta", "/m/Alpha", "/m/beta"})
        EXPECT_EQ(MFavouritePaths::Add(MString::FromCString(path), MFavouritePaths::LoadSorted()),
                  MFavouritePaths::Done);
    const auto shown = MFavouritePaths::LoadSorted();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(Str(shown[0]), "/m/Alpha");
    EXPECT_EQ(Str(shown[2]), "/m/zeta");
    EXPECT_EQ(MFavouritePaths::Add(MString("/M/ALPHA"), shown), MFavouritePaths::AlreadyPresent);
    EXPECT_EQ(Str(MFavouritePaths::Message(MFavouritePaths::AlreadyPresent, MString("/M/ALPHA"))),
              "Directory '/M/ALPHA' already is in the Favourites.");

    // The file keeps the order of adding and anything else it held.
    MXMLItem root;
    {
        MFileStream in(file, MFileStream::OpenRead);
        root.Load(in);
    }
    EXPECT_EQ(Str(root.GetName()), "FavouritePaths");
    EXPECT_EQ(Str(root.GetFirstSubItem()->GetValue().ToString()), "/m/zeta");
    root.AddSubItem(MString("Other"))->GetValue().SetText(MString("kept"));
    root.SaveTextFile(file, false);

    EXPECT_EQ(MFavouritePaths::Remove(MString("/m/ALPHA")), MFavouritePaths::NotPresent) << "case counts";
    EXPECT_EQ(MFavouritePaths::Remove(MString("/m/Alpha")), MFavouritePaths::Done);
    EXPECT_EQ(MFavouritePaths::LoadSorted().size(), 2u);
    MXMLItem after;
    {
        MFileStream in(file, MFileStream::OpenRead);
        after.Load(in);
    }
    EXPECT_NE(after.FindSubItem(MString("Other")), nullptr);

    // A damaged file: no favourites shown, and neither removing nor adding replaces it; adding
    // says which file and why.
    std::ofstream(Str(file), std::ios::trunc) << "\x01\x02 not a settings file";
    const std::string damaged = ReadFileBytes(Str(file));
    EXPECT_TRUE(MFavouritePaths::LoadSorted().empty());
    EXPECT_THROW(MFavouritePaths::Remove(MString("/m/zeta")), MException);
    try
    {
        MFavouritePaths::Add(MString("/m/new"), {});
        ADD_FAILURE() << "a file that does not load was replaced";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(Str(e.GetMessage()).rfind("The favourites file \"" + Str(file) +
                                                "\" could not be read, so it was left as it is.\n",
                                            0),
                  0u)
            << Str(e.GetMessage());
    }
    EXPECT_EQ(ReadFileBytes(Str(file)), damaged);
    // Only a missing file starts a new list.
    MFile::DeleteFile(file);
    EXPECT_EQ(MFavouritePaths::Add(MString("/m/new"), {}), MFavouritePaths::Done);
    EXPECT_EQ(MFavouritePaths::LoadSorted().size(), 1u);
}

TEST(FavouritePaths, FolderNamesWithOuterSpacesSurviveTheFile)
{
    const MString file = MFavouritePaths::GetFilePath();
    if (MFile::Exists(file))
        MFile::DeleteFile(file);
    const MString names[] = {MString("/srv/trail "), MString(" /srv/lead"), MString("/srv/plain")};
    for (const MString& name : names)
        EXPECT_EQ(MFavouritePaths::Add(name, MFavouritePaths::LoadSorted()), MFavouritePaths::Done);
    const auto shown = MFavouritePaths::LoadSorted();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(Str(shown[0]), " /srv/lead");
    EXPECT_EQ(Str(shown[2]), "/srv/trail ");
    EXPECT_EQ(MFavouritePaths::Add(MString("/srv/trail "), shown), MFavouritePaths::AlreadyPresent);
    EXPECT_EQ(MFavouritePaths::Remove(MString("/srv/trail")), MFavouritePaths::NotPresent);
    EXPECT_EQ(MFavouritePaths::Remove(MString("/srv/trail ")), MFavouritePaths::Done);
    EXPECT_EQ(MFavouritePaths::LoadSorted().size(), 2u);
}
