/*
 * Runs the static MFile functions against tables of expected strings and against real files in a
 * TempDir that each test builds for itself. The path tables compare text with text, while the
 * other tests prepare entries with system calls, act through MFile, then read the result back with
 * ReadFileBytes or MFile's own queries. S and U carry text into and out of the library's string
 * type. MessageOf reduces a thrown MException to its message so that whole texts can be compared.
 * The working directory is shared by the whole process, so the test that changes it does so
 * through CurrentFolder.
 */
#include "storage/files/MFile.h"
#include "FileTestUtil.h"
#include "tests/core/CoreTestUtil.h"
#include "core/errors/MException.h"
#include "core/time/MDateTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using thrumwell::test::ReadFileBytes;
using thrumwell::test::TempDir;

namespace
{
struct PathCase
{
    const char* input;
    const char* expected;
};

// The role of second depends on the table: the new extension, the part to append, or the base that
// first is made relative to.
struct PairCase
{
    const char* first;
    const char* second;
    const char* expected;
};

// Only MException is caught; another exception type passes through to the test framework. An
// action that throws nothing yields a marker text, so a comparison with the expected message fails
// visibly instead of passing. The context check is non-fatal, so the message is still returned
// when it fails.
std::string MessageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const MException& e)
    {
        EXPECT_TRUE(e.GetContext().IsEmpty());
        return U(e.GetMessage());
    }
    return "<no exception>";
}

// Changes the current folder for one test and restores it.
class CurrentFolder
{
public:
    explicit CurrentFolder(const std::string& path)
    {
        // With a null buffer getcwd allocates the result itself, so it must be copied into m_old
        // before being freed.
        char* old = getcwd(nullptr, 0);
        m_old = old;
        free(old);
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    // A destructor cannot return the result of chdir, so the cast drops it on purpose.
    ~CurrentFolder() { (void)chdir(m_old.c_str()); }

private:
    std::string m_old;
};
} // namespace

TEST(MFilePaths, PartsTable)
{
    // The cut is at the last separator of either kind: "a\b/c" gives "a\b" and "a/b\c" gives
    // "a/b". A trailing separator ends an empty name, so "C:/a/" gives "C:/a". For "/x" the parent
    // is empty, not "/".
    const PathCase parents[] = {{"C:/a/b.txt", "C:/a"},
                                {"b.txt", ""},
                                {"C:/a/", "C:/a"},
                                {"/x", ""},
                                {"a\\b/c", "a\\b"},
                                {"a/b\\c", "a/b"},
                                {"/usr/lib/x.so", "/usr/lib"}};
    for (const auto& c : parents)
        EXPECT_EQ(U(MFile::GetParentPath(S(c.input))), c.expected) << c.input;

    // The name is whatever follows the last separator, so a path that ends in one has an empty
    // name.
    const PathCase names[] = {
        {"C:\\dir\\name.ext", "name.ext"}, {"a/b\\c", "c"}, {"a\\b/c", "c"}, {"name", "name"}, {"dir/", ""}};
    for (const auto& c : names)
        EXPECT_EQ(U(MFile::GetFileName(S(c.input))), c.expected) << c.input;

    // Only a dot in the last component counts: "a.b/c" has no extension, though its folder has a
    // dot. A leading dot counts like any other, so ".profile" has the extension "profile". Letter
    // case is kept.
    const PathCase extensions[] = {
        {"a/b.tar.gz", "gz"}, {"a/.profile", "profile"}, {"a.b/c", ""}, {"x.", ""}, {"x.WAV", "WAV"}};
    for (const auto& c : extensions)
        EXPECT_EQ(U(MFile::GetExtension(S(c.input))), c.expected) << c.input;

    // Only the last dot splits the name, which leaves "song.live". ".hidden" has an empty stem, in
    // line with its whole text being the extension.
    const PathCase stems[] = {
        {"C:/A/song.live.preset", "song.live"}, {"C:/A/README", "README"}, {"C:/A/.hidden", ""}};
    for (const auto& c : stems)
        EXPECT_EQ(U(MFile::GetFileNameWithoutExtension(S(c.input))), c.expected) << c.input;
}

