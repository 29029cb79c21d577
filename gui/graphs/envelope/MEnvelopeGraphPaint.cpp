// Painting of the envelope graph: the fill under the curve, the curve, the rubber band, the
// smoothing rods and point discs, the curvature handles and the hint; and the small curve
// picture of preset previews.
//
// Under the curve's lock a paint builds the segment list and takes only what it draws: the
// points near the visible columns, merged to at most three a pixel column, with their rods
// and handles. The lock is held for that, and the drawing is bounded by the width.

#include "gui/graphs/envelope/MEnvelopeGraph.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"
#include "core/threads/MLock.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MRect.h"
#include "gui/framework/control/MControl.h"
#include "params/MParameter.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/editor/MGraphColours.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The drawer's calls take the blend mode as a plain int32_t, so the cast is made once here.
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

using MGraphColours::WithAlpha;

// Rounds halves upwards on both sides of zero (-0.5 gives 0, 0.5 gives 1), so pixel columns stay
// equally wide. A plain cast would cut towards zero and make column 0 collect values from two
// columns. Points are merged into columns by this result.
int32_t Round(double v)
{
    return int32_t(std::floor(v + 0.5));
}

// The curve at start + k * step for k < count, one ramp call per segment.
void SampleCurve(MEnvelopeSegments& segments, std::vector<float>& out, double start, double step, int32_t count)
{
    // A negative count gives an empty buffer, not a huge size_t. The paint passes a member vector
    // here, so its memory is reused from one paint to the next.
    out.resize(size_t(std::max(count, 0)));
    if (count > 0)
        segments.EvaluateRamp(out.data(), start, step, count);
}
} // namespace

// A pointFormatter set on the graph decides the text alone; otherwise the point goes to pixels and
// the editor formats that position. PaintHint calls this with copied points after releasing its
// lock, so the formatter does not run under the guard taken there.
MString MEnvelopeGraph::PointText(MGraphEditor& editor, const MEnvelopePoint& point) const
{
    if (pointFormatter)
    {
        MString text;
        pointFormatter(text, const_cast<MEnvelopeGraph&>(*this), point);
        return text;
    }
    return FormatPixelPoint(editor, XToPixel(point.x), YToPixel(point.y));
}

// No exception leaves a paint: an MException ends it quietly, anything else is traced. What was
// drawn before the failure stays on the drawer.
void MEnvelopeGraph::Paint(MGraphEditor& editor, MDrawer& drawer)
{
    try
    {
        PaintCurve(editor, drawer);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MEnvelopeGraph::Paint");
    }
}

