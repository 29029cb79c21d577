// The modulators' shared phase slots: the slot rules step by step, and fake modulators of a
// sync group that end up in one phase through the processing frame.

#include "PluginTestSupport.h"
#include "ProbePlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(PhaseSlots, ClaimAdoptAndRelease)
{
    MPhaseSlot slots[MSetupRecord::kPhaseSlots];
    MPhaseSlot& s = slots[1];
    // The first caller claims: it keeps its rate and phase, and the slot knows the next phase.
    double phase = 0.25, rate = 0.001;
    EXPECT_FALSE(MAudioPlugin::SyncPhaseSlot(slots, 1, phase, rate, 500));
    EXPECT_TRUE(s.claimed);
    EXPECT_EQ(phase, 0.25);
    EXPECT_DOUBLE_EQ(s.nextPhase, 0.75);
    // A second caller with another rate cannot claim: it takes rate and start phase.
    double phase2 = 0.9, rate2 = 0.003;
    EXPECT_TRUE(MAudioPlugin::SyncPhaseSlot(slots, 1, phase2, rate2, 500));
    EXPECT_EQ(rate2, 0.001);
    EXPECT_EQ(phase2, 0.25);
    // The same rate adopts too, and reports no difference.
    double phase3 = 0.5, rate3 = 0.001 + 1e-11;
    EXPECT_FALSE(MAudioPlugin::SyncPhaseSlot(slots, 1, phase3, rate3, 500));
    EXPECT_EQ(phase3, 0.25);
    EXPECT_EQ(s.useCount, 3u);
    // The next block (the frame's advance leaves use 0 and rate 0): the slot is free again
    // and the first caller claims it with its own rate.
    s.useCount = 0;
    s.rate = 0;
    double phase4 = 0.6, rate4 = 0.002;
    EXPECT_FALSE(MAudioPlugin::SyncPhaseSlot(slots, 1, phase4, rate4, 100));
    EXPECT_EQ(s.rate, 0.002);
    EXPECT_EQ(phase4, 0.6);
    EXPECT_DOUBLE_EQ(s.nextPhase, 0.8);
    EXPECT_FALSE(slots[0].claimed || slots[2].claimed);
}

// A fake modulator: each block it runs it synchronises through slot 0, then runs its phase on;
// like the frame's modulator set it needs block work while it runs.
struct FakeModulator : MPluginControlSet
{
    FakeModulator(MAudioPlugin& p, double r, double start) : plugin(p), rate(r), phase(start) {}
    bool NeedsBlockWork() const override { return running; }
    void Prepare(float* const*, int32_t frames) override
    {
        if (!running)
            return;
        MAudioPlugin::SyncPhaseSlot(plugin.workSetupRecord->phaseSlots, 0, phase, rate, frames);
        const double next = phase + frames * rate;
        phase = next - std::floor(next);
    }
    MAudioPlugin& plugin;
    double rate, phase;
    bool running = true;
};

// Two modulators of one group at different rates and phases run in lockstep from the first
// block: the first keeps its own, the second follows it; a block later the slot starts where
// the first one is.
TEST(PhaseSlots, ModulatorsOfAGroupShareOnePhaseThroughTheFrame)
{
    auto* probe = new ProbePlugin(ProbePlugin::Level);
    auto lead = std::make_unique<FakeModulator>(*probe, 0.0001, 0.1);
    auto follower = std::make_unique<FakeModulator>(*probe, 0.0005, 0.7);
    FakeModulator* a = lead.get();
    FakeModulator* b = follower.get();
    probe->controlSets.push_back(std::move(lead));
    probe->controlSets.push_back(std::move(follower));
    probe->options |= MAudioPlugin::OptPhaseSyncOption; // the slots move on after each block too
    Rig rig(probe);
    Block block(2, 256);
    for (auto& channel : block.in)
        std::fill(channel.begin(), channel.end(), 0.5f);
    for (int i = 0; i < 4; ++i)
    {
        rig.Run(block);
        EXPECT_EQ(b->rate, a->rate) << i;
        EXPECT_DOUBLE_EQ(b->phase, a->phase) << i;
        EXPECT_DOUBLE_EQ(probe->workSetupRecord->phaseSlots[0].nextPhase, a->phase) << i;
    }
    EXPECT_NEAR(a->phase, 0.1 + 4 * 256 * 0.0001, 1e-12);
    EXPECT_EQ(probe->workSetupRecord->phaseSlots[0].useCount, 0u) << "advanced after the block";
}

