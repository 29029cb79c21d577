/*
 * Draws shapes, text, masks and bitmaps into a target bitmap through kernels picked from tables
 * indexed by blend mode. A typical call runs its body inside Guarded, turns away modes that do not
 * draw, prepares the colour, rectangle or outline and then calls the kernel. Rectangles arrive by
 * value, so a kernel that clips one in place changes only the local copy. The clip rectangle and
 * the current points of paths live on the target, the count of path calls in the drawer. A body
 * that throws stops at Guarded, which may leave its drawing partly done.
 */
#include "graphics/drawer/MDrawerToMBitmap.h"

#include "core/errors/MException.h"
#include "graphics/drawer/MAlphaMaskKernels.h"
#include "graphics/drawer/MBlitKernels.h"
#include "graphics/drawer/MPolygonOutline.h"
#include "graphics/drawer/MScaledCopies.h"
#include "graphics/drawer/MShapeKernels.h"
#include "graphics/drawer/MTextKernels.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MRotatedGeometry.h"
#include "graphics/text/MFont.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Runs body and keeps its exceptions from the caller: an MException is dropped silently, anything
// else is reported under reportName. A return inside a body leaves only the lambda, so it ends the
// drawing call without a report.
template <typename Body> void MDrawerToMBitmap::Guarded(const char* reportName, Body&& body)
{
    try
    {
        body();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        // Called inside the handler, while the exception is still the current one.
        MTraceSystemException(reportName);
    }
}

int32_t MDrawerToMBitmap::GetWidth()
{
    return m_target->GetWidth();
}

int32_t MDrawerToMBitmap::GetHeight()
{
    return m_target->GetHeight();
}

MRect MDrawerToMBitmap::GetClipRect()
{
    return m_target->GetClip();
}

// The clip is stored on the bitmap, so it holds for whatever else draws through that bitmap, not
// just for this drawer.
void MDrawerToMBitmap::SetClipRect(MRect rect)
{
    m_target->SetClipRect(rect);
}

void MDrawerToMBitmap::AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                                 int32_t mode)
{
    Guarded("MDrawerToMBitmap::AlphaMask", [&] {
        // The mode is tested before it serves as an index: entry 0 of the table is null, and a
        // value beyond the table would read outside it. The other drawing calls keep the same
        // order.
        if (!IsDrawingBlendMode(mode))
            return;
        kAlphaMaskKernels[size_t(mode)](*m_target, dest, *mask, maskPosition, &colour);
    });
}

void MDrawerToMBitmap::DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags,
                                       MColor colour, int32_t mode)
{
    // A font without a face draws nothing. The test dereferences font outside the guard, so font
    // must not be null.
    if (!font->GetFace())
        return;
    Guarded("MDrawerToMBitmap::AlignedTextOut", [&] {
        if (!IsDrawingBlendMode(mode))
            return;
        kTextKernels[size_t(mode)](*m_target, &rect, text, *font, flags, &colour);
    });
}

void MDrawerToMBitmap::SetPixel(const MPoint& point, MColor colour)
{
    const MRect& clip = m_target->GetClip();
    // Right and bottom belong to the clip: with left 0 and right 9, x = 9 is written and x = 10 is
    // ignored. The pixel is replaced, not blended.
    if (point.x < clip.left || point.x > clip.right || point.y < clip.top || point.y > clip.bottom)
        return;
    m_target->Pixel(point.x, point.y) = colour;
    m_target->MarkChanged();
}

namespace
{
// Asked first by the blits that tile, stretch or turn their source, since an empty bitmap has no
// pixel to sample. It dereferences the pointer, so it is no test for null.
bool HasPixels(const MBitmap* bitmap)
{
    return bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0;
}

// A bitmap blit carries its global alpha as white with that alpha.
MColor BlitColour(uint8_t alpha)
{
    return MColor{255, 255, 255, alpha};
}
} // namespace