void MEnvelopeGraph::PaintCurve(MGraphEditor& editor, MDrawer& drawer)
{
    if (!m_envelope || m_envelope->GetPointCount() == 0)
        return;
    const MRect graph = editor.GetGraphArea();
    // Two pixels more on each side, so that strokes and handles lying on the graph's border are
    // not cut in half.
    const MRect outer{graph.left - 2, graph.top - 2, graph.right + 2, graph.bottom + 2};
    MClipGuard clip(drawer, outer, true);
    if (clip.IsEmpty())
        return;
    // Read after the guard has set its clip. Each later clip is this rectangle itself or an
    // intersection with it, so no step paints outside what the caller allowed.
    const MRect saved = drawer.GetClipRect();

    const MColor c = GetColor(drawer);
    // The alpha is scaled by 200/256 for lines and 100/256 for the fill. With a = 255, 256 * 200
    // >> 8 = 200 and 256 * 100 >> 8 = 100; the + 1 lets a full alpha reach exactly those numbers.
    const MColor c200 = WithAlpha(c, ((c.a + 1) * 200) >> 8);
    const MColor fill = WithAlpha(c, ((c.a + 1) * 100) >> 8);
    const int32_t penWidth = editor.ScaleX(2), discRadius = editor.ScaleX(3), handleRadius = editor.ScaleX(4);
    const int32_t h3 = editor.ScaleX(3) / 2, h10 = editor.ScaleX(10) / 2, reach = editor.ScaleX(8);

    const int32_t left = std::max(saved.left, graph.left), right = std::min(saved.right, graph.right);
    const int32_t top = std::max(saved.top, graph.top), bottom = std::min(saved.bottom, graph.bottom);
    if (right < left)
        return;

    const bool interactive = HasLayerFlag(LayerInteractive);
    // With these values no x passes the box test, as it would have to be at least 1 and at most 0.
    // Without an active rubber band only the Selected flag marks points.
    double box[4] = {1, 1, 0, 0}; // empty: min above max
    for (const EnvelopeDragState& drag : m_drag)
        if (drag.IsActive() && drag.kind == EnvelopeDragKind::RubberBand)
        {
            // The band's corners come in drag order, so a drag to the left or downwards has them
            // swapped; the box test needs them sorted.
            box[0] = std::min(m_rubber[0], m_rubber[2]);
            box[1] = std::min(m_rubber[1], m_rubber[3]);
            box[2] = std::max(m_rubber[0], m_rubber[2]);
            box[3] = std::max(m_rubber[1], m_rubber[3]);
            break;
        }

    // Under the lock only what is drawn is taken from the curve: the points near the visible
    // columns (one more on each side for the lines and rods reaching in), and of the points
    // that fall into one pixel column only the first, the highest and the lowest, which draw
    // all that column shows. The work is bounded by the width, not by the point count.
    int32_t count = 0;
    // Copies of the curve's values, filled under the lock, because the drawing further down runs
    // after its release.
    double minY = 0, maxY = 1, baseline = 0;
    bool drawingMode = false;
    m_drawn.clear();
    m_handles.clear();
    {
        MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
        const MEnvelope& curve = *m_envelope;
        // The sampling after the lock's release evaluates this list and no longer asks the curve
        // for its points.
        m_segments.Build(curve, true, false);
        count = curve.GetPointCount();
        minY = curve.MinY;
        maxY = curve.MaxY;
        baseline = curve.baseline;
        drawingMode = curve.DrawingMode != 0;
        // The furthest a point outside the view can still paint into it with its shortest rod,
        // disc or handle. At a scale of 1 this is max(8, 3, 4) + 2 + 2 = 12 pixels.
        const int32_t margin = std::max(reach, std::max(discRadius, handleRadius)) + penWidth + 2;
        const double from = m_mapX.ToCoordinate(left - margin), to = m_mapX.ToCoordinate(right + margin);
        // The first point at or beyond x (the points are in X order).
        const auto firstFrom = [&](double x) {
            // Binary search that gives count when every point lies before x. With points at 0,
            // 0.25, 0.5 and 1 and x = 0.3, the range shrinks from 0..4 to 0..2 to 2..2, and the
            // result is 2.
            int32_t low = 0, high = count;
            while (low < high)
            {
                const int32_t middle = low + (high - low) / 2;
                if (curve.GetPoint(middle).x < x)
                    low = middle + 1;
                else
                    high = middle;
            }
            return low;
        };
        int32_t first = firstFrom(std::min(from, to));
        int32_t last = firstFrom(std::max(from, to));
        // One neighbour on each side keeps a segment that crosses the view with both ends outside
        // it. For points at 0, 0.25, 0.5, 1 and a view of 0.3 to 0.4 both searches give 2; widened
        // to 1..3, points 1 and 2 are taken and their line is drawn.
        first = std::max(first - 1, 0);
        last = std::min(last + 1, count);
        // Copies everything the drawing needs of one point, already in pixels, except the rod
        // ends, which stay curve coordinates. A single point has no neighbour and gets no rod; the
        // painting repeats the count >= 2 test before it reads the rod.
        const auto take = [&](int32_t i, uint8_t mergedFlags, bool marked) {
            const MEnvelopePoint& p = curve.GetPoint(i);
            DrawnPoint d;
            d.index = i;
            d.x = XToPixel(p.x);
            d.y = YToPixel(p.y);
            // The merged flags carry the Locked bit alone, so the fixed axes shown are those of
            // the point itself.
            d.flags = uint8_t(p.flags | mergedFlags);
            d.marked = marked;
            if (count >= 2)
                GetSmoothingRod(curve, i, d.rodLeft, d.rodRight);
            m_drawn.push_back(d);
        };
        // The small tolerance keeps points lying exactly on the box's edge inside it despite
        // rounding.
        const auto inBox = [&](const MEnvelopePoint& p) {
            return p.x + 1e-10 >= box[0] && p.x <= box[2] + 1e-10 && p.y + 1e-10 >= box[1] &&
                   p.y <= box[3] + 1e-10;
        };
        // No real pixel column equals INT32_MIN, so the first point opens a column, and start = -1
        // makes the flush before it do nothing.
        int32_t column = INT32_MIN, start = -1, high = -1, low = -1, inColumn = 0;
        uint8_t merged = 0;
        bool marked = false;
        const auto flush = [&] {
            if (start < 0)
                return;
            // The points must enter the drawn list in index order, as the lines join neighbours in
            // it. One point can fill several roles: start 5, highest 9 and lowest 5 sort to 5, 5,
            // 9, and the repeat is skipped, leaving 5 and 9.
            int32_t chosen[3] = {start, std::min(high, low), std::max(high, low)};
            std::sort(chosen, chosen + 3);
            const size_t from = m_drawn.size();
            for (int32_t k = 0; k < 3; ++k)
                if (k == 0 || chosen[k] != chosen[k - 1])
                    take(chosen[k], merged, marked);
            // More points than drawn: the column's line is its whole extent, drawn once.
            if (inColumn > 3)
                for (size_t k = from; k < m_drawn.size(); ++k)
                {
                    // Each entry of the column gets the same extent, so whichever one borders the
                    // next column can supply it. Pixel y grows downwards, so the highest point
                    // gives the top.
                    m_drawn[k].dense = true;
                    m_drawn[k].top = YToPixel(curve.GetPoint(high).y);
                    m_drawn[k].bottom = YToPixel(curve.GetPoint(low).y);
                }
        };
        for (int32_t i = first; i < last; ++i)
        {
            const MEnvelopePoint& p = curve.GetPoint(i);
            const int32_t px = Round(XToPixel(p.x));
            const double py = YToPixel(p.y);
            if (px != column)
            {
                // The finished column has to be written before its indices and flags are reset for
                // the new one.
                flush();
                column = px;
                start = high = low = i;
                inColumn = 0;
                merged = 0;
                marked = false;
            }
            else
            {
                // Compared in pixels, where a smaller y is higher on the screen. The strict test
                // keeps the earliest of equally high points.
                if (py < YToPixel(curve.GetPoint(high).y))
                    high = i;
                if (py > YToPixel(curve.GetPoint(low).y))
                    low = i;
            }
            ++inColumn;
            // A point merged into others still shows its selection or lock through them.
            if (i != start)
                merged |= uint8_t(p.flags & EnvelopePointFlags::Locked);
            // One selected or boxed point marks the whole column, so all discs drawn for it turn
            // green.
            marked |= (p.flags & EnvelopePointFlags::Selected) || inBox(p);
        }
        // The last column has no successor to trigger its flush; without this call its points
        // would be missing.
        flush();
        // A curvature handle for each segment at least a pixel wide: narrower ones show and
        // grab nothing, and there are at most as many of the others as there are columns.
        for (size_t k = 0; k + 1 < m_drawn.size(); ++k)
        {
            // Neighbours in the drawn list need not be neighbours in the curve: after merging, 5
            // may be followed by 9, and no single segment joins those two.
            const int32_t i = m_drawn[k].index;
            if (m_drawn[k + 1].index != i + 1 || Round(m_drawn[k + 1].x) == Round(m_drawn[k].x))
                continue;
            // A segment takes its shape from the point at its left end, so that point's type
            // decides whether there is curvature to drag.
            const uint8_t info = EnvelopePointTypeInfo::Flags(curve.GetPoint(i).type);
            if (!(info & (EnvelopePointTypeInfo::CurvatureX | EnvelopePointTypeInfo::CurvatureY)))
                continue;
            double hx, hy;
            GetCurvatureHandle(curve, m_segments, i, hx, hy, false);
            m_handles.push_back(MPoint{int32_t(XToPixel(hx)), int32_t(YToPixel(hy))});
        }
    }
    const int32_t drawnCount = int32_t(m_drawn.size());

    const int32_t n = right - left, m = n + 1;
    const double xLeft = m_mapX.ToCoordinate(left);
    const double xRight = m_mapX.ToCoordinate(right);
    const double step = (xRight - xLeft) / m;
    // A view one column wide gives a step of 0; the ramp then gets a tiny positive step, which
    // leaves the start value practically unchanged.
    SampleCurve(m_segments, m_samples, xLeft, step > 0 ? step : 1e-300, m);
    auto sampleY = [&](int32_t k) { return YToPixel(m_samples[size_t(std::clamp(k, 0, m - 1))]); };

    if (state & FillUnderCurve)
    {
        const MRect columns = MIntersectRect(MRect{left, top, right, bottom}, saved);
        if (!columns.IsEmpty())
        {
            drawer.SetClipRect(columns);
            m_curvePoints.SetCount(m);
            for (int32_t k = 0; k < m; ++k)
            {
                // The fill is held within the curve's range, also where the sampled curve
                // overshoots it.
                const double v = std::clamp(double(m_samples[size_t(k)]), minY, maxY);
                m_curvePoints[k] = MPointF{float(left + k), float(YToPixel(v))};
            }
            MGraphColors colours;
            colours.color1 = colours.color2 = fill;
            drawer.PaintHorizontalGraph(m_curvePoints, Round(YToPixel(baseline)), colours, kAlphaBlend,
                                        MPoint{});
            // The lines may reach into the two pixel border around the graph, so the fill's
            // narrower clip must not stay set.
            drawer.SetClipRect(saved);
        }
    }

    const MPen pen{c200, penWidth, kAlphaBlend};
    for (int32_t k = 0; k + 1 < drawnCount; ++k)
    {
        const DrawnPoint& a = m_drawn[size_t(k)];
        const DrawnPoint& b = m_drawn[size_t(k + 1)];
        const int32_t pa = int32_t(std::floor(a.x + 0.5)), pb = int32_t(std::floor(b.x + 0.5));
        if (pb < 0 || pa >= graph.right)
            continue;
        if (a.dense || b.dense)
        {
            // A dense column is one bar from its highest to its lowest point; next to it only
            // the gap to the neighbouring column's extent is drawn.
            if (a.dense && (k == 0 || Round(m_drawn[size_t(k - 1)].x) != pa))
                drawer.FillRectangle(MRect{pa - penWidth / 2, Round(a.top) - penWidth / 2,
                                           pa + (penWidth - 1) / 2, Round(a.bottom) + (penWidth - 1) / 2},
                                     c200, kAlphaBlend);
            if (pa == pb)
                continue;
            // A point that is not dense counts as an extent of height zero, so one comparison
            // serves every mix of the two.
            const double aTop = a.dense ? a.top : a.y, aBottom = a.dense ? a.bottom : a.y;
            const double bTop = b.dense ? b.top : b.y, bBottom = b.dense ? b.bottom : b.y;
            if (aBottom < bTop || bBottom < aTop)
            {
                // With a from 40 to 60 and b from 80 to 90 the line runs from 60 to 80. With b
                // from 50 to 90 the extents overlap and no line is needed.
                const bool below = aBottom < bTop;
                drawer.LineToF(MPointF{float(a.x), float(below ? aBottom : aTop)}, pen);
                drawer.LineToF(MPointF{float(b.x), float(below ? bTop : bBottom)}, pen);
                drawer.LineToF();
            }
            continue;
        }
        // Clamping bounds the loop by the visible width: with columns 0 to 100 visible, a segment
        // from 10 to 400 samples columns 11 to 100. In an interactive layer the ends use the
        // points' own positions, so the line meets the discs even where a sample misses a sharp
        // corner.
        const int32_t s = std::clamp(pa, left, right), e = std::clamp(pb, left, right);
        if (interactive && s == pa)
            drawer.LineToF(MPointF{float(pa), float(a.y)}, pen);
        else
            drawer.LineToF(MPointF{float(s), float(sampleY(s - left))}, pen);
        for (int32_t col = s + 1; col <= e; ++col)
            drawer.LineToF(MPointF{float(col), float(sampleY(col - left))}, pen);
        if (interactive)
            drawer.LineToF(MPointF{float(b.x), float(b.y)}, pen);
        drawer.LineToF();
    }

    // In drawing mode, and in layers that are not interactive, the picture ends with the fill and
    // the curve; box, rods, discs, handles and hint are left out.
    if (drawingMode || !interactive)
        return;

    for (const EnvelopeDragState& drag : m_drag)
        if (drag.IsActive() && drag.kind == EnvelopeDragKind::RubberBand)
        {
            const MRect r{Round(XToPixel(m_rubber[0])), Round(YToPixel(m_rubber[1])), Round(XToPixel(m_rubber[2])),
                          Round(YToPixel(m_rubber[3]))};
            MGraphEditor::PaintSelectionBox(drawer, r, 3);
            break;
        }

    // Rods and discs may extend beyond the graph into the layer's control area, so they get a clip
    // of their own.
    drawer.SetClipRect(MIntersectRect(editor.GetLayerControlArea(), saved));
    const MColor green = MColor::FromRGBA(0, 255, 0), red = MColor::FromRGBA(255, 0, 0);
    for (const DrawnPoint& p : m_drawn)
    {
        const int32_t px = Round(p.x), py = Round(p.y);
        // A dense column's rods would only cover each other and its bar.
        if (count >= 2 && !p.dense)
        {
            // A rod reaches at least 8 scaled pixels to each side, even with no smoothing. For a
            // point at column 100 its ends are at 92 and 108 or further out, clear of the disc.
            const int32_t a = std::min(Round(XToPixel(p.rodLeft)), px - reach);
            const int32_t b = std::max(Round(XToPixel(p.rodRight)), px + reach);
            drawer.FillRectangle(MRect{a, py - h3, b, py + h3}, c200, kAlphaBlend);
            drawer.FillRectangle(MRect{a - h3, py - h10, a + h3, py + h10}, c200, kAlphaBlend);
            drawer.FillRectangle(MRect{b - h3, py - h10, b + h3, py + h10}, c200, kAlphaBlend);
        }
        constexpr uint8_t fixed = EnvelopePointFlags::FixedX | EnvelopePointFlags::FixedY;
        MColor disc = c200;
        // Marked wins over locked. A point with only one fixed axis keeps the curve's colour; red
        // needs the Locked flag or both axes fixed.
        if (p.marked)
            disc = green;
        else if ((p.flags & EnvelopePointFlags::Locked) || (p.flags & fixed) == fixed)
            disc = red;
        drawer.FillCircle(MPoint{px, py}, discRadius, disc, kAlphaBlend);
    }

    drawer.SetClipRect(MIntersectRect(outer, saved));
    const MColor k = MGraphColours::Contrast(c200);
    for (const MPoint& centre : m_handles)
    {
        drawer.FillCircle(centre, handleRadius, k, kAlphaBlend);
        drawer.Circle(centre, handleRadius, c200, kAlphaBlend);
    }
    // Takes the shared lock itself, after the guard above has ended.
    PaintHint(editor);
}

