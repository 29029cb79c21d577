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
constexpr double kStep = 0.005, kFineStep = 0.0005;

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

int32_t Nint(double v)
{
    return int32_t(std::nearbyint(v));
}

bool InClient(MGraphEditor& editor, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < editor.size.width && y < editor.size.height;
}

MRect Span(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return MRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

template <class Test> int32_t FirstBand(std::vector<std::unique_ptr<MEqBandSet>>& bands, Test test)
{
    for (int32_t i = 0; i < int32_t(bands.size()); ++i)
        if (test(*bands[size_t(i)]))
            return i;
    return -1;
}

// The two handles of a value v (0..1) on either side of a point: their distances and which show.
// One-sided with both handles allowed, only the high one shows from 0.5 up, the low one below.
struct HandleReach
{
    bool low = true, high = true;
    int32_t lowAt = 0, highAt = 0;
};

HandleReach PlaceHandles(double v, bool oneSided, bool lowAllowed, bool highAllowed, int32_t nearPixels,
                         int32_t travel)
{
    HandleReach r;
    r.lowAt = r.highAt = Nint(v * travel + nearPixels);
    if (!oneSided)
        return r;
    r.low = lowAllowed;
    r.high = highAllowed;
    if (r.low && r.high)
    {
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

void MEqBandGraph::DragState::Idle()
{
    point = width = dynamic = -1;
    rubberBand = false;
    last = MPoint{};
    changed.reset();
}

MEqBandGraph::MEqBandGraph() = default;
MEqBandGraph::~MEqBandGraph() = default;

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

void MEqBandGraph::ClampToRange()
{
    for (auto& b : Bands())
    {
        b->frequency = std::max(MinX(), std::min(MaxX(), b->frequency));
        b->gain = std::max(MinY(), std::min(MaxY(), b->gain));
    }
}

std::unique_lock<std::mutex> MEqBandGraph::Lock()
{
    return shape ? shape->LockBands() : std::unique_lock<std::mutex>();
}

bool MEqBandGraph::HasWidth(const MEqBandSet& band)
{
    return band.type != 6 && band.type != 7 && band.type != 11;
}

MString MEqBandGraph::FormatFourthRootScale(double width)
{
    MFormatter f("{0;.2}");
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
    const HandleReach r =
        PlaceHandles(band.dynamicGain / 48 + 0.5, handleFlags & DynamicOneSided,
                     handleFlags & DynamicHandleDown, handleFlags & DynamicHandleUp, nearPixels, travel);
    const bool up = r.high, down = r.low;
    const int32_t upAt = p.y - r.highAt, downAt = p.y + r.lowAt;
    if (up)
    {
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
    mapY.Map(MinY(), MaxY(), HasLayerFlag(LayerFollowViewY), editor.MinY(), editor.MaxY(), g.bottom, g.top);
}

MPoint MEqBandGraph::PixelOf(const MEqBandSet& band, bool round) const
{
    const double px = mapX.ToPixel(band.frequency), py = mapY.ToPixel(band.gain);
    return round ? MPoint{Nint(px), Nint(py)} : MPoint{int32_t(px), int32_t(py)};
}

void MEqBandGraph::Near(MGraphEditor& editor, int32_t& nearPixels, int32_t& travel)
{
    nearPixels = editor.ScaleX(pointRadius + 10);
    travel = editor.ScaleX(pointRadius + 50) - nearPixels;
}

void MEqBandGraph::PaintGuideLines(MGraphEditor&, MDrawer& drawer, const MRect& area, MPoint p, MColor axis,
                                   MColor colour)
{
    const MColor c = (options & SelectionRing) ? axis : colour;
    const bool left = options & GuideLeft, right = options & GuideRight;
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
    scaledRadius = editor.ScaleX(pointRadius);

    MString hint;
    {
        auto lock = Lock();
        const int32_t disabledAlpha = (a * 51) >> 8;
        MColor axis = layer;
        axis.a = uint8_t(((a + 1) * pax) >> 8);
        const MColor reference = drawer.GetColor(1);
        int32_t L = std::max({reference.r, reference.g, reference.b});
        L = L >= 200 ? 200 : (L < 51 ? 50 : L);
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
            colour.r = uint8_t(m > 0 ? colour.r * L / m : L);
            colour.g = uint8_t(m > 0 ? colour.g * L / m : L);
            colour.b = uint8_t(m > 0 ? colour.b * L / m : L);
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
                if (ringSize != 2 * R + 1)
                {
                    ringSize = 2 * R + 1;
                    ringMask.SetSize(MSize{ringSize, ringSize});
                    ringMask.Fill(0);
                    ringMask.FillDisc(MPoint{R, R}, R, 255);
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
                drawer.BitBlt(MRect{p.x - W / 2, p.y - H / 2, p.x - W / 2 + W - 1, p.y - H / 2 + H - 1}, icon,
                              MPoint{}, uint8_t(alpha), kAlphaBlend);
            }
            else
                drawer.FillCircle(p, scaledRadius, colour, kAlphaBlend);
            const bool dynamic = (handleFlags & ShowDynamicHandles) && HasGain(band) && band.dynamicEnabled;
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
            const MRect r = Span(Nint(mapX.ToPixel(rubberBand[0])), Nint(mapY.ToPixel(rubberBand[1])),
                                 Nint(mapX.ToPixel(rubberBand[2])), Nint(mapY.ToPixel(rubberBand[3])));
            MGraphEditor::PaintSelectionBox(drawer, r, 3);
        }
    }
    if (!hint.IsEmpty())
        editor.SetHint(this, hint, MColor{});
}

int32_t MEqBandGraph::HitPoint(int32_t x, int32_t y)
{
    auto& bands = Bands();
    const int32_t reach = 3 * scaledRadius / 2;
    int32_t lastHit = -1;
    for (int32_t i = 0; i < int32_t(bands.size()); ++i)
    {
        const MPoint p = PixelOf(*bands[size_t(i)], false);
        if (std::abs(p.x - x) <= reach && std::abs(p.y - y) <= reach)
        {
            if (bands[size_t(i)]->enabled)
                return i;
            lastHit = i;
        }
    }
    return lastHit;
}

int32_t MEqBandGraph::HitWidthHandle(MGraphEditor& editor, int32_t pointer, int32_t x, int32_t y,
                                     bool pressed)
{
    int32_t nearPixels, travel;
    Near(editor, nearPixels, travel);
    const int32_t far = nearPixels + travel;
    const int32_t hit = FirstBand(Bands(), [&](const MEqBandSet& band) {
        const MPoint p = PixelOf(band, false);
        return band.enabled && HasWidth(band) && std::abs(p.y - y) <= scaledRadius &&
               std::abs(p.x - x) <= far;
    });
    if (hit >= 0 && pointer >= 0 && pointer < kPointers)
        drags[pointer].side =
            (!pressed || (handleFlags & WidthOneSided) || x < PixelOf(*Bands()[size_t(hit)], false).x) ? 1
                                                                                                       : 0;
    return hit;
}

int32_t MEqBandGraph::HitDynamicHandle(MGraphEditor& editor, int32_t pointer, int32_t x, int32_t y,
                                       bool pressed)
{
    const bool up = handleFlags & DynamicHandleUp, down = handleFlags & DynamicHandleDown;
    if (!(handleFlags & ShowDynamicHandles) || (!up && !down))
        return -1;
    int32_t nearPixels, travel;
    Near(editor, nearPixels, travel);
    const int32_t far = nearPixels + travel;
    const int32_t hit = FirstBand(Bands(), [&](const MEqBandSet& band) {
        const MPoint p = PixelOf(band, false);
        if (!band.enabled || !HasGain(band) || !band.dynamicEnabled || std::abs(p.x - x) > scaledRadius)
            return false;
        // Above the point for the upper handle, below it for the lower one.
        const int32_t above = p.y - y;
        return up && down ? std::abs(above) <= far
                          : (up ? above >= 0 && above <= far : -above >= 0 && -above <= far);
    });
    if (hit >= 0 && pointer >= 0 && pointer < kPointers)
        drags[pointer].side =
            (!pressed || (handleFlags & DynamicOneSided) || y < PixelOf(*Bands()[size_t(hit)], false).y) ? 1
                                                                                                         : 0;
    return hit;
}

void MEqBandGraph::Raise(MValueEvent& event, int32_t band, bool post)
{
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = band;
    if (post)
        event.Post(nullptr, payload);
    else
        event.ExecuteImmediately(&payload);
}

void MEqBandGraph::MarkChanged(DragState& s, int32_t band, bool multi)
{
    auto mark = [&](int32_t i) {
        if (options & NotifyImmediately)
            Raise(PointChangedEvent, i);
        else if (i < 256)
            s.changed.set(size_t(i));
    };
    mark(band);
    if (multi)
        for (int32_t i = 0; i < GetBandCount() && i < 256; ++i)
            if (i != band && selected[size_t(i)])
                mark(i);
}

void MEqBandGraph::MoveBack(MGraphEditor& editor, DragState& s, int32_t pointer, int32_t x, int32_t y)
{
    if (x == s.last.x && y == s.last.y)
        return;
    s.last = editor.SetMousePosition(s.last, s.last, pointer > 0);
}

int32_t MEqBandGraph::OnMove(MGraphEditor& editor, MInputEvent& event, DragState& s, int32_t x, int32_t y)
{
    auto& bands = Bands();
    const bool multi = SelectedCount() >= 2;
    const bool ctrl = event.state & MInputEvent::Ctrl, alt = event.state & MInputEvent::Alt,
               shift = event.state & MInputEvent::Shift;
    const double step = ctrl ? kFineStep : kStep;
    if (s.point >= 0 && s.point < int32_t(bands.size()))
    {
        bool fine = false;
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(s.point)];
            const double x0 = band.frequency, y0 = band.gain, w0 = band.quality;
            double X = x0, Y = y0, w = w0;
            bool auditioning = false;
            if (alt && shift && HasWidth(band))
            {
                X = std::clamp(ValueX(x), MinX(), MaxX());
                // Upwards widens, whichever side a width handle was last grabbed on.
                w = std::clamp(w0 + (s.last.y - y) * step, 0.0, 1.0);
                auditioning = true;
                fine = ctrl;
            }
            else if (ctrl)
            {
                fine = true;
                const bool fx = HasLayerFlag(LayerFollowViewX), fy = HasLayerFlag(LayerFollowViewY);
                if (!shift)
                    X = x0 + (MaxX() - MinX()) * kFineStep * (fx ? editor.MaxX() - editor.MinX() : 1.0) *
                                 (x - s.last.x);
                if (!alt)
                    Y = y0 + (MaxY() - MinY()) * kFineStep * (fy ? editor.MaxY() - editor.MinY() : 1.0) *
                                 (s.last.y - y);
            }
            else
            {
                if (!shift)
                    X = x0 + (x - s.last.x) * mapX.unitsPerPixel;
                if (!alt)
                    Y = y0 + (y - s.last.y) * mapY.unitsPerPixel;
            }
            band.frequency = std::clamp(X, MinX(), MaxX());
            band.gain = std::clamp(Y, MinY(), MaxY());
            band.quality = w;
            if (audition)
                *audition = auditioning;
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (i != s.point && selected[size_t(i)])
                    {
                        MEqBandSet& o = *bands[size_t(i)];
                        o.frequency = std::clamp(o.frequency + (band.frequency - x0), MinX(), MaxX());
                        o.gain = std::clamp(o.gain + (band.gain - y0), MinY(), MaxY());
                        o.quality = std::clamp(o.quality + (w - w0), 0.0, 1.0);
                    }
            ClampToRange();
            for (auto& o : bands)
                o->Snap();
        }
        if (shape)
            shape->MarkChanged();
        MarkChanged(s, s.point, multi);
        editor.Invalidate();
        if (fine)
            MoveBack(editor, s, event.contact, x, y);
        else
            s.last = MPoint{x, y};
        return 1;
    }
    if (s.width >= 0 && s.width < int32_t(bands.size()))
    {
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(s.width)];
            const double w0 = band.quality;
            int32_t dx = s.side == 1 ? x - s.last.x : s.last.x - x;
            if (handleFlags & WidthOneSided)
                dx = -dx;
            const double w = std::clamp(w0 - dx * step, 0.0, 1.0);
            band.quality = w;
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (i != s.width && selected[size_t(i)])
                        bands[size_t(i)]->quality =
                            std::clamp(bands[size_t(i)]->quality + (w - w0), 0.0, 1.0);
            ClampToRange();
            for (auto& o : bands)
                o->Snap();
        }
        if (shape)
            shape->MarkChanged();
        MarkChanged(s, s.width, multi);
        editor.Invalidate();
        MoveBack(editor, s, event.contact, x, y);
        return 1;
    }
    if (s.dynamic >= 0 && s.dynamic < int32_t(bands.size()))
    {
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(s.dynamic)];
            const double nOld = band.dynamicGain / 48 + 0.5;
            const int32_t dy = s.side == 1 ? y - s.last.y : s.last.y - y;
            const double n = std::clamp(nOld - dy * step, 0.0, 1.0);
            band.dynamicGain = 48 * n - 24;
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (i != s.dynamic && selected[size_t(i)])
                    {
                        MEqBandSet& o = *bands[size_t(i)];
                        o.dynamicGain = 48 * std::clamp(o.dynamicGain / 48 + 0.5 + (n - nOld), 0.0, 1.0) - 24;
                    }
            ClampToRange();
        }
        MarkChanged(s, s.dynamic, multi);
        editor.Invalidate();
        MoveBack(editor, s, event.contact, x, y);
        return 1;
    }
    int32_t result = 0;
    if (s.rubberBand)
    {
        rubberBand[2] = ValueX(x);
        rubberBand[3] = ValueY(y);
        const double x0 = std::min(rubberBand[0], rubberBand[2]) - 1e-10,
                     x1 = std::max(rubberBand[0], rubberBand[2]) + 1e-10;
        const double y0 = std::min(rubberBand[1], rubberBand[3]) - 1e-10,
                     y1 = std::max(rubberBand[1], rubberBand[3]) + 1e-10;
        for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
        {
            const MEqBandSet& o = *bands[size_t(i)];
            selected[size_t(i)] =
                o.enabled && o.frequency >= x0 && o.frequency <= x1 && o.gain >= y0 && o.gain <= y1;
        }
        editor.Invalidate();
        result = 1;
    }
    s.last = MPoint{x, y};
    return result;
}

