/*
 * Checks the table of standard folders that is built from environment variables and the XDG
 * user-dirs file. The Build helper answers variable lookups from a map, so the first two tests do
 * not depend on the real environment, while the last one reads the process's own table through
 * MModule and expects it inside the test sandbox. Entries are known by fixed index, and several
 * are derived from others.
 */
#include "storage/files/MSystemFolders.h"
#include "FileTestUtil.h"
#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

using thrumwell::test::SandboxRoot;
using thrumwell::test::TempDir;

namespace
{
struct Table
{
    MString entries[MSystemFolders::kEntryCount];
    std::string operator[](int i) const { return U(entries[i]); }
};

Table Build(const std::map<std::string, std::string>& environment)
{
    Table table;
    // Gives null for a name that is not in the map, as getenv does. The pointers lead into the
    // map's strings, which outlive the call.
    MSystemFolders::Build(table.entries, S("Farrowdyne"), [&](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
    return table;
}
} // namespace

TEST(MSystemFolders, XdgDefaults)
{
    const Table t = Build({{"HOME", "/home/u"}});
    EXPECT_EQ(t[0], "/usr/local/share/Farrowdyne");
    EXPECT_EQ(t[1], "/home/u/.local/share/Farrowdyne");
    EXPECT_EQ(t[2], "/home/u");
    EXPECT_EQ(t[3], "/home/u/Documents"); // no shared documents: the user's
    EXPECT_EQ(t[4], "/home/u/Documents");
    EXPECT_EQ(t[12], "/home/u/Desktop");
    // Built on entry 0, just as entry 21 is entry 1 with "/!temp" added.
    EXPECT_EQ(t[14], "/usr/local/share/Farrowdyne/LIB");
    EXPECT_EQ(t[16], "/home/u/Downloads");
    EXPECT_EQ(t[20], "/tmp");
    EXPECT_EQ(t[21], "/home/u/.local/share/Farrowdyne/!temp");
}

TEST(MSystemFolders, XdgVariablesAndUserDirs)
{
    TempDir config;
    config.Write("user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                   "XDG_DOWNLOAD_DIR=\"/data/dl/\"\n"
                                   "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    // HOME, TMPDIR and the download folder end in a slash on purpose; the table holds them without
    // it.
    const Table t = Build({{"HOME", "/home/u/"},
                           {"XDG_DATA_HOME", "/xdg/data"},
                           {"XDG_DATA_DIRS", "/opt/share:/usr/share"},
                           {"XDG_CONFIG_HOME", config.Path()},
                           {"TMPDIR", "/var/tmp/"}});
    // Of the list in XDG_DATA_DIRS only the first folder counts.
    EXPECT_EQ(t[0], "/opt/share/Farrowdyne");
    EXPECT_EQ(t[1], "/xdg/data/Farrowdyne");
    // $HOME in the file stands for the HOME given above, joined with a single slash.
    EXPECT_EQ(t[4], "/home/u/Dokumente");
    EXPECT_EQ(t[2], "/home/u");
    EXPECT_EQ(t[16], "/data/dl");
    EXPECT_EQ(t[12], "/home/u/Desktop"); // "$HOME/" switches the folder off: the default
    EXPECT_EQ(t[20], "/var/tmp");
    for (int i = 0; i < MSystemFolders::kEntryCount; ++i)
        EXPECT_TRUE(t[i].empty() || t[i][0] == '/') << i;
}

TEST(MSystemFolders, ProcessTableIsTheSandboxAndUserTempIsCreated)
{
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(U(MModule::GetSystemPath(1)), std::string(std::getenv("XDG_DATA_HOME")) + "/Farrowdyne");
    EXPECT_EQ(U(MModule::GetSystemPath(4)), home + "/Documents");
    // The folder must exist on disk by the time its path has been handed out.
    const MString temp = MModule::GetSystemPath(21);
    EXPECT_EQ(U(temp), U(MModule::GetSystemPath(1)) + "/!temp");
    EXPECT_TRUE(MFile::IsDirectory(temp));
    EXPECT_EQ(U(temp).compare(0, SandboxRoot().size(), SandboxRoot()), 0);
    // 22 follows the last index used here; it and -1 are refused instead of reading outside the
    // table.
    EXPECT_THROW(MModule::GetSystemPath(22), MException);
    EXPECT_THROW(MModule::GetSystemPath(-1), MException);
}
