#pragma once

// The walks of the drawn shapes (lines, rectangle outlines and fills), each written once.
// A shape walk hands every pixel it touches to its sink as
//     sink(MColor& targetPixel, uint8_t coverage);
// the sink applies one blend mode's point operator; straight runs of one coverage (rows and
// columns of outlines and fills) go to the sink's Run where it has one (see SinkRun), with
// the same pixels in the same order. Every walk writes only inside the target's clip
// rectangle, allocates nothing and never throws.

#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/raster/MRect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

// The point form of a mode's operator: effective alpha ((A + 1) * coverage) >> 8.
template <MBlendMode Mode> struct MPointPixel
{
    MColor colour;
    void operator()(MColor& target, uint8_t coverage) const
    {
        MBlendOperatorFor<Mode>::Apply(target, colour, MBlend::PointAlpha(colour, coverage));
    }
    // count pixels step apart from out on (1: a row; the bitmap's width: a column), the
    // alpha worked out once; an opaque AlphaBlend run only replaces the colour channels.
    void Run(MColor* out, int64_t count, int64_t step, uint8_t coverage) const
    {
        // a = 0 is left to the operator: Copy and the operators that take over a transparent
        // target still write.
        const uint32_t a = MBlend::PointAlpha(colour, coverage);
        if constexpr (Mode == MBlendMode::AlphaBlend)
            if (a == 255)
            {
                const uint32_t rgb = (uint32_t(colour.r) << 16) | (uint32_t(colour.g) << 8) | colour.b;
                for (int64_t i = 0; i < count; ++i, out += step)
                {
                    uint32_t word;
                    std::memcpy(&word, static_cast<const void*>(out), sizeof word);
                    word = (word & 0xFF000000u) | rgb;
                    std::memcpy(static_cast<void*>(out), &word, sizeof word);
                }
                return;
            }
        for (int64_t i = 0; i < count; ++i, out += step)
            MBlendOperatorFor<Mode>::Apply(*out, colour, a);
    }
};

// count pixels step apart from out on, all at one coverage: the sink's Run where it has one,
// else pixel by pixel. count <= 0 hands over nothing.
template <typename Sink> void SinkRun(Sink& sink, MColor* out, int64_t count, int64_t step, uint8_t coverage)
{
    if constexpr (requires { sink.Run(out, count, step, coverage); })
        sink.Run(out, count, step, coverage);
    else
        for (int64_t i = 0; i < count; ++i, out += step)
            sink(*out, coverage);
}

