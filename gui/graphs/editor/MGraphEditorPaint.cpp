// Painting of the graph editor: axis lines, labels of the three axes (from a grid or evenly
// spaced), grid lines (recorded for snapping), diagonals, the layers, the crosshair, the text
// tag and the zoom rectangle.

#include "gui/graphs/editor/MGraphEditor.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/text/MFont.h"
#include "gui/graphs/editor/MGraphColours.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "gui/styles/MStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

using MGraphColours::Contrast;
using MGraphColours::WithAlpha;

// The line is a filled rectangle one pixel wide, as rectangle edges are inclusive. Its ends may be
// given in either order.
void VerticalLine(MDrawer& drawer, int32_t x, int32_t top, int32_t bottom, MColor colour)
{
    drawer.FillRectangle(MRect{x, std::min(top, bottom), x, std::max(top, bottom)}, colour, kAlphaBlend);
}

void HorizontalLine(MDrawer& drawer, int32_t y, int32_t left, int32_t right, MColor colour)
{
    drawer.FillRectangle(MRect{std::min(left, right), y, std::max(left, right), y}, colour, kAlphaBlend);
}

void Text(MDrawer& drawer, MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour)
{
    drawer.AlignedTextOut(font, rect, text, flags, colour, kAlphaBlend);
}

// Placed labels drawn from private copies of their captions in the label colour.
void PaintLabels(MDrawer& drawer, MGraphGridLayout& layout, MColor colour, int32_t fontIndex, uint8_t alignment,
                 bool overrideAlignment)
{
    for (MGraphGridLabel& label : layout.labels)
    {
        // Caption settings are changed below, so the work is done on a private copy; otherwise the
        // colour and font chosen here could leak into other users of the same caption.
        MCaptionRef copy(label.caption);
        MCaption& caption = copy.MakePrivate();
        caption.m_textColourIndex = -1;
        caption.m_explicitColour = colour;
        // A font index of -1 keeps the font the caption brought along.
        if (fontIndex != -1)
            caption.m_fontIndex = fontIndex;
        // Only the two lowest bits are replaced and the other layout flags survive: 0x19 with
        // alignment 2 becomes 0x1A.
        if (overrideAlignment)
            caption.m_textLayoutFlags = uint8_t((caption.m_textLayoutFlags & ~0x03) | alignment);
        caption.Paint(copy, drawer, label.rect, nullptr, 255);
    }
}
} // namespace

// Takes effect only when called while the layers paint: PaintDecorations clears the text before
// them and draws it after them. If several layers ask, the last one painted wins. The layer
// argument is not used.
void MGraphEditor::SetHint(MGraphLayer*, const MString& text, MColor colour)
{
    m_hintText = text;
    m_hintColour = colour;
    m_hintPosition = MPoint{kHintAtMouse, kHintAtMouse};
}

