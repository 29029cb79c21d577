// The shape kernels of filled polygons, one per blend mode (a file per family of walks keeps
// each object's 27 instantiations apart from the others'). See MShapeKernels.h.
#include "graphics/drawer/MShapeKernels.h"

#include "graphics/drawer/MShapeWalks.h"

namespace
{
template <MBlendMode Mode> struct FillPolygonEntry
{
    static void Run(MBitmap& target, const std::pair<int64_t, int64_t>* points, size_t count, MColor colour)
    {
        std::vector<MPolygonEdge> edges, active;
        BuildEdges(
            count, [points](size_t i) { return points[i]; }, edges);
        WalkEdges(target, edges, active, MPointPixel<Mode>{colour});
    }
    static constexpr MFillPolygonKernel kFunction = &Run;
};
} // namespace

const std::array<MFillPolygonKernel, kBlendModeCount> kFillPolygonKernels =
    MakeBlendTable<MFillPolygonKernel, FillPolygonEntry>();
