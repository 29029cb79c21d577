#include "PluginTestSupport.h"

#include "core/errors/MException.h"
#include "core/threads/MReadWriteLock.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <utility>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace
{
// Records the last value each row was given.
struct ValueTarget : MRampTarget
{
    void ApplyRampValue(int32_t row, double value) override { values[row] = value; }
    std::map<int32_t, double> values;
};

TEST(MAutomationRamps, InterpolatesAcrossBlocksAsTheTablesSay)
{
    ValueTarget target;
    MAutomationRamps ramps;
    int32_t maxStep = 1000;
    // Nothing pending: the first sub-block is min(n, max step).
    EXPECT_EQ(ramps.Prepare(target, 64, maxStep, 16, false, false), 64);
    maxStep = 32;
    EXPECT_EQ(ramps.Prepare(target, 64, maxStep, 16, false, false), 32);

    // {0, 0.2} to {100, 0.6}, n = 64: one sub-block of 64 that runs with the value at 64.
    maxStep = 1000;
    ASSERT_TRUE(ramps.Schedule(3, 100, 0.6, 0.2, false));
    EXPECT_EQ(ramps.Prepare(target, 64, maxStep, 16, false, false), 64);
    EXPECT_DOUBLE_EQ(target.values[3], 0.2);
    EXPECT_EQ(ramps.Process(target, 64, 1000), 36);
    EXPECT_NEAR(target.values[3], 0.456, 1e-12);
    ramps.Finish(target);
    ASSERT_EQ(ramps.GetPendingCount(), 1);
    EXPECT_EQ(ramps.Find(3)->points[1].position, 36);

    // The next block ends the ramp at 36 and retires it.
    EXPECT_EQ(ramps.Prepare(target, 64, maxStep, 16, false, false), 36);
    ramps.Process(target, 36, 1000);
    EXPECT_DOUBLE_EQ(target.values[3], 0.6);
    EXPECT_EQ(ramps.GetPendingCount(), 0);
    EXPECT_EQ(ramps.GetFreeCount(), 1);
}

// A reserve is one block, and the ramps that blocks start take its records without allocating;
// past it, and after the records went back, the free list serves as before.
TEST(MAutomationRamps, AReserveIsOneBlockThatRampsTakeWithoutAllocating)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    struct RowTarget : MRampTarget // a map would allocate as the rows come
    {
        void ApplyRampValue(int32_t row, double value) override { values[row] = value; }
        double values[40] = {};
    } target;
    MAutomationRamps ramps;
    {
        thrumwell::test::AllocationCounter counter;
        ramps.Reserve(12);
        ramps.Reserve(32); // a table grown before any ramp: one larger block replaces the first
        ramps.Reserve(32); // a second build of the table keeps the reserve
        EXPECT_EQ(counter.Allocations(), 2);
    }
    EXPECT_EQ(ramps.GetFreeCount(), 32);
    for (int round = 0; round < 2; ++round)
    {
        thrumwell::test::AllocationCounter counter;
        for (int32_t row = 0; row < 32; ++row)
            ASSERT_TRUE(ramps.Schedule(row, 64, 0.75, 0.25, false));
        EXPECT_EQ(ramps.GetFreeCount(), 0);
        int32_t maxStep = 1000;
        ramps.Prepare(target, 64, maxStep, 16, false, false);
        ramps.Process(target, 64, 1000);
        ramps.Finish(target);
        EXPECT_EQ(counter.Allocations(), 0) << round;
        EXPECT_EQ(ramps.GetPendingCount(), 0);
        EXPECT_EQ(ramps.GetFreeCount(), 32);
        for (int32_t row = 0; row < 32; ++row)
            EXPECT_DOUBLE_EQ(target.values[row], 0.75) << row;
    }
    // One past the reserve allocates a record of its own, which the list then keeps.
    for (int32_t row = 0; row < 33; ++row)
        ramps.Schedule(row, 64, 0.5, 0.25, false);
    EXPECT_EQ(ramps.GetPendingCount(), 33);
    ramps.Clear();
    EXPECT_EQ(ramps.GetFreeCount(), 33);
    // Once the block's records are in use, a larger reserve adds records of its own beside it.
    {
        thrumwell::test::AllocationCounter counter;
        ramps.Reserve(36);
        EXPECT_EQ(counter.Allocations(), 3);
    }
    for (int32_t row = 0; row < 36; ++row)
        ramps.Schedule(row, 64, 0.5, 0.25, false);
    EXPECT_EQ(ramps.GetFreeCount(), 0);
    ramps.Clear();
    EXPECT_EQ(ramps.GetFreeCount(), 36);
}

