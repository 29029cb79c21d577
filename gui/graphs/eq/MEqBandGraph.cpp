/*
 * Draws an equalizer's bands as points with guide lines and handles, and supplies what painting
 * and input share: the choice between a shape's bands and the layer's own list, the mapping
 * between values and pixels, the value texts, and saving and loading. UpdateView sets the two axis
 * mappings that PixelOf and the painting rely on, so it has to run before them. Paint also leaves
 * scaledRadius behind for the hit tests. It reads the bands under the lock from Lock(), and the
 * hint built there goes to the editor after the lock is released.
 */
#include "gui/graphs/eq/MEqBandGraph.h"

#include "core/text/MFormatter.h"
#include "dsp/filters/MEqShape.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBitmap.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/styles/MStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

// Hue and value of the band colours, saturation 255.
constexpr uint8_t kBandHues[10][2] = {{192, 120}, {160, 60},  {128, 120}, {96, 60},   {64, 120},
                                      {32, 60},   {255, 120}, {224, 60},  {192, 120}, {160, 60}};

MColor BandColor(int32_t i)
{
    MColor c;
    // Bands past the table repeat it.
    const auto& e = kBandHues[i % 10];
    MColor::FromHSV(c, e[0], 255, e[1]);
    c.a = 255;
    return c;
}

// Rounds to the nearest whole number. Under the default rounding mode an exact half goes to the
// even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t Nint(double v)
{
    return int32_t(std::nearbyint(v));
}

// Sorts the edges, so two corners given in any order make a rectangle with left <= right and top
// <= bottom. The rubber band needs this because it can be dragged in any direction.
MRect Span(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return MRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// The two handles of a value v (0..1) on either side of a point: their distances and which show.
// One-sided with both handles allowed, only the high one shows from 0.5 up, the low one below.
struct HandleReach
{
    bool low = true, high = true;
    int32_t lowAt = 0, highAt = 0;
};

// nearPixels is the smallest distance of a handle and travel is what the full range of v adds to
// it. With nearPixels 18 and travel 40, v = 0.25 puts both two-sided handles at 28. A one-sided
// layer with a single side allowed keeps this scale.
HandleReach PlaceHandles(double v, bool oneSided, bool lowAllowed, bool highAllowed, int32_t nearPixels,
                         int32_t travel)
{
    HandleReach r;
    r.lowAt = r.highAt = Nint(v * travel + nearPixels);
    if (!oneSided)
        return r;
    r.low = lowAllowed;
    r.high = highAllowed;
    // With both sides allowed, half the range of v covers the whole travel. At 18 and 40, v = 0.75
    // puts the high handle at 38, v = 0.25 puts the low one at 58 - 20 = 38, and v = 0 puts it at
    // 58.
    if (r.low && r.high)
    {
        // In the middle neither side wins, so both handles stay visible at the nearest distance.
        // The tolerance catches values that arithmetic left slightly off 0.5.
        if (std::fabs(v - 0.5) < 0.001)
            r.lowAt = r.highAt = nearPixels;
        else if (v >= 0.5)
            r.low = false, r.highAt = Nint((v - 0.5) * 2 * travel + nearPixels);
        else
            r.high = false, r.lowAt = Nint((nearPixels + travel) - v * 2 * travel);
    }
    return r;
}
} // namespace

// side is left as it is: it has a meaning just while width or dynamic holds a band, and both are
// cleared here.
void MEqBandGraph::DragState::Idle()
{
    point = width = dynamic = -1;
    rubberBand = false;
    last = MPoint{};
    changed.reset();
}

MEqBandGraph::MEqBandGraph() = default;
MEqBandGraph::~MEqBandGraph() = default;

// The shape wins over the own list whenever it is set. The range getters and Lock choose the same
// way, so bands, limits and lock belong together.
std::vector<std::unique_ptr<MEqBandSet>>& MEqBandGraph::Bands()
{
    return shape ? shape->bands : list.bands;
}

double MEqBandGraph::MinX() const
{
    return shape ? shape->rangeMinX : list.minX;
}
double MEqBandGraph::MaxX() const
{
    return shape ? shape->rangeMaxX : list.maxX;
}
double MEqBandGraph::MinY() const
{
    return shape ? shape->rangeMinY : list.minY;
}
double MEqBandGraph::MaxY() const
{
    return shape ? shape->rangeMaxY : list.maxY;
}

