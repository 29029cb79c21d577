#include "StorageTestUtil.h"

#include "core/streams/MMemoryStream.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileMapping.h"
#include "storage/streams/MFileStream.h"
#include "storage/streams/MSizeStream.h"
#include "support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace thrumwell::test;

TEST(FileStream, OpenModesAndMessages)
{
    TempDir dir;
    const MString missing = MString::FromCString(dir.File("missing.bin").c_str());
    const MException e = Thrown([&] { MFileStream file(missing, MFileStream::OpenWrite); });
    EXPECT_EQ(e.GetCode(), 257);
    EXPECT_NE(Readable(e.GetMessage()).find("could not be opened. Make sure that it exists."),
              std::string::npos);
    EXPECT_THROW(MFileStream(missing, 0), MException);
    EXPECT_MEXCEPTION(MFileStream(MString(), 1),
                      "Empty filename cannot be created. This is an internal error.", 0);
    MFileStream closed;
    EXPECT_MEXCEPTION(closed.Read(nullptr, 1), "File stream is not initialized.", 258);

    const std::string path = dir.Write("old.bin", "old contents");
    {
        MFileStream file(MString::FromCString(path.c_str()),
                         MFileStream::OpenWrite | MFileStream::OpenCreate);
        EXPECT_EQ(file.GetSize(), 0); // starts empty
    }
    EXPECT_EQ(ReadFileBytes(path), "");
}

// A file created in a folder that is not there fails with the system's reason and makes no
// folder (a mistyped path makes no tree); a folder standing where the file goes is refused at
// the open, not at the rename on close.
TEST(FileStream, CreatingFailsWithItsReasonAndMakesNoFolder)
{
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    const struct
    {
        std::string path, reason;
    } cases[] = {
        {dir.File("no/such/x.bin"), "No such file or directory"},
        {dir.File("folder"), "Is a directory"},
    };
    for (const auto& c : cases)
    {
        const MException e =
            Thrown([&] { MFileStream(S(c.path), MFileStream::OpenWrite | MFileStream::OpenCreate); });
        EXPECT_EQ(e.GetCode(), 257) << c.path;
        EXPECT_EQ(Readable(e.GetMessage()),
                  "File \"" + c.path +
                      "\" could not be created. Make sure there is no write-protected file already "
                      "existing.\\u000AError: \"" + c.reason + "\".");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
}

TEST(FileStream, ReadAtEndAndDirectionSwitches)
{
    TempDir dir;
    const std::string path = dir.Write("data.bin", "0123456789ABCDEFGHIJ");
    MFileStream file(MString::FromCString(path.c_str()), MFileStream::OpenRead | MFileStream::OpenWrite);
    EXPECT_EQ(file.GetSize(), 20);
    file.Seek(10, 0);
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 10);
    EXPECT_TRUE(file.IsEnd());
    // Read then write then read on one handle, without seeking in between.
    file.Seek(0, 0);
    EXPECT_EQ(file.Read(buffer, 2), 2);
    file.Write("xy", 2);
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "45");
    file.Seek(6, 0);
    file.Truncate();
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), "01xy45");
}