TEST(MAutomationRamps, NoPositionReachesItsValueAtTheBlockEnd)
{
    ValueTarget target;
    MAutomationRamps ramps;
    ramps.Schedule(0, kNoSamplePosition, 0.8, 0.4, false);
    int32_t maxStep = 16;
    int32_t done = 0;
    int32_t next = ramps.Prepare(target, 64, maxStep, 8, false, true);
    while (done < 64)
    {
        const int32_t length = std::min(next, 64 - done);
        next = ramps.Process(target, length, maxStep);
        done += length;
        if (done == 32)
        {
            EXPECT_NEAR(target.values[0], 0.6, 1e-12);
        }
    }
    ramps.Finish(target);
    EXPECT_DOUBLE_EQ(target.values[0], 0.8);
    EXPECT_EQ(ramps.GetPendingCount(), 0);
}

TEST(MAutomationRamps, SmoothRampsShortenEverySubBlock)
{
    ValueTarget target;
    MAutomationRamps ramps;
    ramps.Schedule(1, 500, 1.0, 0.0, true);
    int32_t maxStep = 64;
    EXPECT_EQ(ramps.Prepare(target, 256, maxStep, 8, false, false), 8);
    EXPECT_EQ(maxStep, 8);
    EXPECT_EQ(ramps.Process(target, 8, maxStep), 8);
}

TEST(MAutomationRamps, JumpRequestAppliesLastValuesAndDropsEveryRamp)
{
    ValueTarget target;
    MAutomationRamps ramps;
    ramps.Schedule(0, 10, 0.3, 0.0, false);
    ramps.Schedule(0, 20, 0.9, 0.0, false);
    ramps.Schedule(1, 40, 0.5, 1.0, false);
    int32_t maxStep = 64;
    EXPECT_EQ(ramps.Prepare(target, 64, maxStep, 8, true, false), 64);
    EXPECT_DOUBLE_EQ(target.values[0], 0.9);
    EXPECT_DOUBLE_EQ(target.values[1], 0.5);
    EXPECT_EQ(ramps.GetPendingCount(), 0);
}

