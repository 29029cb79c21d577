// The block gate with a plug-in's own locks (the probe in the other tests puts counting locks
// in their place and so runs the lock tries): a holder of either lock sends the block down
// the busy road, a holder that comes during a block waits for its end, and the block's own
// thread may take the locks inside the block.

#include "core/threads/MSpinWait.h"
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
            std::fill(out[c], out[c] + frames, level);
    }
    int32_t GetLatency() const override { return latency; }
    bool CanUpdateLatency() override
    {
        ++latencyAsks;
        return true;
    }
    const MBlockGate& Gate() const { return blockGate; }
    std::function<void()> during;
    int32_t latency = 0, latencyAsks = 0;
    std::atomic<int> blocks{0};
    float level = 0.25f;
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

// Another thread holds the lock from construction until Release (or the end of the scope).
class Holder
{
public:
    explicit Holder(MLock& lock)
        : m_thread([this, held = &lock] {
              MLockGuard guard(*held);
              m_held.set_value();
              m_release.get_future().wait();
          })
    {
        m_held.get_future().wait();
    }
    ~Holder() { Release(); }
    void Release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_held, m_release;
    std::thread m_thread;
};

TEST(MBlockGate, AHolderOfEitherLockSendsTheBlockDownTheBusyRoad)
{
    for (bool readWrite : {false, true})
        for (int which : {0, 1})
        {
            GateRig rig(readWrite);
            MLock& lock = which ? rig.plugin.GetStateLock() : rig.plugin.GetProcessingLock();
            EXPECT_EQ(rig.Run(), 0.25f);
            Holder owner(lock);
            EXPECT_EQ(rig.Run(), 0.5f) << readWrite << which;
            owner.Release();
            EXPECT_EQ(rig.Run(), 0.25f) << readWrite << which;
            // A try from another thread while nothing runs succeeds and is undone.
            bool tried = false;
            std::thread([&] {
                tried = lock.Acquire(false, MLockGuard::Exclusive, false);
                if (tried)
                    lock.Release(MLockGuard::Exclusive);
            }).join();
            EXPECT_TRUE(tried) << readWrite << which;
            EXPECT_EQ(rig.Run(), 0.25f) << readWrite << which;
        }
}

// A holder arriving during a block waits for its end; a try fails at once.
void HolderWaitsForTheBlock(GateRig& rig)
{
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
    // Once the holder has counted itself at the gate it can only wait for the block's end.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!rig.plugin.Gate().HasWriters() && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    ASSERT_TRUE(rig.plugin.Gate().HasWriters()) << "the holder never came to the gate";
    EXPECT_FALSE(acquired.load());
    finish.set_value();
    block.join();
    writer.join();
    EXPECT_TRUE(acquired.load());
    rig.plugin.during = nullptr;
    EXPECT_EQ(rig.Run(), 0.25f);
}

