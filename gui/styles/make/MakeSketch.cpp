/*
 * Builds strokes, discs, boxes, arcs and arrows as polygons and paints them onto one canvas. Every
 * shape ends in Fill, which scales the points to pixels and either inks or clears, depending on
 * the erasing switch. Shapes are therefore applied in call order, and an erase affects just what
 * was drawn before it. Once the drawing is done, Coverage reduces the canvas's alpha to a smaller
 * mask.
 */
#include "gui/styles/make/MakeSketch.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr int32_t kAlphaBlend = 13;
constexpr int32_t kCopy = 12;
constexpr double kDegree = std::numbers::pi / 180.0;
} // namespace

// The drawer holds the bitmap's address, so m_bitmap has to stay declared before m_drawer. Clip
// edges are inclusive, hence width - 1 and height - 1.
MSketch::MSketch(int32_t width, int32_t height, double unit)
    : m_bitmap(MSize{width, height}), m_drawer(&m_bitmap), m_unit(unit)
{
    m_bitmap.Fill(MColor{});
    m_drawer.SetClipRect(MRect{0, 0, width - 1, height - 1});
}

void MSketch::Fill(const std::vector<MPointF>& points)
{
    MPointFArray pixels;
    for (const MPointF& p : points)
        pixels.Add(ToPixels(p));
    // Erasing has to copy: blending a fully transparent colour would leave the canvas as it was.
    m_drawer.FillPolygon(pixels, m_erasing ? MColor{} : m_ink, m_erasing ? kCopy : kAlphaBlend, MPoint{0, 0});
}

// Both end angles are included, so steps + 1 points come back: 49 to 131 degrees gives 21 steps
// and 22 points. The sine is subtracted because y grows downwards.
std::vector<MPointF> MSketch::ArcPoints(MPointF centre, double radius, double from, double to)
{
    // Enough corners that the facets stay below a fraction of a pixel on the largest canvas.
    const int32_t steps = std::max(4, int32_t(std::ceil(std::fabs(to - from) / 4.0)));
    std::vector<MPointF> points;
    for (int32_t i = 0; i <= steps; ++i)
    {
        const double a = (from + (to - from) * i / steps) * kDegree;
        points.push_back(MPointF{float(centre.x + radius * std::cos(a)), float(centre.y - radius * std::sin(a))});
    }
    return points;
}

void MSketch::Disc(MPointF centre, double radius)
{
    std::vector<MPointF> points = ArcPoints(centre, radius, 0, 360);
    // The point at 360 degrees repeats the one at 0, and Fill closes the outline itself.
    points.pop_back();
    Fill(points);
}

void MSketch::Box(double x0, double y0, double x1, double y1)
{
    Fill({MPointF{float(x0), float(y0)}, MPointF{float(x1), float(y0)}, MPointF{float(x1), float(y1)},
          MPointF{float(x0), float(y1)}});
}

void MSketch::Line(MPointF a, MPointF b, double width)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    const double h = width / 2;
    // A stroke without length has no normal to divide out, so it becomes a single dot from the
    // discs below.
    if (length > 1e-9)
    {
        const float nx = float(-dy / length * h), ny = float(dx / length * h);
        Fill({MPointF{a.x + nx, a.y + ny}, MPointF{b.x + nx, b.y + ny}, MPointF{b.x - nx, b.y - ny},
              MPointF{a.x - nx, a.y - ny}});
    }
    Disc(a, h);
    Disc(b, h);
}

void MSketch::Lines(const std::vector<MPointF>& points, double width, bool closed)
{
    for (size_t i = 1; i < points.size(); ++i)
        Line(points[i - 1], points[i], width);
    // With two points the closing stroke would just retrace the first.
    if (closed && points.size() > 2)
        Line(points.back(), points.front(), width);
}

void MSketch::Frame(double x0, double y0, double x1, double y1, double width)
{
    Lines({MPointF{float(x0), float(y0)}, MPointF{float(x1), float(y0)}, MPointF{float(x1), float(y1)},
           MPointF{float(x0), float(y1)}},
          width, true);
}

void MSketch::Arc(MPointF centre, double radius, double from, double to, double width)
{
    // Drawn as one band, not as capped segments, so that erasing arcs stays exact.
    const std::vector<MPointF> mid = ArcPoints(centre, radius, from, to);
    std::vector<MPointF> inner = ArcPoints(centre, radius - width / 2, from, to);
    std::vector<MPointF> band = ArcPoints(centre, radius + width / 2, from, to);
    // The outer edge runs forwards and the inner one backwards, so the outline encloses the band.
    // Width should stay below twice the radius, or the inner edge flips through the centre.
    band.insert(band.end(), inner.rbegin(), inner.rend());
    Fill(band);
    if (std::fabs(to - from) < 360)
    {
        Disc(mid.front(), width / 2);
        Disc(mid.back(), width / 2);
    }
}

// Direction may have any length except zero, since it is normalised here. Size 4 gives a head 4
// long and 4.4 wide.
void MSketch::Head(MPointF tip, MPointF direction, double size)
{
    const double length = std::hypot(direction.x, direction.y);
    const double ux = direction.x / length, uy = direction.y / length;
    const MPointF base{float(tip.x - ux * size), float(tip.y - uy * size)};
    const float nx = float(-uy * size * 0.55), ny = float(ux * size * 0.55);
    Fill({tip, MPointF{base.x + nx, base.y + ny}, MPointF{base.x - nx, base.y - ny}});
}

void MSketch::ArcArrow(MPointF centre, double radius, double from, double to, double width, double head)
{
    // The shaft stops where the head begins.
    const double back = head * 0.6 / radius / kDegree;
    const double shaftEnd = to > from ? to - back : to + back;
    Arc(centre, radius, from, shaftEnd, width);
    const double a = to * kDegree;
    const MPointF tip{float(centre.x + radius * std::cos(a)), float(centre.y - radius * std::sin(a))};
    // The way the arc runs at its end: counter-clockwise is (-sin, -cos) on screen.
    const double sign = to > from ? 1.0 : -1.0;
    const MPointF direction{float(-std::sin(a) * sign), float(-std::cos(a) * sign)};
    const MPointF headTip{float(tip.x + direction.x * head * 0.45), float(tip.y + direction.y * head * 0.45)};
    Head(headTip, direction, head);
}

void MSketch::Arrow(MPointF a, MPointF b, double width, double head)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    // The shaft ends inside the head, so its round cap cannot blunt the tip.
    const MPointF shaftEnd{float(b.x - dx / length * head * 0.7), float(b.y - dy / length * head * 0.7)};
    Line(a, shaftEnd, width);
    Head(b, MPointF{float(dx), float(dy)}, head);
}

void MSketch::Coverage(int32_t factor, MAlphaMask& mask) const
{
    const int32_t w = m_bitmap.GetWidth() / factor, h = m_bitmap.GetHeight() / factor;
    mask.SetSize(MSize{w, h});
    const int32_t area = factor * factor;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            int32_t sum = 0;
            for (int32_t j = 0; j < factor; ++j)
                for (int32_t i = 0; i < factor; ++i)
                    sum += m_bitmap.Pixel(x * factor + i, y * factor + j).a;
            // Adding half the area rounds to nearest: with factor 8, 32 opaque pixels of 64 give
            // (8160 + 32) / 64 = 128.
            mask.At(x, y) = uint8_t((sum + area / 2) / area);
        }
}