void MDrawerToMBitmap::PatBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                              int32_t mode)
{
    Guarded("MDrawerToMBitmap::PatBlt", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
        const MColor colour = BlitColour(alpha);
        // Taken before the kernel clips dest in place. If dest.left is -10 and clipping moves it
        // to 0, the tiles still count from -10; an origin read afterwards would shift the pattern
        // by 10 pixels.
        const MPoint origin{dest.left, dest.top};
        kPatBltKernels[size_t(mode)](*m_target, dest, *source, sourceRect, &colour, origin);
    });
}

void MDrawerToMBitmap::BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                              int32_t mode)
{
    Guarded("MDrawerToMBitmap::BitBlt", [&] {
        if (!IsDrawingBlendMode(mode))
            return;
        const MColor colour = BlitColour(alpha);
        kBitBltKernels[size_t(mode)](*m_target, dest, *source, sourcePosition, &colour);
    });
}

void MDrawerToMBitmap::StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                                  int32_t mode)
{
    Guarded("MDrawerToMBitmap::StretchBlt", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
        const MColor colour = BlitColour(alpha);
        // A true result means the scaled copy has served the blit, so the kernel must not run as
        // well: a translucent picture would be blended twice. Otherwise the kernel samples the
        // source directly, with quality 1 (bilinear).
        if (MBlitFromScaledCopy(*m_target, dest, *source, sourceRect, colour, mode))
            return;
        kStretchBltKernels[size_t(mode)](*m_target, dest, *source, float(sourceRect.left),
                                         float(sourceRect.top), float(sourceRect.right),
                                         float(sourceRect.bottom), &colour, 1);
    });
}

void MDrawerToMBitmap::StretchBltH(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                                   int32_t mode)
{
    Guarded("MDrawerToMBitmap::StretchBltH", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
        const MColor colour = BlitColour(alpha);
        // Only left and right become floats, as the fit is along x; top and bottom stay whole
        // rows.
        kStretchBltHKernels[size_t(mode)](*m_target, dest, *source, float(sourceRect.left), sourceRect.top,
                                          float(sourceRect.right), sourceRect.bottom, &colour);
    });
}

void MDrawerToMBitmap::StretchBltV(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                                   int32_t mode)
{
    Guarded("MDrawerToMBitmap::StretchBltV", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
        const MColor colour = BlitColour(alpha);
        // The mirror case of StretchBltH: top and bottom are fitted, left and right stay whole
        // columns.
        kStretchBltVKernels[size_t(mode)](*m_target, dest, *source, sourceRect.left, float(sourceRect.top),
                                          sourceRect.right, float(sourceRect.bottom), &colour);
    });
}

void MDrawerToMBitmap::RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle,
                                  uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerToMBitmap::RotatedBlt", [&] {
        // The scale test on dest comes before the angle test, so a dest without scale draws
        // nothing, even when unturned.
        if (!HasPixels(source) || !IsDrawingBlendMode(mode) || MRotatedGeometry::HasNoScale(dest))
            return;
        // An unturned picture takes the StretchBlt path and can so use a scaled copy. The
        // class-qualified call stays with this class's StretchBlt even if a derived class
        // overrides it; alpha is passed on because StretchBlt builds its own colour.
        if (MRotatedGeometry::Unturned(angle))
            return MDrawerToMBitmap::StretchBlt(dest, source, sourceRect, alpha, mode);
        const MColor colour = BlitColour(alpha);
        kRotatedBltKernels[size_t(mode)](*m_target, dest, *source, float(sourceRect.left),
                                         float(sourceRect.top), float(sourceRect.right),
                                         float(sourceRect.bottom), angle, &colour);
    });
}

void MDrawerToMBitmap::StretchBltArc(MRect dest, const MBitmap* source, MRect sourceRect, double angle1,
                                     double angle2, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerToMBitmap::StretchBltArc", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
        const MColor colour = BlitColour(alpha);
        kStretchBltArcKernels[size_t(mode)](*m_target, dest, *source, float(sourceRect.left),
                                            float(sourceRect.top), float(sourceRect.right),
                                            float(sourceRect.bottom), angle1, angle2, &colour);
    });
}

