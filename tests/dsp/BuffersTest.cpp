// Running sums, ring buffers and the delay line.
#include "dsp/buffers/MDelayLine.h"
#include "dsp/buffers/MRingBuffer.h"
#include "dsp/dynamics/MRunningSum.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace
{
// The slot at writePosition is the next to be overwritten and so holds the oldest value. With
// length 4 and position 2, the slots are read in the order 2, 3, 0, 1.
std::vector<float> Stored(const MDelayLine& line) // oldest first
{
    std::vector<float> v;
    for (int32_t i = 0; i < line.length; ++i)
        v.push_back(line.storage[(line.writePosition + i) % line.length]);
    return v;
}

// Feeding exactly as many values as the line is long fills each slot once and brings the write
// position back to 0. The delayed output is thrown away.
MDelayLine LineHolding(std::vector<float> values)
{
    MDelayLine line;
    line.SetLength(int32_t(values.size()));
    std::vector<float> out(values.size());
    line.Process(values.data(), out.data(), int32_t(values.size()));
    return line;
}

// A fixed seed repeats the same signal on each run, so a failure can be reproduced.
std::vector<float> RandomSignal(int32_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = d(rng);
    return v;
}
} // namespace

TEST(MRunningSum, LengthRules)
{
    MRunningSum s;
    // Fractions are cut off and results below 1 are raised to 1. Free comes first so that each
    // length starts from an empty sum.
    for (double length : {0.5, 1.9, -3.0})
    {
        s.Free();
        s.SetLength(length);
        EXPECT_EQ(s.GetLength(), 1) << length;
        EXPECT_EQ(s.scale, 1.0);
    }
    // 4.99 is cut to 4, not rounded to 5, and the scale is 1/4. For the same reason 4.2 below
    // counts as no change, and the sum 1 + 2 = 3 survives.
    s.SetLength(4.99);
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.scale, 0.25);
    const float v[2] = {1, 2};
    s.PushBlock(v, 2);
    s.SetLength(4.2); // unchanged: the sum stays
    EXPECT_EQ(s.sum, 3.0);

    // Eight values fit the room inside the object. The ninth forces separate storage, rounded up
    // to 16, and going back to 8 returns to the inner room.
    s.SetLength(8);
    EXPECT_TRUE(s.ring.UsesInlineRoom());
    s.SetLength(9);
    EXPECT_FALSE(s.ring.UsesInlineRoom());
    EXPECT_EQ(s.ring.GetCapacity(), 16);
    s.SetLength(8);
    EXPECT_TRUE(s.ring.UsesInlineRoom());
    EXPECT_EQ(s.ring.GetCapacity(), 8);
}

TEST(MRunningSum, MeanAndBlockPush)
{
    MRunningSum s;
    s.SetLength(2);
    const float ones[3] = {1, 1, 1};
    float out[3];
    s.ProcessMean(ones, out, 3);
    // The window starts out as zeros and is divided by its full length from the first sample: (0 +
    // 1) / 2 = 0.5, then (1 + 1) / 2 = 1.
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.5f, 1, 1}));

    MRunningSum p;
    p.SetLength(4);
    const float ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    p.PushBlock(ten, 10);
    EXPECT_EQ(std::vector<float>(p.ring.begin(), p.ring.end()), (std::vector<float>{6, 7, 8, 9}));
    // Ten steps around a ring of four would end at 10 mod 4 = 2. Position 0 shows that a block
    // longer than the window is stored afresh from the start, keeping its last four values: 6 + 7
    // + 8 + 9 = 30.
    EXPECT_EQ(p.writePosition, 0);
    EXPECT_EQ(p.sum, 30.0);
}

