// Files written off the caller's thread: each path ends with the newest bytes handed over, a
// reader never sees older ones than those, and a process that ends (the library unloading)
// leaves every file it handed over whole, and no temporary file beside them.
#include "storage/files/MBackgroundFileWriter.h"

#include "core/text/MString.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace thrumwell::test;

namespace
{
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The contents each path was last given: file i gets version v, a size that differs with both.
std::string Content(int32_t file, int32_t version)
{
    return std::string(size_t(1000 + 37 * file + version), char('a' + (file + version) % 26)) +
           std::to_string(file) + "/" + std::to_string(version);
}

constexpr int32_t kFiles = 12, kVersions = 20;
// Handed over by a process that ends at once: more than the writer takes in that moment.
constexpr int32_t kFilesAtTheEnd = 400;

// Hands over every version of every file, the files interleaved; each in a folder not made yet.
void HandOver(const std::string& folder, int32_t files = kFiles)
{
    for (int32_t v = 0; v < kVersions; ++v)
        for (int32_t f = 0; f < files; ++f)
            MBackgroundFileWriter::Write(MString::FromCString((folder + "/sub/" + std::to_string(f)).c_str()),
                                         Bytes(Content(f, v)));
}

void ExpectNewestOnDisk(const std::string& folder, int32_t files = kFiles)
{
    for (int32_t f = 0; f < files; ++f)
        EXPECT_EQ(ReadFileBytes(folder + "/sub/" + std::to_string(f)), Content(f, kVersions - 1))
            << "file " << f;
    int32_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder + "/sub"))
        ++entries;
    EXPECT_EQ(entries, files) << "a temporary file was left";
}
} // namespace

TEST(MBackgroundFileWriterTest, EveryPathEndsWithItsNewestBytesAndNoReaderSeesOlderOnes)
{
    TempDir dir;
    HandOver(dir.Path());
    // At once, while the writer works: what a reader gets is the newest, waiting or written.
    for (int32_t f = 0; f < kFiles; ++f)
    {
        const std::string path = dir.Path() + "/sub/" + std::to_string(f);
        std::vector<uint8_t> pending;
        const std::string seen = MBackgroundFileWriter::Pending(MString::FromCString(path.c_str()), pending)
                                     ? std::string(pending.begin(), pending.end())
                                     : ReadFileBytes(path);
        EXPECT_EQ(seen, Content(f, kVersions - 1)) << "file " << f;
    }
    ASSERT_TRUE(MBackgroundFileWriter::Flush(60000));
    ExpectNewestOnDisk(dir.Path());
    std::vector<uint8_t> none;
    EXPECT_FALSE(MBackgroundFileWriter::Pending(MString::FromCString((dir.Path() + "/sub/0").c_str()), none));
}

TEST(MBackgroundFileWriterTest, AFileThatCannotBeWrittenLeavesTheOthersAndTheOldFile)
{
    TempDir dir;
    const std::string blocked = dir.Write("plain", "x") + "/under-a-file";
    const std::string kept = dir.Write("kept", "old");
    MBackgroundFileWriter::Write(MString::FromCString(blocked.c_str()), Bytes("new"));
    MBackgroundFileWriter::Write(MString::FromCString((dir.Path() + "/after").c_str()), Bytes("after"));
    ASSERT_TRUE(MBackgroundFileWriter::Flush(60000));
    EXPECT_EQ(ReadFileBytes(kept), "old");
    EXPECT_EQ(ReadFileBytes(dir.Path() + "/after"), "after");
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

// The process hands its files over and ends at once: they are all written whole as it unloads.
TEST(MBackgroundFileWriterTest, WhatWaitsIsWrittenWhenTheProcessEnds)
{
    TempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=MBackgroundFileWriterTest.HandsOverAndEnds";
    const std::string folder = "THRUMWELL_WRITER_FOLDER=" + dir.Path();
    std::vector<std::string> environment{folder};
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = self, brief = "--gtest_brief=1";
    char* argv[] = {program.data(), const_cast<char*>(filter.c_str()), brief.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectNewestOnDisk(dir.Path(), kFilesAtTheEnd);
}

// The child of the case above (skipped on its own).
TEST(MBackgroundFileWriterTest, HandsOverAndEnds)
{
    const char* folder = std::getenv("THRUMWELL_WRITER_FOLDER");
    if (!folder)
        GTEST_SKIP() << "run by WhatWaitsIsWrittenWhenTheProcessEnds";
    HandOver(folder, kFilesAtTheEnd);
    std::exit(0); // the static objects go now, the writer's with them
}