int32_t MEqBandGraph::OnDoubleClick(MGraphEditor& editor, DragState& s, int32_t x, int32_t y)
{
    auto& bands = Bands();
    const bool multi = SelectedCount() >= 2;
    const int32_t h = HitPoint(x, y);
    if (h >= 0)
    {
        bool e;
        {
            auto lock = Lock();
            e = !bands[size_t(h)]->enabled;
            bands[size_t(h)]->enabled = e;
            if (multi)
                for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                    if (selected[size_t(i)])
                        bands[size_t(i)]->enabled = e;
        }
        if (shape)
            shape->MarkChanged();
        Raise(PointEnabledEvent, h);
        if (multi)
            for (int32_t i = 0; i < int32_t(bands.size()) && i < 256; ++i)
                if (i != h && selected[size_t(i)])
                    MarkChanged(s, i, false);
        editor.Invalidate();
        return 1;
    }
    const int32_t w = HitWidthHandle(editor, -1, x, y, true);
    if (w >= 0)
    {
        {
            auto lock = Lock();
            bands[size_t(w)]->quality = kDefaultWidth;
            bands[size_t(w)]->Snap();
        }
        if (shape)
            shape->MarkChanged();
        Raise(PointChangedEvent, w);
        editor.Invalidate();
        return 1;
    }
    const int32_t g = HitDynamicHandle(editor, -1, x, y, true);
    if (g >= 0)
    {
        {
            auto lock = Lock();
            bands[size_t(g)]->dynamicGain = 0;
        }
        Raise(PointChangedEvent, g);
        editor.Invalidate();
        return 1;
    }
    // Empty ground: the nearest disabled band comes to the pointer, and the drag goes on.
    const double X = ValueX(x), Y = ValueY(y);
    int32_t best = -1;
    double distance = 0;
    for (int32_t i = 0; i < int32_t(bands.size()); ++i)
    {
        const MEqBandSet& o = *bands[size_t(i)];
        if (o.enabled)
            continue;
        const double d = (o.frequency - X) * (o.frequency - X) + (o.gain - Y) * (o.gain - Y);
        if (best < 0 || d < distance)
            best = i, distance = d;
    }
    if (best < 0)
        return 0;
    {
        auto lock = Lock();
        MEqBandSet& o = *bands[size_t(best)];
        const MEqBandSet defaults;
        o.quality = defaults.quality;
        o.type = o.order = 0;
        o.harmonicsDepth = 0;
        o.harmonicsMaxCount = 16;
        o.harmonicsSemitones = 12;
        std::fill(std::begin(o.harmonicSwitches), std::end(o.harmonicSwitches), true);
        o.harmonicsLinear = false;
        o.left = o.right = true;
        o.mute = false;
        o.enabled = true;
        o.frequency = std::clamp(X, MinX(), MaxX());
        o.gain = std::clamp(Y, MinY(), MaxY());
        o.Snap();
        if (currentBand)
            *currentBand = best;
    }
    if (shape)
        shape->MarkChanged();
    s.point = best;
    s.last = MPoint{x, y};
    Raise(PointEnabledEvent, best);
    editor.Invalidate();
    return 1;
}