// Takes no lock itself: the callers in the drag code already hold it, and one thread must not lock
// a std::mutex twice. Width and dynamic gain are not touched.
void MEqBandGraph::ClampToRange()
{
    for (auto& b : Bands())
    {
        b->frequency = std::max(MinX(), std::min(MaxX(), b->frequency));
        b->gain = std::max(MinY(), std::min(MaxY(), b->gain));
    }
}

// Without a shape the returned lock owns no mutex and releases nothing, so callers can write the
// same block for both cases. With one, the lock lasts as long as the returned object, so its scope
// has to close before events are raised.
std::unique_lock<std::mutex> MEqBandGraph::Lock()
{
    return shape ? shape->LockBands() : std::unique_lock<std::mutex>();
}

// Types 6, 7 and 11 have no width, so their width handles, Q text and wheel steps are skipped.
bool MEqBandGraph::HasWidth(const MEqBandSet& band)
{
    return band.type != 6 && band.type != 7 && band.type != 11;
}

MString MEqBandGraph::FormatFourthRootScale(double width)
{
    MFormatter f("{0;.2}");
    // Width 0 gives 20.00, width 1 gives 0.05, and kDefaultWidth gives 20 - 19.95 * 0.96706 =
    // 0.71, so a larger width reads as a lower Q. The clamp keeps the roots away from negative
    // input.
    f.Arg(20.0 - 19.95 * std::sqrt(std::sqrt(std::clamp(width, 0.0, 1.0))));
    return f.GetResult();
}

bool MEqBandGraph::HasGain(const MEqBandSet& band)
{
    return band.type >= 0 && band.type <= 3;
}

MString MEqBandGraph::FormatDynamicGain(const MEqBandSet& band)
{
    MFormatter f("Dynamic gain {0;+.2} dB");
    f.Arg(band.dynamicGain);
    return f.GetResult();
}

void MEqBandGraph::PaintDynamicHandles(MDrawer& drawer, const MEqBandSet& band, MPoint p, MColor colour,
                                       int32_t nearPixels, int32_t travel, int32_t b, int32_t t)
{
    // A gain of -24..24 dB becomes 0..1 with 0 dB in the middle, so +12 dB gives 0.75. The high
    // side is the upper handle, the low side the lower one.
    const HandleReach r =
        PlaceHandles(band.dynamicGain / 48 + 0.5, handleFlags & DynamicOneSided,
                     handleFlags & DynamicHandleDown, handleFlags & DynamicHandleUp, nearPixels, travel);
    const bool up = r.high, down = r.low;
    const int32_t upAt = p.y - r.highAt, downAt = p.y + r.lowAt;
    if (up)
    {
        // First the stem from the edge of the point outwards, then the grip across its end. b and
        // t are half thicknesses: with b = 1 and t = 3 the stem is 3 pixels wide and the grip 7 by
        // 3.
        drawer.FillRectangle(Span(p.x - b, upAt + b, p.x + b, p.y - scaledRadius), colour, kAlphaBlend);
        drawer.FillRectangle(MRect{p.x - t, upAt - b, p.x + t, upAt + b}, colour, kAlphaBlend);
    }
    if (down)
    {
        drawer.FillRectangle(Span(p.x - b, p.y + scaledRadius, p.x + b, downAt - b), colour, kAlphaBlend);
        drawer.FillRectangle(MRect{p.x - t, downAt - b, p.x + t, downAt + b}, colour, kAlphaBlend);
    }
}

MString MEqBandGraph::FormatBandQ(const MEqBandSet& band)
{
    MString text = MString::FromCString("Q ");
    text.Append(FormatFourthRootScale(band.quality));
    return text;
}

void MEqBandGraph::GetRange(double& minX, double& maxX, double& minY, double& maxY) const
{
    minX = MinX();
    maxX = MaxX();
    minY = MinY();
    maxY = MaxY();
}

