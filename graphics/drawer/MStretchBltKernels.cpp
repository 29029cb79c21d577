/*
 * Builds the per-mode kernel tables for stretched, pattern-stretched, rotated and arc blits. Each
 * entry struct wraps one pixel walk in a static function of the table's signature, and
 * MakeBlendTable collects those functions by blend mode. Within a kernel the mode is a template
 * argument, so the pixel operation is fixed at compile time and the walk needs no switch per
 * pixel. Of the colour, the kernels read just the alpha, which goes into the pixel operation.
 */
#include "graphics/drawer/MBlitKernels.h"

#include "graphics/drawer/MPixelWalks.h"

namespace
{
template <MBlendMode Mode> struct StretchEntry
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st, float sr,
                    float sb, const MColor* colour, int32_t quality)
    {
        MStretchGeometry g;
        // Quality is tested first, so a value outside 0 to 2 returns before Clip runs. The walk
        // relies on the geometry Clip prepared and must not start when Clip reports false.
        if (quality < 0 || quality > 2 ||
            !g.Clip(dest, target.GetClip(), source.GetWidth(), source.GetHeight(), sl, st, sr, sb))
            return;
        // The lambda is generic so that the walk is compiled for the type of sampler it is handed.
        WithStretchSampler(source, quality,
                           [&](auto sample) { WalkStretch(target, g, sample, MBlitPixel<Mode>{colour->a}); });
    }
    static constexpr MStretchBltKernel kFunction = &Run;
};

template <MBlendMode Mode> struct StretchHEntry
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, float sl, int32_t st, float sr,
                    int32_t sb, const MColor* colour)
    {
        // The stretched axis goes first: the float pair sl, sr, then the whole-pixel pair st, sb.
        WalkStretchPattern<true>(target, dest, source, sl, sr, st, sb, MBlitPixel<Mode>{colour->a});
    }
    static constexpr MStretchBltHKernel kFunction = &Run;
};

template <MBlendMode Mode> struct StretchVEntry
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, int32_t sl, float st, int32_t sr,
                    float sb, const MColor* colour)
    {
        // With false the axes swap: the float pair is now st, sb, and sl, sr are whole source
        // columns. Passing them in the order of the horizontal kernel would compile through
        // implicit conversions but mix up the axes.
        WalkStretchPattern<false>(target, dest, source, st, sb, sl, sr, MBlitPixel<Mode>{colour->a});
    }
    static constexpr MStretchBltVKernel kFunction = &Run;
};

template <MBlendMode Mode> struct RotatedEntry
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st, float sr,
                    float sb, float angle, const MColor* colour)
    {
        WalkRotated(target, dest, source, sl, st, sr, sb, angle, MBlitPixel<Mode>{colour->a});
    }
    static constexpr MRotatedBltKernel kFunction = &Run;
};

template <MBlendMode Mode> struct ArcEntry
{
    static void Run(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st, float sr,
                    float sb, double angle1, double angle2, const MColor* colour)
    {
        WalkArc(target, dest, source, sl, st, sr, sb, angle1, angle2, MBlitPixel<Mode>{colour->a});
    }
    static constexpr MStretchBltArcKernel kFunction = &Run;
};
} // namespace

const std::array<MStretchBltKernel, kBlendModeCount> kStretchBltKernels =
    MakeBlendTable<MStretchBltKernel, StretchEntry>();
const std::array<MStretchBltHKernel, kBlendModeCount> kStretchBltHKernels =
    MakeBlendTable<MStretchBltHKernel, StretchHEntry>();
const std::array<MStretchBltVKernel, kBlendModeCount> kStretchBltVKernels =
    MakeBlendTable<MStretchBltVKernel, StretchVEntry>();
const std::array<MRotatedBltKernel, kBlendModeCount> kRotatedBltKernels =
    MakeBlendTable<MRotatedBltKernel, RotatedEntry>();
const std::array<MStretchBltArcKernel, kBlendModeCount> kStretchBltArcKernels =
    MakeBlendTable<MStretchBltArcKernel, ArcEntry>();