int32_t MEqBandGraph::OnEvent(MGraphEditor& editor, MInputEvent& event)
{
    const int32_t x = event.x - editor.windowPosition.x, y = event.y - editor.windowPosition.y;
    const int32_t pointer = event.contact;
    if (pointer < 0 || pointer >= kPointers)
        return 0;
    DragState& s = drags[pointer];
    auto& bands = Bands();
    const int32_t count = int32_t(bands.size());
    switch (event.type)
    {
    case MInputEvent::LeftDown: {
        const uint8_t side = s.side;
        s.Idle();
        s.side = side;
        if (!InClient(editor, x, y))
            return 0;
        const int32_t h = HitPoint(x, y);
        if (h >= 0)
        {
            if (currentBand)
            {
                auto lock = Lock();
                *currentBand = h;
            }
            bool newly = false;
            if (event.state & MInputEvent::Shift)
            {
                if (h < 256)
                {
                    selected.flip(size_t(h));
                    newly = selected[size_t(h)];
                }
            }
            else if (!IsSelected(h))
            {
                selected.reset();
                if (h < 256)
                    selected.set(size_t(h));
                newly = true;
            }
            Raise(PointClickedEvent, h, true);
            Raise(PointChangedEvent, h);
            Raise(PointPressedEvent, h);
            if (newly)
                Raise(PointSelectedEvent, h);
            s.point = h;
            s.last = MPoint{x, y};
            editor.Invalidate();
            return 1;
        }
        // A width or dynamic-gain handle: its band becomes the current one (and the only
        // selected one unless it was selected).
        auto grab = [&](int32_t band, int32_t& field, MValueEvent& event) {
            field = band;
            if (currentBand)
            {
                auto lock = Lock();
                *currentBand = band;
            }
            if (!IsSelected(band))
            {
                selected.reset();
                if (band < 256)
                    selected.set(size_t(band));
                editor.Invalidate();
            }
            s.last = MPoint{x, y};
            Raise(event, band);
            return 1;
        };
        if (const int32_t w = HitWidthHandle(editor, pointer, x, y, true); w >= 0)
            return grab(w, s.width, WidthDragEvent);
        if (const int32_t g = HitDynamicHandle(editor, pointer, x, y, true); g >= 0)
            return grab(g, s.dynamic, DynamicDragEvent);
        selected.reset();
        if ((options & RubberBandSelect) &&
            !(event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift)) &&
            std::any_of(bands.begin(), bands.end(), [](const auto& b) { return b->enabled; }))
        {
            s.rubberBand = true;
            rubberBand[0] = rubberBand[2] = ValueX(x);
            rubberBand[1] = rubberBand[3] = ValueY(y);
        }
        editor.Invalidate();
        return 0;
    }
    case MInputEvent::Move:
        return OnMove(editor, event, s, x, y);
    case MInputEvent::LeftUp: {
        int32_t result = 0;
        const bool gesture = s.Dragging();
        if (gesture)
        {
            editor.Invalidate();
            result = 1;
        }
        const int32_t current = currentBand ? *currentBand : -1;
        for (int32_t i = 0; i < std::min(count, 256); ++i)
            if (s.changed[size_t(i)] || i == current)
            {
                Raise(PointChangedEvent, i);
                result = 1;
            }
        {
            auto lock = Lock();
            if (currentBand)
                *currentBand = -1;
            if (audition)
                *audition = false;
        }
        if (shape)
            shape->MarkChanged();
        if (s.rubberBand)
            editor.Invalidate();
        s.Idle();
        if (gesture)
            GestureEndEvent.ExecuteImmediately(nullptr);
        return result;
    }
    case MInputEvent::RightDown: {
        s.Idle();
        rightPressItem = -1;
        if (!InClient(editor, x, y))
            return 0;
        rightPressItem = HitPoint(x, y);
        if (rightPressItem < 0)
            rightPressItem = HitWidthHandle(editor, pointer, x, y, true);
        if (rightPressItem < 0)
            rightPressItem = HitDynamicHandle(editor, pointer, x, y, true);
        return rightPressItem >= 0 ? 1 : 0;
    }
    case MInputEvent::RightUp: {
        if (!InClient(editor, x, y) || rightPressItem < 0)
            return 0;
        const int32_t item = rightPressItem;
        if (HitPoint(x, y) == item)
        {
            Raise(PointRightClickEvent, item, true);
            return 1;
        }
        if (HitWidthHandle(editor, pointer, x, y, false) == item && item < count)
        {
            const bool multi = SelectedCount() >= 2;
            {
                auto lock = Lock();
                bands[size_t(item)]->quality = kDefaultWidth;
                if (multi)
                    for (int32_t i = 0; i < count && i < 256; ++i)
                        if (selected[size_t(i)])
                            bands[size_t(i)]->quality = kDefaultWidth;
                for (auto& o : bands)
                    o->Snap();
            }
            if (shape)
                shape->MarkChanged();
            MarkChanged(s, item, multi);
            editor.Invalidate();
            GestureEndEvent.ExecuteImmediately(nullptr);
        }
        else if (HitDynamicHandle(editor, pointer, x, y, false) == item && item < count)
        {
            const bool multi = SelectedCount() >= 2;
            {
                auto lock = Lock();
                bands[size_t(item)]->dynamicGain = 0;
                if (multi)
                    for (int32_t i = 0; i < count && i < 256; ++i)
                        if (selected[size_t(i)])
                            bands[size_t(i)]->dynamicGain = 0;
                ClampToRange();
            }
            MarkChanged(s, item, multi);
            editor.Invalidate();
            GestureEndEvent.ExecuteImmediately(nullptr);
        }
        return 1;
    }
    case MInputEvent::LeftDoubleClick: {
        s.Idle();
        if (!InClient(editor, x, y))
            return 0;
        const int32_t result = OnDoubleClick(editor, s, x, y);
        if (result && s.point < 0)
            GestureEndEvent.ExecuteImmediately(nullptr);
        return result;
    }
    case MInputEvent::Wheel: {
        if ((event.state & MInputEvent::Alt) || !InClient(editor, x, y) || count == 0)
            return 0;
        const int32_t h = HitPoint(x, y);
        if (h < 0 || !HasWidth(*bands[size_t(h)]))
            return 0;
        int32_t nearPixels, travel;
        Near(editor, nearPixels, travel);
        const int32_t notches =
            std::abs(event.delta) >= 120 ? event.delta / 120 : (event.delta > 0) - (event.delta < 0);
        const double step = (event.state & MInputEvent::Ctrl) ? kFineStep : 1.0 / travel;
        const bool multi = SelectedCount() >= 2;
        {
            auto lock = Lock();
            MEqBandSet& band = *bands[size_t(h)];
            const double w0 = band.quality;
            band.quality = std::clamp(w0 + notches * step, 0.0, 1.0);
            if (multi)
                for (int32_t i = 0; i < count && i < 256; ++i)
                    if (i != h && selected[size_t(i)])
                        bands[size_t(i)]->quality =
                            std::clamp(bands[size_t(i)]->quality + notches * step, 0.0, 1.0);
            ClampToRange();
            for (auto& o : bands)
                o->Snap();
        }
        if (shape)
            shape->MarkChanged();
        MarkChanged(s, h, multi);
        editor.Invalidate();
        GestureEndEvent.ExecuteImmediately(nullptr);
        return 1;
    }
    case MInputEvent::FocusLost:
        for (DragState& d : drags)
            d.Idle();
        return 0;
    default:
        return 0;
    }
}

int32_t MEqBandGraph::GetCursor(MGraphEditor& editor, MPoint point, MCursorImage**)
{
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
    selected.reset();
    for (DragState& d : drags)
        d.Idle();
    // A shape's bands are read by the audio thread: they are loaded into in place, under the lock.
    if (shape)
        shape->StoreLoadBands(MStoreContext{0, &element});
    else
        list.StoreLoad(MStoreContext{0, &element});
}
