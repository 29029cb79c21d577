// The shape kernels of circle outlines and discs, one per blend mode (a file per family of walks keeps
// each object's 27 instantiations apart from the others'). See MShapeKernels.h.
#include "graphics/drawer/MShapeKernels.h"

#include "graphics/drawer/MShapeWalks.h"

namespace
{
template <MBlendMode Mode> struct CircleEntry
{
    static void Run(MBitmap& target, MPoint centre, int32_t radius, MColor colour)
    {
        WalkCircle(target, centre, radius, MPointPixel<Mode>{colour});
    }
    static constexpr MCircleKernel kFunction = &Run;
};

template <MBlendMode Mode> struct FillCircleEntry
{
    static void Run(MBitmap& target, MPoint centre, int32_t radius, MColor colour)
    {
        WalkFillCircle(target, centre, radius, MPointPixel<Mode>{colour});
    }
    static constexpr MFillCircleKernel kFunction = &Run;
};
} // namespace

const std::array<MCircleKernel, kBlendModeCount> kCircleKernels =
    MakeBlendTable<MCircleKernel, CircleEntry>();
const std::array<MFillCircleKernel, kBlendModeCount> kFillCircleKernels =
    MakeBlendTable<MFillCircleKernel, FillCircleEntry>();
