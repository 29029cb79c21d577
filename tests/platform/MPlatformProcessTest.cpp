// The thread id: the system's own, one per thread, the same on every call.

#include "platform/MPlatformProcess.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

TEST(MPlatformProcess, ThreadIdIsTheSystemsOwnInEveryThread)
{
    const uint64_t mine = MPlatformThreadId();
    EXPECT_EQ(mine, uint64_t(syscall(SYS_gettid)));
    EXPECT_EQ(MPlatformThreadId(), mine);
    uint64_t other = 0, otherSystem = 0;
    std::thread([&] {
        other = MPlatformThreadId();
        otherSystem = uint64_t(syscall(SYS_gettid));
    }).join();
    EXPECT_EQ(other, otherSystem);
    EXPECT_NE(other, mine);
}
