#pragma once
// Runs the test interpreter on a script of the test data and returns what it printed; the
// exit status must be 0.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace thrumwell::test
{
inline std::string RunPython(const std::string& arguments)
{
    std::string out;
    FILE* pipe = popen((std::string(THRUMWELL_PYTHON) + " " + arguments).c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}
} // namespace thrumwell::test