TEST(MFilePaths, BuildingTable)
{
    // The text after the last dot of the file name is replaced, or the extension is appended when
    // there is no such dot. The dot in "A.d" belongs to a folder and stays, and "b." does not end
    // up with two dots.
    const PairCase changed[] = {{"C:/A/b.txt", "mrf", "C:/A/b.mrf"},
                                {"C:/A.d/b", "mrf", "C:/A.d/b.mrf"},
                                {"C:\\A.d/b", "mrf", "C:\\A.d/b.mrf"},
                                {"C:/A/b.", "mrf", "C:/A/b.mrf"},
                                {"", "mrf", ".mrf"}};
    for (const auto& c : changed)
        EXPECT_EQ(U(MFile::ChangeExtension(S(c.first), S(c.second))), c.expected) << c.first;

    // A leading separator in the second part does not make it absolute: "C:/A" and "/B" give
    // "C:/A/B". Each ".." removes one component of the first part, so "C:/A/B" with "../C" gives
    // "C:/A/C". A first part that is itself ".." cannot be shortened, so the steps add up to
    // "../../X". Stepping above "C:/" drops the drive.
    const PairCase combined[] = {{"", "x", "x"},
                                 {"/", "x", "/x"},
                                 {"/", "tmp", "/tmp"},
                                 {"/", "/tmp", "/tmp"},
                                 {"C:/A/", "B", "C:/A/B"},
                                 {"C:/A/B", "..", "C:/A/"},
                                 {"C:\\A", "B", "C:\\A/B"},
                                 {"C:/A/B", "../C", "C:/A/C"},
                                 {"C:/A", "/B", "C:/A/B"},
                                 {"../", "../X", "../../X"},
                                 {"C:/", "../X", "X"},
                                 {"x", "", "x"},
                                 {"/home/u", "a/b", "/home/u/a/b"}};
    for (const auto& c : combined)
        EXPECT_EQ(U(MFile::CombinePath(S(c.first), S(c.second))), c.expected) << c.first << " + " << c.second;

    // Shared leading components are dropped and each one left in the base becomes "..": from
    // "C:/a/c" to "C:/a/b/d" the shared part is "C:/a", c costs one step, giving "../b/d". "C:/a"
    // and "c:/A" compare as equal. With another drive or an empty base the path comes back
    // unchanged.
    const PairCase relative[] = {{"C:/a", "c:/A", ""},
                                 {"C:/a", "D:/x", "C:/a"},
                                 {"C:/a", "", "C:/a"},
                                 {"C:/a/b/d", "C:/a/c", "../b/d"},
                                 {"C:/a/b", "C:/a", "b"},
                                 {"/home/u/p/x", "/home/u", "p/x"},
                                 {"/home/u", "/home/u/p/q", "../.."},
                                 {"/a/b", "/", "a/b"},
                                 {"/x/Samples/a", "/x/Samples/", "a"}};
    for (const auto& c : relative)
        EXPECT_EQ(U(MFile::GetRelativePath(S(c.first), S(c.second))), c.expected)
            << c.first << " to " << c.second;
}

TEST(MFilePaths, AbsolutePaths)
{
    TempDir dir;
    // Declared after dir and so destroyed before it: the process has left the folder by the time
    // dir goes away.
    CurrentFolder here(dir.Path());
    // Drive and server paths count as absolute already, so the current folder is not put before
    // them. Trailing separators go, except for the root, which would otherwise become empty.
    const PathCase cases[] = {{"C:\\Data\\", "C:/Data"},
                              {"\\\\Server\\Share\\x", "//Server/Share/x"},
                              {"", ""},
                              {"/usr/lib/", "/usr/lib"},
                              {"/usr/lib", "/usr/lib"},
                              {"/", "/"}};
    for (const auto& c : cases)
        EXPECT_EQ(U(MFile::GetAbsolutePath(S(c.input))), c.expected) << c.input;
    // The expected prefix comes from getcwd rather than dir.Path(), because getcwd reports the
    // folder with links resolved and the two texts may differ.
    char* cwd = getcwd(nullptr, 0);
    const std::string current = cwd;
    free(cwd);
    EXPECT_EQ(U(MFile::GetAbsolutePath(S("x\\y"))), current + "/x/y");
    EXPECT_EQ(U(MFile::GetAbsolutePath(S("x/y/"))), current + "/x/y");
}

