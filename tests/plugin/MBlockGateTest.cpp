// The block gate with a plug-in's own locks (the probe in the other tests puts counting locks
// in their place and so runs the lock tries): a holder of either lock sends the block down
// the busy road, a holder that comes during a block waits for its end, and the block's own
// thread may take the locks inside the block; all of it also once the gate leans towards the
// blocks (plain stores after a quiet stretch).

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
    const MBlockGate& Gate() const { return blockGate; }
    std::function<void()> during;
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
    // A quiet stretch of blocks: from here on blocks enter with plain stores (where the
    // kernel offers the writers' fence).
    void Lean()
    {
        for (int32_t i = 0; i <= MBlockGate::kQuietBlocksToLean; ++i)
            Run();
        EXPECT_EQ(plugin.Gate().IsLeaning(), MBlockGate::CanLean());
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
    for (bool leaning : {false, true})
        for (bool readWrite : {false, true})
            for (int which : {0, 1})
            {
                GateRig rig(readWrite);
                MLock& lock = which ? rig.plugin.GetStateLock() : rig.plugin.GetProcessingLock();
                if (leaning)
                    rig.Lean();
                EXPECT_EQ(rig.Run(), 0.25f);
                std::promise<void> held, release;
                std::thread owner([&] {
                    MLockGuard guard(lock);
                    held.set_value();
                    release.get_future().wait();
                });
                held.get_future().wait();
                EXPECT_EQ(rig.Run(), 0.5f) << leaning << readWrite << which;
                release.set_value();
                owner.join();
                EXPECT_EQ(rig.Run(), 0.25f) << leaning << readWrite << which;
                // A try from another thread while nothing runs succeeds and is undone.
                if (leaning)
                    rig.Lean();
                bool tried = false;
                std::thread([&] {
                    tried = lock.Acquire(false, MLockGuard::Exclusive, false);
                    if (tried)
                        lock.Release(MLockGuard::Exclusive);
                }).join();
                EXPECT_TRUE(tried) << leaning << readWrite << which;
                EXPECT_EQ(rig.Run(), 0.25f) << leaning << readWrite << which;
            }
}

