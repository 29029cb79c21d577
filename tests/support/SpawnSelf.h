#pragma once
// Runs this test program again as another process: only the named test, with the environment
// and one more variable, so the test's body can play the other process of a two-process case.

#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace thrumwell::test
{
// The child's pid, or -1 when it could not be started. variable is "NAME=value".
inline pid_t SpawnSelf(const std::string& test, const std::string& variable)
{
    const std::string filter = "--gtest_filter=" + test;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()) == 0 ? pid : -1;
}
} // namespace thrumwell::test
