// The lock that writers of one file in several processes take: a second holder waits for the
// first, within its bound, and gets a message naming the file when the bound passes; a lock
// file the user may not write still serves.
#include "storage/files/MFileLock.h"

#include "FileTestUtil.h"
#include "core/errors/MException.h"
#include "support/ForeignLockFile.h"
#include "support/TempDir.h"
#include "tests/core/CoreTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace thrumwell::test;

namespace
{
// Reads one byte from fd, waiting up to a generous bound.
bool ReadByte(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 60000) == 1 && ::read(fd, &c, 1) == 1;
}
} // namespace

TEST(FileLock, ASecondProcessWaitsForTheHolderAndIsToldWhenItCannotHaveIt)
{
    TempDir dir;
    const std::string file = dir.Write("Set.presets", "x");
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The other process: takes the lock, says so, holds it until told to let go.
        int status = 1;
        try
        {
            MFileLock lock(S(file));
            status = ::write(held[1], "h", 1) == 1 && ReadByte(release[0]) ? 0 : 1;
        }
        catch (...)
        {
        }
        _exit(status);
    }
    ASSERT_TRUE(ReadByte(held[0]));
    EXPECT_TRUE(std::filesystem::is_regular_file(file + ".lock")) << "the lock sits beside the file";

    const auto start = std::chrono::steady_clock::now();
    const MException e = Thrown([&] { MFileLock lock(S(file), 200); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << "it waited";
    EXPECT_EQ(Readable(e.GetMessage()),
              "File \"" + file + "\" is being written by another program; nothing was saved. Please try again.");

    // Let go while the next one waits: it gets the lock as soon as the holder is done.
    ASSERT_EQ(::write(release[1], "r", 1), 1);
    {
        MFileLock lock(S(file), 60000);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFileBytes(file), "x") << "the file itself is never touched";
    for (int fd : {held[0], held[1], release[0], release[1]})
        ::close(fd);

    // Two locks of one process exclude each other as well; a folder that is not there is named.
    {
        MFileLock first(S(file));
        EXPECT_THROW(MFileLock(S(file), 0), MException);
    }
    const MException missing = Thrown([&] { MFileLock lock(S(dir.File("no/Set.presets")), 0); });
    EXPECT_NE(Readable(missing.GetMessage()).find("could not be locked for writing. No such file or directory"),
              std::string::npos)
        << Readable(missing.GetMessage());
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

// flock needs no write access: a lock file of another user is opened read-only and locks, and
// still keeps a second holder out.
TEST(FileLock, ALockFileTheUserMayNotWriteStillLocks)
{
    TempDir dir;
    const std::string file = dir.Write("Set.presets", "x");
    const std::string lockFile = dir.Write("Set.presets.lock", "");
    const std::string failed = RunWithForeignLockFiles(dir.Path(), {lockFile}, [&]() -> std::string {
        try
        {
            MFileLock first(S(file));
            try
            {
                MFileLock second(S(file), 0);
                return "a second holder got the lock";
            }
            catch (const MException& e)
            {
                if (Readable(e.GetMessage()).find("is being written by another program") == std::string::npos)
                    return Readable(e.GetMessage());
            }
        }
        catch (const MException& e)
        {
            return Readable(e.GetMessage());
        }
        return {};
    });
    EXPECT_EQ(failed, "");
}