void MGraphEditor::PaintContent(MDrawer& drawer)
{
    const MRect& g = m_graphArea;
    if (g.IsEmpty())
        return;
    try
    {
        // The event runs before colours, spacings and options are read, so a handler can still
        // adjust those settings for this very paint.
        MEventPayload payload{nullptr, this};
        paintEvent.ExecuteImmediately(&payload);

        const MColor c1 = drawer.GetColor(1);
        // A label colour with alpha 0 means "take it from the style". The style's alpha is scaled
        // by that of colour 1, and the added one keeps full opacity exact: a metric of 128 with
        // alpha 255 gives 128 * 256 >> 8 = 128.
        const MColor label = labelColour.a != 0
                                 ? labelColour
                                 : WithAlpha(c1, (drawer.GetMetric(MStyle::GraphUnitsAlpha) * (c1.a + 1)) >> 8);
        MColor major, minor;
        if (gridColour.a != 0)
        {
            major = gridColour;
            // Minor lines get half the alpha of the chosen grid colour, so 255 becomes 128.
            minor = WithAlpha(gridColour, (gridColour.a + 1) >> 1);
        }
        else
        {
            major = WithAlpha(Contrast(c1), (drawer.GetMetric(MStyle::GraphGridAlpha) * (c1.a + 1)) >> 8);
            minor = WithAlpha(Contrast(c1), (drawer.GetMetric(MStyle::GraphGridSmallAlpha) * (c1.a + 1)) >> 8);
        }
        const int32_t sx = ScaleX(labelSpacingX), sy = ScaleY(labelSpacingY);
        MFont* font = drawer.GetFont(3);
        const MRect client = clientRect;

        if (optionsB & AxisLines)
        {
            const MPen pen{label, 1, kAlphaBlend};
            drawer.Line(MPoint{g.left, g.bottom}, MPoint{g.right, g.bottom}, pen);
            drawer.Line(MPoint{g.left, g.top}, MPoint{g.left, g.bottom}, pen);
        }
        // The snap lines belong to one paint and are collected again by the axis painters. The
        // sorted flags have to be reset with them, because Snap adds the axis ends and sorts only
        // while its flag is false.
        m_snapX.clear();
        m_snapX.shrink_to_fit();
        m_snapY.clear();
        m_snapY.shrink_to_fit();
        m_snapXSorted = m_snapYSorted = false;
        {
            // The lock covers the axes and their grids only; it is released before the layers
            // paint.
            MLockGuard guard(paintLock);
            PaintAxisX(drawer, client, label, major, minor, sx, sy, font);
            PaintAxisY(drawer, client, label, major, minor, sx, sy, font);
            PaintAxisY2(drawer, client, label, font);
        }
        // This call stays inside the try block, so an exception from a layer ends the current
        // paint instead of leaving the method. Whatever would have been drawn after it is missing
        // until the next paint.
        PaintDecorations(drawer, 3);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MGraphEditor::Paint axes");
    }
}

// Draws major lines at the labels and minor lines either where the grid asks for them or evenly
// between the labels. The value of each line drawn is recorded for Snap, horizontal lines for Y
// and vertical ones for X.
void MGraphEditor::PaintGridLines(MDrawer& drawer, bool horizontal,
                                  const std::vector<std::pair<double, double>>& labels,
                                  const std::vector<std::pair<double, double>>& lines, MColor major, MColor minor)
{
    // labels and lines: (pixel, value) pairs; labels sorted by pixel.
    const MRect& g = m_graphArea;
    std::vector<double>& snap = horizontal ? m_snapY : m_snapX;
    const int32_t minorCount = horizontal ? minorLinesY : minorLinesX;
    auto line = [&](int32_t p, MColor colour)
    {
        if (horizontal)
            HorizontalLine(drawer, p, g.left, g.right, colour);
        else
            VerticalLine(drawer, p, g.top, g.bottom, colour);
    };
    const int32_t n = int32_t(labels.size());
    // The axis line stands in for the first and the last grid line.
    const int32_t skip = (optionsB & AxisLines) ? 1 : 0;
    // With axis lines on, five labels give major lines at indices 1 to 3 only. The two left out
    // are not recorded either.
    for (int32_t i = skip; i <= n - 1 - skip; ++i)
    {
        line(int32_t(labels[size_t(i)].first), major);
        snap.push_back(labels[size_t(i)].second);
    }
    if (lines.empty())
    {
        // Without lines from the grid, each gap between labels is split into minorCount parts.
        // Four parts between pixels 100 and 140 with values 0.2 and 0.4 give lines at 110, 120 and
        // 130 with values 0.25, 0.3 and 0.35. A count of 1 or less skips the loop, and so the
        // division by it.
        for (int32_t k = 1; k < n; ++k)
        {
            const int32_t p0 = int32_t(labels[size_t(k - 1)].first), p1 = int32_t(labels[size_t(k)].first);
            const double v0 = labels[size_t(k - 1)].second, v1 = labels[size_t(k)].second;
            for (int32_t j = 1; j < minorCount; ++j)
            {
                line(p0 + j * (p1 - p0) / minorCount, minor);
                snap.push_back(v0 + j * (v1 - v0) / minorCount);
            }
        }
    }
    else
        for (const auto& [pixel, value] : lines)
        {
            line(int32_t(pixel), minor);
            snap.push_back(value);
        }
}

