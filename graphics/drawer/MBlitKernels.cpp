/*
 * Builds the lookup tables for the tiled and the unscaled blit by instantiating one entry template
 * per blit over the blend modes. An entry's Run takes the global alpha out of the colour, then
 * gives a walk function a lambda that sends each run of pixels through MBlitSpan for that mode.
 */
#include "graphics/drawer/MBlitKernels.h"

#include "graphics/drawer/MBlitSpan.h"
#include "graphics/drawer/MPixelWalks.h"

namespace
{
template <MBlendMode Mode> struct PatBltEntry
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, const MRect& sourceRect,
                    const MColor* colour, MPoint origin)
    {
        // Read once and captured by value: with g = 128, a source alpha of 127 becomes ((127 + 1)
        // * 128) >> 8 = 64.
        const uint8_t g = colour->a;
        WalkPattern(
            target, dest, source, sourceRect, origin,
            [g](MColor* row, const MColor* from, int32_t n) { MBlitSpan<Mode>::Run(row, from, n, g); });
    }
    static constexpr MPatBltKernel kFunction = &Run;
};

template <MBlendMode Mode> struct BitBltEntry
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, MPoint origin, const MColor* colour)
    {
        const uint8_t g = colour->a;
        WalkBitmap(target, dest, source, origin, [g](MColor* row, const MColor* from, int32_t n) {
            MBlitSpan<Mode>::Run(row, from, n, g);
        });
    }
    static constexpr MBitBltKernel kFunction = &Run;
};
// The plain blit's Copy copies whole rows, alpha included.
template <> struct BitBltEntry<MBlendMode::Copy>
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, MPoint origin, const MColor*)
    {
        // The colour parameter is unnamed because nothing is blended here.
        target.CopyRect(dest, source, origin);
    }
    static constexpr MBitBltKernel kFunction = &Run;
};
} // namespace

const std::array<MPatBltKernel, kBlendModeCount> kPatBltKernels =
    MakeBlendTable<MPatBltKernel, PatBltEntry>();
const std::array<MBitBltKernel, kBlendModeCount> kBitBltKernels =
    MakeBlendTable<MBitBltKernel, BitBltEntry>();