// Where a new point lands in an existing ramp: {position, value} of the points after Schedule.
TEST(MAutomationRamps, ScheduleWritesPointsByTheRules)
{
    using Points = std::vector<std::pair<int32_t, double>>;
    auto pointsOf = [](const MAutomationRamps& ramps) {
        Points out;
        const MAutomationRamp* r = ramps.Find(0);
        for (int32_t i = 0; r && i < r->pointCount; ++i)
            out.push_back({r->points[i].position, r->points[i].value});
        return out;
    };
    struct Case
    {
        const char* what;
        Points before; // scheduled after the ramp's start {0, 0}
        std::pair<int32_t, double> added;
        Points expected;
    };
    const Case cases[] = {
        {"later point appends", {{10, 0.5}}, {20, 0.7}, {{0, 0}, {10, 0.5}, {20, 0.7}}},
        {"same position as the last point replaces it", {{10, 0.5}}, {10, 0.6}, {{0, 0}, {10, 0.6}}},
        {"same position with points after: written after it, later ones dropped",
         {{10, 0.5}, {20, 0.7}, {30, 0.8}},
         {10, 0.6},
         {{0, 0}, {10, 0.5}, {10, 0.6}}},
        {"earlier position drops the later points",
         {{10, 0.5}, {20, 0.7}},
         {15, 0.1},
         {{0, 0}, {10, 0.5}, {15, 0.1}}},
        {"no position overwrites point 1",
         {{10, 0.5}, {20, 0.7}},
         {kNoSamplePosition, 0.2},
         {{0, 0}, {kNoSamplePosition, 0.2}, {20, 0.7}}},
    };
    for (const Case& c : cases)
    {
        MAutomationRamps ramps;
        for (auto [position, value] : c.before)
            ramps.Schedule(0, position, value, 0.0, false);
        ramps.Schedule(0, c.added.first, c.added.second, 0.0, false);
        EXPECT_EQ(pointsOf(ramps), c.expected) << c.what;
    }

    // Equal values start no ramp, but a running ramp still takes the point.
    MAutomationRamps ramps;
    EXPECT_FALSE(ramps.Schedule(0, 10, 0.5 + 1e-9, 0.5, false));
    EXPECT_EQ(ramps.GetPendingCount(), 0);
    ramps.Schedule(0, 10, 0.7, 0.5, false);
    EXPECT_TRUE(ramps.Schedule(0, 20, 0.5, 0.5, false));
    EXPECT_EQ(pointsOf(ramps).size(), 3u);

    // The 65th point overwrites point 63.
    MAutomationRamps full;
    for (int32_t i = 1; i <= 64; ++i)
        full.Schedule(0, i, i / 100.0, 0.0, false);
    const MAutomationRamp* r = full.Find(0);
    ASSERT_EQ(r->pointCount, 64);
    EXPECT_EQ(r->points[63].position, 64);
    EXPECT_DOUBLE_EQ(r->points[63].value, 0.64);
}

// ---------------------------------------------------------------------------------------------
// MIDI queue

const uint8_t kNoteOn[4] = {0x90, 60, 100, 0};
const uint8_t kNoteOff[4] = {0x80, 60, 0, 0};
const uint8_t kNoteOnZero[4] = {0x91, 60, 0, 0};
const uint8_t kController[4] = {0xB0, 7, 64, 0};

TEST(MMIDIEventQueue, DeliversDueEventsInTimeOrderAndSplitsSubBlocks)
{
    MMIDIEventQueue queue;
    queue.Schedule(10, kNoteOff);
    queue.Schedule(0, kNoteOn); // arrives later, goes first
    std::vector<uint8_t> delivered;
    auto deliver = [&](const MMIDIMessage& m) { delivered.push_back(m.bytes[0]); };

    EXPECT_EQ(queue.DispatchDue(64, true, 40, deliver), 10);
    EXPECT_EQ(delivered, std::vector<uint8_t>{0x90});
    EXPECT_EQ(queue[0].position, 0);                         // moved on by the sub-block
    EXPECT_EQ(queue.DispatchDue(54, true, 30, deliver), 30); // limited by a ramp point now
    EXPECT_EQ(delivered, (std::vector<uint8_t>{0x90, 0x80}));
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(queue.DispatchDue(24, true, 5, deliver), 24); // empty: unchanged

    // An event ahead limits the sub-block without delivering or considering ramps.
    queue.Schedule(20, kController);
    EXPECT_EQ(queue.DispatchDue(64, true, 5, deliver), 20);
    EXPECT_EQ(delivered.size(), 2u);

    queue.RemoveRange(0, 99);
    EXPECT_EQ(queue.GetCount(), 0);
    queue.RemoveRange(-1, 0); // bad ranges change nothing
}

