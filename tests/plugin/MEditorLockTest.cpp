// The editor lock's calls out: kept while a thread holds it, made in order once the thread's
// outermost hold ends, without the lock; made at once by a thread that does not hold it.

#include "plugin/editor/MEditorLock.h"

#include "core/errors/MException.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(MEditorLock, CallsOutWaitForTheOutermostReleaseAndRunWithoutTheLock)
{
    MEditorLock lock;
    std::vector<std::string> made;
    {
        MLockGuard outer(lock);
        lock.CallOut([&] { made.push_back("first"); });
        {
            MLockGuard inner(lock);
            lock.CallOut([&] {
                made.push_back("second");
                // Another thread (a host's load) takes the lock from inside the call and keeps
                // its own call until it lets go.
                std::thread([&] {
                    MLockGuard other(lock);
                    lock.CallOut([&] { made.push_back("the other thread's"); });
                    EXPECT_EQ(made.size(), 2u);
                }).join();
            });
        }
        EXPECT_TRUE(made.empty()) << "an inner release makes no call";
        EXPECT_TRUE(lock.IsHeldHere());
    }
    EXPECT_FALSE(lock.IsHeldHere());
    EXPECT_EQ(made, (std::vector<std::string>{"first", "second", "the other thread's"}));

    lock.CallOut([&] { made.push_back("at once"); });
    EXPECT_EQ(made.back(), "at once");
    // A call that fails ends quietly; the calls after it are made.
    {
        MLockGuard held(lock);
        lock.CallOut([] { throw MException(MString(), "The host refused.", 0); });
        lock.CallOut([&] { made.push_back("after a failure"); });
    }
    EXPECT_EQ(made.back(), "after a failure");
}