TEST(FileStream, ReplacesAtomicallyAndKeepsTheOldFileOnFailure)
{
    TempDir dir;
    const std::string path = dir.Write("settings.xml", "old");
    const MString name = MString::FromCString(path.c_str());
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.Write("new", 3);
        EXPECT_EQ(ReadFileBytes(path), "old"); // nothing replaced before the close
        file.Close();
    }
    EXPECT_EQ(ReadFileBytes(path), "new");

    // An exception while writing: the temporary file is dropped, the old file stays.
    try
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.Write("half", 4);
        throw MException(MString(), "interrupted", 0);
    }
    catch (const MException&)
    {}
    EXPECT_EQ(ReadFileBytes(path), "new");

    // Destroyed normally: committed.
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.WriteText("third");
    }
    EXPECT_EQ(ReadFileBytes(path), "third");
    // No temporary files left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(FileStream, FailedCommitIsReportedAndLosesNothing)
{
    // The folder moves away while the file is written: the rename into place fails, Close
    // reports it, and the old file keeps its contents.
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    const std::string path = dir.Write("sub/keep.bin", "precious");
    MFileStream file(MString::FromCString(path.c_str()), MFileStream::OpenWrite | MFileStream::OpenCreate);
    file.Write("abc", 3);
    std::filesystem::rename(dir.File("sub"), dir.File("moved"));
    const MException e = Thrown([&] { file.Close(); });
    EXPECT_EQ(e.GetCode(), 256);
    EXPECT_EQ(Readable(e.GetMessage()).rfind("Error writing to file \"" + path + "\", error \"", 0), 0u);
    EXPECT_EQ(ReadFileBytes(dir.File("moved/keep.bin")), "precious");
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileStream, ReplacesThroughLinksRefusesReadOnlyAndSweepsStaleTemporaries)
{
    TempDir dir;
    std::filesystem::create_directory(dir.File("synced"));
    const std::string target = dir.Write("synced/presets.xml", "old");
    // A relative link, and a link to that link: the target gets the save, both links stay.
    std::filesystem::create_symlink("synced/presets.xml", dir.File("link.xml"));
    std::filesystem::create_symlink(dir.File("link.xml"), dir.File("link2.xml"));
    for (const char* link : {"link.xml", "link2.xml"})
    {
        MFileStream(S(dir.File(link)), MFileStream::OpenWrite | MFileStream::OpenCreate).WriteText(S(link));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.File(link)));
        EXPECT_EQ(ReadFileBytes(target), link);
    }
    // A link to a file not there yet creates it where the link points.
    std::filesystem::create_symlink("synced/new.xml", dir.File("dangling.xml"));
    MFileStream(S(dir.File("dangling.xml")), MFileStream::OpenWrite | MFileStream::OpenCreate).WriteText("n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling.xml")));
    EXPECT_EQ(ReadFileBytes(dir.File("synced/new.xml")), "n");
    // A loop names no file.
    std::filesystem::create_symlink("loop.xml", dir.File("loop.xml"));
    EXPECT_THROW(MFileStream(S(dir.File("loop.xml")), MFileStream::OpenWrite | MFileStream::OpenCreate),
                 MException);

    // A write-protected file, directly or through its link, is refused and stays (even for root).
    ::chmod(target.c_str(), 0444);
    for (const char* name : {"synced/presets.xml", "link.xml"})
    {
        const MException e = Thrown(
            [&] { MFileStream(S(dir.File(name)), MFileStream::OpenWrite | MFileStream::OpenCreate); });
        EXPECT_EQ(e.GetCode(), 257);
        EXPECT_NE(Readable(e.GetMessage()).find("could not be created. Make sure there is no write-protected"),
                  std::string::npos);
        EXPECT_EQ(ReadFileBytes(target), "link2.xml");
    }
    ::chmod(target.c_str(), 0644);

    // A save killed half-way left a temporary; the next save of that file removes it, but not
    // one of a running process, of another file, or a name that only looks alike.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string stale = dir.Write("synced/presets.xml.~" + std::to_string(dead) + "-3.tmp", "half");
    const std::string running = dir.Write("synced/presets.xml.~1-0.tmp", "busy");
    const std::string other = dir.Write("synced/other.xml.~" + std::to_string(dead) + "-0.tmp", "x");
    const std::string alike = dir.Write("synced/presets.xml.~" + std::to_string(dead) + "-x.tmp", "x");
    MFileStream(S(dir.File("link.xml")), MFileStream::OpenWrite | MFileStream::OpenCreate).WriteText("ok");
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const std::string& kept : {running, other, alike})
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    EXPECT_EQ(ReadFileBytes(target), "ok");
}

TEST(FileStream, Utf8FileNames)
{
    TempDir dir;
    const MString name =
        Text16(std::u16string(dir.Path().begin(), dir.Path().end()) + u"/pr\u00e9set \u20ac.xml");
    {
        MFileStream file(name, MFileStream::OpenWrite | MFileStream::OpenCreate);
        file.Write("x", 1);
    }
    EXPECT_EQ(ReadFileBytes(dir.Path() + "/pr\xC3\xA9set \xE2\x82\xAC.xml"), "x");
}