void MEqBandGraph::UpdateView(MGraphEditor& editor)
{
    const MRect& g = editor.GetGraphArea();
    mapX.Map(MinX(), MaxX(), HasLayerFlag(LayerFollowViewX), editor.MinX(), editor.MaxX(), g.left, g.right);
    // The bottom edge is passed as the start and the top as the end, so a greater gain lies higher
    // on the screen.
    mapY.Map(MinY(), MaxY(), HasLayerFlag(LayerFollowViewY), editor.MinY(), editor.MaxY(), g.bottom, g.top);
}

// Painting asks for rounding and the hit tests for truncation, so the two can differ by a pixel:
// 100.7 is drawn at 101 but hit-tested around 100.
MPoint MEqBandGraph::PixelOf(const MEqBandSet& band, bool round) const
{
    const double px = mapX.ToPixel(band.frequency), py = mapY.ToPixel(band.gain);
    return round ? MPoint{Nint(px), Nint(py)} : MPoint{int32_t(px), int32_t(py)};
}

void MEqBandGraph::Near(MGraphEditor& editor, int32_t& nearPixels, int32_t& travel)
{
    nearPixels = editor.ScaleX(pointRadius + 10);
    // Taken as the difference of two scaled distances, so nearPixels + travel is exactly the
    // scaled outer distance that the hit tests use as their limit. A radius of 8 without scaling
    // gives 18 and 40.
    travel = editor.ScaleX(pointRadius + 50) - nearPixels;
}

void MEqBandGraph::PaintGuideLines(MGraphEditor&, MDrawer& drawer, const MRect& area, MPoint p, MColor axis,
                                   MColor colour)
{
    const MColor c = (options & SelectionRing) ? axis : colour;
    const bool left = options & GuideLeft, right = options & GuideRight;
    // A side that is off collapses onto the point, so one rectangle serves left, right or both,
    // and a translucent colour is not blended twice along the line.
    if (left || right)
        drawer.FillRectangle(MRect{left ? area.left : p.x, p.y, right ? area.right : p.x, p.y}, c,
                             kAlphaBlend);
    const bool up = options & GuideUp, down = options & GuideDown;
    if (up || down)
        drawer.FillRectangle(MRect{p.x, up ? area.top : p.y, p.x, down ? area.bottom : p.y}, c, kAlphaBlend);
}

