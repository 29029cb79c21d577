/*
 * Supplies the neutral behaviour of a graph layer and the painting of a meter curve. A plain layer
 * draws nothing, handles no event and stores no state, so a subclass overrides just what it needs.
 * GetColor combines the layer's colour settings with the drawer's palette, and PaintCurve derives
 * its fill, line and dot colours from that result. PaintCurve also leaves the dot positions behind
 * for GetDots, valid until the next paint.
 */
#include "gui/framework/graph/MGraphLayer.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/framework/control/MControl.h"

#include <algorithm>
#include <cmath>

namespace
{
uint8_t ScaledAlpha(double alpha)
{
    // Clamped before the cast, since converting a double outside the range of uint8_t is
    // undefined: 300 gives 255, -3 gives 0 and 127.9 gives 127.
    return uint8_t(std::clamp(std::trunc(alpha), 0.0, 255.0));
}
} // namespace

MGraphLayer::MGraphLayer()
{
    m_release.Connect(this, &MGraphLayer::OnReleaseMenu);
}

MGraphLayer::~MGraphLayer()
{
    // The host forgets the layer first, while its members are still intact; the attachment goes
    // last.
    if (host)
        host->DetachLayer(this);
    host = nullptr;
    owner = nullptr;
    SetAttachment(nullptr, 0);
}

void MGraphLayer::SetAttachment(MGraphLayerAttachment* object, int32_t kind)
{
    // Passing the same object again does not delete it, so its kind can be changed in place.
    if (m_attachmentKind == 2 && m_attachment != object)
        delete m_attachment;
    m_attachment = object;
    m_attachmentKind = kind;
}

void MGraphLayer::Paint(MGraphEditor&, MDrawer&) {}

void MGraphLayer::GetMinimalSize(MSize& size, MGraphEditor&)
{
    size = MSize{0, 0};
}

int32_t MGraphLayer::OnEvent(MGraphEditor&, MInputEvent&)
{
    return 0;
}

int32_t MGraphLayer::GetCursor(MGraphEditor&, MPoint, MCursorImage**)
{
    return -1;
}

void MGraphLayer::GetHelp(MXMLItem&) {}
void MGraphLayer::ResetToDefault(MGraphEditor&) {}
void MGraphLayer::WriteSubWindowPages(MGraphEditor&, MManualContext&) {}
void MGraphLayer::UpdateView(MGraphEditor&) {}

bool MGraphLayer::SaveState(MXMLItem&)
{
    return false;
}

void MGraphLayer::LoadState(MXMLItem&) {}

MColor MGraphLayer::GetColor(MDrawer& drawer) const
{
    const MColor indexed = drawer.GetColor(colorIndex);
    MColor result = indexed;
    if (ownColor.a != 0)
    {
        result = ownColor;
        const int32_t a = ScaledAlpha(double(ownColor.a) * alphaScale);
        // The layer's own colour is still weakened by the indexed colour's alpha. The + 1 keeps
        // full strength exact: 256 * 255 >> 8 is 255.
        result.a = uint8_t(((a + 1) * indexed.a) >> 8);
    }
    else
        result.a = ScaledAlpha(double(indexed.a) * alphaScale);
    result.a = std::max<uint8_t>(result.a, 1);
    return result;
}

void MGraphLayer::GetRange(double& minX, double& maxX, double& minY, double& maxY) const
{
    minX = 0.0;
    maxX = 1.0;
    minY = 0.0;
    maxY = 1.0;
}

void MGraphLayer::OnReleaseMenu(MEventPayload*)
{
    m_closedMenu.reset();
}

void MMeterCurveLayer::PaintCurve(const MRect& graphArea, MDrawer& drawer)
{
    // Emptied before the clip test, so a paint that draws nothing leaves no old dots.
    m_dots.clear();
    MClipGuard clip(drawer, graphArea, true);
    if (clip.IsEmpty())
        return;
    const int32_t width = graphArea.right - graphArea.left + 1;
    // At most one value per pixel, taken from the front: 500 values on 200 pixels draw the first
    // 200. With 50 values the step is 4 and the last point lies 196 pixels from the left.
    const int32_t n = int32_t(std::min<size_t>(size_t(std::max(width, 0)), values.size()));
    const double step = n < 1 ? 1.0 : double(width) / n;
    // With too few secondary values the curve is painted as if the option were off.
    const bool second = (options & 0x01) != 0 && secondary.size() >= size_t(n);
    MPointFArray points, lower;
    const int32_t baseRow = int32_t(std::lround((baseline + yOffset) * yScale + yOrigin));
    for (int32_t i = 0; i < n; ++i)
    {
        const double v = std::clamp(values[size_t(i)], minY, maxY);
        const MPointF p{float(graphArea.left + i * step), float((v + yOffset) * yScale + yOrigin)};
        points.Add(p);
        // A point exactly on the base row gets no dot.
        if (dotAlpha > 0.0f && std::fabs(p.y - baseRow) >= 1e-10)
            m_dots.push_back(MPoint{int32_t(std::lround(p.x)), int32_t(std::lround(p.y))});
        if (second)
        {
            const double s = std::clamp(double(secondary[size_t(i)]), minY, maxY);
            // Raised by two pixels, so equal values in both traces still leave a band to fill.
            lower.Add(MPointF{p.x, float((s + yOffset) * yScale + yOrigin - 2)});
        }
    }
    const MColor colour = GetColor(drawer);
    const double a = colour.a;
    const int32_t mode = int32_t(MBlendMode::AlphaBlend);
    if (fillAlpha > 1e-10f && n > 0)
    {
        MColor fill = colour;
        // A colour alpha of 200 at fillAlpha 0.3 gives 60; the limit keeps factors above 1 within
        // a byte.
        fill.a = uint8_t(std::min(255.0, fillAlpha * a));
        if (second)
            drawer.PaintHorizontalIntervalGraph(points, lower, fill, mode, MPoint{});
        else
        {
            MGraphColors pair;
            pair.color1 = pair.color2 = fill;
            drawer.PaintHorizontalGraph(points, baseRow, pair, mode, MPoint{});
        }
    }
    if (lineAlpha > 1e-10f && n > 0)
    {
        MPen pen;
        pen.colour = colour;
        pen.colour.a = uint8_t(std::min(255.0, lineAlpha * a));
        // A width of 1 or less is not scaled, so thin lines stay thin at any scale.
        pen.width = lineWidth > 1 ? drawer.ScaleX(lineWidth) : lineWidth;
        drawer.PolyLineF(points, pen, MPoint{});
        if (second)
            drawer.PolyLineF(lower, pen, MPoint{});
    }
    if (dotAlpha > 1e-10f)
    {
        MColor dot = colour;
        dot.a = uint8_t(std::min(255.0, dotAlpha * a));
        const int32_t radius = std::max(1, drawer.ScaleX(dotSize) / 2);
        for (const MPoint& p : m_dots)
            drawer.FillCircle(p, radius, dot, mode);
    }
}
