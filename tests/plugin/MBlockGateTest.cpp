// The block gate with a plug-in's own locks (the probe in the other tests puts counting locks
// in their place and so runs the lock tries): a holder of either lock sends the block down
// the busy road, a holder that comes during a block waits for its end, and the block's own
// thread may take the locks inside the block.

#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace
{
using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

// Output 0.25 on every channel; `during` runs inside the block.
class GatedPlugin : public MAudioPlugin
{
public:
    explicit GatedPlugin(bool readWrite) : MAudioPlugin(MInstanceDescriptor{nullptr, "MGateProbe", "Tools"})
    {
        maxChannelCount = 2;
        if (readWrite)
            UseReadWriteLocks();
    }
    void ProcessBasicPlugin(float**, float** out, int32_t frames) override
    {
        ++blocks;
        if (during)
            during();
        for (int32_t c = 0; c < channelCount; ++c)
            std::fill(out[c], out[c] + frames, 0.25f);
    }
    std::function<void()> during;
    std::atomic<int> blocks{0};
};

struct GateRig
{
    explicit GateRig(bool readWrite) : plugin(*new GatedPlugin(readWrite))
    {
        host.AttachPlugin(&plugin, "VST");
        host.SetSampleRate(48000);
        host.SetChannelCounts(2, 2);
        host.UpdateSetup(false);
        for (int32_t c = 0; c < 2; ++c)
        {
            in[c].assign(64, 0.5f);
            out[c].assign(64, 0.0f);
        }
    }
    // The first output sample of a block: 0.25 processed, 0.5 when it passed dry.
    float Run()
    {
        float* i[2] = {in[0].data(), in[1].data()};
        float* o[2] = {out[0].data(), out[1].data()};
        host.ProcessAudio(i, o, 64);
        return out[0][0];
    }
    MAudioPluginInterface host;
    GatedPlugin& plugin;
    std::vector<float> in[2], out[2];
};

TEST(MBlockGate, AHolderOfEitherLockSendsTheBlockDownTheBusyRoad)
{
    for (bool readWrite : {false, true})
        for (int which : {0, 1})
        {
            GateRig rig(readWrite);
            MLock& lock = which ? rig.plugin.GetStateLock() : rig.plugin.GetProcessingLock();
            EXPECT_EQ(rig.Run(), 0.25f);
            std::promise<void> held, release;
            std::thread owner([&] {
                MLockGuard guard(lock);
                held.set_value();
                release.get_future().wait();
            });
            held.get_future().wait();
            EXPECT_EQ(rig.Run(), 0.5f) << readWrite << which;
            release.set_value();
            owner.join();
            EXPECT_EQ(rig.Run(), 0.25f) << readWrite << which;
            // A try from another thread while nothing runs succeeds and is undone.
            std::thread([&] {
                if (lock.Acquire(false, MLockGuard::Exclusive, false))
                    lock.Release(MLockGuard::Exclusive);
            }).join();
            EXPECT_EQ(rig.Run(), 0.25f) << readWrite << which;
        }
}

TEST(MBlockGate, AHolderArrivingDuringABlockWaitsForItsEnd)
{
    GateRig rig(false);
    std::promise<void> inside, finish;
    std::shared_future<void> finished = finish.get_future().share();
    rig.plugin.during = [&] {
        inside.set_value();
        finished.wait();
    };
    std::thread block([&] { rig.Run(); });
    inside.get_future().wait();
    std::atomic<bool> acquired{false};
    std::thread writer([&] {
        MLockGuard guard(rig.plugin.GetStateLock());
        acquired.store(true);
    });
    // A try fails at once while the block runs; the waiting holder is still out.
    bool tried = true;
    std::thread([&] {
        tried = rig.plugin.GetProcessingLock().Acquire(false, MLockGuard::Exclusive, false);
        if (tried)
            rig.plugin.GetProcessingLock().Release(MLockGuard::Exclusive);
    }).join();
    EXPECT_FALSE(tried);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    finish.set_value();
    block.join();
    writer.join();
    EXPECT_TRUE(acquired.load());
    rig.plugin.during = nullptr;
    EXPECT_EQ(rig.Run(), 0.25f);
}

TEST(MBlockGate, TheBlockThreadTakesTheLocksInsideTheBlock)
{
    for (bool readWrite : {false, true})
    {
        GateRig rig(readWrite);
        int taken = 0;
        rig.plugin.during = [&] {
            MLockGuard processing(rig.plugin.GetProcessingLock());
            MLockGuard state(rig.plugin.GetStateLock(), false);
            ++taken;
        };
        auto run = std::async(std::launch::async, [&] { return rig.Run(); });
        ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << readWrite;
        EXPECT_EQ(run.get(), 0.25f);
        EXPECT_EQ(taken, 1);
        // Released inside the block: another thread gets the locks afterwards.
        rig.plugin.during = nullptr;
        std::thread([&] {
            MLockGuard processing(rig.plugin.GetProcessingLock(), false);
            MLockGuard state(rig.plugin.GetStateLock(), false);
        }).join();
        EXPECT_EQ(rig.Run(), 0.25f);
    }
}

TEST(MBlockGate, GatedBlocksAllocateNothing)
{
    if (!AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    GateRig rig(false);
    rig.Run();
    AllocationCounter counter;
    for (int i = 0; i < 16; ++i)
        rig.Run();
    EXPECT_EQ(counter.Allocations(), 0);
}
} // namespace