void MEqBandGraph::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    auto& bands = Bands();
    if (bands.empty())
        return;
    MRect area = editor.GetGraphArea();
    // Two more pixels on each side stay paintable around the graph area; what reaches further out
    // is cut by the clip.
    area = MRect{area.left - 2, area.top - 2, area.right + 2, area.bottom + 2};
    MClipGuard clip(drawer, area, true);
    if (clip.IsEmpty())
        return;
    const MColor layer = GetColor(drawer);
    const int32_t a = std::max<int32_t>(layer.a, 1);
    const int32_t pa = drawer.GetMetric(MStyle::PointGraphAlpha);
    const int32_t pax = drawer.GetMetric(MStyle::PointGraphAxisAlpha);
    int32_t nearPixels, travel;
    Near(editor, nearPixels, travel);
    const int32_t b = editor.ScaleX(3) / 2, t = editor.ScaleX(6) / 2;
    // Refreshed here and reused by the hit tests, so the area that can be grabbed matches what was
    // last drawn. Until the first paint it keeps its initial 8.
    scaledRadius = editor.ScaleX(pointRadius);

    MString hint;
    {
        auto lock = Lock();
        // Disabled bands keep about a fifth of the layer's alpha: 255 becomes 50.
        const int32_t disabledAlpha = (a * 51) >> 8;
        MColor axis = layer;
        // Adding 1 before the shift lets a full alpha keep the metric unchanged: a = 255 and pax =
        // 100 give 256 * 100 >> 8 = 100.
        axis.a = uint8_t(((a + 1) * pax) >> 8);
        const MColor reference = drawer.GetColor(1);
        // The brightest channel of the reference colour sets the brightness of the points, held
        // within 50..200.
        int32_t L = std::max({reference.r, reference.g, reference.b});
        L = L >= 200 ? 200 : (L < 51 ? 50 : L);
        // Runs backwards, so a lower band is painted over a higher one. HitPoint scans upwards and
        // therefore finds the upper one first among enabled bands.
        for (int32_t i = int32_t(bands.size()) - 1; i >= 0; --i)
        {
            const MEqBandSet& band = *bands[size_t(i)];
            const MBitmap* icon = icons && i < 32 ? &icons[i] : nullptr;
            if (icon && (icon->GetWidth() <= 0 || icon->GetHeight() <= 0))
                icon = nullptr;
            const int32_t alpha = band.enabled ? a : disabledAlpha;
            const MPoint p = PixelOf(band, true);
            MColor colour = BandColor(i);
            const int32_t m = std::max({colour.r, colour.g, colour.b});
            // Scales the brightest channel to L and the others in proportion, which keeps the hue:
            // 60, 120, 0 with L = 200 becomes 100, 200, 0. Black has no proportion to keep and
            // becomes a grey of L, which also avoids dividing by zero.
            colour.r = uint8_t(m > 0 ? colour.r * L / m : L);
            colour.g = uint8_t(m > 0 ? colour.g * L / m : L);
            colour.b = uint8_t(m > 0 ? colour.b * L / m : L);
            // The factor 256 and the outer shift cancel out, leaving alpha * (pa + 1) >> 8: alpha
            // 255 with pa 127 gives 127.
            colour.a = uint8_t(((255 + 1) * (((alpha * (pa + 1)) >> 8) & 255)) >> 8);
            if (band.enabled)
            {
                PaintGuideLines(editor, drawer, area, p, axis, colour);
                if ((handleFlags & ShowWidthHandles) && HasWidth(band))
                {
                    const HandleReach r =
                        PlaceHandles(band.quality, handleFlags & WidthOneSided, handleFlags & WidthHandleLeft,
                                     handleFlags & WidthHandleRight, nearPixels, travel);
                    const bool showLeft = r.low, showRight = r.high;
                    const int32_t leftAt = p.x - r.lowAt, rightAt = p.x + r.highAt;
                    if (showLeft)
                    {
                        drawer.FillRectangle(Span(leftAt + b, p.y - b, p.x - scaledRadius, p.y + b), colour,
                                             kAlphaBlend);
                        drawer.FillRectangle(MRect{leftAt - b, p.y - t, leftAt + b, p.y + t}, colour,
                                             kAlphaBlend);
                    }
                    if (showRight)
                    {
                        drawer.FillRectangle(Span(p.x + scaledRadius, p.y - b, rightAt - b, p.y + b), colour,
                                             kAlphaBlend);
                        drawer.FillRectangle(MRect{rightAt - b, p.y - t, rightAt + b, p.y + t}, colour,
                                             kAlphaBlend);
                    }
                }
                if ((handleFlags & ShowDynamicHandles) && HasGain(band) && band.dynamicEnabled)
                    PaintDynamicHandles(drawer, band, p, colour, nearPixels, travel, b, t);
            }
            if ((options & SelectionRing) && IsSelected(i))
            {
                const int32_t R = editor.ScaleX(8) + scaledRadius;
                // The mask is rebuilt when the diameter changes and otherwise reused across bands
                // and paints. The + 1 counts the centre pixel: R = 16 gives 33.
                if (ringSize != 2 * R + 1)
                {
                    ringSize = 2 * R + 1;
                    ringMask.SetSize(MSize{ringSize, ringSize});
                    ringMask.Fill(0);
                    ringMask.FillDisc(MPoint{R, R}, R, 255);
                    // Punches the point's own area out of the filled disc, so it has to come
                    // second; what remains is the ring.
                    ringMask.FillDisc(MPoint{R, R}, scaledRadius, 0);
                }
                MColor ring = colour;
                ring.a = uint8_t(((colour.a + 1) * 60) >> 8);
                drawer.AlphaMask(MRect{p.x - R, p.y - R, p.x + R, p.y + R}, &ringMask, MPoint{}, ring,
                                 kAlphaBlend);
            }
            if (icon)
            {
                const int32_t W = icon->GetWidth(), H = icon->GetHeight();
                // The right and bottom edges are inclusive, hence the - 1: W = 32 covers p.x - 16
                // to p.x + 15. The image takes the band's alpha without the point metric.
                drawer.BitBlt(MRect{p.x - W / 2, p.y - H / 2, p.x - W / 2 + W - 1, p.y - H / 2 + H - 1}, icon,
                              MPoint{}, uint8_t(alpha), kAlphaBlend);
            }
            else
                drawer.FillCircle(p, scaledRadius, colour, kAlphaBlend);
            const bool dynamic = (handleFlags & ShowDynamicHandles) && HasGain(band) && band.dynamicEnabled;
            // Pointer 0 alone feeds the hint; a drag by another pointer shows none.
            if (drags[0].point == i)
            {
                hint = MGraphEditor::DefaultFormatPoint(editor, band.frequency, band.gain);
                if ((handleFlags & ShowWidthHandles) && HasWidth(band))
                {
                    hint.Append(MString::FromCString("\n"));
                    hint.Append(FormatBandQ(band));
                }
                if (dynamic)
                {
                    hint.Append(MString::FromCString("\n"));
                    hint.Append(FormatDynamicGain(band));
                }
            }
            else if (drags[0].width == i)
                hint = FormatBandQ(band);
            else if (drags[0].dynamic == i)
                hint = FormatDynamicGain(band);
        }
        if (drags[0].rubberBand)
        {
            // The corners are stored in value units and mapped at each paint, so the box keeps to
            // its values when the view changes.
            const MRect r = Span(Nint(mapX.ToPixel(rubberBand[0])), Nint(mapY.ToPixel(rubberBand[1])),
                                 Nint(mapX.ToPixel(rubberBand[2])), Nint(mapY.ToPixel(rubberBand[3])));
            MGraphEditor::PaintSelectionBox(drawer, r, 3);
        }
    }
    if (!hint.IsEmpty())
        editor.SetHint(this, hint, MColor{});
}