// Prefers a grid, the override before the regular one. If there is none, or its Paint returns
// false, evenly spaced labels and lines are drawn instead.
void MGraphEditor::PaintAxisX(MDrawer& drawer, const MRect& client, MColor label, MColor major, MColor minor,
                              int32_t sx, int32_t sy, MFont* font)
{
    const MRect& g = m_graphArea;
    const MRect area{g.left, g.bottom + 1, g.right, client.bottom};
    if (MGraphGridBase* grid = gridXOverride ? gridXOverride : gridX)
    {
        MGraphGridLayout layout;
        MGraphGridPaintOptions options;
        options.gap = 4;
        options.showLabels = (optionsA & LabelsX) != 0;
        if (grid->Paint(drawer, area, 1, layout, options, MinX(), MaxX(), 3))
        {
            // The clip spans the graph area and the label strip below it, since both the labels
            // and the grid lines are drawn under it.
            MClipGuard clip(drawer, MRect{g.left, g.top, g.right, client.bottom}, true);
            if (clip.IsEmpty())
                return;
            if (optionsA & LabelsX)
                PaintLabels(drawer, layout, label, -1, 0, false);
            if (optionsB & GridVertical)
            {
                std::vector<std::pair<double, double>> labels;
                for (const MGraphGridLabel& l : layout.labels)
                    labels.emplace_back(std::trunc(l.pixel), l.value);
                PaintGridLines(drawer, false, labels, layout.lines, major, minor);
            }
            // A grid that painted has the final say; going on would draw the evenly spaced labels
            // over its own.
            return;
        }
    }
    // The values at the two edges of the view: an axis from 0 to 100 seen from 0.25 to 0.75 runs
    // from 25 to 75.
    const double lo = axisXMin + (axisXMax - axisXMin) * MinX();
    const double hi = axisXMin + (axisXMax - axisXMin) * MaxX();
    const int32_t w = g.right - g.left + 1;
    const int32_t n = sx > 0 ? w / sx : 0;
    if (optionsA & LabelsX)
    {
        Text(drawer, font, area, m_xFormatter(*this, lo), 0x18, label);
        Text(drawer, font, area, m_xFormatter(*this, hi), 0x1A, label);
        // The ends already have their labels, so only the inner ones follow. A width of 300 with
        // spacing 60 gives n = 5 and labels at offsets 60, 120, 180 and 240. The product is formed
        // in 64 bits before the division.
        for (int32_t i = 1; i < n; ++i)
        {
            const int32_t x = int32_t(int64_t(i) * w / n) + g.left;
            Text(drawer, font, MRect{x - labelSpacingX, g.bottom + 1, x + labelSpacingX, client.bottom},
                 m_xFormatter(*this, lo + i * (hi - lo) / n), 0x19, label);
        }
    }
    if ((optionsB & GridVertical) && sx > 0 && sy > 0)
    {
        const int32_t m = std::max(1, sx / sy);
        const int64_t count = int64_t(m) * (w / sx) * minorLinesX;
        for (int64_t i = 1; i < count; ++i)
            VerticalLine(drawer, int32_t(i * w / count) + g.left, g.top, g.bottom,
                         minorLinesX > 0 && i % minorLinesX == 0 ? major : minor);
    }
}