// A long stream of powers: the kept sum never wanders from the window's true mean.
TEST(MRunningSum, NoDriftOverLongInput)
{
    // The input passes through the window about 450 times, enough for rounding errors in a
    // carelessly updated sum to add up.
    const int32_t n = 4410, total = 2000000;
    std::vector<float> x = RandomSignal(total, 7, 0.0f, 1.0f);
    MRunningSum s;
    s.SetLength(n);
    std::vector<float> mean(x.size());
    std::mt19937 rng(3);
    for (int32_t done = 0; done < total;) // random block sizes
    {
        // Blocks run from 1 to 3000 samples, cut to what is left; being at least 1, they guarantee
        // that the loop ends.
        const int32_t m = std::min(int32_t(rng() % 3000) + 1, total - done);
        s.ProcessMean(x.data() + done, mean.data() + done, m);
        done += m;
    }
    double worst = 0;
    for (int32_t i = 0; i < total; ++i)
    {
        // An exact sum costs up to 4410 additions, so about two thousand positions are checked,
        // the last sample among them because drift would be largest there.
        if (i % 997 == 0 || i == total - 1)
        {
            // the brute-force sum itself, to keep the reference free of drift
            double exact = 0;
            // Near the start fewer than n samples exist, yet the sum is still divided by n,
            // matching a window that begins with zeros.
            for (int32_t j = std::max(0, i - n + 1); j <= i; ++j)
                exact += x[j];
            worst = std::max(worst, std::abs(double(mean[i]) - exact / n));
        }
    }
    EXPECT_LT(worst, 1e-6); // float output rounding of a mean near 0.5
}

TEST(MDelayLine, DelaysAndSwitchesOff)
{
    MDelayLine line;
    EXPECT_TRUE(line.SetLength(3));
    const float in[5] = {1, 2, 3, 4, 5};
    float out[5];
    line.Process(in, out, 5);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{0, 0, 0, 1, 2}));

    MDelayLine one;
    one.SetLength(1);
    EXPECT_FALSE(one.SetLength(0)); // L stays 1, yet the delay is off
    // Switched off, the line passes its input straight through although it still has a length of
    // 1.
    one.Process(in, out, 5);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>(in, in + 5)));
}

TEST(MDelayLine, StretchKeepsHistory)
{
    MDelayLine line = LineHolding({0, 1, 2, 3});
    // Stretching keeps both end points and interpolates between them. From 4 to 7 values the step
    // is 3/6 = 0.5 of a source slot; back from 7 to 4 it is 6/3 = 2, which lands on the original
    // values.
    line.SetLength(7);
    EXPECT_EQ(Stored(line), (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2.5f, 3}));
    line.SetLength(4);
    EXPECT_EQ(Stored(line), (std::vector<float>{0, 1, 2, 3}));

    // A single value has no neighbour to interpolate with, so it is repeated.
    MDelayLine single = LineHolding({5});
    single.SetLength(4);
    EXPECT_EQ(Stored(single), (std::vector<float>{5, 5, 5, 5}));

    // With a wrapped write position the line is put in order first.
    MDelayLine wrapped = LineHolding({0, 1, 2, 3});
    const float more[2] = {4, 5};
    float out[2];
    // The slots now hold 4, 5, 2, 3 with the oldest at index 2. Stretching them in slot order
    // would blend 5 with 2, the newest with the oldest.
    wrapped.Process(more, out, 2);
    EXPECT_EQ(wrapped.writePosition, 2);
    wrapped.SetLength(7);
    EXPECT_EQ(Stored(wrapped), (std::vector<float>{2, 2.5f, 3, 3.5f, 4, 4.5f, 5}));

    float a[3] = {0, 10, 20};
    StretchArrayLinear(a, 3, 2);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 20);
    // The stretch works in place, so the array already has room for the five results.
    float b[5] = {0, 10, 20};
    StretchArrayLinear(b, 3, 5);
    EXPECT_EQ(std::vector<float>(b, b + 5), (std::vector<float>{0, 5, 10, 15, 20}));
}