// A full queue pushes out parameter changes first, then other events, never a note-off. (It used
// to empty itself, note-offs included, which left notes hanging.)
TEST(MMIDIEventQueue, FullQueueNeverDropsANoteOff)
{
    MMIDIEventQueue queue;
    queue.Schedule(0, kNoteOff);
    queue.Schedule(1, kNoteOn);
    for (int32_t i = 2; i < MMIDIEventQueue::kLimit; ++i)
        queue.Schedule(i, kController);
    ASSERT_EQ(queue.GetCount(), MMIDIEventQueue::kLimit);

    EXPECT_TRUE(queue.Schedule(5000, kNoteOnZero));
    EXPECT_EQ(queue.GetCount(), MMIDIEventQueue::kLimit);
    EXPECT_EQ(queue[0].bytes[0], 0x80);
    EXPECT_EQ(queue[1].bytes[0], 0x90);
    EXPECT_EQ(queue[2].position, 3); // the oldest controller went
    EXPECT_EQ(queue[queue.GetCount() - 1].position, 5000);

    // Only note-offs and note-ons left: the note-on goes before any note-off.
    MMIDIEventQueue notes;
    notes.Schedule(0, kNoteOn);
    for (int32_t i = 1; i < MMIDIEventQueue::kLimit; ++i)
        notes.Schedule(i, kNoteOff);
    EXPECT_TRUE(notes.Schedule(9999, kController));
    EXPECT_EQ(notes[0].bytes[0], 0x80);

    // Nothing but note-offs: a further note-off is still kept, anything else is not queued.
    MMIDIEventQueue offs;
    for (int32_t i = 0; i < MMIDIEventQueue::kLimit; ++i)
        offs.Schedule(i, kNoteOff);
    EXPECT_FALSE(offs.Schedule(1, kController));
    EXPECT_TRUE(offs.Schedule(1, kNoteOff));
    EXPECT_EQ(offs.GetCount(), MMIDIEventQueue::kLimit + 1);
}

// A delivery that schedules into a full queue (a trigger's release) may push out a parameter
// change still to come, but never skips an event of the same dispatch: the note-offs right
// behind the delivered event all arrive. (The bound used to drop the delivered event itself,
// which shifted the next one out of the walk unseen.)
TEST(MMIDIEventQueue, SchedulingWhileDeliveringLosesNothing)
{
    MMIDIEventQueue queue;
    queue.Schedule(0, kController);
    for (int32_t i = 0; i < 10; ++i)
        queue.Schedule(0, kNoteOff);
    while (queue.GetCount() < MMIDIEventQueue::kLimit)
        queue.Schedule(0, kController);
    int controllers = 0, offs = 0;
    bool first = true;
    const int32_t length = queue.DispatchDue(512, false, 0, [&](const MMIDIMessage& m) {
        controllers += m.bytes[0] == kController[0];
        offs += m.bytes[0] == kNoteOff[0];
        if (std::exchange(first, false))
            queue.Schedule(100, kController);
    });
    EXPECT_EQ(offs, 10);
    EXPECT_EQ(controllers, MMIDIEventQueue::kLimit - 10 - 1);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(queue.GetCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// The plug-in's automation paths

// The audio thread's part of one block of n samples, as the block loop runs it; false when
// the processing lock was busy (the block goes out without them).
bool RunBlock(MAudioPluginBase& plugin, int32_t n, int32_t maxStep = 32)
{
    MLock& processingLock = plugin.GetProcessingLock();
    if (!processingLock.Acquire(false, MLockGuard::Shared, false))
        return false;
    MLockGuard state(plugin.GetStateLock(), true, MLockGuard::Shared);
    plugin.ApplyQueuedHostValues();
    plugin.hostChangesAtOnce = false;
    plugin.lastBlockTime = MPlatformMilliseconds();
    int32_t next = plugin.InterpolationPrepare(n, maxStep, 8);
    for (int32_t done = 0; done < n;)
    {
        int32_t length = std::max(1, std::min(next, n - done));
        next = plugin.InterpolationProcess(length, maxStep);
        done += length;
    }
    plugin.InterpolationFinish();
    state.Release();
    processingLock.Release(MLockGuard::Shared);
    return true;
}

// Holds a lock on another thread until the scope ends.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(MLock& lock)
        : m_thread([this, &lock] {
              MLockGuard hold(lock, true, MLockGuard::Exclusive);
              m_held = true;
              while (!m_release)
                  std::this_thread::yield();
          })
    {
        while (!m_held)
            std::this_thread::yield();
    }
    ~HeldElsewhere()
    {
        m_release = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_held{false}, m_release{false};
    std::thread m_thread;
};

class AutomationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = &plugin.AddReal("A");
        plugin.AddReal("B");
        plugin.PostAttach();
    }
    double Processing() const { return a->GetProcessingNormalized(); }

    TestClock clock;
    TestPlugin plugin;
    MRealParameter* a = nullptr;
};

