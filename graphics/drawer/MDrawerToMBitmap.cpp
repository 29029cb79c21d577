#include "graphics/drawer/MDrawerToMBitmap.h"

#include "core/MException.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/drawer/MAlphaMaskKernels.h"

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

// The primitives below have no software kernel family yet: they draw nothing until their
// walks are added beside the masked blit's (same template, same operator tables).
void MDrawerToMBitmap::PatBlt(MRect, const MBitmap*, MRect, uint8_t, int32_t)
{}
void MDrawerToMBitmap::BitBlt(MRect, const MBitmap*, MPoint, uint8_t, int32_t)
{}
void MDrawerToMBitmap::StretchBlt(MRect, const MBitmap*, MRect, uint8_t, int32_t)
{}
void MDrawerToMBitmap::StretchBltH(MRect, const MBitmap*, MRect, uint8_t, int32_t)
{}
void MDrawerToMBitmap::StretchBltV(MRect, const MBitmap*, MRect, uint8_t, int32_t)
{}
void MDrawerToMBitmap::RotatedBlt(MRect, const MBitmap*, MRect, float, uint8_t, int32_t)
{}
void MDrawerToMBitmap::StretchBltArc(MRect, const MBitmap*, MRect, double, double, uint8_t, int32_t)
{}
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
void MDrawerToMBitmap::FillRectangleGradient(MRect, MColor, MColor, int32_t, int32_t)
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
