#pragma once

// The software drawer: every drawing call ends as pixel writes into one 32-bit MBitmap, the
// target (not owned; null in a drawer only asked for fonts, colours, metrics and state).
//
// Each public drawing method follows one template (Guarded): everything runs inside a
// catch-all; empty input is refused before the mode is looked at; the rectangles and the
// colour the kernel may change are copied into locals; the mode picks one kernel from its
// family's table (modes outside 1 to 26 draw nothing). Kernels clip, walk and blend; they
// allocate nothing, take no lock and never throw, except the polygon fill, whose edge table
// is allocated (a failure ends in the catch-all).

#include "graphics/drawing/MDrawer.h"

class MBitmap;
class MControl;
class MStyleBase;

class MDrawerToMBitmap : public MDrawer
{
public:
    explicit MDrawerToMBitmap(MBitmap* target = nullptr) : m_target(target) {}

    MBitmap* GetTarget() const { return m_target; }

    int32_t GetWidth() override;
    int32_t GetHeight() override;
    uint8_t GetState() override { return m_state; }
    void SetState(uint8_t state) override { m_state = state; }
    MRect GetClipRect() override;
    void SetClipRect(MRect rect) override;

    void PatBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode) override;
    void BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                int32_t mode) override;
    void AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                   int32_t mode) override;
    using MDrawer::StretchBlt;
    void StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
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
    void LineToF() override { m_pathCount = 0; }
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
    void PaintHorizontalPolyLine(MPointFArray& points, const MPen& pen, MPoint offset) override
    {
        PolyLineF(points, pen, offset);
    }
    void PaintHorizontalGraph(MPointFArray& points, int32_t baseY, const MGraphColors& colours, int32_t mode,
                              MPoint offset) override;
    void PaintHorizontalIntervalGraph(MPointFArray& upper, MPointFArray& lower, MColor colour, int32_t mode,
                                      MPoint offset) override;
    // One unblended pixel inside the clip rectangle.
    void SetPixel(const MPoint& point, MColor colour) override;

    // Binding to the control being painted, for the style queries of the GUI layer.
    MControl* m_control = nullptr;
    MStyleBase* m_style = nullptr;

protected:
    // The template of a public drawing method: runs body inside the catch-all that reports
    // anything but an MException as "SYSTEM EXCEPTION! <reportName>".
    template <typename Body> static void Guarded(const char* reportName, Body&& body);

    MBitmap* m_target;
    int32_t m_pathCount = 0;
    uint8_t m_state = 0;
};
