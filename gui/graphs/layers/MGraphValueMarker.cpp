/*
 * Draws one value as a line across the graph area with an optional name tag, and turns dragging of
 * the line or the tag into new values. UpdateView fills mapX and mapY from the axis ranges and the
 * visible part, and painting, hit testing and dragging all read them, so it has to run after a
 * view change and before these. PaintName leaves the tag's place in tagRect, which the event and
 * cursor code test. A press stores its contact in dragPointer, and later moves of that contact
 * write through the value pointer and fire the change event. The range selection reuses the
 * mapping and the drag state.
 */
#include "gui/graphs/layers/MGraphValueMarker.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/text/MFont.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

// Subtracting the window position puts the event into the space of the graph area and tagRect, so
// the two can be compared.
MPoint LocalPoint(MGraphEditor& editor, const MInputEvent& event)
{
    return MPoint{event.x - editor.windowPosition.x, event.y - editor.windowPosition.y};
}

// The tag's place along the axis between lo and hi: at the start (position 0), at the end
// (position 1) or centred on the position; middleSpan is its length in the middle case.
void PlaceAlong(double position, int32_t lo, int32_t hi, int32_t extent, int32_t middleSpan, int32_t& first,
                int32_t& last)
{
    // The ends are compared exactly, so 0.999 already takes the middle case.
    if (position == 0.0)
    {
        first = lo;
        last = first + extent + 7;
    }
    else if (position == 1.0)
    {
        last = hi;
        first = last - extent - 7;
    }
    else
    {
        // With lo 0, hi 199, position 0.5 and extent 20 the centre is pixel 100 and the tag starts
        // 14 before it, at 86; a middleSpan of 28 then ends it at 114.
        first = lo + int32_t(std::lround(position * (hi - lo + 1))) - (extent + 8) / 2;
        last = first + middleSpan;
    }
}
} // namespace

MGraphValueMarker::MGraphValueMarker()
{
    alphaScale = 0.9f;
}

MGraphValueMarker::~MGraphValueMarker() = default;

void MGraphValueMarker::UpdateView(MGraphEditor& editor)
{
    const MRect& g = editor.GetGraphArea();
    // With xMin 0, xMax 10, a followed view of 0.2 to 0.7 and pixels 100 to 600, the lowest
    // visible value is 2 and a unit is 100 pixels, so 4 lands on pixel 300. The Y call passes
    // bottom before top, which makes its scale negative.
    mapX.Map(xMin, xMax, HasLayerFlag(LayerFollowViewX), editor.MinX(), editor.MaxX(), g.left, g.right);
    mapY.Map(yMin, yMax, HasLayerFlag(LayerFollowViewY), editor.MinY(), editor.MaxY(), g.bottom, g.top);
    inverseSpanX = 1.0 / (xMax - xMin);
    inverseSpanY = 1.0 / (yMax - yMin);
    // The drag limits go back to the full axis range on every view update, so narrower ones have
    // to be set again afterwards.
    limitXMin = xMin;
    limitXMax = xMax;
    limitYMin = yMin;
    limitYMax = yMax;
}

MString MGraphValueMarker::FormatValue(MGraphEditor& editor, double v)
{
    return editor.FormatValue(v);
}

MString MGraphValueMarkerX::FormatValue(MGraphEditor& editor, double v)
{
    return editor.FormatXValue(v);
}

// Callers write the value first, so a handler that reads it already sees the new one.
void MGraphValueMarker::FireChange(MGraphEditor& editor)
{
    editor.Invalidate();
    MEventPayload payload{nullptr, this};
    valueChangedEvent.ExecuteImmediately(&payload);
}

