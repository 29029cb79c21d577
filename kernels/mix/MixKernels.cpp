#include "kernels/mix/MixKernels.h"

#include "kernels/KernelSlotNumbers.h"
#include "kernels/mix/MixKernelsBuilds.h"
#include "kernels/small/SmallVectorOpsBuilds.h"

#define MIX_SLOT(name, number)                                                                               \
    static_assert(number == kernel_slot::name, "slot number of " #name);                                     \
    THRUMWELL_KERNEL_SLOT(name, number, kernel_sse2::name, kernel_avx2::name, kernel_avx512::name)

MIX_SLOT(PanMix, 67);
MIX_SLOT(PanMixRamped, 68);
MIX_SLOT(PanMixEdgeGain, 69);
MIX_SLOT(PanMixEdgeGainRamped, 70);
MIX_SLOT(PanMixWidth, 71);
MIX_SLOT(SwapVectors, 72);
MIX_SLOT(MovingAverage, 73);
MIX_SLOT(WeightByPowers, 74);
MIX_SLOT(BlendAddConstant, 75);
MIX_SLOT(BlendSubtractConstant, 76);
MIX_SLOT(BlendMaxConstant, 77);
MIX_SLOT(BlendMinConstant, 78);
MIX_SLOT(BlendMultiplyVector, 79);
// The add blend computes AddScaled's formula, so the wide builds are AddScaled's.
static_assert(kernel_slot::BlendAddVector == 80);
THRUMWELL_KERNEL_SLOT(BlendAddVector, 80, kernel_sse2::BlendAddVector, kernel_avx2::AddScaled,
                      kernel_avx512::AddScaled);
MIX_SLOT(BlendSubtractVector, 81);
MIX_SLOT(BlendMaxVector, 82);
MIX_SLOT(BlendMinVector, 83);
// Integer work only: the baseline build serves every processor.
static_assert(kernel_slot::FixedPointRamp == 140);
THRUMWELL_KERNEL_SLOT(FixedPointRamp, 140, kernel_sse2::FixedPointRamp, kernel_sse2::FixedPointRamp,
                      kernel_sse2::FixedPointRamp);
MIX_SLOT(ResampleCubic, 141);
MIX_SLOT(SpectralTilt, 142);
MIX_SLOT(ShapedMixRamped, 160);
