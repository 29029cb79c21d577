#pragma once

// The abstract drawing interface of the GUI. Controls never touch pixels: every look,
// caption, graph and text is painted through the virtual operations below, in software into
// a bitmap or by a GPU drawer into a window, or through a wrapper (offset and control
// drawers) that forwards to an inner drawer.
//
// Guarantees of every implementation: nothing is drawn outside the clip rectangle; a
// drawing operation never throws (each public drawing method catches everything at its edge:
// an MException ends it quietly, anything else goes to MTraceSystemException with the
// method's report name); a source bitmap with a side of 0 or less draws nothing; modes
// outside 1 to 26 draw nothing (see MBlendMode).

#include "core/containers/MArray.h"
#include "core/text/MString.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MAlphaMask;
class MBitmap;
class MFont;
struct MStyleShape;

struct MPen
{
    MColor colour;
    int32_t width = 1;
    int32_t mode = int32_t(MBlendMode::AlphaBlend);
};

using MPointArray = MArray<MPoint>;
// Room for 32 points inside: graphs and polygons of a few points are closed in place (the
// fills append their closing points) without touching the heap.
using MPointFArray = MArray<MPointF, 32>;

// Fill colours of a graph: two colours along the graph's width.
class MGraphColors
{
public:
    virtual ~MGraphColors();
    virtual bool IsUniform() const;
    virtual MColor GetColor1(float position) const;
    virtual MColor GetColor2(float position) const;
    // Multiplies both alphas by the factor, clamped to 0..255.
    virtual void ScaleAlpha(float factor);

    MColor color1, color2;
};

class MDrawer
{
public:
    // Visual state bits of the control being painted.
    enum State : uint8_t
    {
        StateEnabled = 1,
        StateFocused = 2,
        StateHighlighted = 4,
        StatePressed = 8,
    };

    MDrawer() = default;
    MDrawer(const MDrawer&) = delete;
    MDrawer& operator=(const MDrawer&) = delete;
    virtual ~MDrawer();

    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    // Style and state queries: the base asks the inner drawer (a drawer without one answers
    // null, zero or the value unchanged).
    virtual MAlphaMask* GetIcon(int32_t index);
    virtual MBitmap* GetBitmap(int32_t index);
    virtual MFont* GetFont(int32_t index);
    virtual MColor GetColor(int32_t index);
    virtual MColor GetContrastColor(MColor colour);
    virtual int32_t GetMetric(int32_t index);
    virtual int32_t ScaleX(int32_t length);
    virtual int32_t ScaleY(int32_t length);
    virtual uint8_t GetState();
    virtual void SetState(uint8_t state);
    virtual MRect GetClipRect() = 0;
    virtual void SetClipRect(MRect rect) = 0;