// The value passes through ValueToPosition before the mapping. A subclass with a warped axis
// overrides that method and PositionToValue together; if they aren't inverses, the line drifts
// away from the pointer in a drag.
void MGraphValueMarker::PaintLine(MGraphEditor& editor, MDrawer& drawer, bool vertical)
{
    if (!value)
        return;
    const MRect& g = editor.GetGraphArea();
    MClipGuard clip(drawer, g, true);
    // Returning here leaves tagRect as an earlier paint set it, so the tag can still be grabbed.
    if (clip.IsEmpty())
        return;
    const MColor colour = GetColor(drawer);
    MPen pen{colour, 1, kAlphaBlend};
    if (markerOptions & ThickLine)
        pen.width = drawer.ScaleX(3);
    MRect line;
    if (vertical)
    {
        const double x = mapX.ToPixel(ValueToPosition(*value));
        drawer.Line(MPointF{float(x), float(g.top)}, MPointF{float(x), float(g.bottom)}, pen);
        // The line is drawn at its fractional position, while the tag is laid out from the nearest
        // whole pixel.
        const int32_t rx = int32_t(std::lround(x));
        line = MRect{rx, g.top, rx, g.bottom};
    }
    else
    {
        const double y = mapY.ToPixel(ValueToPosition(*value));
        drawer.Line(MPointF{float(g.left), float(y)}, MPointF{float(g.right), float(y)}, pen);
        const int32_t ry = int32_t(std::lround(y));
        line = MRect{g.left, ry, g.right, ry};
    }
    if (IsDragging() && showHint)
        editor.SetHint(this, FormatValue(editor, *value), MColor{});
    PaintName(editor, drawer, line, vertical);
}

void MGraphValueMarker::PaintName(MGraphEditor& editor, MDrawer& drawer, MRect line, bool vertical)
{
    // The inverted rectangle stands for no tag. Both early returns below leave it so, and the
    // marker can then be grabbed by its line alone.
    tagRect = MRect{0, 0, -1, -1};
    if (!HasLayerFlag(LayerShowName) || name.IsEmpty())
        return;
    MFont* font = drawer.GetFont(-1);
    if (!font)
        return;
    const MSize extent = font->GetTextExtent(name);
    const int32_t w = extent.width, h = extent.height;
    const MColor fill = GetColor(drawer);
    // The weights add up to 65535, so the shift brings the sum back to 0..254. Pure green gives
    // 149 and gets black text, pure red gives 76 and gets white.
    const int32_t luminance = (fill.r * 19595 + fill.g * 38469 + fill.b * 7471) >> 16;
    const MColor text = luminance >= 128 ? MColor::FromRGBA(0, 0, 0, fill.a) : MColor::FromRGBA(255, 255, 255, fill.a);
    const MRect& g = editor.GetGraphArea();
    MRect r;
    if (vertical)
    {
        const int32_t x = line.left;
        // 0 centres the tag on the line, 255 puts it to the left, and other values put it to the
        // right. With x 100 and a text 20 wide, 0 gives 89 to 110.
        if (tagSide == 0)
        {
            r.left = x - (w + 2) / 2;
            r.right = r.left + w + 1;
        }
        else if (tagSide == 255)
        {
            r.left = x - w - 2;
            r.right = x;
        }
        else
        {
            r.left = x;
            r.right = x + w + 2;
        }
        PlaceAlong(tagPosition, g.top, g.bottom, h, h + 7, r.top, r.bottom);
        // The fill reaches past r by two pixels sideways and one up and down; tagRect keeps r
        // without this margin.
        drawer.FillRectangle(MRect{r.left - 2, r.top - 1, r.right + 2, r.bottom + 1}, fill, kAlphaBlend);
    }
    else
    {
        const int32_t y = line.top;
        // Pixel rows grow downwards, so 255 hangs the tag below the line, 1 sets it above and 0
        // centres it.
        if (tagSide == 255)
        {
            r.top = y;
            r.bottom = y + h + 2;
        }
        else if (tagSide == 0)
        {
            r.top = y - (h + 2) / 2;
            r.bottom = r.top + h + 1;
        }
        else if (tagSide == 1)
        {
            r.top = y - h - 2;
            r.bottom = y;
        }
        else
            r.top = r.bottom = y;
        const int32_t where = tagPosition == 0.0 ? 0 : tagPosition == 1.0 ? 1 : 2;
        PlaceAlong(tagPosition, g.left, g.right, w, w + 8, r.left, r.right);
        // half is how far a pointed end sticks out past the text box. A centred tag with text 12
        // high runs 13 rows from top to bottom, which gives 7.
        const int32_t half = (r.bottom - r.top + 1) / 2, mid = (r.top + r.bottom) / 2;
        const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
        // Sides other than 255, 0 and 1 have no height: the ends take the centred shape, and
        // between the ends nothing is filled.
        const int32_t side = (tagSide == 255 || tagSide == 0 || tagSide == 1) ? tagSide : (where == 2 ? -1 : 0);
        MPointArray points;
        auto add = [&](int32_t px, int32_t py) { points.Add(MPoint{px, py}); };
        // At position 0 only the right end tapers, at 1 only the left, in between both. The tip
        // lies on the marker's line: at the top edge for a tag below it, at the bottom edge for
        // one above, and at mid for a centred one.
        if (side == 255 && where == 0)
            add(L, T), add(L, B), add(R, B), add(R + half, T);
        else if (side == 0 && where == 0)
            add(L, T), add(L, B), add(R, B), add(R + half, mid), add(R, T);
        else if (side == 1 && where == 0)
            add(L, T), add(L, B), add(R + half, B), add(R, T);
        else if (side == 255 && where == 1)
            add(R, T), add(R, B), add(L, B), add(L - half, T);
        else if (side == 0 && where == 1)
            add(R, T), add(R, B), add(L, B), add(L - half, mid), add(L, T);
        else if (side == 1 && where == 1)
            add(R, T), add(R, B), add(L - half, B), add(L, T);
        else if (side == 255)
            add(L, B), add(R, B), add(R + half, T), add(L - half, T);
        else if (side == 0)
            add(L, B), add(R, B), add(R + half, mid), add(R, T), add(L, T), add(L - half, mid);
        else if (side == 1)
            add(L, T), add(R, T), add(R + half, B), add(L - half, B);
        if (points.GetCount() >= 3)
            drawer.FillPolygon(points, fill, kAlphaBlend, MPoint{});
    }
    tagRect = r;
    drawer.AlignedTextOut(font, r, name, 0x19, text, kAlphaBlend);
}