// After a quiet stretch the audio thread's own try (a host value inside the process call)
// fails rather than run the writers' fence, the next block still processes and takes the pin,
// and from then on its tries succeed; another thread's try meanwhile fences and succeeds.
TEST(MBlockGate, TheBlockThreadsTryAfterAQuietStretchLeavesThePinToTheNextBlock)
{
    if (!MBlockGate::CanLean())
        GTEST_SKIP() << "the gate does not lean without membarrier";
    for (bool otherThreadFirst : {false, true})
    {
        GateRig rig(false);
        MLock& lock = rig.plugin.GetStateLock();
        rig.Lean();
        EXPECT_FALSE(lock.Acquire(false, MLockGuard::Exclusive, false));
        if (otherThreadFirst)
        {
            bool tried = false;
            std::thread([&] {
                tried = lock.Acquire(false, MLockGuard::Exclusive, false);
                if (tried)
                    lock.Release(MLockGuard::Exclusive);
            }).join();
            EXPECT_TRUE(tried);
        }
        EXPECT_EQ(rig.Run(), 0.25f) << otherThreadFirst;
        EXPECT_FALSE(rig.plugin.Gate().IsLeaning()) << otherThreadFirst;
        ASSERT_TRUE(lock.Acquire(false, MLockGuard::Exclusive, false)) << otherThreadFirst;
        lock.Release(MLockGuard::Exclusive);
        EXPECT_EQ(rig.Run(), 0.25f) << otherThreadFirst;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
    for (bool leaning : {false, true})
    {
        GateRig rig(false);
        if (leaning)
            rig.Lean();
        HolderWaitsForTheBlock(rig);
    }
}

TEST(MBlockGate, TheBlockThreadTakesTheLocksInsideTheBlock)
{
    for (bool leaning : {false, true})
        for (bool readWrite : {false, true})
        {
            GateRig rig(readWrite);
            if (leaning)
                rig.Lean();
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

// Asleep blocks pass through the gate too (no lock try that would count as a writer): the gate
// leans while the plug-in sleeps, and a holder still keeps an asleep block from moving the
// transport on.
TEST(MBlockGate, TheGateLeansWhileThePlugInSleeps)
{
    GateRig rig(false);
    for (int32_t c = 0; c < 2; ++c)
        std::fill(rig.in[c].begin(), rig.in[c].end(), 0.0f);
    rig.plugin.level = 0.0f;
    for (int32_t i = 0; i < 2 * 48000 / 64 + 2; ++i)
        rig.Run();
    ASSERT_TRUE(rig.plugin.IsAsleep());
    const int blocks = rig.plugin.blocks.load();
    rig.Lean();
    EXPECT_EQ(rig.plugin.blocks.load(), blocks) << "asleep blocks do not process";
    const int64_t position = rig.plugin.transport.samplePosition;
    std::promise<void> held, release;
    std::thread owner([&] {
        MLockGuard guard(rig.plugin.GetProcessingLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_EQ(rig.Run(), 0.0f);
    EXPECT_EQ(rig.plugin.transport.samplePosition, position);
    release.set_value();
    owner.join();
    rig.Run();
    EXPECT_EQ(rig.plugin.transport.samplePosition, position + 64);
    EXPECT_TRUE(rig.plugin.IsAsleep());
}

// Blocks on one thread, a holder now and then on another (tries and waits): the gate leans
// in every quiet stretch and is pinned again by the next holder, and never are a block and a
// holder inside at once, whether the block came in on the steady road (each block entered the
// ordinary way marks the gate) or the ordinary one.
TEST(MBlockGate, BlocksAndHoldersExcludeEachOtherWhileTheGateLeansAndIsPinned)
{
    MBlockGate gate;
    std::atomic<int32_t> inside{0};
    std::atomic<bool> stop{false}, overlap{false};
    std::atomic<int64_t> blocks{0}, leaningBlocks{0}, steadyBlocks{0};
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
            const bool leaning = gate.IsLeaning();
            const bool steady = gate.EnterSteadyBlock();
            if (!steady && !gate.EnterBlock())
                continue;
            occupy();
            if (!steady)
                gate.MarkSteady();
            gate.LeaveBlock();
            blocks.fetch_add(1);
            leaningBlocks.fetch_add(leaning ? 1 : 0);
            steadyBlocks.fetch_add(steady ? 1 : 0);
        }
    });
    // 400 rounds, or what two seconds allow on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int32_t holds = 0, round = 0;
    for (; round < 400 && std::chrono::steady_clock::now() < end; ++round)
    {
        // A quiet stretch long enough for the gate to lean.
        const int64_t until = blocks.load() + 2 * MBlockGate::kQuietBlocksToLean;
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
    if (MBlockGate::CanLean())
    {
        EXPECT_GT(leaningBlocks.load(), 0);
        EXPECT_GT(steadyBlocks.load(), 0);
    }
}

// A block that marks the gate lets the next one take the steady road (EnterSteadyBlock) as
// long as nothing could have changed what the mark covers: a holder on another thread, a write
// noted without the locks and a lock taken inside a block each take the mark away until a
// block marks again. A fair gate never offers the steady road.
TEST(MBlockGate, TheSteadyMarkLastsUntilAWriterComes)
{
    MBlockGate gate;
    MGatedLock lock(gate, std::make_unique<MCriticalSection>());
    const auto markedBlock = [&] {
        ASSERT_TRUE(gate.EnterBlock());
        gate.MarkSteady();
        gate.LeaveBlock();
    };
    const auto steady = [&] {
        if (!gate.EnterSteadyBlock())
            return false;
        gate.LeaveBlock();
        return true;
    };
    markedBlock();
    EXPECT_FALSE(steady()) << "fair";
    for (int32_t i = 0; i <= MBlockGate::kQuietBlocksToLean; ++i)
        markedBlock();
    if (!MBlockGate::CanLean())
        GTEST_SKIP() << "the gate cannot lean here";
    ASSERT_TRUE(steady());
    EXPECT_TRUE(steady()) << "the mark lasts";
    struct Case
    {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"holder", [&] { std::thread([&] { MLockGuard guard(lock); }).join(); }},
        {"noted write", [&] { gate.NoteWriter(); }},
        {"lock inside a block",
         [&] {
             ASSERT_TRUE(gate.EnterSteadyBlock());
             {
                 MLockGuard guard(lock);
             }
             gate.LeaveBlock();
         }},
    };
    for (const Case& c : cases)
    {
        // A holder pins the leaning gate: blocks take the fair road again for a stretch.
        for (int32_t i = 0; i <= MBlockGate::kQuietBlocksToLean && !gate.IsLeaning(); ++i)
            markedBlock();
        markedBlock();
        ASSERT_TRUE(steady()) << c.name;
        c.write();
        EXPECT_FALSE(steady()) << c.name;
        gate.ForgetSteady();
        markedBlock();
        EXPECT_EQ(steady(), gate.IsLeaning()) << c.name;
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
