#include "PluginTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <vector>

namespace
{
// A gain whose ramp the test chooses.
struct FixedGain
{
    double start, step;
    bool ramps;
    bool GetRamp(int32_t, double& s, double& st, double) const
    {
        s = start;
        st = step;
        return ramps;
    }
};

struct Buffers
{
    Buffers(int32_t channels, int32_t n) : data(size_t(channels), std::vector<float>(size_t(n)))
    {
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i)
                data[size_t(c)][size_t(i)] = float(std::sin(0.37 * i + c) + 0.1 * c);
        for (auto& d : data)
            pointers.push_back(d.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// The plain scalar reference of the ramp rule: start and step rounded to float, the gain of
// sample k computed in double and rounded to float.
float ReferenceGain(const FixedGain& g, int32_t k)
{
    const double start = float(g.start), step = float(g.step);
    const bool ramps = g.ramps && std::fabs(step) >= 1e-10;
    return ramps ? float(start + k * step) : float(start);
}

TEST(ChannelOperations, GainRampMatchesScalarReference)
{
    const FixedGain gains[] = {
        {1.0, 0, false}, {0.5, 0, false}, {0.0, 0, false}, {0.0, 0.25, true}, {1.5, -0.001, true}};
    for (int32_t n : {0, 1, 7, 64, 1000})
        for (int32_t channels : {1, 2})
            for (const FixedGain& g : gains)
                for (bool accumulate : {false, true})
                    for (bool inPlace : {false, true})
                    {
                        TestPlugin plugin;
                        plugin.channelCount = channels;
                        Buffers in(channels, n), out(channels, n);
                        Buffers& target = inPlace ? in : out;
                        std::vector<std::vector<float>> expected = target.data;
                        for (int32_t c = 0; c < channels; ++c)
                            for (int32_t i = 0; i < n; ++i)
                            {
                                const float v = ReferenceGain(g, i) * in.data[size_t(c)][size_t(i)];
                                float& e = expected[size_t(c)][size_t(i)];
                                e = accumulate ? e + v : v;
                            }
                        if (accumulate && !g.ramps && g.start == 0.0)
                            expected = target.data; // a silent gain adds nothing
                        FixedGain copy = g;
                        plugin.ApplyGainRamp(copy, in.pointers.data(), target.pointers.data(), n, 1.0,
                                             accumulate);
                        for (int32_t c = 0; c < channels; ++c)
                            for (int32_t i = 0; i < n; ++i)
                                // The wider kernel builds fuse multiply and add (one rounding).
                                ASSERT_NEAR(target.data[size_t(c)][size_t(i)], expected[size_t(c)][size_t(i)],
                                            1e-6 * std::max(1.0f, std::fabs(expected[size_t(c)][size_t(i)])))
                                    << "n " << n << " channel " << c << " sample " << i;
                    }
}

TEST(ChannelOperations, RampEndsBeforeTheTarget)
{
    TestPlugin plugin;
    float x[4] = {1, 1, 1, 1};
    float* p[1] = {x};
    FixedGain g{0.0, 0.25, true};
    plugin.ApplyGainRampInPlace(g, p, 4, 1.0);
    EXPECT_EQ(std::vector<float>(x, x + 4), (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
}

TEST(ChannelOperations, CopyAndClear)
{
    TestPlugin plugin;
    plugin.channelCount = 2;
    Buffers a(2, 7), b(2, 7);
    plugin.CopyChannels(a.pointers.data(), b.pointers.data(), 7);
    EXPECT_EQ(a.data, b.data);
    plugin.CopyChannels(a.pointers.data(), a.pointers.data(), 7);
    plugin.ClearChannels(b.pointers.data(), 7);
    EXPECT_EQ(b.data[1], std::vector<float>(7, 0.0f));
}

struct FixedPosition
{
    double number;
    double rampStart;
    double GetProcessingNumber() const { return number; }
};

TEST(ChannelOperations, PositionLawAndRamp)
{
    TestPlugin plugin;
    plugin.channelCount = 2;
    float l[4] = {1, 1, 1, 1}, r[4] = {2, 2, 2, 2}, lo[4], ro[4];
    FixedPosition centre{0, 0};
    plugin.ApplyPosition(centre, l, r, lo, ro, 4, false);
    EXPECT_EQ(lo[0], 1);
    EXPECT_EQ(ro[0], 2);
    FixedPosition right{1, 1};
    plugin.ApplyPosition(right, l, r, lo, ro, 4, false);
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(ro[0], 3);
    // From 0.5 towards 3 (outside the range) the ramp stops at 1: 0.5 / n per sample.
    FixedPosition moving{3, 0.5};
    plugin.ApplyPosition(moving, l, r, lo, ro, 4, false);
    EXPECT_EQ(moving.rampStart, 3);
    EXPECT_NEAR(lo[0], 0.5, 1e-6);
    EXPECT_NEAR(lo[2], 1 - (0.5 + 2 * 0.125), 1e-6);
}

TEST(ChannelOperations, InputPositionsInPlace)
{
    TestPlugin plugin;
    plugin.channelCount = 2;
    float l[2] = {1, 1}, r[2] = {2, 2};
    float* io[2] = {l, r};
    FixedPosition left{0, 0}, rightInput{0, 0}; // both inputs centred: half of each to each side
    plugin.ApplyInputPositions(left, rightInput, io, io, 2, false);
    EXPECT_FLOAT_EQ(l[0], 1.5f);
    EXPECT_FLOAT_EQ(r[0], 1.5f);
}

TEST(ChannelOperations, MeterUpdatesHoldFallAndCoalesce)
{
    TestPlugin plugin;
    plugin.processingRate = 48000;
    plugin.Setup_Locked();
    plugin.setupGUIEvent.CancelPending();
    MRealParameter meter;
    meter.value.SetRange(0, 10);
    meter.value.SetNumber(1);
    plugin.UpdateMeterParameter(meter, 0, 48000);
    EXPECT_NEAR(meter.value.GetNumber(), std::exp(-1.0), 1e-9);
    plugin.UpdateMeterParameter(meter, 2, 100);
    EXPECT_EQ(meter.value.GetNumber(), 2);
    EXPECT_EQ(meter.GetProcessingNumber(), 2);

    MRealParameter reduction;
    reduction.value.SetRange(-300, 0);
    plugin.UpdateReductionMeterParameter(reduction, 1, 10);
    EXPECT_NEAR(reduction.value.GetNumber(), 0, 1e-9);
    plugin.UpdateReductionMeterParameter(reduction, 0, 10);
    EXPECT_NEAR(reduction.value.GetNumber(), -200, 1e-6);

    // With a listener and no GUI draining the queue, one notification stays pending and the
    // audio path allocates nothing after the first post.
    struct Listener : MEventTarget
    {
        void On(MEventPayload*) {}
    } listener;
    meter.hostNotifyEvent().Connect(&listener, &Listener::On);
    plugin.UpdateMeterParameter(meter, 3, 10);
    thrumwell::test::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
        plugin.UpdateMeterParameter(meter, 3 + i * 0.001, 10);
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
    EXPECT_EQ(meter.hostNotifyEvent().GetPendingCount(), 1);
    meter.hostNotifyEvent().CancelPending();
}

// The GUI thread holds the event lock (as while it drains the queue) and the audio thread runs
// blocks of meter updates meanwhile: they finish without waiting and without allocating, and
// the notification they could not post is owed to the GUI side, which delivers it.
TEST(ChannelOperations, MeterUpdatesNeverWaitForTheEventLock)
{
    struct MultiThreaded
    {
        MultiThreaded() { MEventLock::SetMultiThreaded(true); }
        ~MultiThreaded() { MEventLock::SetMultiThreaded(false); }
    } on;
    struct Listener : MEventTarget
    {
        void On(MEventPayload*) { ++count; }
        int count = 0;
    } listener;
    TestPlugin plugin;
    plugin.processingRate = 48000;
    plugin.Setup_Locked();
    plugin.setupGUIEvent.CancelPending();
    MRealParameter meter;
    meter.value.SetRange(0, 10);
    meter.hostNotifyEvent().Connect(&listener, &Listener::On);
    // One post and one drain first: the queue's storage exists, as after the first GUI tick.
    plugin.UpdateMeterParameter(meter, 1, 10);
    MExecutePendingEvents();
    ASSERT_EQ(meter.hostNotifyEvent().GetPendingCount(), 0);

    const int64_t waitsBefore = MEventLock::GetWaitCount();
    int64_t allocations = -1;
    std::future<void> audio;
    {
        MEventLockGuard gui;
        audio = std::async(std::launch::async, [&] {
            thrumwell::test::AllocationCounter counter;
            for (int block = 0; block < 1000; ++block)
                plugin.UpdateMeterParameter(meter, 2 + block * 0.001, 64);
            allocations = counter.Allocations();
        });
        // Had the audio thread waited for the lock, it could not finish while it is held here.
        ASSERT_EQ(audio.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(meter.hostNotifyEvent().GetPendingCount(), 0);
    }
    audio.get();
    EXPECT_EQ(MEventLock::GetWaitCount(), waitsBefore);
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_NEAR(meter.value.GetNumber(), 2.999, 1e-9);

    // What the busy lock held back was owed: the GUI side's next turn delivers it, once.
    plugin.UpdateMeterParameter(meter, 3, 64);
    const int delivered = listener.count;
    MExecutePendingEvents();
    EXPECT_EQ(listener.count, delivered + 1);
    EXPECT_EQ(meter.hostNotifyEvent().GetPendingCount(), 0);
}
} // namespace
