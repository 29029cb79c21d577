#include "graphics/drawer/MDrawerToMBitmap.h"

#include "core/errors/MException.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MFont.h"
#include "graphics/drawer/MAlphaMaskKernels.h"
#include "graphics/drawer/MBlitKernels.h"
#include "graphics/drawer/MShapeKernels.h"
#include "graphics/drawer/MTextKernels.h"

#include <cmath>
#include <utility>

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

void MDrawerToMBitmap::SetClipRect(MRect rect)
{
    m_target->SetClipRect(rect);
}

void MDrawerToMBitmap::AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                                 int32_t mode)
{
    Guarded("MDrawerToMBitmap::AlphaMask", [&] {
        if (!IsDrawingBlendMode(mode))
            return;
        kAlphaMaskKernels[size_t(mode)](*m_target, dest, *mask, maskPosition, &colour);
    });
}

void MDrawerToMBitmap::DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags,
                                       MColor colour, int32_t mode)
{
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
    if (point.x < clip.left || point.x > clip.right || point.y < clip.top || point.y > clip.bottom)
        return;
    m_target->Pixel(point.x, point.y) = colour;
    m_target->MarkChanged();
}

namespace
{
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
        kStretchBltVKernels[size_t(mode)](*m_target, dest, *source, sourceRect.left, float(sourceRect.top),
                                          sourceRect.right, float(sourceRect.bottom), &colour);
    });
}

void MDrawerToMBitmap::RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle,
                                  uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerToMBitmap::RotatedBlt", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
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

void MDrawerToMBitmap::LineTo(const MPoint& point, const MPen& pen)
{
    Guarded("MDrawerToMBitmap::LineTo", [&] {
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
    Guarded("MDrawerToMBitmap::FillRectangleGradient",
            [&] { FillGradient(Normalised(rect), start, end, direction, mode); });
}

// The primitives below have no software kernel family yet: they draw nothing until their
// walks are added beside the lines' (same template, same operator tables).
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
void MDrawerToMBitmap::FillCircle(MPoint, int32_t, MColor, int32_t)
{}
void MDrawerToMBitmap::FillTriangle(MPoint, MPoint, MPoint, MColor, int32_t)
{}
void MDrawerToMBitmap::PolyLine(MPointArray&, const MPen&, MPoint)
{}
void MDrawerToMBitmap::PolyLineF(MPointFArray&, const MPen&, MPoint)
{}
void MDrawerToMBitmap::FillPolygon(MPointArray&, MColor, int32_t, MPoint)
{}
void MDrawerToMBitmap::FillPolygon(MPointFArray&, MColor, int32_t, MPoint)
{}
void MDrawerToMBitmap::PaintHorizontalGraph(MPointFArray&, int32_t, const MGraphColors&, int32_t, MPoint)
{}
void MDrawerToMBitmap::PaintHorizontalIntervalGraph(MPointFArray&, MPointFArray&, MColor, int32_t, MPoint)
{}