inline bool InsideClip(const MRect& clip, int64_t x, int64_t y)
{
    return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

// Integer line: clipped, then walked along its major axis (y on ties) from the end with the
// smaller x with an integer error term; each step shares 255 between the pixel on the line and
// its neighbour across it, and the far end point gets 255. Arithmetic is 64-bit so that far
// apart end points neither overflow nor walk astray.
template <typename Sink> void WalkLine(MBitmap& target, MPoint p0, MPoint p1, Sink&& sink)
{
    const MRect clip = target.GetClip();
    if (!clip.ClipLine(p0, p1))
        return;
    const auto plot = [&](int64_t x, int64_t y, int64_t coverage) {
        if (InsideClip(clip, x, y))
            sink(target.Pixel(int32_t(x), int32_t(y)), uint8_t(coverage));
    };
    const int64_t dx = int64_t(p1.x) - p0.x, dy = int64_t(p1.y) - p0.y;
    const bool xMajor = std::llabs(dx) > std::llabs(dy);
    const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int64_t D = std::llabs(major), d = std::llabs(minor);
    const int64_t step = major < 0 ? -1 : 1, s = minor < 0 ? -1 : minor > 0 ? 1 : 0;
    const auto at = [&](int64_t m, int64_t n, int64_t coverage) {
        if (xMajor)
            plot(m, n, coverage);
        else
            plot(n, m, coverage);
    };
    int64_t m = xMajor ? p0.x : p0.y, n = xMajor ? p0.y : p0.x, e = -D;
    for (const int64_t end = xMajor ? p1.x : p1.y; D != 0 && m != end; m += step)
    {
        const int64_t f = (256 * (e + D)) / (2 * D);
        at(m, n, 255 - std::llabs(f));
        if (f > 0)
            at(m, n + s, f);
        else if (f < 0)
            at(m, n - s, -f);
        e += 2 * d;
        if (e >= 0)
        {
            e -= 2 * D;
            n += s;
        }
    }
    plot(p1.x, p1.y, 255);
}

// Floating-point line: clipped to the clip rectangle (its edges as numbers, not widened),
// sampled at unit distances from its left end (steep lines from their upper end), each sample
// spread over the 2 x 2 pixels around it with bilinear weights. Non-finite end points draw
// nothing: the walk's end test would never be met.
template <typename Sink> void WalkLineF(MBitmap& target, MPointF s, MPointF e, Sink&& sink)
{
    const auto finite = [](MPointF p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    const MRect clip = target.GetClip();
    const MRectF box{double(clip.left), double(clip.top), double(clip.right), double(clip.bottom)};
    if (!finite(s) || !finite(e) || !box.ClipLine(s, e) || !finite(s) || !finite(e))
        return;
    const double dx = e.x - s.x, dy = e.y - s.y, len = std::sqrt(dx * dx + dy * dy);
    double sx = 1.0, sy = dy;
    if (len != 0.0)
    {
        const double r = 1.0 / len;
        sx = r * dx;
        sy = dy * r;
    }
    const auto plot = [&](int32_t x, int32_t y, uint32_t weight) {
        if (weight >= 256 && InsideClip(clip, x, y))
            sink(target.Pixel(x, y), uint8_t(weight >> 8));
    };
    const auto sample = [&](double px, double py) {
        const int32_t ix = int32_t(px), iy = int32_t(py);
        const uint32_t fx = uint8_t(int32_t((px - ix) * 255.0)), fy = uint8_t(int32_t((py - iy) * 255.0));
        plot(ix + 1, iy + 1, (fx + 1) * fy);
        plot(ix + 1, iy, (fx + 1) * (255 - fy));
        plot(ix, iy + 1, (256 - fx) * fy);
        plot(ix, iy, (256 - fx) * (255 - fy));
    };
    constexpr double kMargin = 1.199999978106707e-38;
    if (std::fabs(sx) >= 0.001)
    {
        for (double px = s.x, py = s.y; !(px > e.x + kMargin); px += sx, py += sy)
            sample(px, py);
    }
    else
    {
        // Steep lines run downwards whichever end came first.
        const bool down = e.y >= s.y;
        const MPointF from = down ? s : e, to = down ? e : s;
        const double ux = down ? sx : -sx, uy = down ? sy : -sy;
        for (double px = from.x, py = from.y; !(py > to.y + kMargin); px += ux, py += uy)
            sample(px, py);
    }
}

// Rectangle outline of a normalised rectangle: top row, bottom row (the top row again when
// they coincide), then the side columns between them (the left column again when they
// coincide); each edge clipped by itself, every pixel at full coverage.
template <typename Sink> void WalkOutline(MBitmap& target, const MRect& r, Sink&& sink)
{
    const MRect& clip = target.GetClip();
    const auto row = [&](int32_t y) {
        if (y < clip.top || y > clip.bottom)
            return;
        const int32_t first = std::max(r.left, clip.left), last = std::min(r.right, clip.right);
        if (first <= last)
            SinkRun(sink, &target.Pixel(first, y), int64_t(last) - first + 1, 1, uint8_t(255));
    };
    const auto column = [&](int32_t x) {
        if (x < clip.left || x > clip.right)
            return;
        const int32_t first = int32_t(std::max<int64_t>(int64_t(r.top) + 1, clip.top)),
                      last = int32_t(std::min<int64_t>(int64_t(r.bottom) - 1, clip.bottom));
        if (first <= last)
            SinkRun(sink, &target.Pixel(x, first), int64_t(last) - first + 1, target.GetWidth(),
                    uint8_t(255));
    };
    row(r.top);
    row(r.bottom);
    if (int64_t(r.bottom) - r.top < 2)
        return;
    column(r.left);
    column(r.right);
}

// Filled rectangle: cut to the clip, rows top to bottom, every pixel at full coverage.
template <typename Sink> void WalkFill(MBitmap& target, MRect r, Sink&& sink)
{
    if (target.ClipRect(r))
        return;
    for (int32_t y = r.top; y <= r.bottom; ++y)
        SinkRun(sink, &target.Pixel(r.left, y), int64_t(r.right) - r.left + 1, 1, uint8_t(255));
}

// The anti-aliased quarter arcs of rounded outlines and circles around the four centres
// (cx0 | cx1, cy0 | cy1), radius r >= 1, in single precision: for each column offset v the
// outer pixel just outside the ideal circle and the inner pixel next to it share 255, eight
// positions a step by symmetry, until the diagonal closes the octant. Every plot is clipped.
template <typename Plot>
void WalkQuarterArcs(int64_t cx0, int64_t cy0, int64_t cx1, int64_t cy1, int32_t r, Plot&& plot)
{
    if (r < 1)
        return;
    const auto ring = [&](int64_t a, int64_t b, bool mirrored, int32_t coverage) {
        plot(cx1 + a, cy1 + b, coverage);
        plot(cx1 + a, cy0 - b, coverage);
        plot(cx0 - a, cy1 + b, coverage);
        plot(cx0 - a, cy0 - b, coverage);
        if (!mirrored)
            return;
        plot(cx1 + b, cy1 + a, coverage);
        plot(cx1 + b, cy0 - a, coverage);
        plot(cx0 - b, cy1 + a, coverage);
        plot(cx0 - b, cy0 - a, coverage);
    };
    for (int32_t v = 1;; ++v)
    {
        const float s = std::sqrt(float((int64_t(r) + v) * (int64_t(r) - v)));
        const int32_t u = int32_t(s + 1.0f);
        const float w = std::fabs(float(u) - s);
        const float product = w * 255.0f;
        const int32_t g = uint8_t(int32_t(255.0f - product));
        if (v + 1 < u)
        {
            ring(v, u, true, g);
            if (g != 255)
                ring(v, u - 1, true, 255 - g);
            continue;
        }
        if (v < u)
        {
            // The inner pixels lie on the diagonal: their mirror images are the same pixels.
            ring(v, u, true, g);
            if (g != 255)
                ring(v, u - 1, false, 255 - g);
        }
        else
            ring(v, u, false, g);
        return;
    }
}

// A plot of (x, y) with a coverage, skipped outside the clip.
template <typename Sink> auto ClippedPlot(MBitmap& target, Sink& sink)
{
    return [&target, &sink, clip = target.GetClip()](int64_t x, int64_t y, int32_t coverage) {
        if (InsideClip(clip, x, y))
            sink(target.Pixel(int32_t(x), int32_t(y)), uint8_t(coverage));
    };
}

// The radius of a rounded shape on a normalised rectangle: cut to half the smaller side (and to
// 46340, whose square still fits 32 bits); a negative radius counts as 0, square corners.
inline int32_t RoundRadius(const MRect& rect, int32_t radius)
{
    const int64_t half = std::min(int64_t(rect.right) - rect.left, int64_t(rect.bottom) - rect.top) / 2;
    return int32_t(std::clamp<int64_t>(std::min<int64_t>(radius, half), 0, 46340));
}

// Rounded outline of a normalised rectangle: the straight edges between the arcs, the four
// points where the bottom and right edges meet the arcs, then the arcs.
template <typename Sink>
void WalkRoundOutline(MBitmap& target, const MRect& rect, int32_t radius, Sink&& sink)
{
    const MRect& clip = target.GetClip();
    const int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    const int32_t r = RoundRadius(rect, radius);
    const int64_t cx0 = left + r, cx1 = right - r, cy0 = top + r, cy1 = bottom - r;
    const auto plot = ClippedPlot(target, sink);
    const int64_t x0 = std::max<int64_t>(cx0, clip.left), x1 = std::min<int64_t>(cx1 - 1, clip.right);
    const int64_t y0 = std::max<int64_t>(cy0, clip.top), y1 = std::min<int64_t>(cy1 - 1, clip.bottom);
    for (const int64_t y : {top, bottom})
        if (y >= clip.top && y <= clip.bottom && x0 <= x1)
            SinkRun(sink, &target.Pixel(int32_t(x0), int32_t(y)), x1 - x0 + 1, 1, uint8_t(255));
    for (const int64_t x : {left, right})
        if (x >= clip.left && x <= clip.right && y0 <= y1)
            SinkRun(sink, &target.Pixel(int32_t(x), int32_t(y0)), y1 - y0 + 1, target.GetWidth(),
                    uint8_t(255));
    plot(cx1, bottom, 255);
    plot(cx1, top, 255);
    plot(right, cy1, 255);
    plot(left, cy1, 255);
    WalkQuarterArcs(cx0, cy0, cx1, cy1, r, plot);
}

// Anti-aliased circle outline: the four axis points, then the arcs. Radius 0 is the centre
// plotted four times; a negative radius draws nothing, wherever the clip lies (as the filled
// circle), so a circle never appears or vanishes as its box crosses the clip.
template <typename Sink> void WalkCircle(MBitmap& target, MPoint centre, int32_t radius, Sink&& sink)
{
    const MRect& clip = target.GetClip();
    const int64_t cx = centre.x, cy = centre.y, r = radius;
    if (r < 0 || cx - r > clip.right || cx + r < clip.left || cy - r > clip.bottom || cy + r < clip.top)
        return;
    const auto plot = ClippedPlot(target, sink);
    plot(cx, cy + r, 255);
    plot(cx, cy - r, 255);
    plot(cx + r, cy, 255);
    plot(cx - r, cy, 255);
    WalkQuarterArcs(cx, cy, cx, cy, int32_t(std::min<int64_t>(r, 46340)), plot);
}

// Filled rounded rectangle of a normalised rectangle: interior bands at full coverage, then
// the corner rows, whose outermost pixels (and every pixel of the top and bottom rows beside
// the straight part) get the coverage of their distance from the corner centre: 255 up to s,
// falling to 0 at s + 1. Each pixel is visited once.
template <typename Sink> void WalkFillRound(MBitmap& target, const MRect& rect, int32_t radius, Sink&& sink)
{
    const int32_t s = RoundRadius(rect, radius);
    const auto block = [&](int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
        if (y0 > y1 || x0 > x1)
            return;
        WalkFill(target, MRect{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)}, sink);
    };
    const int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    if (s == 0)
        return block(top, bottom, left, right);
    const int64_t cx0 = left + s, cx1 = right - s;
    block(top, top + s - 1, cx0, cx1 - 1);
    block(bottom - s, bottom, cx0, cx1 - 1);
    block(top + s, bottom - s - 1, left, right);

    const MRect& clip = target.GetClip();
    const float s2 = float(int64_t(s) * s);
    const auto halfWidth = [s2](int64_t k) {
        const float o = std::fabs(float(k)) - 0.5f;
        return int64_t(std::sqrt(s2 - o * o) + 0.99f);
    };
    const auto coverage = [s](int64_t dx, int64_t k) {
        const float d = std::sqrt(float(dx * dx + k * k));
        const float c = std::min((float(s) - d) + 1.0f, 1.0f);
        return c < 0.0f ? 0 : int32_t(std::nearbyint(255.0f * c));
    };
    const auto put = [&](int64_t x, int64_t y, int32_t cov) {
        if (x >= clip.left && x <= clip.right)
            sink(target.Pixel(int32_t(x), int32_t(y)), uint8_t(cov));
    };
    const auto edgeRow = [&](int64_t y) {
        if (y < clip.top || y > clip.bottom)
            return;
        const int64_t n = halfWidth(s);
        for (int64_t dx = -n; dx <= -1; ++dx)
            put(cx0 + dx, y, coverage(dx, s));
        for (int64_t dx = 0; dx <= n; ++dx)
            put(cx1 + dx, y, coverage(dx, s));
    };
    const auto cornerRow = [&](int64_t y, int64_t k) {
        if (y < clip.top || y > clip.bottom)
            return;
        const int64_t n = halfWidth(k);
        const int32_t edge = coverage(n, k);
        const auto run = [&](int64_t from, int64_t to) {
            from = std::max<int64_t>(from, clip.left);
            to = std::min<int64_t>(to, clip.right);
            if (from <= to)
                SinkRun(sink, &target.Pixel(int32_t(from), int32_t(y)), to - from + 1, 1, uint8_t(255));
        };
        put(cx0 - n, y, edge);
        run(cx0 - n + 1, cx0 - 1);
        run(cx1, cx1 + n - 1);
        put(cx1 + n, y, edge);
    };
    edgeRow(top);
    for (int64_t y = top + 1; y <= top + s - 1; ++y)
        cornerRow(y, top + s - y);
    for (int64_t y = bottom - s; y <= bottom - 1; ++y)
        cornerRow(y, y - (bottom - s));
    edgeRow(bottom);
}

// One non-horizontal side of a polygon outline, top end first; direction +1 when the outline
// runs down along it, -1 when up. Coordinates are 64-bit so that offsets and far points
// neither wrap nor limit x to the 16.16 range.
struct MPolygonEdge
{
    int64_t topX, topY, bottomX, bottomY;
    int32_t direction;
    // Where the side crosses row y, in 16.16 fixed point, from its end points (no stepping error).
    int64_t XAt(int64_t y) const
    {
        // 128-bit product: points far outside the bitmap still cross its rows exactly.
        using Wide = __int128;
        return topX * 65536 + int64_t(Wide(bottomX - topX) * (y - topY) * 65536 / (bottomY - topY));
    }
};

// Scan-line fill of closed outlines by the non-zero winding rule, outline included: each row
// of the clip visits, left to right, the spans from the ceiling of the edge where the running
// winding sum leaves 0 to the floor of the edge where it returns; an edge counts 2 inside its
// rows and 1 on its end rows, so vertices fill once and peaks still show. Spans never overlap,
// so every pixel is handed over at most once: sink(y, left, right), both ends inclusive and
// inside the clip. Rows outside the clip are not visited, so outlines far above or below it
// cost nothing. The active list is scratch storage the caller owns (reused, never shrunk).
// Drawers that do not own the pixels (GL) fill the same spans, so both show one shape.
template <typename SpanSink>
void WalkEdgeSpans(const MRect& clip, std::vector<MPolygonEdge>& edges, std::vector<MPolygonEdge>& active,
                   SpanSink&& sink)
{
    if (edges.empty() || clip.IsEmpty())
        return;
    std::stable_sort(edges.begin(), edges.end(), [](const MPolygonEdge& a, const MPolygonEdge& b) {
        return std::tie(a.topY, a.topX, a.bottomX) < std::tie(b.topY, b.topX, b.bottomX);
    });
    int64_t last = edges.front().bottomY;
    for (const MPolygonEdge& e : edges)
        last = std::max(last, e.bottomY);
    const int64_t first = std::max<int64_t>(edges.front().topY, clip.top);
    last = std::min<int64_t>(last, clip.bottom);
    active.clear();
    size_t next = 0;
    std::vector<std::pair<int64_t, const MPolygonEdge*>> row;
    for (int64_t y = first; y <= last; ++y)
    {
        for (; next < edges.size() && edges[next].topY <= y; ++next)
            active.push_back(edges[next]);
        std::erase_if(active, [y](const MPolygonEdge& e) { return e.bottomY < y; });
        if (active.empty())
        {
            if (next == edges.size())
                return;
            continue;
        }
        row.clear();
        for (const MPolygonEdge& e : active)
            row.emplace_back(e.XAt(y), &e);
        std::stable_sort(row.begin(), row.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        int64_t c = clip.left;
        for (size_t k = 0; k < row.size();)
        {
            const int64_t start = std::max(c, (row[k].first + 65535) >> 16);
            if (start > clip.right)
                break;
            size_t m = k;
            for (int32_t sum = 0;; ++m)
            {
                const MPolygonEdge& e = *row[m].second;
                sum += e.direction * (y == e.topY || y == e.bottomY ? 1 : 2);
                if (sum == 0 || m + 1 == row.size())
                    break;
            }
            const int64_t right = row[m].first >> 16;
            if (right >= clip.left)
            {
                const int64_t end = std::max(start, std::min<int64_t>(right, clip.right));
                sink(int32_t(y), int32_t(start), int32_t(end));
                c = end + 1;
            }
            k = m + 1;
        }
    }
}

// The spans of WalkEdgeSpans, pixel by pixel at full coverage.
template <typename Sink>
void WalkEdges(MBitmap& target, std::vector<MPolygonEdge>& edges, std::vector<MPolygonEdge>& active,
               Sink&& sink)
{
    WalkEdgeSpans(target.GetClip(), edges, active, [&](int32_t y, int32_t left, int32_t right) {
        SinkRun(sink, &target.Pixel(left, y), int64_t(right) - left + 1, 1, uint8_t(255));
    });
}

// The edges of the closed outline through count points (pointAt(i) gives point i as 64-bit
// x, y): the closing side from the last point to the first, then each side in order;
// horizontal sides give no edge.
template <typename PointAt> void BuildEdges(size_t count, PointAt&& pointAt, std::vector<MPolygonEdge>& edges)
{
    edges.clear();
    if (count == 0)
        return;
    auto previous = pointAt(count - 1);
    for (size_t i = 0; i < count; ++i)
    {
        const auto current = pointAt(i);
        if (previous.second != current.second)
        {
            const bool down = previous.second < current.second;
            const auto& top = down ? previous : current;
            const auto& bottom = down ? current : previous;
            edges.push_back(MPolygonEdge{top.first, top.second, bottom.first, bottom.second, down ? 1 : -1});
        }
        previous = current;
    }
}

// Filled disc with an anti-aliased rim: each row's half-width from its distance to the centre
// row; the end pixels of every row, and every pixel of the first row above the centre and of
// the last row, get the coverage of their distance (255 up to r, 0 from r + 1). Radius 0 or
// less draws nothing.
template <typename Sink> void WalkFillCircle(MBitmap& target, MPoint centre, int32_t radius, Sink&& sink)
{
    const MRect& clip = target.GetClip();
    const int64_t cx = centre.x, cy = centre.y, r = std::min(radius, 46340);
    if (r <= 0 || cx - r > clip.right || cx + r < clip.left || cy - r > clip.bottom || cy + r < clip.top)
        return;
    const int64_t dyTop = std::max(clip.top - cy, -r), dyBottom = std::min(clip.bottom - cy, r);
    const auto coverage = [r](int64_t dx, int64_t dy) {
        const float d = std::sqrt(float(dx * dx + dy * dy));
        const float c = std::min((float(r) - d) + 1.0f, 1.0f);
        return c < 0.0f ? uint8_t(0) : uint8_t(std::nearbyint(c * 255.0f));
    };
    const double r2 = double(r * r);
    for (int64_t dy = dyTop; dy <= dyBottom; ++dy)
    {
        const double w = double(std::llabs(dy)) - 0.5;
        const float q = float(r2 - w * w);
        if (q < 0.0f)
            continue;
        const int64_t h = int64_t(std::sqrt(q) + 0.5f);
        const int64_t L = std::max(-h, clip.left - cx), R = std::min(h, clip.right - cx);
        if (L > R)
            continue;
        MColor* out = &target.Pixel(int32_t(cx + L), int32_t(cy + dy));
        if ((dy == dyTop && dyTop < 0) || dy == dyBottom)
        {
            for (int64_t dx = L; dx <= R; ++dx, ++out)
                sink(*out, coverage(dx, dy));
            continue;
        }
        sink(*out, coverage(L, dy));
        SinkRun(sink, out + 1, R - L - 1, 1, uint8_t(255));
        if (R > L)
            sink(out[R - L], coverage(R, dy));
    }
}
