#include "modulation/generators/MTableOscillator.h"

#include "core/memory/MSmallBlockAllocator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

namespace
{
// A periodic table with its guards: the fundamental and its third harmonic.
struct Table
{
    std::vector<float> storage = std::vector<float>(kWavetableSize + 3);
    WavetableRef ref{storage.data() + 1};
    Table()
    {
        float* e = storage.data() + 1;
        for (int32_t i = 0; i < kWavetableSize; ++i)
            e[i] = float(std::sin(2 * M_PI * i / kWavetableSize) +
                         0.3 * std::sin(6 * M_PI * i / kWavetableSize));
        e[-1] = e[kWavetableSize - 1];
        e[kWavetableSize] = e[0];
        e[kWavetableSize + 1] = e[1];
    }
};

// The pool's class for count floats.
int32_t FreeBlocksFor(int32_t count)
{
    return MSmallBlockAllocator::Global().GetFreeCount(MSmallBlockAllocator::ClassOfSize(int64_t(count) * 4));
}
} // namespace

// The driver against the kernels it drives: the plain oscillators for type 0, the phase ramp
// and the shape kernel with a held (unclamped) or a moving (clamped) amount for the others.
TEST(MTableOscillator, DrivesTheKernels)
{
    static const Table table;
    const int32_t count = 700;
    for (bool cubic : {false, true})
    {
        std::vector<float> out(count), expected(count);
        const double next =
            RenderTableOscillator(&table.ref, 0, out.data(), 0.1, 0.003, 0.5, 0.0, count, cubic);
        const double expectedNext =
            cubic ? WavetableOscillatorCubic(&table.ref, expected.data(), 0.1, 0.003, count)
                  : WavetableOscillatorLinear(&table.ref, expected.data(), 0.1, 0.003, count);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(next, expectedNext);

        for (int32_t type : {1, 2, 11, 23, 29})
        {
            std::vector<float> phases(count);
            const double ramped = PhaseRamp(phases.data(), 0.25, 0.001, count);
            // A held amount passes unclamped.
            const float held = 1.5f;
            OscShapeSlotOfType(type)->operator()(&table.ref, expected.data(), phases.data(), &held, 30, count,
                                                 cubic);
            EXPECT_EQ(
                RenderTableOscillator(&table.ref, type, out.data(), 0.25, 0.001, 1.5, 0.0, count, cubic),
                ramped);
            EXPECT_EQ(out, expected) << type;
            // A moving amount from 0.9 by 0.001: limited to 1 from sample 100 on.
            std::vector<float> amounts(count);
            double a = 0.9;
            for (int32_t i = 0; i < count; ++i, a += 0.001)
                amounts[size_t(i)] = std::min(float(a), 1.0f);
            OscShapeSlotOfType(type)->operator()(&table.ref, expected.data(), phases.data(), amounts.data(),
                                                 0, count, cubic);
            RenderTableOscillator(&table.ref, type, out.data(), 0.25, 0.001, 0.9, 0.001, count, cubic);
            EXPECT_EQ(out, expected) << type;
        }
    }
    // Type 30 and a count of 0 leave the output alone.
    std::vector<float> untouched(16, 7.0f);
    RenderTableOscillator(&table.ref, 30, untouched.data(), 0.0, 0.01, 0.5, 0.01, 16, false);
    RenderTableOscillator(&table.ref, 3, untouched.data(), 0.0, 0.01, 0.5, 0.01, 0, false);
    ReadTableWithShape(&table.ref, -1, untouched.data(), untouched.data(), untouched.data(), 0, 16, false);
    EXPECT_EQ(untouched, std::vector<float>(16, 7.0f));
}

// Up to 1024 samples the scratch lives on the stack; beyond, both arrays come from the pool
// and go back to it; type 0 needs none. After the pool has served once, nothing allocates.
TEST(MTableOscillator, ScratchAndAllocation)
{
    static const Table table;
    std::vector<float> out(2000);
    MSmallBlockAllocator::Global().ReleaseFreeLists();
    RenderTableOscillator(&table.ref, 0, out.data(), 0.0, 0.001, 0.2, 0.001, 2000, false);
    RenderTableOscillator(&table.ref, 5, out.data(), 0.0, 0.001, 0.2, 0.001, 1000, false);
    EXPECT_EQ(FreeBlocksFor(2000), 0);
    RenderTableOscillator(&table.ref, 5, out.data(), 0.0, 0.001, 0.2, 0.001, 2000, false);
    EXPECT_EQ(FreeBlocksFor(2000), 2);
    RenderTableOscillator(&table.ref, 5, out.data(), 0.0, 0.001, 0.2, 0.0, 2000, false);
    EXPECT_EQ(FreeBlocksFor(2000), 2);
    if (!AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    AllocationCounter counter;
    for (int32_t type = 0; type <= 29; ++type)
        RenderTableOscillator(&table.ref, type, out.data(), 0.3, 0.0007, 0.4, 0.0001, 2000, type % 2 == 1);
    EXPECT_EQ(counter.Allocations(), 0);
}
