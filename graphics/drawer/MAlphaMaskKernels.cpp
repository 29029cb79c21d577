#include "graphics/drawer/MAlphaMaskKernels.h"

#include "graphics/raster/MBlendOperators.h"
#include "graphics/drawer/MPixelWalks.h"
#include "kernels/pixels/CoverageBlend.h"

namespace
{
// One row of coverage through the point form of a mode's operator.
template <MBlendMode Mode> struct MaskSpan
{
    static void Run(MColor* target, const uint8_t* coverage, int32_t count, MColor colour)
    {
        for (int32_t i = 0; i < count; ++i)
            MBlendOperatorFor<Mode>::Apply(target[i], colour, MBlend::PointAlpha(colour, coverage[i]));
    }
};

// AlphaBlend, the mode of nearly every icon and glyph, through the vector kernel of the same
// arithmetic (Mix per channel with a = 0 and a = 255 exact, the target alpha kept).
template <> struct MaskSpan<MBlendMode::AlphaBlend>
{
    static void Run(MColor* target, const uint8_t* coverage, int32_t count, MColor colour)
    {
        static_assert(sizeof(MColor) == sizeof(uint32_t));
        BlendColourByCoverage(reinterpret_cast<uint32_t*>(target), coverage, count, colour.Word());
    }
};

template <MBlendMode Mode> struct MaskKernel
{
    static void Run(MBitmap& target, MRect& dest, const MAlphaMask& mask, MPoint maskPosition,
                    const MColor* colour)
    {
        const MColor c = *colour;
        WalkMask(target, dest, mask, maskPosition, [c](MColor* row, const uint8_t* coverage, int32_t count) {
            MaskSpan<Mode>::Run(row, coverage, count, c);
        });
    }
    static constexpr MAlphaMaskKernel kFunction = &Run;
};
} // namespace

const std::array<MAlphaMaskKernel, kBlendModeCount> kAlphaMaskKernels =
    MakeBlendTable<MAlphaMaskKernel, MaskKernel>();
