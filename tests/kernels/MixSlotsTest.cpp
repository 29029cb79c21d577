/*
 * Pins the mix kernels' slots: the number a slot carries, the functions it holds for SSE2, AVX2
 * and AVX-512, and the binding done by a call. The table test compares function addresses and runs
 * no kernel; the second test calls two slots on small inputs and then reads Bound().
 */
#include "KernelTestSupport.h"

#include "kernels/mix/MixKernels.h"
#include "kernels/small/SmallVectorOps.h"

namespace
{
// The three pointers share one type Fn, so a build whose signature differs from the others fails
// to compile.
template <typename Slot, typename Fn>
void ExpectSlot(const Slot& slot, int32_t number, Fn sse2, Fn avx2, Fn avx512, const char* name)
{
    EXPECT_EQ(slot.number, number) << name;
    EXPECT_EQ(slot.Build(KernelBuild::SSE2), sse2) << name;
    EXPECT_EQ(slot.Build(KernelBuild::AVX2), avx2) << name;
    EXPECT_EQ(slot.Build(KernelBuild::AVX512), avx512) << name;
}
} // namespace

// Fits slots whose three builds carry the slot's own name; a slot that borrows another build calls
// ExpectSlot directly.
#define EXPECT_MIX_SLOT(name, number)                                                                        \
    ExpectSlot(name, number, &kernel_sse2::name, &kernel_avx2::name, &kernel_avx512::name, #name)

TEST(MixSlots, NumbersAndBuildsFollowTheSlotTable)
{
    EXPECT_MIX_SLOT(PanMix, 67);
    EXPECT_MIX_SLOT(PanMixRamped, 68);
    EXPECT_MIX_SLOT(PanMixEdgeGain, 69);
    EXPECT_MIX_SLOT(PanMixEdgeGainRamped, 70);
    EXPECT_MIX_SLOT(PanMixWidth, 71);
    EXPECT_MIX_SLOT(SwapVectors, 72);
    EXPECT_MIX_SLOT(MovingAverage, 73);
    EXPECT_MIX_SLOT(WeightByPowers, 74);
    EXPECT_MIX_SLOT(BlendAddConstant, 75);
    EXPECT_MIX_SLOT(BlendSubtractConstant, 76);
    EXPECT_MIX_SLOT(BlendMaxConstant, 77);
    EXPECT_MIX_SLOT(BlendMinConstant, 78);
    EXPECT_MIX_SLOT(BlendMultiplyVector, 79);
    // The add blend shares AddScaled's wide builds.
    ExpectSlot(BlendAddVector, 80, &kernel_sse2::BlendAddVector, &kernel_avx2::AddScaled,
               &kernel_avx512::AddScaled, "BlendAddVector");
    EXPECT_MIX_SLOT(BlendSubtractVector, 81);
    EXPECT_MIX_SLOT(BlendMaxVector, 82);
    EXPECT_MIX_SLOT(BlendMinVector, 83);
    // One build at every level.
    ExpectSlot(FixedPointRamp, 140, &kernel_sse2::FixedPointRamp, &kernel_sse2::FixedPointRamp,
               &kernel_sse2::FixedPointRamp, "FixedPointRamp");
    EXPECT_MIX_SLOT(ResampleCubic, 141);
    EXPECT_MIX_SLOT(SpectralTilt, 142);
}

TEST(MixSlots, FirstCallBindsAndReturnsTheKernelResult)
{
    int64_t positions[10];
    // Starts at -1 so that a count left unwritten cannot pass for 3.
    int32_t produced = -1;
    const int64_t one = int64_t(1) << 32;
    // Ten positions are allowed, but the limit of 3 * one ends the ramp after 3.
    const int64_t next = FixedPointRamp(positions, 10, 0, one, 3 * one, &produced);
    EXPECT_EQ(FixedPointRamp.Bound(), &kernel_sse2::FixedPointRamp);
    EXPECT_EQ(next, 4 * one);
    EXPECT_EQ(produced, 3);

    float x[5] = {1, 2, 3, 4, 5};
    const float y[5] = {1, 1, 1, 1, 1};
    // Adds y times 2, so the last element becomes 5 + 2 * 1 = 7.
    BlendAddVector(x, y, 5, 2.0f);
    EXPECT_EQ(BlendAddVector.Bound(), BlendAddVector.Build(CurrentKernelBuild()));
    EXPECT_EQ(x[4], 7.0f);
}