TEST_F(AutomationTest, HostValuesApplyAtOnceUntilBlocksRunThenRamp)
{
    plugin.SetParameterFromHost(10, 0, 0.5);
    EXPECT_DOUBLE_EQ(Processing(), 0.5); // no block yet: at once
    EXPECT_EQ(plugin.GetPendingRampCount(), 0);

    RunBlock(plugin, 64);
    plugin.SetParameterFromHost(32, 0, 0.9);
    EXPECT_DOUBLE_EQ(Processing(), 0.5);
    EXPECT_EQ(plugin.GetPendingRampCount(), 1);
    RunBlock(plugin, 64);
    EXPECT_DOUBLE_EQ(Processing(), 0.9);
    EXPECT_EQ(plugin.GetPendingRampCount(), 0);

    plugin.SetParameterFromHost(0, 0, 0.1); // offset 0: at once
    EXPECT_DOUBLE_EQ(Processing(), 0.1);
    plugin.SetParameterFromHost(0, 7, 0.1); // no such row: nothing
}

TEST_F(AutomationTest, EditsAfter1024QuietMillisecondsCancelTheRampAndApplyAtOnce)
{
    plugin.guiEditOffset = 20;
    RunBlock(plugin, 64);
    plugin.SetParameterFromGUI(0, 0.7);
    RunBlock(plugin, 16); // the block start takes the edit as a ramp
    EXPECT_EQ(plugin.GetPendingRampCount(), 1);
    TestClock::now += 1025;
    plugin.SetParameterFromGUI(0, 0.3);
    EXPECT_EQ(plugin.GetPendingRampCount(), 0);
    EXPECT_DOUBLE_EQ(Processing(), 0.3);
    RunBlock(plugin, 64);
    EXPECT_DOUBLE_EQ(Processing(), 0.3) << "the edit applied at once stands";
}

// A value that meets a busy lock waits for the next block instead of being lost, and the
// caller (a host's audio thread, for VST3) never waits for any of the three locks.
TEST_F(AutomationTest, BusyLocksQueueTheValueForTheNextBlock)
{
    RunBlock(plugin, 64);
    MLock* const locks[] = {&plugin.pluginLock, &plugin.GetProcessingLock(), &plugin.GetStateLock()};
    const double values[] = {0.25, 0.75, 0.5};
    for (int i = 0; i < 3; ++i)
    {
        MLock* busy = locks[i];
        const double value = values[i];
        {
            HeldElsewhere hold(*busy);
            plugin.SetParameterFromHost(5, 0, 0.6);
            plugin.SetParameterFromHost(5, 0, value); // the last value wins
        }
        // A busy table lock (a host reading values back) still lets the value take its
        // place in the block: only what reads back waits.
        EXPECT_NE(Processing(), value);
        EXPECT_EQ(plugin.GetPendingRampCount(), busy == &plugin.pluginLock ? 1 : 0);
        RunBlock(plugin, 64);
        EXPECT_DOUBLE_EQ(Processing(), value);
        EXPECT_DOUBLE_EQ(a->GetNormalized(), value);
    }
}

// A host value reaches the ramps with the state lock the caller only tried: neither a value at
// once nor a ramp point asks for that lock again with waiting (the caller may be the host's
// audio thread, VST3 sending automation inside process).
TEST(AutomationLocks, AHostValueNeverWaitsForTheStateLock)
{
    struct CountingState : MLock
    {
        bool Acquire(bool wait, int32_t mode, bool patient) override
        {
            waits += wait ? 1 : 0;
            return lock.Acquire(wait, mode, patient);
        }
        void Release(int32_t mode) override { lock.Release(mode); }
        MCriticalSection lock;
        int waits = 0;
    };
    struct Counted : TestPlugin
    {
        Counted() { stateLock.reset(state = new CountingState); }
        CountingState* state;
    } plugin;
    plugin.AddReal("A");
    plugin.AddReal("B").flags0 |= MParameter::F0Discrete;
    plugin.PostAttach();
    RunBlock(plugin, 64);
    const int before = plugin.state->waits;
    plugin.SetParameterFromHost(32, 0, 0.9); // a ramp point
    plugin.SetParameterFromHost(0, 0, 0.2);  // at once
    plugin.SetParameterFromHost(16, 1, 1.0); // discrete: at once
    EXPECT_EQ(plugin.state->waits, before);
    EXPECT_EQ(plugin.GetPendingRampCount(), 1);
}

