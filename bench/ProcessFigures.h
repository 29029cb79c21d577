#pragma once

// Figures of the running process for benchmarks that measure a plug-in in a process of its own.

#include <sys/wait.h>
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

// Runs body in a child process (fork) and hands back the result it filled, so that every
// measurement starts in a fresh process; false when body or the child failed.
template <class Result, class Body> bool MeasureInChild(Result& out, Body body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        Result result{};
        bool ok = body(result);
        if (ok && write(fds[1], &result, sizeof result) != ssize_t(sizeof result))
            ok = false;
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    const bool read = child > 0 && ::read(fds[0], &out, sizeof out) == ssize_t(sizeof out);
    close(fds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace thrumwell::bench
