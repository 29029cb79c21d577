// Shared main of every test executable: each run gets a fresh sandbox folder and
// HOME, the XDG folders and TMPDIR point into it, so no test touches a real home. The cache
// too: Mesa keeps its shader cache and openbox its log under XDG_CACHE_HOME, which many
// desktops set.

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace thrumwell::test
{
extern std::string g_sandboxRoot;
}

int main(int argc, char** argv)
{
    using thrumwell::test::g_sandboxRoot;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/thrumwell-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 2;
    g_sandboxRoot = pattern;
    const std::string home = g_sandboxRoot + "/home";
    const std::string tmp = g_sandboxRoot + "/tmp";
    for (const std::string& dir : {home, home + "/.local", home + "/.local/share", home + "/.local/state",
                                   home + "/.config", home + "/.cache", g_sandboxRoot + "/usr-share", tmp})
        mkdir(dir.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    setenv("XDG_DATA_DIRS", (g_sandboxRoot + "/usr-share").c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    thrumwell::test::RemoveTree(g_sandboxRoot);
    return result;
}
