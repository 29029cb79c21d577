/*
 * Checks how the file layer starts things outside the process: addresses, documents and folders go
 * through a replaceable opener, while programs run directly as child processes. FakeOpener
 * installs itself when constructed and puts the former opener back when destroyed, so each test
 * creates one before its first call. It records the targets and returns fixed numbers, which show
 * that the opener's result reaches the caller.
 */
#include "storage/files/MShell.h"
#include "FileTestUtil.h"
#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "storage/files/MFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using thrumwell::test::ReadFileBytes;
using thrumwell::test::TempDir;

namespace
{
// Records what would have gone to the desktop; never starts xdg-open.
class FakeOpener : public MShellOpener
{
public:
    // previous is the last member, so opened and fail are already initialised when the opener is
    // installed.
    FakeOpener() : previous(MSetShellOpener(this)) {}
    ~FakeOpener() override { MSetShellOpener(previous); }
    // The result tells which wait flag arrived: 5 for waiting, 0 for not waiting. A failure gives
    // -1 with the reason in errorNumber.
    int64_t Open(const MString& target, bool wait, int* errorNumber) override
    {
        opened.push_back(U(target));
        if (fail)
        {
            *errorNumber = ENOENT;
            return -1;
        }
        return wait ? 5 : 0;
    }
    std::vector<std::string> opened;
    bool fail = false;
    MShellOpener* previous;
};

std::string CurrentFolder()
{
    // With a null buffer getcwd allocates the text itself, so it has to be released with free.
    char* cwd = getcwd(nullptr, 0);
    std::string result = cwd;
    free(cwd);
    return result;
}
} // namespace

TEST(MShell, AddressesGoOnlyToTheOpener)
{
    FakeOpener opener;
    MFile::ExecuteWWW(S(""));
    EXPECT_TRUE(opener.opened.empty());
    // The blank, the & and the $(id) must arrive unchanged, which shows that no shell has expanded
    // them.
    MFile::ExecuteWWW(S("https://example.org/a b?x=1&y=$(id)"));
    MFile::ExecuteMail(S("me@example.org"), S("Hello"));
    // An empty subject leaves out the whole "?subject=" part.
    MFile::ExecuteMail(S("me@example.org"), S(""));
    EXPECT_EQ(opener.opened,
              (std::vector<std::string>{"https://example.org/a b?x=1&y=$(id)",
                                        "mailto: me@example.org?subject=Hello", "mailto: me@example.org"}));
    // Failures to open an address are dropped.
    opener.fail = true;
    // Nothing to compare here: an exception leaving this call would fail the test.
    MFile::ExecuteWWW(S("https://example.org"));
}

TEST(MShell, DocumentsAndFoldersGoToTheOpener)
{
    FakeOpener opener;
    TempDir dir;
    const std::string document = dir.Write("notes.txt", "x");
    EXPECT_EQ(MFile::Execute(S(document), nullptr, S(""), false, false), 0);
    EXPECT_EQ(MFile::Execute(S(dir.Path()), nullptr, S(""), true, false), 5);
    // shell only: even a program is handed to the opener.
    EXPECT_EQ(MFile::Execute(S("/bin/true"), nullptr, S(""), false, true), 0);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{document, dir.Path(), "/bin/true"}));

    opener.fail = true;
    try
    {
        // The document does exist; the ENOENT set by the opener supplies the last sentence of the
        // message.
        MFile::Execute(S(document), nullptr, S(""), false, false);
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(U(e.GetMessage()),
                  "Could not execute file \"" + document + "\". No such file or directory");
    }
}

TEST(MShell, ProgramsGetAnArgumentVectorAndTheirOwnFolder)
{
    FakeOpener opener;
    TempDir dir;
    const std::string before = CurrentFolder();
    MStringArray arguments;
    arguments.Add(S("-c"));
    arguments.Add(S("printf '%s|%s' \"$1\" \"$(pwd)\" > out; exit 7"));
    // After -c and its script, sh takes the next argument as $0, so the text after this one
    // becomes $1.
    arguments.Add(S("sh"));
    arguments.Add(S("two words; rm -rf x"));
    EXPECT_EQ(MFile::Execute(S("/bin/sh"), &arguments, S(dir.Path()), true, false), 7);
    // The argument arrives as one entry, untouched; the child ran in the working folder, ours
    // stayed where it was.
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "two words; rm -rf x|" + dir.Path());
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_TRUE(opener.opened.empty());
    // A program found through PATH, without waiting: its process id.
    EXPECT_GT(MFile::Execute(S("true"), nullptr, S(""), false, false), 0);
    EXPECT_TRUE(opener.opened.empty());
}