// Follows the first drag state only. During a drag the hint describes what is dragged, otherwise
// the point under the mouse, if there is one.
void MEnvelopeGraph::PaintHint(MGraphEditor& editor)
{
    const EnvelopeDragState& drag = m_drag[0];
    int32_t i = drag.index;
    if (!drag.IsActive())
    {
        const MPoint mouse = editor.GetMousePosition();
        i = HitPoint(editor, false, mouse.x, mouse.y);
    }
    // The one or two points the hint names, copied under the lock.
    int32_t count = 0;
    MEnvelopePoint p, next;
    {
        // The index was found before this lock was taken and the curve may have changed since, so
        // it is checked against the present count before each copy.
        MLockGuard guard(m_envelope->lock, true, MLockGuard::Shared);
        count = m_envelope->GetPointCount();
        if (i >= 0 && i < count)
            p = m_envelope->GetPoint(i);
        if (i >= 0 && i + 1 < count)
            next = m_envelope->GetPoint(i + 1);
    }
    MString text;
    if (!drag.IsActive())
    {
        if (i >= 0 && i < count)
            text = PointText(editor, p);
    }
    else if (drag.kind == EnvelopeDragKind::RubberBand)
    {
        MFormatter f(MString("{0}, {1}\n{2}, {3}"));
        f.Arg(editor.FormatXValue(m_rubber[0]));
        f.Arg(editor.FormatValue(m_rubber[1]));
        f.Arg(editor.FormatXValue(m_rubber[2]));
        f.Arg(editor.FormatValue(m_rubber[3]));
        text = f.result;
    }
    else if (i < count)
    {
        switch (drag.kind)
        {
        case EnvelopeDragKind::Point:
        case EnvelopeDragKind::Selection:
            text = PointText(editor, p);
            break;
        case EnvelopeDragKind::Curvature:
            text = p.GetCurvatureText();
            break;
        case EnvelopeDragKind::Segment:
            // The last point starts no segment, so there is no B to name and the text stays empty.
            if (i + 1 < count)
            {
                MFormatter f(MString("A = {0}\nB = {1}"));
                f.Arg(PointText(editor, p));
                f.Arg(PointText(editor, next));
                text = f.result;
            }
            break;
        case EnvelopeDragKind::SmoothingLeft:
            text = FormatPercent(p.SmoothX1);
            break;
        case EnvelopeDragKind::SmoothingRight:
            text = FormatPercent(p.SmoothX2);
            break;
        default:
            break;
        }
    }
    if (!text.IsEmpty())
        editor.SetHint(this, text, MColor{});
}