TEST(FileStream, NamesThatAreNotUtf8OpenTheirOwnFile)
{
    // Each name differs from "a" only in bytes a lossy conversion would drop; a write through
    // it must never land on "a".
    TempDir dir;
    const std::string unrelated = dir.Write("a", "unrelated");
    const std::string rawNames[] = {"a\xFF\xFE", "a\xC3", "a\xED\xA0\x80", "a\xF4\x90\x80\x80"};
    for (const std::string& raw : rawNames)
    {
        SCOPED_TRACE(Readable(S(raw)));
        const MString path = S(dir.File(raw));
        {
            MFileStream file(path, MFileStream::OpenWrite | MFileStream::OpenCreate);
            file.Write("mine", 4);
        }
        EXPECT_EQ(ReadFileBytes(dir.File(raw)), "mine");
        MFileStream read(path, MFileStream::OpenRead);
        char bytes[8] = {};
        EXPECT_EQ(read.Read(bytes, 8), 4);
        EXPECT_STREQ(bytes, "mine");
        MFileMapping mapping;
        mapping.Open(path);
        EXPECT_EQ(mapping.GetSize(), 4);
    }
    // Lone surrogates of a text name the bytes the file checks see, never plain "a".
    for (const char16_t lone : {u'\xDCFF', u'\xDC41', u'\xD800'})
    {
        const MString path = Text16(std::u16string(dir.Path().begin(), dir.Path().end()) + u"/a" + lone);
        MFileStream(path, MFileStream::OpenWrite | MFileStream::OpenCreate).Write("mine", 4);
        EXPECT_TRUE(MFile::IsFile(path));
    }
    // A name holding U+0000 names no file at all (the system would stop reading it there).
    const MString zero =
        Text16(std::u16string(dir.Path().begin(), dir.Path().end()) + u"/a" + char16_t(0) + u"x");
    EXPECT_THROW(MFileStream(zero, MFileStream::OpenWrite | MFileStream::OpenCreate), MException);
    EXPECT_THROW(MFileStream(zero, MFileStream::OpenRead), MException);
    EXPECT_THROW(MFileMapping().Open(zero), MException);
    EXPECT_FALSE(MFile::Exists(zero));
    EXPECT_EQ(ReadFileBytes(unrelated), "unrelated");
}

TEST(FileMapping, ReadsAndReportsFailures)
{
    TempDir dir;
    const std::string path = dir.Write("map.bin", "mapped bytes");
    MFileMapping mapping;
    mapping.Open(MString::FromCString(path.c_str()));
    char buffer[64] = {};
    EXPECT_EQ(mapping.Read(buffer, 64), 12);
    EXPECT_STREQ(buffer, "mapped bytes");
    EXPECT_EQ(mapping.Seek(-5, 2), 7);
    EXPECT_TRUE(mapping.IsOpen());
    mapping.Close();
    EXPECT_FALSE(mapping.IsOpen());

    const std::string empty = dir.Write("empty.bin", "");
    const MException e = Thrown([&] { mapping.Open(MString::FromCString(empty.c_str())); });
    EXPECT_EQ(Readable(e.GetMessage()).rfind("Could not create file mapping for " + empty, 0), 0u);
    const MException missing = Thrown([&] { mapping.Open("/no/such/file"); });
    EXPECT_EQ(
        Readable(missing.GetMessage()).rfind("Could not open file /no/such/file for mapping. Error: ", 0),
        0u);
}

TEST(SizeStream, WindowBoundsReadsWritesAndSeeks)
{
    MMemoryStream inner;
    inner.WriteZeros(200);
    inner.Seek(100, 0);
    MSizeStream window;
    window.Init(&inner, 10, true, false);
    window.Seek(4, 0);
    EXPECT_EQ(inner.GetPosition(), 104);
    EXPECT_EQ(window.Seek(20, 0), 10);
    window.Seek(0, 0);
    EXPECT_MEXCEPTION(window.Write("0123456789AB", 12),
                      "The stream cannot be written, because its size is out of range.", 256);
    EXPECT_EQ(window.GetPosition(), 10);
    char buffer[50];
    window.Seek(0, 0);
    EXPECT_EQ(window.Read(buffer, 50), 10);
    EXPECT_TRUE(window.IsEnd());

    MSizeStream fixed;
    fixed.Init(&inner, 10, false, false);
    fixed.Seek(0, 1);
    fixed.Seek(0, 0);
    EXPECT_MEXCEPTION(fixed.Seek(3, 0), "Seeking operation is forbidden for the size-stream.", 256);
}