namespace
{
// Shapes accept their corners in any order.
MRect Normalised(MRect r)
{
    // Each axis is swapped on its own: left 10, right 2 becomes left 2, right 10 while top and
    // bottom stay as they are.
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    return r;
}

bool IsFinite(const MPointF& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}
} // namespace

// The first call of a path only sets the current point; later ones draw from there and move it.
// Calls with (0, 0), (10, 0), (10, 0), (10, 5) draw two segments and leave the count raised by 4,
// since a repeated point is counted but not drawn.
void MDrawerToMBitmap::LineTo(const MPoint& point, const MPen& pen)
{
    Guarded("MDrawerToMBitmap::LineTo", [&] {
        // A reference into the target, so the assignments below store the new path position. It
        // moves only after the kernel returns: if the kernel throws, neither the point nor the
        // count advances.
        MPoint& current = m_target->m_pathPoint;
        if (m_pathCount > 0 && IsDrawingBlendMode(pen.mode) && !(point == current))
        {
            const MColor colour = pen.colour;
            kLineKernels[size_t(pen.mode)](*m_target, current, point, &colour);
            current = point;
        }
        else if (m_pathCount <= 0)
            current = point;
        ++m_pathCount;
    });
}

void MDrawerToMBitmap::Line(const MPoint& from, const MPoint& to, const MPen& pen)
{
    Guarded("MDrawerToMBitmap::Line", [&] {
        if (!IsDrawingBlendMode(pen.mode))
            return;
        const MColor colour = pen.colour;
        kLineKernels[size_t(pen.mode)](*m_target, from, to, &colour);
    });
}

// The floating-point form of LineTo, with its own current point but the same m_pathCount. A point
// closer than 1e-10 on both axes counts as repeated: from (5, 5), a call with (5, 5 + 1e-11) draws
// nothing and leaves the current point alone, yet raises the count.
void MDrawerToMBitmap::LineToF(const MPointF& point, const MPen& pen)
{
    Guarded("MDrawerToMBitmap::LineToF", [&] {
        // A non-finite point would poison the path's current point: the call is ignored.
        if (!IsFinite(point))
            return;
        MPointF& current = m_target->m_pathPointF;
        if (m_pathCount <= 0)
            current = point;
        else if (IsDrawingBlendMode(pen.mode) &&
                 !(std::fabs(current.x - point.x) < 1e-10 && std::fabs(current.y - point.y) < 1e-10))
        {
            const MColor colour = pen.colour;
            kLineFKernels[size_t(pen.mode)](*m_target, current, point, &colour);
            current = point;
        }
        ++m_pathCount;
    });
}

void MDrawerToMBitmap::Line(const MPointF& from, const MPointF& to, const MPen& pen)
{
    Guarded("MDrawerToMBitmap::Line", [&] {
        if (!IsDrawingBlendMode(pen.mode))
            return;
        const MColor colour = pen.colour;
        kLineFKernels[size_t(pen.mode)](*m_target, from, to, &colour);
    });
}

void MDrawerToMBitmap::Rectangle(MRect rect, MColor colour, int32_t mode)
{
    Guarded("MDrawerToMBitmap::Rectangle", [&] {
        if (IsDrawingBlendMode(mode))
            kRectangleKernels[size_t(mode)](*m_target, Normalised(rect), colour);
    });
}

void MDrawerToMBitmap::FillRectangle(MRect rect, MColor colour, int32_t mode)
{
    Guarded("MDrawerToMBitmap::FillRectangle", [&] {
        if (IsDrawingBlendMode(mode))
            kFillRectangleKernels[size_t(mode)](*m_target, Normalised(rect), colour);
    });
}

void MDrawerToMBitmap::FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction,
                                             int32_t mode)
{
    // The mode is handed on to FillGradient along with the direction, so no kernel is picked here.
    Guarded("MDrawerToMBitmap::FillRectangleGradient",
            [&] { FillGradient(Normalised(rect), start, end, direction, mode); });
}

