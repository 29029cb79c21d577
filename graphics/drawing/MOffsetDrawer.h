#pragma once

// A drawer that draws nothing itself: every primitive goes to the inner drawer (m_inner,
// not owned, never null while drawing) with its coordinates moved by m_origin, so painting
// code works in its own coordinates. A scrolled area paints through one whose origin is minus
// its scroll position; the window painter's control drawer derives from it. The caller's
// rectangles, points and arrays are never changed.
//
// Width and height are m_sizeOverride's when non-zero, else the inner drawer's less the
// origin. Text goes to the inner drawer unchanged (MDrawer::AlignedTextOut applies the total
// origin once); point arrays travel unchanged with the origin added to their offset.

#include "graphics/drawing/MDrawer.h"

class MOffsetDrawer : public MDrawer
{
public:
    MOffsetDrawer() = default;
    MOffsetDrawer(MDrawer* inner, MPoint origin, MSize sizeOverride = MSize{}, uint8_t textShadow = 0);

    int32_t GetWidth() override;
    int32_t GetHeight() override;
    MRect GetClipRect() override;
    void SetClipRect(MRect rect) override;

    void PatBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode) override;
    void BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                int32_t mode) override;
    void AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                   int32_t mode) override;
    void StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                    int32_t mode) override;
    void StretchBlt(MRectF dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                    int32_t mode) override;
    void StretchBltH(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                     int32_t mode) override;
    void StretchBltV(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                     int32_t mode) override;
    void RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle, uint8_t alpha,
                    int32_t mode) override;
    void StretchBltArc(MRect dest, const MBitmap* source, MRect sourceRect, double angle1, double angle2,
                       uint8_t alpha, int32_t mode) override;
    void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                         int32_t mode) override;
    void LineTo(const MPoint& point, const MPen& pen) override;
    void Line(const MPoint& from, const MPoint& to, const MPen& pen) override;
    void LineToF(const MPointF& point, const MPen& pen) override;
    void Line(const MPointF& from, const MPointF& to, const MPen& pen) override;
    void LineToF() override;
    void Rectangle(MRect rect, MColor colour, int32_t mode) override;
    void FillRectangle(MRect rect, MColor colour, int32_t mode) override;
    void FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction,
                               int32_t mode) override;
    void RoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) override;
    void FillRoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) override;
    void Circle(MPoint centre, int32_t radius, MColor colour, int32_t mode) override;
    void FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode) override;
    void FillTriangle(MPoint p1, MPoint p2, MPoint p3, MColor colour, int32_t mode) override;
    void PolyLine(MPointArray& points, const MPen& pen, MPoint offset) override;
    void PolyLineF(MPointFArray& points, const MPen& pen, MPoint offset) override;
    void FillPolygon(MPointArray& points, MColor colour, int32_t mode, MPoint offset) override;
    void FillPolygon(MPointFArray& points, MColor colour, int32_t mode, MPoint offset) override;
    void PaintHorizontalPolyLine(MPointFArray& points, const MPen& pen, MPoint offset) override;
    void PaintHorizontalGraph(MPointFArray& points, int32_t baseY, const MGraphColors& colours, int32_t mode,
                              MPoint offset) override;
    void PaintHorizontalIntervalGraph(MPointFArray& upper, MPointFArray& lower, MColor colour, int32_t mode,
                                      MPoint offset) override;
    void SetPixel(const MPoint& point, MColor colour) override;

private:
    MRect Moved(MRect r) const;
    MPoint Moved(MPoint p) const;
    MPointF Moved(MPointF p) const;
};