void MGraphEditor::PaintAxisY(MDrawer& drawer, const MRect& client, MColor label, MColor major, MColor minor,
                              int32_t sx, int32_t sy, MFont* font)
{
    const MRect& g = m_graphArea;
    const MRect area{client.left, g.top, g.left - 4, g.bottom};
    // Without this option the labels span the whole axis, whatever part of it the view shows.
    const bool follow = (optionsA & LabelsYFollowView) != 0;
    if (MGraphGridBase* grid = gridYOverride ? gridYOverride : gridY)
    {
        MGraphGridLayout layout;
        MGraphGridPaintOptions options;
        options.gap = 4;
        options.showLabels = (optionsA & LabelsY) != 0;
        if (grid->Paint(drawer, area, 2, layout, options, follow ? MinY() : 0.0, follow ? MaxY() : 1.0, 3))
        {
            MClipGuard clip(drawer, MRect{client.left, g.top, g.right, g.bottom}, true);
            if (clip.IsEmpty())
                return;
            // The alignment bits are forced to 2, the same low bits that the evenly spaced labels
            // below pass in their flags.
            if (optionsA & LabelsY)
                PaintLabels(drawer, layout, label, -1, 0x02, true);
            if (optionsB & GridHorizontal)
            {
                // Labels come sorted along the axis from the bottom; the lines between them
                // are spread over the truncated pixels the same way.
                std::vector<std::pair<double, double>> labels;
                for (const MGraphGridLabel& l : layout.labels)
                    labels.emplace_back(std::trunc(l.pixel), l.value);
                PaintGridLines(drawer, true, labels, layout.lines, major, minor);
            }
            return;
        }
    }
    const double lo = follow ? axisYMin + (axisYMax - axisYMin) * MinY() : axisYMin;
    const double hi = follow ? axisYMin + (axisYMax - axisYMin) * MaxY() : axisYMax;
    const int32_t h = g.bottom - g.top + 1;
    const int32_t n = sy > 0 ? h / sy : 0;
    if (optionsA & LabelsY)
    {
        Text(drawer, font, area, m_yFormatter(*this, lo), 0x16, label);
        Text(drawer, font, area, m_yFormatter(*this, hi), 0x12, label);
        for (int32_t i = 1; i < n; ++i)
        {
            // Screen pixels grow downwards, so the offset is subtracted from the bottom edge. With
            // height 240 and spacing 30, the first inner label sits 30 pixels up and shows the
            // value an eighth of the way from lo to hi.
            const int32_t y = g.bottom - int32_t(int64_t(i) * h / n);
            Text(drawer, font, MRect{client.left, y - 10, g.left - 4, y + 10},
                 m_yFormatter(*this, lo + i * (hi - lo) / n), 0x1A, label);
        }
    }
    // Both spacings have to be positive because each is a divisor below. With spacings 60 and 30,
    // sy / sx is 0 and m is raised to 1, so a height of 240 and four minor parts give 32 steps
    // with every fourth line major.
    if ((optionsB & GridHorizontal) && sx > 0 && sy > 0)
    {
        const int32_t m = std::max(1, sy / sx);
        const int64_t count = int64_t(m) * (h / sy) * minorLinesY;
        for (int64_t i = 1; i < count; ++i)
            HorizontalLine(drawer, g.bottom - int32_t(i * h / count), g.left, g.right,
                           minorLinesY > 0 && i % minorLinesY == 0 ? major : minor);
    }
}

// Paints labels only: this axis draws no grid lines and records nothing for snapping. LabelsY2 is
// consulted only when no grid has painted the axis.
void MGraphEditor::PaintAxisY2(MDrawer& drawer, const MRect& client, MColor label, MFont* font)
{
    const MRect& g = m_graphArea;
    const MRect area{g.right + 4, g.top, client.right, g.bottom};
    const bool follow = (optionsB & LabelsY2FollowView) != 0;
    if (MGraphGridBase* grid = gridY2Override ? gridY2Override : gridY2)
    {
        MGraphGridLayout layout;
        MGraphGridPaintOptions options;
        options.gap = 4;
        options.showLabels = true;
        if (grid->Paint(drawer, area, 2, layout, options, follow ? MinY() : 0.0, follow ? MaxY() : 1.0, -1))
        {
            MClipGuard clip(drawer, MRect{g.right, g.top, client.right, g.bottom}, true);
            // Font 3 replaces the captions' own, the same index PaintContent uses for the evenly
            // spaced labels.
            if (!clip.IsEmpty())
                PaintLabels(drawer, layout, label, 3, 0x00, true);
            return;
        }
    }
    if (!(optionsA & LabelsY2))
        return;
    const double lo = follow ? axisY2Min + (axisY2Max - axisY2Min) * MinY() : axisY2Min;
    const double hi = follow ? axisY2Min + (axisY2Max - axisY2Min) * MaxY() : axisY2Max;
    Text(drawer, font, area, m_y2Formatter(*this, lo), 0x14, label);
    Text(drawer, font, area, m_y2Formatter(*this, hi), 0x10, label);
    const int32_t h = g.bottom - g.top + 1;
    const int32_t sy = ScaleY(labelSpacingY);
    const int32_t n = sy > 0 ? h / sy : 0;
    for (int32_t i = 1; i < n; ++i)
    {
        const int32_t y = g.bottom - int32_t(int64_t(i) * h / n);
        Text(drawer, font, MRect{g.right + 4, y - 10, client.right, y + 10},
             m_y2Formatter(*this, lo + i * (hi - lo) / n), 0x18, label);
    }
}