struct EchoingHost : MAudioPluginInterface
{
    void PerformEdit(int32_t index, double value) override
    {
        ++edits;
        plugin->ReceiveHostValue(0, index, value); // a host that answers at once
        if (fail == 1)
            throw MException("test", "host refused");
        if (fail == 2)
            throw 42;
    }
    MAudioPluginBase* plugin = nullptr;
    int edits = 0;
    int fail = 0;
};

// While the plug-in sends (or saves), the host's echo (in double or float form) is dropped and
// any other value queued.
TEST_F(AutomationTest, ValuesDuringASendAreQueuedAndEchoesDropped)
{
    EchoingHost host;
    host.plugin = &plugin;
    plugin.hostInterface = &host;
    RunBlock(plugin, 64);
    a->SetNormalized(0.4);
    plugin.ReportParameterChange(0, 0.4);
    EXPECT_EQ(host.edits, 1);
    RunBlock(plugin, 64);
    EXPECT_EQ(plugin.GetRow(0).lastValue, 0.4);
    // A VST2 host's echo carries a float, which misses 0.7 by more than 1e-8.
    a->SetNormalized(0.7);
    plugin.ReportParameterChange(0, 0.7);
    {
        MAutomationSendScope sending(plugin.automationSending);
        plugin.ReceiveHostValue(3, 0, double(0.7f));
    }
    RunBlock(plugin, 64);
    EXPECT_EQ(a->GetNormalized(), 0.7) << "the echo is not applied";

    {
        MAutomationSendScope saving(plugin.automationSending);
        plugin.ReceiveHostValue(3, 0, 0.85); // host automation during a save
    }
    RunBlock(plugin, 64);
    EXPECT_DOUBLE_EQ(Processing(), 0.85);
    plugin.hostInterface = nullptr;
}

// A load's send refreshes every row's cached value, also the rows after a host that failed.
TEST_F(AutomationTest, SendAfterALoadRefreshesEveryRowEvenWhenTheHostFails)
{
    EchoingHost host;
    host.plugin = &plugin;
    plugin.hostInterface = &host;
    for (int fail : {1, 2})
    {
        host.fail = fail;
        host.edits = 0;
        a->SetNormalized(0.1 * fail);
        plugin.GetRow(1).param->SetNormalized(0.05 * fail);
        MAudioPluginInterface::SendAllAutomation(plugin, true);
        EXPECT_EQ(host.edits, 1) << fail;
        for (int32_t row = 0; row < plugin.GetRowCount(); ++row)
            EXPECT_EQ(plugin.GetRow(row).lastValue, plugin.GetRow(row).param->GetNormalized()) << fail;
        EXPECT_EQ(plugin.automationSending.load(), 0) << fail;
    }
    plugin.hostInterface = nullptr;
}

TEST_F(AutomationTest, SendDepthIsBalancedOnEveryPath)
{
    EchoingHost host;
    host.plugin = &plugin;
    plugin.hostInterface = &host;
    for (int fail : {0, 1, 2})
    {
        host.fail = fail;
        host.SendAutomation(plugin, 0, 0.1 * (fail + 1));
        EXPECT_EQ(plugin.automationSending.load(), 0) << fail;
    }
    plugin.automationSending = -3; // never below 0 afterwards, and 0 stays 0
    {
        MAutomationSendScope scope(plugin.automationSending);
    }
    EXPECT_EQ(plugin.automationSending.load(), 0);
    plugin.hostInterface = nullptr;
}