int32_t MEqBandGraph::GetCursor(MGraphEditor& editor, MPoint point, MCursorImage**)
{
    // The tests run in the same order as for a left press, so the cursor announces what a press
    // would grab. Pointer -1 makes the handle tests leave the drag state alone.
    if (drags[0].Dragging())
        return MControl::CursorHollow;
    if (HitPoint(point.x, point.y) >= 0)
        return MControl::CursorMove;
    if (HitWidthHandle(editor, -1, point.x, point.y, false) >= 0)
        return MControl::CursorArrowLR;
    if (HitDynamicHandle(editor, -1, point.x, point.y, false) >= 0)
        return MControl::CursorArrowUD;
    return -1;
}

void MEqBandGraph::GetHelp(MXMLItem& node)
{
    MControl::AddHelpItem(
        node,
        "<control>Left mouse button</control> can be used to drag a <i>point</i> or <i>point width</i>. "
        "Hold <control>Ctrl</control> for more precision. Hold <control>Shift</control> to keep the X "
        "coordinate fixed and move just with Y. Hold <control>Alt</control> to keep the Y coordinate "
        "fixed and move just with X. Hold <control>Alt + Shift</control> to control the X coordinate "
        "and point width.");
    MControl::AddHelpItem(node,
                          "<control>Left mouse button double-click</control> enables or disables the point.");
    MControl::AddHelpItem(
        node, "<control>Shift and left mouse button click</control> on a point adds the point to the "
              "selection, which is highlighted by a circle around the point. It then lets you drag and "
              "change the parameters of all points in the selection at once.");
    MControl::AddHelpItem(
        node,
        "<control>Mouse wheel</control> modifies a <i>point width</i>. Hold <control>Ctrl</control> for "
        "more accuracy.");
}

void MEqShapeBandGraph::GetHelp(MXMLItem& node)
{
    // The base items go in first, so the right-button line is added after them.
    MEqBandGraph::GetHelp(node);
    MControl::AddHelpItem(
        node, "<control>Right mouse button</control> can be used to change filter type of a band.");
}

bool MEqBandGraph::SaveState(MXMLItem& element)
{
    if (shape)
    {
        shape->StoreLoadBands(MStoreContext{MStoreContext::Save, &element});
        return true;
    }
    list.StoreLoad(MStoreContext{MStoreContext::Save, &element});
    return true;
}

void MEqBandGraph::LoadState(MXMLItem& element)
{
    // The selection and the drags hold band indices that describe the bands before the load, so
    // both are dropped first.
    selected.reset();
    for (DragState& d : drags)
        d.Idle();
    // A shape's bands are read by the audio thread: they are loaded into in place, under the lock.
    if (shape)
        shape->StoreLoadBands(MStoreContext{0, &element});
    else
        list.StoreLoad(MStoreContext{0, &element});
}
