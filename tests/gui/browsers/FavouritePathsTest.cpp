// Favourite folders: the stored order against the shown order, case rules of adding and
// removing, foreign items kept, and a damaged file.
#include "gui/browsers/tree/MFavouritePaths.h"
#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <fstream>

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

    // A damaged file: no favourites shown, removing reports the read failure, adding starts anew.
    std::ofstream(Str(file), std::ios::trunc) << "\x01\x02 not a settings file";
    EXPECT_TRUE(MFavouritePaths::LoadSorted().empty());
    EXPECT_THROW(MFavouritePaths::Remove(MString("/m/zeta")), MException);
    EXPECT_EQ(MFavouritePaths::Add(MString("/m/new"), {}), MFavouritePaths::Done);
    EXPECT_EQ(MFavouritePaths::LoadSorted().size(), 1u);
}