// --- preset previews ---

void DrawEnvelopeCurve(const MEnvelope& envelope, MDrawer& drawer, int32_t blendMode)
{
    // Takes no lock: the caller holds the envelope's lock or passes a curve of its own. One column
    // is left free at each side, so at least three pixels are needed; a width of 48 gives 46
    // samples in columns 1 to 46.
    const int32_t w = drawer.GetWidth(), h = drawer.GetHeight();
    if (w < 3 || h < 3)
        return;
    const MColor colour = drawer.GetColor(1);
    MEnvelopeSegments segments;
    segments.Build(envelope, true, true);
    const int32_t n = w - 2;
    std::vector<float> samples;
    SampleCurve(segments, samples, envelope.MinX, (envelope.MaxX - envelope.MinX) / n, n);
    const MPen pen{colour, 1, blendMode};
    // Maps MinY to h - 2 and MaxY to 0: with h = 48, the bottom of the range lands at 46, its
    // middle at 23 and its top at 0.
    const double span = envelope.MaxY - envelope.MinY;
    for (int32_t i = 0; i < n; ++i)
        drawer.LineToF(MPointF{float(i + 1), float((h - 2) + (envelope.MinY - samples[size_t(i)]) * (h - 2) / span)},
                       pen);
    drawer.LineToF();
}