struct GestureHost : MAudioPluginInterface
{
    void BeginEdit(int32_t index) override { log += "b" + std::to_string(index) + " "; }
    void PerformEdit(int32_t index, double) override { log += "p" + std::to_string(index) + " "; }
    void PerformEdit2(int32_t index, double) override { log += "q" + std::to_string(index) + " "; }
    void EndEdit(int32_t index) override { log += "e" + std::to_string(index) + " "; }
    std::string log;
};

// A send opens the row's gesture once; sending everything reports only what the host has not
// seen and closes every gesture.
TEST_F(AutomationTest, SendAllAutomationReportsWhatTheHostHasNotSeen)
{
    GestureHost host;
    plugin.hostInterface = &host;
    host.SendAutomation(plugin, 1, 0.5);
    host.SendAutomation(plugin, 1, 0.6);
    EXPECT_EQ(host.log, "b1 p1 p1 ");
    host.log.clear();

    plugin.GetRow(0).param->SetNormalized(0.3); // loaded, not yet reported
    MAudioPluginInterface::SendAllAutomation(plugin);
    EXPECT_EQ(host.log, "q0 e1 ");
    EXPECT_EQ(host.GetTouchCount(), 0);
    EXPECT_EQ(plugin.automationSending.load(), 0);
    host.log.clear();
    MAudioPluginInterface::SendAllAutomation(plugin); // nothing new
    EXPECT_EQ(host.log, "");
    plugin.hostInterface = nullptr;
}

TEST_F(AutomationTest, BlocksWithRampsAndQueuedValuesNeitherAllocateNorWait)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    RunBlock(plugin, 64);
    plugin.SetParameterFromHost(10, 0, 0.9);
    plugin.SetParameterFromHost(20, 1, 0.1);
    plugin.SetParameterFromHost(40, 1, 0.7);
    {
        HeldElsewhere busy(plugin.pluginLock);
        plugin.SetParameterFromHost(3, 0, 0.2);
    }
    thrumwell::test::AllocationCounter counter;
    RunBlock(plugin, 64);
    RunBlock(plugin, 64);
    EXPECT_EQ(counter.Allocations(), 0);
    EXPECT_DOUBLE_EQ(Processing(), 0.2);
}

// A host drags a parameter from its own thread while the audio thread runs blocks and a third
// thread keeps taking the locks that make host values wait (set-ups, rebuilds): whatever was
// queued or ramped on the way, the final value arrives. Run it under ThreadSanitizer too.
TEST(AutomationThreads, FinalValueOfAHostDragAlwaysArrives)
{
    for (bool readWrite : {false, true})
    {
        TestPlugin plugin;
        if (readWrite)
            plugin.UseReadWriteLocks();
        MRealParameter& a = plugin.AddReal("A");
        plugin.AddReal("B");
        plugin.PostAttach();
        plugin.guiEditOffset = 8;
        RunBlock(plugin, 64);

        std::atomic<bool> dragging{true};
        std::thread audio([&] {
            while (dragging.load())
                RunBlock(plugin, 64);
        });
        std::thread setups([&] {
            for (int i = 0; dragging.load(); ++i)
            {
                MLock& lock = i % 2 ? static_cast<MLock&>(plugin.pluginLock) : plugin.GetProcessingLock();
                MLockGuard busy(lock, true, MLockGuard::Exclusive);
                std::this_thread::yield();
            }
        });
        constexpr int kValues = 5000;
        for (int i = 0; i < kValues; ++i)
        {
            const double v = (i % 97) / 97.0;
            plugin.SetParameterFromHost(1 + i % 64, 0, v);
            if (i % 5 == 0)
                plugin.SetParameterFromGUI(1, 1.0 - v);
        }
        const double last = 0.4321;
        plugin.SetParameterFromHost(17, 0, last);
        dragging = false;
        audio.join();
        setups.join();
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(RunBlock(plugin, 64));
        EXPECT_NEAR(a.GetProcessingNormalized(), last, 1e-12) << readWrite;
        EXPECT_NEAR(a.GetNormalized(), last, 1e-12) << readWrite;
    }
}
} // namespace