TEST(MFileTests, KindsAndSizes)
{
    TempDir dir;
    const std::string file = dir.Write("f.bin", std::string(1000, 'x'));
    mkdir(dir.File("sub").c_str(), 0700);
    // The target is absent on purpose: a check that followed the link would find nothing, while
    // Exists and IsLink must answer for the link itself.
    symlink(dir.File("missing").c_str(), dir.File("dangling").c_str());

    // The empty path and a bare drive name both pass as folders, though nothing here creates "Q:".
    // IsDirectoryOnVolume is stricter and rejects the drive name.
    EXPECT_TRUE(MFile::IsDirectory(S("")));
    EXPECT_TRUE(MFile::IsDirectory(S("Q:")));
    EXPECT_FALSE(MFile::IsFile(S("Q:")));
    EXPECT_FALSE(MFile::IsFile(S("")));
    EXPECT_TRUE(MFile::IsFile(S(file)));
    EXPECT_FALSE(MFile::IsDirectory(S(file)));
    EXPECT_TRUE(MFile::IsDirectory(S(dir.File("sub"))));
    EXPECT_TRUE(MFile::IsDirectoryOnVolume(S(dir.File("sub"))));
    EXPECT_FALSE(MFile::IsDirectoryOnVolume(S("Q:")));
    EXPECT_TRUE(MFile::Exists(S("")));
    EXPECT_TRUE(MFile::Exists(S(file)));
    EXPECT_FALSE(MFile::Exists(S(dir.File("missing"))));
    EXPECT_TRUE(MFile::Exists(S(dir.File("dangling"))));
    EXPECT_TRUE(MFile::IsLink(S(dir.File("dangling"))));

    // No entry called .git is created here, so the answer rests on the folder text and the name.
    // The same name under "C" is not hidden.
    EXPECT_TRUE(MFile::IsHiddenSystemFile(S(dir.Path()), S(".git")));
    EXPECT_TRUE(MFile::IsHiddenSystemFile(S(dir.Path()), S("")));
    EXPECT_FALSE(MFile::IsHiddenSystemFile(S("C"), S(".git")));
    EXPECT_FALSE(MFile::IsHiddenSystemFile(S(dir.Path()), S("x")));

    EXPECT_EQ(MFile::GetFileSize(S(file)), 1000);
    // A missing path and a folder both give -1, so callers must test for a negative size before
    // using it.
    EXPECT_EQ(MFile::GetFileSize(S(dir.File("missing"))), -1);
    EXPECT_EQ(MFile::GetFileSize(S(dir.File("sub"))), -1);
}

TEST(MFileTests, FileTimes)
{
    TempDir dir;
    const std::string file = dir.Write("t", "x");
    // Access 2000-01-01 01:02:03 (with nanoseconds, which are dropped), write 2010-01-01 00:00:07.
    struct timespec times[2] = {{946684800 + 3600 + 120 + 3, 999999999}, {1262304000 + 7, 0}};
    // Entry 0 is the access time and entry 1 the write time. The assertion is fatal because the
    // checks below mean nothing unless these times were set.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    MDateTime written, accessed, created;
    // The outputs are passed as created, written, accessed, which is not the order of the times
    // array.
    EXPECT_TRUE(MFile::GetFileTimes(S(file), &created, &written, &accessed));
    EXPECT_EQ(U(accessed.ToString()), "2000-01-01 01:02:03");
    EXPECT_EQ(accessed.time.microseconds, 0);
    EXPECT_EQ(U(written.ToString()), "2010-01-01 00:00:07");
    // utimensat cannot set a creation time, so only a lower bound can be expected.
    EXPECT_GE(created.date.year, 2000);
    // Only the outputs given are filled.
    MDateTime untouched;
    untouched.date.year = 1234;
    EXPECT_TRUE(MFile::GetFileTimes(S(file), nullptr, &written, nullptr));
    EXPECT_EQ(untouched.date.year, 1234);
    // The missing file is reported even though no output was asked for.
    EXPECT_EQ(MessageOf([&] { MFile::GetFileTimes(S(dir.File("none")), nullptr, nullptr, nullptr); }),
              "Cannot retrieve file time of  \"" + dir.File("none") + "\". No such file or directory");
}

