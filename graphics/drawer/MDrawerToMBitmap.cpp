#include "graphics/drawer/MDrawerToMBitmap.h"

#include "core/errors/MException.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/drawer/MAlphaMaskKernels.h"
#include "graphics/drawer/MBlitKernels.h"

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

void MDrawerToMBitmap::FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction,
                                             int32_t mode)
{
    Guarded("MDrawerToMBitmap::FillRectangleGradient",
            [&] { FillGradient(rect, start, end, direction, mode); });
}

// The primitives below have no software kernel family yet: they draw nothing until their
// walks are added beside the blits' (same template, same operator tables).
void MDrawerToMBitmap::AlignedTextOut(MFont*, MRect, const MString&, uint8_t, MColor, int32_t)
{}
void MDrawerToMBitmap::LineTo(const MPoint&, const MPen&)
{}
void MDrawerToMBitmap::Line(const MPoint&, const MPoint&, const MPen&)
{}
void MDrawerToMBitmap::LineToF(const MPointF&, const MPen&)
{}
void MDrawerToMBitmap::Line(const MPointF&, const MPointF&, const MPen&)
{}
void MDrawerToMBitmap::Rectangle(MRect, MColor, int32_t)
{}
void MDrawerToMBitmap::FillRectangle(MRect, MColor, int32_t)
{}
void MDrawerToMBitmap::RoundRectangle(MRect, int32_t, MColor, int32_t)
{}
void MDrawerToMBitmap::FillRoundRectangle(MRect, int32_t, MColor, int32_t)
{}
void MDrawerToMBitmap::Circle(MPoint, int32_t, MColor, int32_t)
{}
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