bool MEnvelopeGraph::GetPresetName(const MXMLItem& preset, MString& caption, MParameterView* control)
{
    MPresetClient::GetPresetName(preset, caption, control);
    // A view that is not an MControl gives null here, and the preview is then drawn at 48 by 48
    // without scaling or the control's style.
    MControl* shown = dynamic_cast<MControl*>(control);
    RenderPresetPreview(preset, shown, presetPreview);
    return true;
}

void MEnvelopeGraph::RenderPresetPreview(const MXMLItem& preset, MControl* control, MBitmap& out)
{
    // Held until the function returns, as live points at the graph's own envelope. The preset is
    // loaded into a separate curve, so the live points are not touched.
    MLockGuard guard(GetEnvelopeLock(), true, MLockGuard::Shared);
    const MEnvelope* live = GetEnvelope();
    MEnvelope curve;
    // The range must be set before StoreLoad, which scales the preset's points into it.
    curve.MinX = live->MinX;
    curve.MaxX = live->MaxX;
    curve.MinY = live->MinY;
    curve.MaxY = live->MaxY;
    // Marked as a preset tree: a stored range scales the points into the live one.
    MXMLItem* root = const_cast<MXMLItem*>(&preset);
    // The flag belongs on the topmost item, so the parents are followed up to it. It is set on the
    // caller's tree despite the const parameter and stays set afterwards.
    while (root->GetParent())
        root = root->GetParent();
    root->flags |= MXMLItem::FlagPresetTree;
    curve.StoreLoad({0, const_cast<MXMLItem*>(&preset)}, true);

    const int32_t w = control ? control->ScaleX(48) : 48, h = control ? control->ScaleY(48) : 48;
    MBitmap bitmap(MSize{w, h});
    MDrawerToMBitmap target(&bitmap);
    target.SetClipRect(MRect{0, 0, w - 1, h - 1});
    std::unique_ptr<MControlDrawer> styled;
    if (control)
    {
        styled = std::make_unique<MControlDrawer>(&target, MPoint{}, MSize{w, h}, control,
                                                  control->GetVisualState(), 0);
        styled->SetClipRect(MRect{0, 0, w - 1, h - 1});
    }
    MDrawer& drawer = styled ? static_cast<MDrawer&>(*styled) : target;
    // The inside stays transparent; the frame is a faint line in the control's colour 4.
    const MColor frame = drawer.GetColor(4);
    bitmap.Fill(WithAlpha(frame, 0));
    // An opaque colour gives (255 + 1) >> 3 = 32 as the frame's alpha. Copy writes that value as
    // it is instead of blending it into the transparent ground.
    target.Rectangle(MRect{0, 0, w - 1, h - 1}, WithAlpha(frame, (frame.a + 1) >> 3), int32_t(MBlendMode::Copy));
    DrawEnvelopeCurve(curve, drawer, int32_t(MBlendMode::Overlay));
    // Swapped in last, so a failure during loading or drawing leaves the previous picture in out.
    // The old bitmap is freed when the function returns.
    out.Swap(bitmap);
}