// Two passes, each from the last layer to the first. With layers A, B and C where B is marked as
// on top, the order is C, A, B. Layers with a control of their own are left out, as that control
// paints them.
void MGraphEditor::PaintLayers(MDrawer& drawer)
{
    bool anyOnTop = false;
    // The test comes before the decrement, so the unsigned index cannot wrap and an empty list
    // runs no pass.
    for (size_t i = m_layers.size(); i-- > 0;)
    {
        MGraphLayer* layer = m_layers[i];
        if (layer->HasLayerFlag(MGraphLayer::LayerOnTop))
        {
            anyOnTop = true;
            continue;
        }
        if (layer->HasLayerFlag(MGraphLayer::LayerVisible) && !layer->ownControl)
            layer->Paint(*this, drawer);
    }
    if (anyOnTop)
        for (size_t i = m_layers.size(); i-- > 0;)
        {
            MGraphLayer* layer = m_layers[i];
            if (layer->HasLayerFlag(MGraphLayer::LayerVisible) && layer->HasLayerFlag(MGraphLayer::LayerOnTop) &&
                !layer->ownControl)
                layer->Paint(*this, drawer);
        }
}

void MGraphEditor::PaintDecorations(MDrawer& drawer, int32_t)
{
    const MRect& g = m_graphArea;
    const double spanX = MaxX() - MinX(), spanY = MaxY() - MinY();
    // Maps fractions to pixels so that the ends of the view land exactly on the edges of the area.
    // It divides by the spans, so the view needs some extent on both axes.
    auto pixel = [&](double f, double gy)
    {
        return MPoint{int32_t(g.left + (f - MinX()) * (g.right - g.left) / spanX),
                      int32_t(g.bottom - (gy - MinY()) * (g.bottom - g.top) / spanY)};
    };
    if (optionsB & (Diagonal | DiagonalDown))
    {
        const MColor c1 = drawer.GetColor(1);
        const MColor major =
            gridColour.a != 0 ? gridColour
                              : WithAlpha(Contrast(c1), (drawer.GetMetric(MStyle::GraphGridAlpha) * (c1.a + 1)) >> 8);
        // In a zoomed view a line can begin or end far outside the graph area; the clip keeps it
        // off the labels.
        MClipGuard clip(drawer, g, true);
        if (!clip.IsEmpty())
        {
            const MPen pen{major, 1, kAlphaBlend};
            if (optionsB & Diagonal)
                drawer.Line(pixel(axisXMin, axisYMin), pixel(axisXMax, axisYMax), pen);
            if (optionsB & DiagonalDown)
                drawer.Line(pixel(axisXMin, axisYMax), pixel(axisXMax, axisYMin), pen);
        }
    }

    // The hint is cleared and the mouse recorded before the layers paint. Layers may then set a
    // new hint, and the crosshair, the readout and the tag use one mouse position throughout the
    // paint.
    m_hintText = MString();
    m_mouse = GetMousePosition();
    PaintLayers(drawer);

    const MPoint& mouse = m_mouse;
    const bool mouseInside = mouse.x >= g.left && mouse.x <= g.right && mouse.y >= g.top && mouse.y <= g.bottom;
    if (((optionsB & CrosshairVertical) || (optionsC & CrosshairHorizontal)) && mouseInside)
    {
        MColor colour = drawer.GetColor(1);
        // Scales the alpha by 80 / 256, so a fully opaque colour ends up at 80.
        colour.a = uint8_t((80 * colour.a + 80) >> 8);
        if (optionsC & CrosshairHorizontal)
            HorizontalLine(drawer, mouse.y, g.left, g.right, colour);
        if (optionsB & CrosshairVertical)
            VerticalLine(drawer, mouse.x, g.top, g.bottom, colour);
    }

    // A layer's hint takes precedence over the readout of the point under the mouse.
    if (!m_hintText.IsEmpty())
    {
        // PaintHint may write a replacement into the colour it is given, so it gets a copy and the
        // stored request stays unchanged.
        MColor colour = m_hintColour;
        PaintHint(drawer, m_hintText, colour, m_hintPosition);
    }
    else if ((optionsB & HoverReadout) && mouseInside && g.right > g.left && g.bottom > g.top)
    {
        // Goes from pixel to fraction to axis value. With an area from 100 to 300, the mouse at
        // 150, a view of 0.2 to 0.6 and an axis from 0 to 10, the fraction is 0.2 + 0.4 * 50 / 200
        // = 0.3 and the value 3. The condition above rules out a division by zero.
        const double x = axisXMin + (axisXMax - axisXMin) * (MinX() + spanX * (mouse.x - g.left) / (g.right - g.left));
        const double y =
            axisYMin + (axisYMax - axisYMin) * (MinY() + spanY * (g.bottom - mouse.y) / double(g.bottom - g.top));
        MColor colour;
        PaintHint(drawer, m_pointFormatter(*this, x, y), colour, MPoint{kHintAtMouse, kHintAtMouse});
    }

    if (optionsA & ZoomRectangle)
    {
        auto rounded = [&](double f, double gy)
        {
            return MPoint{int32_t(std::lround(g.left + (f - MinX()) * (g.right - g.left) / spanX)),
                          int32_t(std::lround(g.bottom - (gy - MinY()) * (g.bottom - g.top) / spanY))};
        };
        const MPoint a = rounded(dragStartX, dragStartY), b = rounded(dragEndX, dragEndY);
        // The drag ends are put in order only on release, so until then the start may lie to the
        // right of or below the current point.
        const MRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        PaintSelectionBox(drawer, box, 4);
    }
}