TEST(MDelayLine, ResetLengthFitsStorage)
{
    MDelayLine line = LineHolding({1, 2, 3, 4});
    // The capacity is rounded up to a power of two while the count stays exact. The return value
    // tells a changed length from an unchanged one, as the repeated call shows.
    EXPECT_TRUE(line.ResetLength(1000));
    EXPECT_EQ(line.length, 1000);
    EXPECT_EQ(line.storage.GetCapacity(), 1024);
    EXPECT_EQ(line.storage.GetCount(), 1000);
    EXPECT_EQ(line.writePosition, 0);
    EXPECT_FALSE(line.ResetLength(1000));
    line.ResetLength(3000);
    line.ResetLength(100);
    // ResetLength fits the storage to the new length and gives room back, whereas SetLength keeps
    // the storage when it shrinks.
    EXPECT_EQ(line.storage.GetCapacity(), 128);

    MDelayLine fresh;
    // A line that never had a length stays at 0. One in use goes down to 1, and requestedLength
    // keeps the 0 that was asked for.
    EXPECT_FALSE(fresh.ResetLength(0));
    EXPECT_EQ(fresh.length, 0);
    MDelayLine five = LineHolding({1, 2, 3, 4, 5});
    EXPECT_TRUE(five.ResetLength(0));
    EXPECT_EQ(five.length, 1);
    EXPECT_EQ(five.requestedLength, 0);
}

// One long call, single samples, in place and random pieces all give the same stream.
TEST(MDelayLine, BlockSplitsAndInPlaceAgree)
{
    const std::vector<float> x = RandomSignal(1000, 11);
    // The random blocks run up to 300 samples, so they can be shorter or longer than each of these
    // lines.
    for (int32_t length : {3, 20, 200})
    {
        MDelayLine whole, single, inPlace, pieces;
        for (MDelayLine* l : {&whole, &single, &inPlace, &pieces})
            l->SetLength(length);
        // c starts as a copy of the input because ProcessInPlace overwrites it.
        std::vector<float> a(1000), b(1000), c = x, d(1000);
        whole.Process(x.data(), a.data(), 1000);
        for (int32_t i = 0; i < 1000; ++i)
            single.Process(&x[i], &b[i], 1);
        std::mt19937 rng(length);
        for (int32_t done = 0; done < 1000;)
        {
            const int32_t m = std::min(int32_t(rng() % 300) + 1, 1000 - done);
            inPlace.ProcessInPlace(c.data() + done, m);
            pieces.Process(x.data() + done, d.data() + done, m);
            done += m;
        }
        for (int32_t i = 0; i < 1000; ++i)
        {
            // The comparisons are exact, since a delay copies samples and does no arithmetic on
            // them.
            const float expected = i < length ? 0.0f : x[i - length];
            ASSERT_EQ(a[i], expected) << length << " " << i;
            ASSERT_EQ(b[i], expected);
            ASSERT_EQ(c[i], expected);
            ASSERT_EQ(d[i], expected);
        }
    }
}

TEST(MRingBuffer, SizingAndClearing)
{
    MRingBuffer r;
    r.SetLength(5, false);
    EXPECT_EQ(r.length, 5);
    EXPECT_EQ(r.values.GetCapacity(), 8);
    // Marks a slot and moves the position, so that a clear can be told from a call that changes
    // nothing.
    r.values[2] = 7;
    r.writePosition = 3;
    r.SetLength(5, false); // unchanged
    EXPECT_EQ(r.values[2], 7);
    EXPECT_EQ(r.writePosition, 3);
    // The flag forces a clear even at the same length. The deque restarts with one entry, 0, and
    // newestValue with a number near the lowest float, below ordinary samples.
    r.SetLength(5, true);
    EXPECT_EQ(r.values[2], 0);
    EXPECT_EQ(r.writePosition, 0);
    EXPECT_EQ(r.dequeCount, 1);
    EXPECT_EQ(r.deque[0], 0);
    EXPECT_EQ(r.newestValue, -3.4e38f);
    r.SetLength(0, false);
    EXPECT_EQ(r.length, 1);
}

TEST(Buffers, ProcessingDoesNotAllocate)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    MRunningSum s;
    s.SetLength(100);
    MDelayLine line;
    line.SetLength(300);
    std::vector<float> x = RandomSignal(5000, 5), y(5000);
    // The counter starts after the buffers and test vectors are set up, so their allocations are
    // not counted.
    thrumwell::test::AllocationCounter counter;
    s.ProcessMean(x.data(), y.data(), 5000);
    // One block is shorter and one longer than the window of 100, which covers both ways of
    // storing a block.
    s.PushBlock(x.data(), 50);
    s.PushBlock(x.data(), 500);
    line.Process(x.data(), y.data(), 5000);
    line.ProcessInPlace(x.data(), 5000);
    line.SetLength(200); // shrinking keeps the storage
    EXPECT_EQ(counter.Allocations(), 0);
}

