#pragma once
// Peak memory of one piece of work, measured from outside the allocator: the work runs in a
// forked child, whose peak resident size (getrusage) starts at its size when forked, so what
// the parent held before or freed since does not hide or inflate the growth. The child's
// wall time comes from the project's millisecond clock. Sanitizer builds report a growth of 0:
// their allocators shadow every block and keep freed ones, so a peak says nothing there.

#include "platform/MPlatformClock.h"
#include "support/SanitizerBuild.h"

#include <cstdint>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace thrumwell::test
{

struct MeasuredRun
{
    int64_t peakGrowthBytes = -1; // -1: the child did not report
    int64_t milliseconds = -1;
    int code = -1; // what the work returned (0..255), -1 when the child died
};

inline constexpr bool kPeakMemoryMeasured = !kSanitizerBuild;

inline int64_t PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

// Runs work in a child process; work returns a small code that the test checks.
inline MeasuredRun RunMeasured(const std::function<int()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        const int64_t before = PeakResidentBytes();
        const int64_t start = MPlatformMilliseconds();
        int code = 255;
        try
        {
            code = work() & 255;
        }
        catch (...)
        {}
        const int64_t growth = kPeakMemoryMeasured ? PeakResidentBytes() - before : 0;
        const int64_t report[2] = {growth, MPlatformMilliseconds() - start};
        [[maybe_unused]] const ssize_t wrote = write(fds[1], report, sizeof report);
        _exit(code);
    }
    close(fds[1]);
    MeasuredRun run;
    int64_t report[2] = {-1, -1};
    if (read(fds[0], report, sizeof report) == ssize_t(sizeof report))
    {
        run.peakGrowthBytes = report[0];
        run.milliseconds = report[1];
    }
    close(fds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    return run;
}

} // namespace thrumwell::test