// Puts the tag below and to the right of the point if it fits, else on the other side, but never
// beyond the top or left edge. With an area from 0 to 200, a point at y = 190, height 20 and
// offset 20, the top would be 210; the tag flips to 190 - 20 - 1 - 20 = 149 and covers 149 to 168.
// A tag larger than the area starts at its top or left edge.
MRect MGraphEditor::PlaceHintRect(MPoint point, MSize size, bool offsetX, bool offsetY)
{
    const MRect& g = m_graphArea;
    const int32_t s20 = ScaleX(20);
    MRect r;
    r.top = std::max(point.y, g.top) + (offsetY ? s20 : 0);
    if (r.top + size.height > g.bottom)
        r.top = std::max(g.top, std::min(point.y, g.bottom) - size.height - 1 - (offsetY ? s20 : 0));
    r.bottom = r.top + size.height - 1;
    r.left = std::max(point.x, g.left) + (offsetX ? s20 : 0);
    if (r.left + size.width > g.right)
        r.left = std::max(g.left, std::min(point.x, g.right) - size.width - 1 - (offsetX ? s20 : 0));
    r.right = r.left + size.width - 1;
    return r;
}

void MGraphEditor::PaintHint(MDrawer& drawer, const MString& text, MColor& colour, MPoint position)
{
    MFont* font = drawer.GetFont(-1);
    MSize extent = font ? font->GetTextExtent(text) : MSize{};
    // Two pixels on each side, exactly what PaintTag takes off for the frame and the inner margin.
    extent.width += 4;
    extent.height += 4;
    const bool atMouse = position.x == kHintAtMouse;
    // The offset keeps the tag clear of the pointer and is not applied to an explicit position.
    // Only x decides whether the tag goes to the mouse.
    const MRect rect = PlaceHintRect(atMouse ? m_mouse : position, extent, atMouse, atMouse);
    // Alpha 0 stands for no colour chosen. The replacement is also written back to the caller
    // through the reference.
    if (colour.a == 0)
    {
        const MColor c1 = drawer.GetColor(1);
        colour = Contrast(c1);
        colour.a = c1.a;
    }
    const MColor inverse = Contrast(colour);
    // Turns the contrast colour into a grey by weighted brightness in 16-bit fixed point. The
    // weights add up to 65535, so the result stays within 0 to 254 and fits the byte; pure red
    // gives 19595 * 255 >> 16 = 76.
    const uint8_t grey = uint8_t((19595 * inverse.r + 38469 * inverse.g + 7471 * inverse.b) >> 16);
    PaintTag(drawer, text, colour, MColor{grey, grey, grey, colour.a}, font, rect);
}