int32_t MGraphValueMarker::HandleEvent(MGraphEditor& editor, MInputEvent& event, bool vertical)
{
    if (!value)
        return 0;
    const MPoint p = LocalPoint(editor, event);
    const MGraphAxisMapping& map = vertical ? mapX : mapY;
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    {
        const int32_t linePixel = int32_t(map.ToPixel(ValueToPosition(*value)));
        const int32_t along = vertical ? p.x : p.y;
        // The tag and a strip on both sides of the line serve as the handle. The distance must be
        // below the scaled 8, so where that is 8 pixels, a press 7 away still grabs.
        if (MRectContainsPoint(tagRect, p) || std::abs(linePixel - along) < editor.ScaleX(8))
        {
            anchor = p;
            // Keeps the line from jumping to the pointer. Pressed at 103 with the line at 100, the
            // offset is -3, and a move to 110 puts the line at 107.
            grabOffset = linePixel - along;
            dragPointer = event.contact;
            return 1;
        }
        return 0;
    }
    case MInputEvent::LeftUp:
        // Only the contact that began the drag can end it; releases of other contacts are passed
        // on.
        if (IsDragging() && event.contact == dragPointer)
        {
            dragPointer = -1;
            return 1;
        }
        return 0;
    case MInputEvent::Move:
    {
        if (!IsDragging() || event.contact != dragPointer)
            return 0;
        if (event.state & MInputEvent::Ctrl)
        {
            // Fine dragging: a small step per pixel, the pointer held at its anchor.
            const int32_t moved = vertical ? p.x - anchor.x : anchor.y - p.y;
            // Fifty pixels change the position by 0.01. For Y, moved is positive upwards, against
            // the direction of the pixel rows.
            const double c = std::clamp(ValueToPosition(*value) + moved * 2e-4, 0.0, 1.0);
            *value = PositionToValue(c);
            // A contact above 0 takes its new place as the anchor. Otherwise the pointer is sent
            // back to the anchor, so the next move is again measured from there.
            if (p.x != anchor.x || p.y != anchor.y)
                anchor = event.contact > 0 ? p : editor.SetMousePosition(anchor, p, false);
        }
        else
        {
            const int32_t along = vertical ? p.x : p.y;
            // The limits may run downwards, and std::clamp needs the lower bound first, hence the
            // min and max below.
            const double lo = vertical ? limitXMin : limitYMin, hi = vertical ? limitXMax : limitYMax;
            const double c = std::clamp(map.ToCoordinate(double(along + grabOffset)), std::min(lo, hi),
                                        std::max(lo, hi));
            *value = PositionToValue(c);
            anchor = p;
        }
        // Fires on each move of the dragging contact, even when clamping left the value unchanged.
        FireChange(editor);
        return 1;
    }
    default:
        return 0;
    }
}

