#pragma once
// Runs tests/data/modulation/generator_reference.py (numpy, an independent reference written
// from the formulas) and returns the numbers it prints.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace thrumwell::test
{
inline const char* ReferencePython()
{
    return "/usr/bin/python3";
}

inline bool HaveNumpy()
{
    const std::string probe = std::string(ReferencePython()) + " -c 'import numpy' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// mode with the arguments, and with a file of the given float64 values when there are any.
inline std::vector<double> RunGeneratorReference(const std::string& mode,
                                                 const std::vector<double>& input = {},
                                                 const std::string& arguments = std::string())
{
    std::string path;
    if (!input.empty())
    {
        char name[] = "/tmp/thrumwell_generator_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            return {};
        close(fd);
        path = name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()),
                   std::streamsize(input.size() * sizeof(double)));
    }
    const std::string command = std::string(ReferencePython()) + " " + THRUMWELL_TEST_DATA +
                                "/modulation/generator_reference.py " + mode + " " + path + " " + arguments;
    std::vector<double> values;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        for (double v; std::fscanf(pipe, "%lf", &v) == 1;)
            values.push_back(v);
        pclose(pipe);
    }
    if (!path.empty())
        std::remove(path.c_str());
    return values;
}
} // namespace thrumwell::test