void MGraphEditor::PaintTag(MDrawer& drawer, const MString& text, MColor& textColour, MColor boxColour, MFont* font,
                            MRect rect)
{
    if (textColour.a == 0)
        textColour = Contrast(drawer.GetColor(1));
    drawer.Rectangle(rect, boxColour, kAlphaBlend);
    // The fill starts one pixel inside the frame, so the translucent frame is not blended twice.
    // The text is inset by another pixel.
    rect = MRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    drawer.FillRectangle(rect, WithAlpha(boxColour, (100 * boxColour.a + 100) >> 8), kAlphaBlend);
    rect = MRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    drawer.AlignedTextOut(font, rect, text, 0, textColour, kAlphaBlend);
}

void MGraphEditor::PaintSelectionBox(MDrawer& drawer, MRect rect, int32_t colourIndex)
{
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
    const MColor colour = drawer.GetColor(colourIndex);
    // The fill covers the whole box at a low alpha, 50 for an opaque colour, and the opaque frame
    // drawn afterwards replaces its edge.
    drawer.FillRectangle(rect, WithAlpha(colour, (50 * colour.a + 50) >> 8), kAlphaBlend);
    drawer.Rectangle(rect, WithAlpha(colour, 255), kAlphaBlend);
}

// Returns the line nearest to x, or x itself if no lines were recorded. Lines are sorted on the
// first query after a paint, not during it.
double MGraphEditor::Snap(std::vector<double>& lines, bool& sorted, double x)
{
    if (lines.empty())
        return x;
    if (!sorted)
    {
        // The axis ends become snap targets too. With them the list holds at least three entries,
        // so n - 2 below is a valid index with a right neighbour.
        lines.push_back(0.0);
        lines.push_back(1.0);
        std::sort(lines.begin(), lines.end());
        sorted = true;
    }
    // The neighbours a[i] <= x <= a[i + 1]; entries within 1e-10 of x count as equal.
    const size_t n = lines.size();
    size_t i;
    if (x < lines.front())
        i = 0;
    else if (x > lines.back())
        i = n - 2;
    else
    {
        const auto upper = std::upper_bound(lines.begin(), lines.end(), x + 1e-10);
        i = size_t(std::max<ptrdiff_t>(0, (upper - lines.begin()) - 1));
        i = std::min(i, n - 2);
    }
    // In the same example 0.25 wins with a distance of 0.05 against 0.2. On a tie the upper line
    // is taken, so 0.375 snaps to 0.5.
    return std::fabs(x - lines[i]) < std::fabs(x - lines[i + 1]) ? lines[i] : lines[i + 1];
}

double MGraphEditor::SnapX(double fraction)
{
    return Snap(m_snapX, m_snapXSorted, fraction);
}

double MGraphEditor::SnapY(double fraction)
{
    return Snap(m_snapY, m_snapYSorted, fraction);
}