int32_t MGraphValueMarker::CursorAt(MGraphEditor& editor, MPoint point, bool vertical)
{
    const int32_t along = vertical ? MControl::CursorArrowLR : MControl::CursorArrowUD;
    // A running drag keeps its cursor wherever the pointer is, since clamping can leave the line
    // far behind it.
    if (IsDragging())
        return (editor.GetKeyState() & MInputEvent::Ctrl) ? MControl::CursorHollow : along;
    if (!value)
        return -1;
    const MGraphAxisMapping& map = vertical ? mapX : mapY;
    const int32_t linePixel = int32_t(map.ToPixel(ValueToPosition(*value)));
    const int32_t at = vertical ? point.x : point.y;
    // The same test as on LeftDown, so the arrows show just where a press would grab; the two have
    // to change together.
    if (MRectContainsPoint(tagRect, point) || std::abs(linePixel - at) < editor.ScaleX(8))
        return along;
    return -1;
}

// --- range selection ---

MGraphRangeSelection::MGraphRangeSelection() = default;

void MGraphRangeSelection::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    const MRect& g = editor.GetGraphArea();
    MClipGuard clip(drawer, g, true);
    if (clip.IsEmpty())
        return;
    // A drag may run to the left of its start, so the ends are sorted before the band is drawn.
    const double a = std::min(*startValue, *endValue), b = std::max(*startValue, *endValue);
    const int32_t left = int32_t(std::lround(mapX.ToPixel(ValueToPosition(a))));
    const int32_t right = int32_t(std::lround(mapX.ToPixel(ValueToPosition(b))));
    drawer.FillRectangle(MRect{left, g.top, right, g.bottom}, GetColor(drawer), kAlphaBlend);
}

int32_t MGraphRangeSelection::OnEvent(MGraphEditor& editor, MInputEvent& event)
{
    if (!(selectionOptions & SelectWithMouse))
        return 0;
    const MPoint p = LocalPoint(editor, event);
    const bool down = event.type == MInputEvent::LeftDown;
    const bool ours = IsDragging() && event.contact == dragPointer;
    if (event.type == MInputEvent::LeftUp && ours)
    {
        dragPointer = -1;
        return 1;
    }
    // A left press anywhere begins a new selection, even while another contact drags; moves count
    // only from the contact that holds the drag.
    if (!down && !(event.type == MInputEvent::Move && ours))
        return 0;
    const double c = std::clamp(mapX.ToCoordinate(p.x), std::min(limitXMin, limitXMax), std::max(limitXMin, limitXMax));
    *endValue = PositionToValue(c);
    endValid = 1;
    // A press makes both ends equal, so the end has to be written before this copy. Pointing
    // startValue back at the layer's own storage leaves a double it pointed to elsewhere
    // untouched.
    if (down)
    {
        startStorage = *endValue;
        startValue = &startStorage;
    }
    anchor = p;
    dragPointer = event.contact;
    FireChange(editor);
    return 1;
}