TEST(MFileTests, FileTimesAtTheCalendarEnds)
{
    // tmpfs keeps any 64-bit time where ext4 stops in 2446; use it when the machine has one.
    TempDir dir;
    std::string file = dir.Write("t", "x");
    std::string shm = "/dev/shm/thrumwell-times-XXXXXX";
    // mkstemp replaces the X characters in place, so afterwards shm holds the real name of the
    // file it created.
    const int shmFile = mkstemp(shm.data());
    if (shmFile >= 0)
    {
        close(shmFile);
        file = shm;
    }
    int checked = 0;
    // The first time is 365 days before 1970, hence 1969-01-01. 253402300800 is the first second
    // of year 10000, and 400 days more must still read as the last second of 9999. One day before
    // year 1 must read as its first second.
    struct Case
    {
        int64_t seconds; // since 1970
        const char* expected;
    } cases[] = {
        {-86400 * 365, "1969-01-01 00:00:00"},
        {253402300799, "9999-12-31 23:59:59"},
        // Past the calendar's end: clamped instead of wrapping into a wrong date.
        {253402300800 + 86400 * 400, "9999-12-31 23:59:59"},
        {-62135596800 - 86400, "0001-01-01 00:00:00"},
    };
    for (const Case& c : cases)
    {
        struct timespec times[2] = {{time_t(c.seconds), 0}, {time_t(c.seconds), 0}};
        struct stat st;
        // utimensat can succeed although the file system stores a different, limited value, so the
        // time is read back with stat before it is used as input.
        if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0 || stat(file.c_str(), &st) != 0 ||
            st.st_mtime != time_t(c.seconds))
        {
            // The file system cannot hold this time; nothing to read back.
            continue;
        }
        MDateTime written;
        MFile::GetFileTimes(S(file), nullptr, &written, nullptr);
        EXPECT_EQ(U(written.ToString()), c.expected) << c.seconds;
        ++checked;
    }
    // This file lies outside dir and must be removed here, before the skip below, which returns
    // from the test.
    if (shmFile >= 0)
        unlink(shm.c_str());
    if (checked < 4)
        GTEST_SKIP() << "the file system held only " << checked << " of the 4 times";
}

TEST(MFileChanges, CreateRemoveDeleteRename)
{
    TempDir dir;
    const std::string deep = dir.File("a/b/c");
    MFile::CreatePath(S(deep));
    EXPECT_TRUE(MFile::IsDirectory(S(deep)));
    MFile::CreatePath(S(deep)); // exists: nothing to do
    MFile::CreateDirectory(S(deep));

    const std::string blocker = dir.Write("file", "x");
    // The message names the component that could not be made, not the whole requested path.
    EXPECT_EQ(MessageOf([&] { MFile::CreatePath(S(blocker + "/sub")); }),
              "Could not create path \"" + blocker + "\". File exists");
    // Only empty folders are removed; a still holds b.
    EXPECT_EQ(MessageOf([&] { MFile::RemoveDirectory(S(dir.File("a"))); }),
              "Could not remove directory \"" + dir.File("a") + "\". Directory not empty");
    MFile::RemoveDirectory(S(deep));
    EXPECT_FALSE(MFile::Exists(S(deep)));

    EXPECT_EQ(MessageOf([&] { MFile::DeleteFile(S(dir.File("none"))); }),
              "Could not delete file \"" + dir.File("none") + "\". No such file or directory");
    // Braces in a path are the path's own characters, not placeholders of the message.
    EXPECT_EQ(MessageOf([&] { MFile::DeleteFile(S(dir.File("{1}x{{y}"))); }),
              "Could not delete file \"" + dir.File("{1}x{{y}") + "\". No such file or directory");
    // A read-only file is deleted all the same.
    chmod(blocker.c_str(), 0400);
    MFile::DeleteFile(S(blocker));
    EXPECT_FALSE(MFile::Exists(S(blocker)));

    // A change of letter case alone is carried out, unlike the change of accents alone below.
    const std::string a = dir.Write("a.txt", "1");
    MFile::Rename(S(a), S(dir.File("A.txt")));
    EXPECT_EQ(ReadFileBytes(dir.File("A.txt")), "1");
    // Equal but for accents: nothing happens.
    const std::string cafe = dir.Write("Café.txt", "c");
    MFile::Rename(S(cafe), S(dir.File("Cafe.txt")));
    EXPECT_TRUE(MFile::Exists(S(cafe)));
    EXPECT_FALSE(MFile::Exists(S(dir.File("Cafe.txt"))));
    // An existing target is never replaced.
    EXPECT_EQ(MessageOf([&] { MFile::Rename(S(cafe), S(dir.File("A.txt"))); }),
              "Could not rename file \"" + cafe + "\" to \"" + dir.File("A.txt") + "\". File exists");
    EXPECT_EQ(ReadFileBytes(dir.File("A.txt")), "1");
}