// Without modulators the frame stops resetting the slots once resets would change nothing; the
// slots must still come to rest (a late claim released, the next block started), and a
// modulator added later must find them moving again.
TEST(PhaseSlots, SlotsComeToRestWithoutModulatorsAndMoveAgainWithOne)
{
    auto* probe = new ProbePlugin(ProbePlugin::Level);
    probe->controlSets.push_back(std::make_unique<FakeModulator>(*probe, 0.0, 0.1));
    probe->controlSets.push_back(std::make_unique<FakeModulator>(*probe, 0.5, 0.7)); // claims second
    Rig rig(probe);
    Block block(2, 128);
    rig.Run(block);
    MPhaseSlot& slot = probe->workSetupRecord->phaseSlots[0];
    ASSERT_TRUE(slot.claimed);
    ASSERT_EQ(slot.claimedAt, 1u);
    probe->controlSets.clear();
    for (int i = 0; i < 3; ++i)
        rig.Run(block);
    EXPECT_FALSE(slot.claimed);
    EXPECT_EQ(slot.useCount, 0u);
    EXPECT_EQ(slot.rate, 0.0);
    EXPECT_EQ(slot.startPhase, slot.nextPhase);

    auto modulator = std::make_unique<FakeModulator>(*probe, 0.001, 0.25);
    FakeModulator* m = modulator.get();
    probe->controlSets.push_back(std::move(modulator));
    for (int i = 0; i < 3; ++i)
    {
        rig.Run(block);
        EXPECT_DOUBLE_EQ(slot.nextPhase, m->phase) << i;
    }
    // A late claim again, then no modulator: the slots come to rest as the first time (the
    // claim released), not as the modulators left them.
    probe->controlSets.clear();
    probe->controlSets.push_back(std::make_unique<FakeModulator>(*probe, 0.0, 0.1));
    probe->controlSets.push_back(std::make_unique<FakeModulator>(*probe, 0.5, 0.7));
    rig.Run(block);
    ASSERT_TRUE(slot.claimed);
    ASSERT_EQ(slot.claimedAt, 1u);
    probe->controlSets.clear();
    for (int i = 0; i < 3; ++i)
        rig.Run(block);
    EXPECT_FALSE(slot.claimed);
    EXPECT_EQ(slot.useCount, 0u);
    EXPECT_EQ(slot.rate, 0.0);
    EXPECT_EQ(slot.startPhase, slot.nextPhase);
}

// A set that stays but stops running lets the slots rest as if it were gone (its late claim
// released), and the block it runs again finds them moving, from the first block on.
TEST(PhaseSlots, SlotsRestWhileTheSetsIdleAndMoveAgainWhenOneRuns)
{
    auto* probe = new ProbePlugin(ProbePlugin::Level);
    auto first = std::make_unique<FakeModulator>(*probe, 0.0, 0.1);
    auto second = std::make_unique<FakeModulator>(*probe, 0.5, 0.7); // claims second
    FakeModulator* a = first.get();
    FakeModulator* b = second.get();
    probe->controlSets.push_back(std::move(first));
    probe->controlSets.push_back(std::move(second));
    Rig rig(probe);
    Block block(2, 128);
    rig.Run(block);
    MPhaseSlot& slot = probe->workSetupRecord->phaseSlots[0];
    ASSERT_TRUE(slot.claimed);
    a->running = b->running = false;
    for (int i = 0; i < 3; ++i)
        rig.Run(block);
    EXPECT_FALSE(slot.claimed);
    EXPECT_EQ(slot.useCount, 0u);
    EXPECT_EQ(slot.startPhase, slot.nextPhase);
    a->rate = 0.001;
    a->running = true;
    for (int i = 0; i < 3; ++i)
    {
        rig.Run(block);
        EXPECT_DOUBLE_EQ(slot.nextPhase, a->phase) << i;
        EXPECT_EQ(slot.useCount, 1u) << i << ": reset before the block";
    }
}
} // namespace