void MDrawerToMBitmap::RoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode)
{
    Guarded("MDrawerToMBitmap::RoundRectangle", [&] {
        if (IsDrawingBlendMode(mode))
            kRoundRectangleKernels[size_t(mode)](*m_target, Normalised(rect), radius, colour);
    });
}
void MDrawerToMBitmap::FillRoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode)
{
    Guarded("MDrawerToMBitmap::FillRoundRectangle", [&] {
        if (IsDrawingBlendMode(mode))
            kFillRoundRectangleKernels[size_t(mode)](*m_target, Normalised(rect), radius, colour);
    });
}
void MDrawerToMBitmap::Circle(MPoint centre, int32_t radius, MColor colour, int32_t mode)
{
    Guarded("MDrawerToMBitmap::Circle", [&] {
        if (IsDrawingBlendMode(mode))
            kCircleKernels[size_t(mode)](*m_target, centre, radius, colour);
    });
}

void MDrawerToMBitmap::FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode)
{
    Guarded("MDrawerToMBitmap::FillCircle", [&] {
        if (IsDrawingBlendMode(mode))
            kFillCircleKernels[size_t(mode)](*m_target, centre, radius, colour);
    });
}

void MDrawerToMBitmap::FillTriangle(MPoint p1, MPoint p2, MPoint p3, MColor colour, int32_t mode)
{
    Guarded("MDrawerToMBitmap::FillTriangle", [&] {
        if (!IsDrawingBlendMode(mode))
            return;
        const MOutlinePoint points[] = {{p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}};
        kFillPolygonKernels[size_t(mode)](*m_target, points, 3, colour);
    });
}

void MDrawerToMBitmap::FillPolygon(MPointArray& points, MColor colour, int32_t mode, MPoint offset)
{
    Guarded("MDrawerToMBitmap::FillPolygon", [&] {
        // Fewer than two points are ignored before any outline is built.
        if (!IsDrawingBlendMode(mode) || points.GetCount() < 2)
            return;
        std::vector<MOutlinePoint> outline;
        MOutlineOf(points, offset, outline);
        kFillPolygonKernels[size_t(mode)](*m_target, outline.data(), outline.size(), colour);
    });
}

void MDrawerToMBitmap::FillPolygon(MPointFArray& points, MColor colour, int32_t mode, MPoint offset)
{
    Guarded("MDrawerToMBitmap::FillPolygon", [&] {
        // Declared ahead of the test because the last condition fills it; the short-circuit order
        // means it is built only for a drawing mode and at least two points.
        std::vector<MOutlinePoint> outline;
        // A non-finite point leaves no outline to fill.
        if (!IsDrawingBlendMode(mode) || points.GetCount() < 2 || !MOutlineOf(points, offset, outline))
            return;
        kFillPolygonKernels[size_t(mode)](*m_target, outline.data(), outline.size(), colour);
    });
}

namespace
{
// The open chain through the points, each moved by the offset: segments to equal points are
// skipped; the current point follows the last point drawn to (the first one to begin with).
template <typename Array, typename Point, typename Kernel, typename Same>
void Chain(const Array& points, Point offset, Point& current, Kernel kernel, Same same)
{
    // With fewer than two points, current is left untouched.
    if (points.GetCount() < 2)
        return;
    const auto moved = [&](int32_t i) { return Point{points[i].x + offset.x, points[i].y + offset.y}; };
    Point start = moved(0);
    current = start;
    for (int32_t i = 1; i < points.GetCount(); ++i)
    {
        const Point end = moved(i);
        // The comparison is with the last point drawn to, not with the previous array element, so
        // tiny steps add up: at x = 0, 6e-11 and 1.2e-10 with a tolerance of 1e-10, the second
        // point is skipped and the third is drawn from 0.
        if (same(start, end))
            continue;
        // The kernel receives the end first, then the start; the callers' lambdas put them back in
        // drawing order. Points (0, 0), (0, 0), (4, 0) with offset (10, 10) give one segment from
        // (10, 10) to (14, 10), and current ends at (14, 10).
        kernel(end, start);
        current = start = end;
    }
}
} // namespace