    virtual void PatBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode) = 0;
    virtual void BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                        int32_t mode) = 0;
    virtual void AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                           int32_t mode) = 0;
    virtual void StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                            int32_t mode) = 0;
    // Rounds each edge to the nearest integer (ties to even) and calls the integer form.
    virtual void StretchBlt(MRectF dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                            int32_t mode);
    virtual void AlphaMaskRect(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                               int32_t mode);
    virtual void BitBltRect(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                            int32_t mode);
    virtual void StretchBltH(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                             int32_t mode) = 0;
    virtual void StretchBltV(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                             int32_t mode) = 0;
    virtual void RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle, uint8_t alpha,
                            int32_t mode) = 0;
    virtual void StretchBltArc(MRect dest, const MBitmap* source, MRect sourceRect, double angle1,
                               double angle2, uint8_t alpha, int32_t mode) = 0;
    // The drawer's own text output: no origin, no shadow. Painting code calls AlignedTextOut.
    virtual void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                                 int32_t mode) = 0;
    virtual void LineTo(const MPoint& point, const MPen& pen) = 0;
    virtual void Line(const MPoint& from, const MPoint& to, const MPen& pen) = 0;
    virtual void LineToF(const MPointF& point, const MPen& pen) = 0;
    virtual void Line(const MPointF& from, const MPointF& to, const MPen& pen) = 0;
    // Ends the current line path.
    virtual void LineToF() = 0;
    virtual void Rectangle(MRect rect, MColor colour, int32_t mode) = 0;
    virtual void FillRectangle(MRect rect, MColor colour, int32_t mode) = 0;
    // direction 1 runs from left to right, any other value from top to bottom.
    virtual void FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction,
                                       int32_t mode) = 0;
    virtual void RoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) = 0;
    virtual void FillRoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) = 0;
    virtual void Circle(MPoint centre, int32_t radius, MColor colour, int32_t mode) = 0;
    virtual void FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode) = 0;
    virtual void FillTriangle(MPoint p1, MPoint p2, MPoint p3, MColor colour, int32_t mode) = 0;
    virtual void PolyLine(MPointArray& points, const MPen& pen, MPoint offset) = 0;
    virtual void PolyLineF(MPointFArray& points, const MPen& pen, MPoint offset) = 0;
    virtual void FillPolygon(MPointArray& points, MColor colour, int32_t mode, MPoint offset) = 0;
    virtual void FillPolygon(MPointFArray& points, MColor colour, int32_t mode, MPoint offset) = 0;
    virtual void PaintHorizontalPolyLine(MPointFArray& points, const MPen& pen, MPoint offset) = 0;
    virtual void PaintHorizontalGraph(MPointFArray& points, int32_t baseY, const MGraphColors& colours,
                                      int32_t mode, MPoint offset) = 0;
    virtual void PaintHorizontalIntervalGraph(MPointFArray& upper, MPointFArray& lower, MColor colour,
                                              int32_t mode, MPoint offset) = 0;
    virtual void SetPixel(const MPoint& point, MColor colour) = 0;

    // Painting helpers built from the virtual operations; they work on any drawer and catch
    // nothing (what they throw goes to the caller).
    //
    // The whole bitmap stretched onto size (w, h) centred on the point: left = x - w / 2.
    void PaintCentered(MPoint centre, const MBitmap* bitmap, MPoint size, uint8_t alpha, int32_t mode);
    // The bitmap scaled to the rectangle's width at its top. With trimRows n > 0 the bottom n
    // source rows are stretched over what is left below; otherwise what is left is filled
    // with fill (its alpha scaled by alpha) unless fill is transparent. A bitmap without
    // pixels draws nothing.
    void PaintWidthFitted(MRect rect, const MBitmap* bitmap, int32_t trimRows, const MColor& fill,
                          uint8_t alpha, int32_t mode);
    // One of the layout modes of MBitmapLayout; a value with Disabled draws nothing, an
    // unknown one throws "Invalid bitmap layout flags specified for processing.".
    void PaintBitmapLayout(MRect dest, const MBitmap* bitmap, MRect sourceRect, uint8_t layout, uint8_t alpha,
                           int32_t mode);
    // Corners kept at their size (scaled down only where the destination is too small, or by
    // a scale other than 1), edges and centre laid out by their layout modes. Returns the
    // scale used.
    double PaintNineSlice(MRect dest, const MBitmap* bitmap, MRect sourceRect, MPoint corner,
                          uint8_t centreLayout, uint8_t horizontalLayout, uint8_t verticalLayout,
                          uint8_t alpha, int32_t mode, double scale);
    // Alignment flags of the fitted painters.
    enum FitFlags : int32_t
    {
        FitLeft = 1,
        FitRight = 2,
        FitFullWidth = 4,
        FitTop = 8,
        FitBottom = 0x10,
        FitFullHeight = 0x20,
    };
    // The source rectangle fitted into target (shrunk keeping its aspect, never enlarged
    // unless a full flag asks) and aligned by the flags; a negative naturalSize.x takes the
    // natural extent from the source rectangle. Returns the rectangle drawn into, or (0, 0,
    // -1, -1) when nothing was drawn.
    MRect DrawBitmapFitted(MRect target, const MBitmap* bitmap, MRect sourceRect, int32_t flags,
                           uint8_t alpha, int32_t mode, MPoint naturalSize);
    MRect DrawMaskFitted(MRect target, MAlphaMask* mask, MRect sourceRect, int32_t flags,
                         const MColor& colour, int32_t mode, MPoint naturalSize);

    // Gradients and style shapes, from FillRectangle and the other virtual operations.
    // direction 1 runs from left to right, any other value from top to bottom.
    void FillGradient(MRect rect, const MColor& start, const MColor& end, int32_t direction, int32_t mode);
    // Types 0 to 7 of MStyleShape::GradientType; other types draw nothing.
    void FillGradientByType(MRect rect, const MColor& fill, const MColor& second, int32_t type, int32_t mode);
    // Edge colour at both ends, middle colour in the middle; direction 2 vertical.
    void FillMirroredGradient(MRect rect, const MColor& edge, const MColor& middle, int32_t direction,
                              int32_t mode);
    void PaintShape(const MStyleShape& shape);
    void PaintShapeVerticalEdges(const MStyleShape& shape, int32_t inset, bool left, bool right);
    void PaintShapeHorizontalEdges(const MStyleShape& shape, int32_t inset, bool top, bool bottom);

    // The text entry of painting code: a transparent colour or a font without a face draws
    // nothing; the rectangle moves by the total origin; with a shadow (TextShadowAlpha of the
    // face's line height) the text is drawn first one pixel right and down in the inverted
    // colour, then in the colour. Never throws.
    void AlignedTextOut(MFont* font, MRect rect, const MString& text, uint8_t flags, const MColor& colour,
                        int32_t mode);

    // The shadow alpha of a text drawn in a colour of alpha colourAlpha by a face with the
    // given line height: ((colourAlpha + 1) * strength) >> 8 when the line height exceeds
    // 10 and that product reaches 256, otherwise 0 (no shadow).
    static uint8_t TextShadowAlpha(uint8_t colourAlpha, uint8_t strength, int32_t lineHeight);
    // The sum of this drawer's origin and the origins of every drawer behind it.
    MPoint GetTotalOrigin() const;

    MDrawer* m_inner = nullptr;
    MPoint m_origin;
    MSize m_sizeOverride;
    uint8_t m_textShadow = 0;
};

// Narrows a drawer's clip rectangle for a scope and restores it at the end. Painting code
// tests IsEmpty after construction or Set and skips its drawing while it is true.
class MClipGuard
{
public:
    MClipGuard(MDrawer& drawer, MRect rect, bool intersect);
    ~MClipGuard() { Restore(); }
    MClipGuard(const MClipGuard&) = delete;
    MClipGuard& operator=(const MClipGuard&) = delete;

    // With intersect, the rectangle is first intersected with the clip saved at construction
    // (not with one an earlier Set installed). An empty result changes nothing.
    void Set(MRect rect, bool intersect);
    void Restore();
    bool IsEmpty() const { return m_empty; }

private:
    MDrawer* m_drawer;
    MRect m_saved;
    bool m_empty = false;
    bool m_armed = false;
};
