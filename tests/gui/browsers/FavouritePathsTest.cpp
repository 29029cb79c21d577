// Favourite folders: the stored order against the shown order, case rules of adding and
// removing, foreign items kept, and a damaged file.
#include "core/errors/MException.h"
#include "gui/browsers/tree/MFavouritePaths.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"
#include "support/ForeignLockFile.h"
#include "support/SpawnSelf.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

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

// Another process adding a favourite while this one is between its read and its write (the
// seam): it waits for this change instead of being written over by it, and adds after it.
TEST(FavouritePaths, AnotherProcessAddingDuringAChangeWaitsAndLosesNothing)
{
    if (const char* worker = std::getenv("THRUMWELL_FAVOURITES_WORKER"))
    {
        // data folder|expected: "refused" (the lock is held) or "added"
        const std::string spec = worker;
        const size_t bar = spec.find('|');
        ASSERT_NE(bar, std::string::npos);
        setenv("XDG_DATA_HOME", spec.substr(0, bar).c_str(), 1);
        MFavouritePaths::lockWaitMs = 50;
        std::string outcome = "added";
        try
        {
            MFavouritePaths::Add(MString("/m/other"), {});
        }
        catch (const MException& e)
        {
            outcome = Str(e.GetMessage());
        }
        const std::string refused = "File \"" + Str(MFavouritePaths::GetFilePath()) +
                                    "\" is being written by another program; nothing was saved. Please try again.";
        EXPECT_EQ(outcome, spec.substr(bar + 1) == "refused" ? refused : "added");
        return;
    }
    const MString file = MFavouritePaths::GetFilePath();
    if (MFile::Exists(file))
        MFile::DeleteFile(file);
    // The other process, run to its end: exits 0 when it got what it expected.
    auto other = [](const char* expect) {
        const pid_t pid = thrumwell::test::SpawnSelf(
            "FavouritePaths.AnotherProcessAddingDuringAChangeWaitsAndLosesNothing",
            std::string("THRUMWELL_FAVOURITES_WORKER=") + std::getenv("XDG_DATA_HOME") + "|" + expect);
        if (pid < 0)
            return -1;
        int status = -1;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    int during = -1;
    MFavouritePaths::midWrite = [&] {
        MFavouritePaths::midWrite = nullptr;
        during = other("refused");
    };
    EXPECT_EQ(MFavouritePaths::Add(MString("/m/mine"), {}), MFavouritePaths::Done);
    MFavouritePaths::midWrite = nullptr;
    EXPECT_EQ(during, 0) << "the other process could not change the file during ours";
    EXPECT_EQ(other("added"), 0);
    const auto shown = MFavouritePaths::LoadSorted();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(Str(shown[0]), "/m/mine");
    EXPECT_EQ(Str(shown[1]), "/m/other");
}

// A lock file of another user (root's 0644, left by a host once run with sudo) beside the
// favourites in the user's own data folder: adding and removing still work.
TEST(FavouritePaths, ALockFileOfAnotherUserDoesNotStopAChange)
{
    const MString file = MFavouritePaths::GetFilePath();
    if (MFile::Exists(file))
        MFile::DeleteFile(file);
    EXPECT_EQ(MFavouritePaths::Add(MString("/m/first"), {}), MFavouritePaths::Done);
    const std::string lock = Str(file) + ".lock";
    const std::string failed = thrumwell::test::RunWithForeignLockFiles(
        Str(MFile::GetParentPath(file)), {lock}, []() -> std::string {
            try
            {
                if (MFavouritePaths::Add(MString("/m/second"), MFavouritePaths::LoadSorted()) !=
                    MFavouritePaths::Done)
                    return "not added";
                if (MFavouritePaths::Remove(MString("/m/first")) != MFavouritePaths::Done)
                    return "not removed";
            }
            catch (const MException& e)
            {
                return Str(e.GetMessage());
            }
            const auto shown = MFavouritePaths::LoadSorted();
            return shown.size() == 1 && Str(shown[0]) == "/m/second" ? std::string() : "not what was changed";
        });
    EXPECT_EQ(failed, "");
}
