/*
 * Joins the shape walks to the blend modes: each entry template wraps one walk and hands it an
 * MPointPixel built for its mode and colour, and the tables at the end gather the instantiations
 * under one function type per shape. The blend mode is a template argument, so a caller chooses it
 * once, by picking a table element, and not again for each pixel. Nothing here checks a mode
 * number or catches an exception; both are left to the caller.
 */
#include "graphics/drawer/MShapeKernels.h"

#include "graphics/drawer/MShapeWalks.h"

namespace
{
// The line kernels receive the colour by pointer and read it unconditionally, so it must not be
// null; the pixel operator is built from the value before the walk starts.
template <MBlendMode Mode> struct LineEntry
{
    static void Run(MBitmap& target, MPoint from, MPoint to, const MColor* colour)
    {
        WalkLine(target, from, to, MPointPixel<Mode>{*colour});
    }
    // Typing the constant as the table's pointer type makes a Run whose parameters drift from it
    // fail to compile here.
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
    // The rectangle is taken by value, so changes made to it while filling stay out of the
    // caller's copy.
    static void Run(MBitmap& target, MRect rect, MColor colour)
    {
        // An opaque AlphaBlend fill and a Copy fill both come out as the colour itself.
        if (Mode == MBlendMode::Copy || (Mode == MBlendMode::AlphaBlend && colour.a == 255))
            return target.FillRect(rect, colour);
        // Reached by AlphaBlend with alpha below 255, such as 128, and by the modes other than
        // Copy; Copy takes the direct fill even at alpha 128.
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

template <MBlendMode Mode> struct FillPolygonEntry
{
    // There is no offset parameter, so the points must already be moved; points has to hold count
    // readable pairs until BuildEdges returns.
    static void Run(MBitmap& target, const std::pair<int64_t, int64_t>* points, size_t count, MColor colour)
    {
        // Both vectors are local, so simultaneous fills share no scratch storage, but a fill may
        // allocate and a failed allocation leaves Run as an exception.
        std::vector<MPolygonEdge> edges, active;
        BuildEdges(
            count, [points](size_t i) { return points[i]; }, edges);
        // Runs after BuildEdges because it walks the edges collected there; active goes in empty
        // as its working list.
        WalkEdges(target, edges, active, MPointPixel<Mode>{colour});
    }
    static constexpr MFillPolygonKernel kFunction = &Run;
};
} // namespace

const std::array<MLineKernel, kBlendModeCount> kLineKernels = MakeBlendTable<MLineKernel, LineEntry>();
const std::array<MLineFKernel, kBlendModeCount> kLineFKernels = MakeBlendTable<MLineFKernel, LineFEntry>();
const std::array<MRectangleKernel, kBlendModeCount> kRectangleKernels =
    MakeBlendTable<MRectangleKernel, RectangleEntry>();
const std::array<MFillRectangleKernel, kBlendModeCount> kFillRectangleKernels =
    MakeBlendTable<MFillRectangleKernel, FillRectangleEntry>();
const std::array<MRoundRectangleKernel, kBlendModeCount> kRoundRectangleKernels =
    MakeBlendTable<MRoundRectangleKernel, RoundRectangleEntry>();
// Outline and filled round rectangles share one kernel type, so the compiler would accept the
// wrong entry template in either table.
const std::array<MRoundRectangleKernel, kBlendModeCount> kFillRoundRectangleKernels =
    MakeBlendTable<MRoundRectangleKernel, FillRoundRectangleEntry>();
const std::array<MCircleKernel, kBlendModeCount> kCircleKernels =
    MakeBlendTable<MCircleKernel, CircleEntry>();
const std::array<MFillCircleKernel, kBlendModeCount> kFillCircleKernels =
    MakeBlendTable<MFillCircleKernel, FillCircleEntry>();
const std::array<MFillPolygonKernel, kBlendModeCount> kFillPolygonKernels =
    MakeBlendTable<MFillPolygonKernel, FillPolygonEntry>();