TEST(MFileChanges, CopyFileReplacesAtomically)
{
    TempDir dir;
    // The sizes are an empty file, exactly 64 KiB, and 131089 bytes, which ends 17 bytes past a
    // multiple of 64 KiB. A copy loop that mishandles an empty or partial last block would show up
    // here.
    const std::string sizes[] = {std::string(), std::string(65536, 'a'), std::string(65536 * 2 + 17, 'b')};
    for (const std::string& bytes : sizes)
    {
        const std::string source = dir.Write("source", bytes);
        const std::string target = dir.Write("target", "old contents");
        MFile::CopyFile(S(source), S(target));
        EXPECT_EQ(ReadFileBytes(target), bytes);
    }
    // Only source and target remain: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

    const std::string missing = dir.File("missing");
    // Caught by hand instead of through MessageOf because the error code is checked too.
    try
    {
        MFile::CopyFile(S(missing), S(dir.File("target")));
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(U(e.GetMessage()),
                  "File \"" + missing +
                      "\" could not be opened. Make sure that it exists.\nError: \"No such file or "
                      "directory\".");
        EXPECT_EQ(e.GetCode(), MException::StreamOpen);
    }
    // A failed copy leaves the old target as it was.
    EXPECT_EQ(ReadFileBytes(dir.File("target")), sizes[2]);
    // A missing folder fails as the file stream's open does, and none is made.
    EXPECT_EQ(thrumwell::test::Thrown([&] { MFile::CopyFile(S(dir.File("source")), S(dir.File("nofolder/target"))); }).GetCode(),
              257);
    EXPECT_FALSE(MFile::Exists(S(dir.File("nofolder"))));
    // Here a regular file stands where the target's folder should be.
    EXPECT_THROW(MFile::CopyFile(S(dir.File("source")), S(dir.Write("blocker", "x") + "/target")), MException);
}

TEST(MFileChanges, CopyFileWritesThroughLinksAndKeepsThem)
{
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir.File("synced"));
    const std::string real = dir.Write("synced/presets.bak", "old");
    // A relative link and a link to that link: the file at the end gets the copy, both stay.
    fs::create_symlink("synced/presets.bak", dir.File("link"));
    // This link is absolute, while the first is relative and must be resolved against its own
    // folder, not the current one.
    fs::create_symlink(dir.File("link"), dir.File("link2"));
    for (const char* link : {"link", "link2"})
    {
        // The link's name serves as the contents, so each pass writes different bytes and cannot
        // succeed on what the previous pass left. The source ends up holding "link2", which the
        // dangling link's check relies on.
        MFile::CopyFile(S(dir.Write("source", link)), S(dir.File(link)));
        EXPECT_TRUE(fs::is_symlink(dir.File(link))) << link;
        EXPECT_EQ(ReadFileBytes(real), link);
    }
    // A link to a file not there yet creates it where it points.
    fs::create_symlink("synced/new.bak", dir.File("dangling"));
    MFile::CopyFile(S(dir.File("source")), S(dir.File("dangling")));
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
    EXPECT_EQ(ReadFileBytes(dir.File("synced/new.bak")), "link2");
    // A loop names no file: refused, and it stays a link.
    fs::create_symlink("loop", dir.File("loop"));
    const std::string refused =
        MessageOf([&] { MFile::CopyFile(S(dir.File("source")), S(dir.File("loop"))); });
    EXPECT_NE(refused.find("could not be created"), std::string::npos) << refused;
    EXPECT_TRUE(fs::is_symlink(dir.File("loop")));
    // No temporary is left beside any of them.
    size_t files = 0;
    // The iterator does not descend through links. is_symlink is tested first because
    // is_regular_file follows the link, which fails for the loop.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        files += entry.is_symlink() || entry.is_regular_file();
    EXPECT_EQ(files, 7u) << "source, two targets, four links";
}
