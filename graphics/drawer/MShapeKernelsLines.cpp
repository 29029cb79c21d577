// The shape kernels of the anti-aliased and sub-pixel segments, one per blend mode (a file per family of
// walks keeps each object's 27 instantiations apart from the others'). See MShapeKernels.h.
#include "graphics/drawer/MShapeKernels.h"

#include "graphics/drawer/MShapeWalks.h"

namespace
{
template <MBlendMode Mode> struct LineEntry
{
    static void Run(MBitmap& target, MPoint from, MPoint to, const MColor* colour)
    {
        WalkLine(target, from, to, MPointPixel<Mode>{*colour});
    }
    static constexpr MLineKernel kFunction = &Run;
};

template <MBlendMode Mode> struct LineFEntry
{
    static void Run(MBitmap& target, MPointF from, MPointF to, const MColor* colour)
    {
        WalkLineF(target, from, to, MPointPixel<Mode>{*colour});
    }
    static constexpr MLineFKernel kFunction = &Run;
};
} // namespace

const std::array<MLineKernel, kBlendModeCount> kLineKernels = MakeBlendTable<MLineKernel, LineEntry>();
const std::array<MLineFKernel, kBlendModeCount> kLineFKernels = MakeBlendTable<MLineFKernel, LineFEntry>();