void MDrawerToMBitmap::PolyLine(MPointArray& points, const MPen& pen, MPoint offset)
{
    Guarded("MDrawerToMBitmap::PolyLine", [&] {
        if (!IsDrawingBlendMode(pen.mode))
            return;
        const MColor colour = pen.colour;
        const MLineKernel kernel = kLineKernels[size_t(pen.mode)];
        // Works on the same current point as LineTo, so a path already under way there continues
        // from the end of this chain.
        Chain(
            points, offset, m_target->m_pathPoint,
            [&](MPoint end, MPoint start) { kernel(*m_target, start, end, &colour); },
            [](MPoint a, MPoint b) { return a == b; });
    });
}

// The offset is converted to MPointF so that it and the current point give Chain one and the same
// Point type.
void MDrawerToMBitmap::PolyLineF(MPointFArray& points, const MPen& pen, MPoint offset)
{
    Guarded("MDrawerToMBitmap::PolyLine", [&] {
        if (!IsDrawingBlendMode(pen.mode))
            return;
        const MColor colour = pen.colour;
        const MLineFKernel kernel = kLineFKernels[size_t(pen.mode)];
        // Non-finite points are skipped like repeated ones: they would poison the chain.
        Chain(
            points, MPointF{double(offset.x), double(offset.y)}, m_target->m_pathPointF,
            [&](MPointF end, MPointF start) { kernel(*m_target, start, end, &colour); },
            [](MPointF a, MPointF b) {
                // b is the candidate end. NaN compares false with everything, so the distance test
                // alone would take it for a new point; here (0, 0), (NaN, 1), (3, 0) draws one
                // segment from (0, 0) to (3, 0).
                return !IsFinite(b) || (std::fabs(a.x - b.x) < 1e-10 && std::fabs(a.y - b.y) < 1e-10);
            });
    });
}

namespace
{
// Gives a point array back its count at entry, also when appending to it threw.
struct CountRestorer
{
    // A reference to the caller's array, which must outlive this object.
    MPointFArray& points;
    int32_t count;
    ~CountRestorer() { points.SetCount(count); }
};
} // namespace

void MDrawerToMBitmap::PaintHorizontalGraph(MPointFArray& points, int32_t baseY, const MGraphColors& colours,
                                            int32_t mode, MPoint offset)
{
    Guarded("MDrawerToMBitmap::PaintHorizontalGraph", [&] {
        const int32_t count = points.GetCount();
        if (count < 2)
            return;
        // The caller's array is closed down to the base line in place and given back as it was.
        const MPointF first = points[0], last = points[count - 1];
        // Must stand before the first Add, so that its destructor covers both of them. For (0, 5),
        // (10, 8) and baseY 20 the outline gains (10, 20) and (0, 20), in that order, which brings
        // it back below its first point without crossing itself.
        const CountRestorer restore{points, count};
        points.Add(MPointF{last.x, double(baseY)});
        points.Add(MPointF{first.x, double(baseY)});
        // One colour fills the whole area. The offset is passed along with the closed outline, so
        // baseY is given in the same unshifted coordinates as the points.
        FillPolygon(points, colours.GetColor2(0.0f), mode, offset);
    });
}

void MDrawerToMBitmap::PaintHorizontalIntervalGraph(MPointFArray& upper, MPointFArray& lower, MColor colour,
                                                    int32_t mode, MPoint offset)
{
    Guarded("MDrawerToMBitmap::PaintHorizontalIntervalGraph", [&] {
        const int32_t count = upper.GetCount();
        if (count < 2)
            return;
        const CountRestorer restore{upper, count};
        // Lower is appended backwards so that the outline runs out along upper and returns along
        // lower: (0, 1), (10, 1) and (0, 5), (10, 5) become (0, 1), (10, 1), (10, 5), (0, 5). In
        // forward order the sides would cross.
        for (int32_t i = lower.GetCount() - 1; i >= 0; --i)
            upper.Add(lower[i]);
        FillPolygon(upper, colour, mode, offset);
    });
}
