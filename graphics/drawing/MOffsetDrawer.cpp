#include "graphics/drawing/MOffsetDrawer.h"

MOffsetDrawer::MOffsetDrawer(MDrawer* inner, MPoint origin, MSize sizeOverride, uint8_t textShadow)
{
    m_inner = inner;
    m_origin = origin;
    m_sizeOverride = sizeOverride;
    m_textShadow = textShadow;
}

MRect MOffsetDrawer::Moved(MRect r) const
{
    return MRect{r.left + m_origin.x, r.top + m_origin.y, r.right + m_origin.x, r.bottom + m_origin.y};
}

MPoint MOffsetDrawer::Moved(MPoint p) const
{
    return MPoint{p.x + m_origin.x, p.y + m_origin.y};
}

MPointF MOffsetDrawer::Moved(MPointF p) const
{
    return MPointF{p.x + m_origin.x, p.y + m_origin.y};
}

int32_t MOffsetDrawer::GetWidth()
{
    return m_sizeOverride.width != 0 ? m_sizeOverride.width : m_inner->GetWidth() - m_origin.x;
}

int32_t MOffsetDrawer::GetHeight()
{
    return m_sizeOverride.height != 0 ? m_sizeOverride.height : m_inner->GetHeight() - m_origin.y;
}

MRect MOffsetDrawer::GetClipRect()
{
    const MRect r = m_inner->GetClipRect();
    return MRect{r.left - m_origin.x, r.top - m_origin.y, r.right - m_origin.x, r.bottom - m_origin.y};
}

void MOffsetDrawer::SetClipRect(MRect rect)
{
    m_inner->SetClipRect(Moved(rect));
}

void MOffsetDrawer::PatBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode)
{
    m_inner->PatBlt(Moved(dest), source, sourceRect, alpha, mode);
}

void MOffsetDrawer::BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                           int32_t mode)
{
    m_inner->BitBlt(Moved(dest), source, sourcePosition, alpha, mode);
}

void MOffsetDrawer::AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                              int32_t mode)
{
    m_inner->AlphaMask(Moved(dest), mask, maskPosition, colour, mode);
}

void MOffsetDrawer::StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                               int32_t mode)
{
    m_inner->StretchBlt(Moved(dest), source, sourceRect, alpha, mode);
}

void MOffsetDrawer::StretchBlt(MRectF dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                               int32_t mode)
{
    m_inner->StretchBlt(MRectF{dest.left + m_origin.x, dest.top + m_origin.y, dest.right + m_origin.x,
                               dest.bottom + m_origin.y},
                        source, sourceRect, alpha, mode);
}

void MOffsetDrawer::StretchBltH(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                                int32_t mode)
{
    m_inner->StretchBltH(Moved(dest), source, sourceRect, alpha, mode);
}

void MOffsetDrawer::StretchBltV(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                                int32_t mode)
{
    m_inner->StretchBltV(Moved(dest), source, sourceRect, alpha, mode);
}

void MOffsetDrawer::RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle,
                               uint8_t alpha, int32_t mode)
{
    m_inner->RotatedBlt(Moved(dest), source, sourceRect, angle, alpha, mode);
}

void MOffsetDrawer::StretchBltArc(MRect dest, const MBitmap* source, MRect sourceRect, double angle1,
                                  double angle2, uint8_t alpha, int32_t mode)
{
    m_inner->StretchBltArc(Moved(dest), source, sourceRect, angle1, angle2, alpha, mode);
}

void MOffsetDrawer::DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags,
                                    MColor colour, int32_t mode)
{
    m_inner->DrawAlignedText(font, rect, text, flags, colour, mode);
}

void MOffsetDrawer::LineTo(const MPoint& point, const MPen& pen)
{
    m_inner->LineTo(Moved(point), pen);
}

void MOffsetDrawer::Line(const MPoint& from, const MPoint& to, const MPen& pen)
{
    m_inner->Line(Moved(from), Moved(to), pen);
}

void MOffsetDrawer::LineToF(const MPointF& point, const MPen& pen)
{
    m_inner->LineToF(Moved(point), pen);
}

void MOffsetDrawer::Line(const MPointF& from, const MPointF& to, const MPen& pen)
{
    m_inner->Line(Moved(from), Moved(to), pen);
}

void MOffsetDrawer::LineToF()
{
    m_inner->LineToF();
}

void MOffsetDrawer::Rectangle(MRect rect, MColor colour, int32_t mode)
{
    m_inner->Rectangle(Moved(rect), colour, mode);
}

void MOffsetDrawer::FillRectangle(MRect rect, MColor colour, int32_t mode)
{
    m_inner->FillRectangle(Moved(rect), colour, mode);
}

void MOffsetDrawer::FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction,
                                          int32_t mode)
{
    m_inner->FillRectangleGradient(Moved(rect), start, end, direction, mode);
}

void MOffsetDrawer::RoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode)
{
    m_inner->RoundRectangle(Moved(rect), radius, colour, mode);
}

void MOffsetDrawer::FillRoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode)
{
    m_inner->FillRoundRectangle(Moved(rect), radius, colour, mode);
}

void MOffsetDrawer::Circle(MPoint centre, int32_t radius, MColor colour, int32_t mode)
{
    m_inner->Circle(Moved(centre), radius, colour, mode);
}

void MOffsetDrawer::FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode)
{
    m_inner->FillCircle(Moved(centre), radius, colour, mode);
}

void MOffsetDrawer::FillTriangle(MPoint p1, MPoint p2, MPoint p3, MColor colour, int32_t mode)
{
    m_inner->FillTriangle(Moved(p1), Moved(p2), Moved(p3), colour, mode);
}

void MOffsetDrawer::PolyLine(MPointArray& points, const MPen& pen, MPoint offset)
{
    m_inner->PolyLine(points, pen, Moved(offset));
}

void MOffsetDrawer::PolyLineF(MPointFArray& points, const MPen& pen, MPoint offset)
{
    m_inner->PolyLineF(points, pen, Moved(offset));
}

void MOffsetDrawer::FillPolygon(MPointArray& points, MColor colour, int32_t mode, MPoint offset)
{
    m_inner->FillPolygon(points, colour, mode, Moved(offset));
}

void MOffsetDrawer::FillPolygon(MPointFArray& points, MColor colour, int32_t mode, MPoint offset)
{
    m_inner->FillPolygon(points, colour, mode, Moved(offset));
}

void MOffsetDrawer::PaintHorizontalPolyLine(MPointFArray& points, const MPen& pen, MPoint offset)
{
    m_inner->PaintHorizontalPolyLine(points, pen, Moved(offset));
}

void MOffsetDrawer::PaintHorizontalGraph(MPointFArray& points, int32_t baseY, const MGraphColors& colours,
                                         int32_t mode, MPoint offset)
{
    m_inner->PaintHorizontalGraph(points, baseY, colours, mode, Moved(offset));
}

void MOffsetDrawer::PaintHorizontalIntervalGraph(MPointFArray& upper, MPointFArray& lower, MColor colour,
                                                 int32_t mode, MPoint offset)
{
    m_inner->PaintHorizontalIntervalGraph(upper, lower, colour, mode, Moved(offset));
}

void MOffsetDrawer::SetPixel(const MPoint& point, MColor colour)
{
    m_inner->SetPixel(Moved(point), colour);
}
