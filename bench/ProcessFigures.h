#pragma once

// Figures of the running process for benchmarks that measure a plug-in in a process of its own.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace thrumwell::bench
{
// Resident memory of this process in KB (/proc/self/statm).
inline double ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace thrumwell::bench