TEST(Buffers, ReservedBuffersChangeLengthWithoutAllocating)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    MRunningSum s;
    s.SetLength(3);
    s.Reserve(4800);
    MRingBuffer r;
    r.SetLength(3, false);
    r.Reserve(48001);
    MDelayLine line;
    line.Reserve(48000);
    std::vector<float> x = RandomSignal(512, 7), y(512);
    {
        thrumwell::test::AllocationCounter counter;
        // Up to the reserve, down below the inline room and the fitted sizes, and up again.
        for (int32_t n : {4800, 2, 700, 4800, 1, 33})
        {
            // The ring and the delay line run at ten times the length, so the largest step needs
            // 48000 values, within the reserves made above.
            s.SetLength(n);
            r.SetLength(n * 10, false);
            line.SetLength(n * 10);
            s.ProcessMean(x.data(), y.data(), 512);
            line.ProcessInPlace(x.data(), 512);
        }
        EXPECT_EQ(counter.Allocations(), 0);
    }
    // The same lengths and contents as buffers that were never reserved.
    MRunningSum plain;
    // 33 is the last length of the loop, so both sums now have the same window.
    plain.SetLength(33);
    EXPECT_EQ(s.GetLength(), plain.GetLength());
    EXPECT_EQ(r.length, 330);
    EXPECT_EQ(r.values.GetCount(), 330);
    EXPECT_EQ(r.deque.GetCount(), 330);
    // Clears the history left by the loop. Without it the first outputs would still contain old
    // samples, which plain has never seen.
    s.Reset();
    plain.ProcessMean(x.data(), y.data(), 512);
    std::vector<float> z(512);
    s.ProcessMean(x.data(), z.data(), 512);
    EXPECT_EQ(y, z);
}

TEST(Buffers, ASmallerReserveGivesBackTheRoomBeyondIt)
{
    // A set-up at a lower rate after one at a higher rate: each buffer then holds what a buffer
    // reserved only for the lower rate holds, keeps what it stores, and still changes length
    // within the new reserve without allocating.
    MRunningSum s, sFresh;
    // The length is set before reserving on both sums, so the pair differs in nothing but the
    // extra, larger reserve.
    s.SetLength(300);
    s.Reserve(96000);
    s.Reserve(48000);
    sFresh.SetLength(300);
    sFresh.Reserve(48000);
    MRingBuffer r, rFresh;
    r.SetLength(300, false);
    r.Reserve(96001);
    r.Reserve(48001);
    rFresh.SetLength(300, false);
    rFresh.Reserve(48001);
    MDelayLine line = LineHolding({1, 2, 3, 4, 5}), lineFresh;
    line.Reserve(96000);
    line.Reserve(48000);
    lineFresh.Reserve(48000);
    EXPECT_EQ(s.ring.GetCapacity(), sFresh.ring.GetCapacity());
    EXPECT_EQ(r.values.GetCapacity(), rFresh.values.GetCapacity());
    EXPECT_EQ(r.deque.GetCapacity(), rFresh.deque.GetCapacity());
    EXPECT_EQ(line.storage.GetCapacity(), lineFresh.storage.GetCapacity());
    EXPECT_EQ(Stored(line), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.GetLength(), 300);
    EXPECT_EQ(r.length, 300);
    // A reserve below what a buffer stores keeps the stored values.
    MDelayLine held = LineHolding({1, 2, 3, 4, 5, 6, 7, 8, 9});
    held.Reserve(4096);
    held.Reserve(4);
    EXPECT_EQ(Stored(held), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The checks above need no counter, so the test returns here and still counts as passed; a
    // skip would hide them.
    if (!thrumwell::test::AllocationCountingAvailable())
        return;
    thrumwell::test::AllocationCounter counter;
    // These lengths use the whole of the second reserve, the largest that must work without
    // allocating.
    s.SetLength(48000);
    r.SetLength(48001, false);
    line.SetLength(48000);
    EXPECT_EQ(counter.Allocations(), 0);
}