TEST(MBlockGate, AHolderArrivingDuringABlockWaitsForItsEnd)
{
    GateRig rig(false);
    HolderWaitsForTheBlock(rig);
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

// Asleep blocks pass through the gate too (no lock try that would count as a writer): a holder
// keeps an asleep block from moving the transport on.
TEST(MBlockGate, AHolderKeepsAnAsleepBlockFromMovingTheTransport)
{
    GateRig rig(false);
    for (int32_t c = 0; c < 2; ++c)
        std::fill(rig.in[c].begin(), rig.in[c].end(), 0.0f);
    rig.plugin.level = 0.0f;
    for (int32_t i = 0; i < 2 * 48000 / 64 + 2; ++i)
        rig.Run();
    ASSERT_TRUE(rig.plugin.IsAsleep());
    const int blocks = rig.plugin.blocks.load();
    for (int32_t i = 0; i < 72; ++i)
        rig.Run();
    EXPECT_EQ(rig.plugin.blocks.load(), blocks) << "asleep blocks do not process";
    const int64_t position = rig.plugin.transport.samplePosition;
    Holder owner(rig.plugin.GetProcessingLock());
    EXPECT_EQ(rig.Run(), 0.0f);
    EXPECT_EQ(rig.plugin.transport.samplePosition, position);
    owner.Release();
    rig.Run();
    EXPECT_EQ(rig.plugin.transport.samplePosition, position + 64);
    EXPECT_TRUE(rig.plugin.IsAsleep());
}

// Blocks on one thread, a holder now and then on another (tries and waits): never are a block
// and a holder inside at once, and every waiting holder gets in.
TEST(MBlockGate, BlocksAndHoldersExcludeEachOther)
{
    MBlockGate gate;
    std::atomic<int32_t> inside{0};
    std::atomic<bool> stop{false}, overlap{false};
    std::atomic<int64_t> blocks{0};
    const auto occupy = [&] {
        if (inside.fetch_add(1) != 0)
            overlap.store(true);
        for (int i = 0; i < 20; ++i)
            MProcessorPause();
        inside.fetch_sub(1);
    };
    std::thread audio([&] {
        while (!stop.load())
        {
            if (!gate.EnterBlock())
                continue;
            occupy();
            gate.LeaveBlock();
            blocks.fetch_add(1);
        }
    });
    // 400 rounds, or what two seconds allow on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int32_t holds = 0, round = 0;
    for (; round < 400 && std::chrono::steady_clock::now() < end; ++round)
    {
        // A few blocks between holders.
        const int64_t until = blocks.load() + 16;
        while (blocks.load() < until)
            std::this_thread::yield();
        const bool wait = round % 2 == 0;
        if (!gate.WriterEnter(wait))
            continue;
        ++holds;
        occupy();
        gate.WriterLeave();
    }
    stop.store(true);
    audio.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_GE(holds, round / 2); // every waiting holder gets in
}

// A quarter of a second after a set-up the latency is looked at again. The timer's look holds
// both locks (a block meanwhile passes dry), so the blocks ask for it only when the latency
// moved; a busy gate leaves the question to the next block.
TEST(MBlockGate, TheLatencyRecheckAfterASetupIsAskedForOnlyWhenTheLatencyMoved)
{
    for (bool moved : {false, true})
    {
        GateRig rig(false);
        rig.host.OnTimer();
        rig.plugin.latencyAsks = 0;
        if (moved)
            rig.plugin.latency = 7;
        rig.plugin.latencyCheckCountdown.store(12000); // as the notice of a set-up starts it
        Holder owner(rig.plugin.GetStateLock());
        for (int i = 0; i < 200; ++i) // past the quarter second, all busy
            EXPECT_EQ(rig.Run(), 0.5f);
        owner.Release();
        EXPECT_FALSE(rig.plugin.IsLatencyCheckDue()) << moved;
        EXPECT_EQ(rig.Run(), 0.25f);
        EXPECT_EQ(rig.plugin.IsLatencyCheckDue(), moved);
        rig.host.OnTimer();
        EXPECT_EQ(rig.plugin.latencyAsks, moved ? 1 : 0);
        EXPECT_EQ(rig.plugin.totalLatency, moved ? 7 : 0);
        EXPECT_EQ(rig.Run(), 0.25f);
        rig.host.OnTimer();
        EXPECT_EQ(rig.plugin.latencyAsks, moved ? 1 : 0) << "asked once";
    }
}

// The host's bypass from the audio thread waits for a block inside the gate: while a state
// load holds the locks it may be setting the switch itself.
TEST(MBlockGate, TheHostsBypassFromTheBlockIsTakenInsideTheGate)
{
    GateRig rig(false);
    Holder owner(rig.plugin.GetStateLock());
    rig.plugin.SetBypassFromBlock(true);
    EXPECT_EQ(rig.Run(), 0.5f);
    EXPECT_FALSE(rig.plugin.IsBypassed()) << "not while the holder is in";
    owner.Release();
    rig.Run();
    EXPECT_TRUE(rig.plugin.IsBypassed());
    rig.plugin.SetBypassFromBlock(false);
    rig.Run();
    EXPECT_FALSE(rig.plugin.IsBypassed());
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
