// The shape kernels of rectangle outlines and fills, square and rounded, one per blend mode (a file per
// family of walks keeps each object's 27 instantiations apart from the others'). See MShapeKernels.h.
#include "graphics/drawer/MShapeKernels.h"

#include "graphics/drawer/MShapeWalks.h"

namespace
{
template <MBlendMode Mode> struct RectangleEntry
{
    static void Run(MBitmap& target, const MRect& rect, MColor colour)
    {
        WalkOutline(target, rect, MPointPixel<Mode>{colour});
    }
    static constexpr MRectangleKernel kFunction = &Run;
};

template <MBlendMode Mode> struct FillRectangleEntry
{
    static void Run(MBitmap& target, MRect rect, MColor colour)
    {
        // An opaque AlphaBlend fill and a Copy fill both come out as the colour itself.
        if (Mode == MBlendMode::Copy || (Mode == MBlendMode::AlphaBlend && colour.a == 255))
            return target.FillRect(rect, colour);
        WalkFill(target, rect, MPointPixel<Mode>{colour});
    }
    static constexpr MFillRectangleKernel kFunction = &Run;
};

template <MBlendMode Mode> struct RoundRectangleEntry
{
    static void Run(MBitmap& target, const MRect& rect, int32_t radius, MColor colour)
    {
        WalkRoundOutline(target, rect, radius, MPointPixel<Mode>{colour});
    }
    static constexpr MRoundRectangleKernel kFunction = &Run;
};

template <MBlendMode Mode> struct FillRoundRectangleEntry
{
    static void Run(MBitmap& target, const MRect& rect, int32_t radius, MColor colour)
    {
        WalkFillRound(target, rect, radius, MPointPixel<Mode>{colour});
    }
    static constexpr MRoundRectangleKernel kFunction = &Run;
};
} // namespace

const std::array<MRectangleKernel, kBlendModeCount> kRectangleKernels =
    MakeBlendTable<MRectangleKernel, RectangleEntry>();
const std::array<MFillRectangleKernel, kBlendModeCount> kFillRectangleKernels =
    MakeBlendTable<MFillRectangleKernel, FillRectangleEntry>();
const std::array<MRoundRectangleKernel, kBlendModeCount> kRoundRectangleKernels =
    MakeBlendTable<MRoundRectangleKernel, RoundRectangleEntry>();
const std::array<MRoundRectangleKernel, kBlendModeCount> kFillRoundRectangleKernels =
    MakeBlendTable<MRoundRectangleKernel, FillRoundRectangleEntry>();
