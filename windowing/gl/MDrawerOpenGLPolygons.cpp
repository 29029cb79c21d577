// Triangles, polygons, poly-lines and horizontal graphs of the OpenGL drawer.
//
// The minimum point counts are those of the software drawer: two points make a poly-line (one
// segment), a graph and a polygon (their line); the interval graph pairs only as many points as both
// curves hold. Triangles and polygons fill the software drawer's scan-line spans, one quad
// each: GL fills only convex polygons by itself, and this way concave and self-crossing
// outlines take the same non-zero winding rule, and every outline the same pixels, in both.

#include "windowing/gl/MDrawerOpenGL.h"

#include "graphics/drawer/MPolygonOutline.h"
#include "graphics/drawer/MShapeWalks.h"
#include "kernels/small/DoubleVectorOps.h"
#include "windowing/gl/MDrawerOpenGLGuard.h"
#include "windowing/gl/MOpenGLCalls.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
struct Vec
{
    double x, y;
};

MColor Transparent(MColor c)
{
    c.a = 0;
    return c;
}
} // namespace

void MDrawerOpenGL::FillTriangle(MPoint a, MPoint b, MPoint c, MColor colour, int32_t mode)
{
    Guarded("MDrawerOpenGL::FillTriangle", [&] {
        const MOutlinePoint corners[] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
        FillOutline(corners, 3, colour, mode);
    });
}

void MDrawerOpenGL::FillOutline(const std::pair<int64_t, int64_t>* points, size_t count, MColor colour,
                                int32_t mode)
{
    if (count < 2 || !BeginShape(colour, mode))
        return;
    const MRect clip = GetFrameClip();
    std::vector<MPolygonEdge> edges, active;
    BuildEdges(
        count, [points](size_t i) { return points[i]; }, edges);
    int32_t n = 0;
    WalkEdgeSpans(clip, edges, active, [&](int32_t y, int32_t left, int32_t right) {
        MGLVertex* v = m_vertices.Grow(n + 4) + n;
        const float l = float(left) - 0.5f, r = float(right) + 0.5f, t = float(y) - 0.5f, b = float(y) + 0.5f;
        v[0] = MGLVertex{l, t};
        v[1] = MGLVertex{r, t};
        v[2] = MGLVertex{r, b};
        v[3] = MGLVertex{l, b};
        n += 4;
    });
    if (n == 0)
        return;
    glVertexPointer(2, GL_FLOAT, 0, m_vertices.Data());
    glDrawArrays(GL_QUADS, 0, n);
    m_lastVertexCount = n;
}

void MDrawerOpenGL::PolyLine(MPointArray& points, const MPen& pen, MPoint offset)
{
    Guarded("MDrawerOpenGL::PolyLine", [&] {
        if (points.GetCount() < 2 || !BeginShape(pen.colour, pen.mode))
            return;
        glLineWidth(float(std::max(pen.width, 1)));
        glBegin(GL_LINE_STRIP);
        for (int32_t i = 0; i < points.GetCount(); ++i)
            glVertex2i(points[i].x + offset.x, points[i].y + offset.y);
        glEnd();
    });
}

void MDrawerOpenGL::ComputeVertexNormals(const MPointFArray& points, double length)
{
    const int32_t n = points.GetCount();
    MPointF* normals = m_normals.Grow(n);
    for (int32_t i = 1; i < n; ++i)
        normals[i] = MPointF{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y};
    NormalizeVectors2D(&normals[1].x, &normals[1].x, n - 1);
    normals[0] = normals[1];
    RotateQuarterTurn2D(&normals[0].x, &normals[0].x, n);
    for (int32_t j = 1; j + 1 < n; ++j)
    {
        const MPointF s{normals[j].x + normals[j + 1].x, normals[j].y + normals[j + 1].y};
        if (std::fabs(s.x) + std::fabs(s.y) > 0.5)
            normals[j] = s;
    }
    if (n > 2)
        NormalizeVectors2D(&normals[1].x, &normals[1].x, n - 2);
    if (std::fabs(length - 1.0) >= 1e-10)
        ScaleOffsetDouble(&normals[0].x, &normals[0].x, 2 * n, length, 0.0);
}

void MDrawerOpenGL::PolyLineF(MPointFArray& points, const MPen& pen, MPoint offset)
{
    Guarded("MDrawerOpenGL::PolyLineF", [&] {
        const int32_t n = points.GetCount();
        if (n < 2 || !IsDrawingBlendMode(pen.mode))
            return;
        for (int32_t i = 0; i < n; ++i)
            if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
                return;
        ApplyScissor();
        const auto at = [&](int32_t i) { return Vec{points[i].x + offset.x, points[i].y + offset.y}; };
        if (pen.width <= 1)
        {
            SendColour(pen.colour);
            SetOpenGLBlendMode(pen.mode);
            glLineWidth(1.0f);
            MGLVertex* v = m_vertices.Grow(n);
            for (int32_t i = 0; i < n; ++i)
            {
                const Vec p = at(i);
                v[i] = MGLVertex{float(p.x), float(p.y)};
            }
            glVertexPointer(2, GL_FLOAT, 0, v);
            glDrawArrays(GL_LINE_STRIP, 0, n);
            m_lastVertexCount = n;
            return;
        }
        // A band of full colour w - 1 wide with a one-pixel feather to transparent each side.
        const double w = pen.width, d = w / 2.0 - 0.5, k = (w / 2.0 + 0.5) / d;
        SetOpenGLBlendMode(pen.mode);
        MGLVertex* v = m_vertices.Grow(2 * n);
        uint32_t* colours = m_colours.Grow(2 * n);
        ComputeVertexNormals(points, d);
        const MPointF* normals = m_normals.Data();
        for (int32_t i = 0; i < n; ++i)
        {
            colours[2 * i] = ColourEntry(Transparent(pen.colour));
            colours[2 * i + 1] = ColourEntry(pen.colour);
        }
        glEnableClientState(GL_COLOR_ARRAY);
        for (const double side : {1.0, -1.0})
        {
            for (int32_t i = 0; i < n; ++i)
            {
                const Vec p = at(i);
                const double nx = side * normals[i].x, ny = side * normals[i].y;
                v[2 * i] = MGLVertex{float(p.x + k * nx), float(p.y + k * ny)};
                v[2 * i + 1] = MGLVertex{float(p.x + nx), float(p.y + ny)};
            }
            glVertexPointer(2, GL_FLOAT, 0, v);
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * n);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        SendColour(pen.colour);
        for (int32_t i = 0; i < n; ++i)
        {
            const Vec p = at(i);
            v[2 * i] = MGLVertex{float(p.x + normals[i].x), float(p.y + normals[i].y)};
            v[2 * i + 1] = MGLVertex{float(p.x - normals[i].x), float(p.y - normals[i].y)};
        }
        glVertexPointer(2, GL_FLOAT, 0, v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * n);
        m_lastVertexCount = 2 * n;
    });
}

void MDrawerOpenGL::FillPolygon(MPointArray& points, MColor colour, int32_t mode, MPoint offset)
{
    Guarded("MDrawerOpenGL::FillPolygon", [&] {
        std::vector<MOutlinePoint> outline;
        MOutlineOf(points, offset, outline);
        FillOutline(outline.data(), outline.size(), colour, mode);
    });
}

void MDrawerOpenGL::FillPolygon(MPointFArray& points, MColor colour, int32_t mode, MPoint offset)
{
    Guarded("MDrawerOpenGL::FillPolygon", [&] {
        std::vector<MOutlinePoint> outline;
        if (MOutlineOf(points, offset, outline))
            FillOutline(outline.data(), outline.size(), colour, mode);
    });
}

void MDrawerOpenGL::PaintHorizontalPolyLine(MPointFArray& points, const MPen& pen, MPoint offset)
{
    const int32_t n = points.GetCount();
    if (pen.width <= 1)
    {
        PolyLineF(points, pen, offset);
        return;
    }
    Guarded("MDrawerOpenGL::PaintHorizontalPolyLine", [&] {
        if (n < 2 || !BeginShape(pen.colour, pen.mode))
            return;
        const float h = float(pen.width) / 2.0f - 0.5f;
        MGLVertex* v = m_vertices.Grow(2 * n);
        MGLVertex* feather = m_featherVertices.Grow(2 * n);
        uint32_t* colours = m_colours.Grow(2 * n);
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = float(points[i].x + offset.x), y = float(points[i].y + offset.y);
            v[2 * i] = MGLVertex{x, y - h};
            v[2 * i + 1] = MGLVertex{x, y + h};
        }
        // One point per pixel column: steep flanks take in their neighbours' bars so that they
        // keep the thickness of the flat parts.
        if (points[1].x == points[0].x + 1.0)
        {
            for (int32_t pass = 2; pass <= pen.width; ++pass)
            {
                if (pass % 2 == 0)
                    for (int32_t i = n - 2; i >= 0; --i)
                    {
                        // Bar i is not changed by this pass yet.
                        v[2 * i + 2].y = std::min({v[2 * i + 2].y, v[2 * i].y, v[2 * i + 1].y});
                        v[2 * i + 3].y = std::max({v[2 * i + 3].y, v[2 * i].y, v[2 * i + 1].y});
                    }
                else
                    for (int32_t i = 0; i + 1 < n; ++i)
                    {
                        v[2 * i].y = std::min({v[2 * i].y, v[2 * i + 2].y, v[2 * i + 3].y});
                        v[2 * i + 1].y = std::max({v[2 * i + 1].y, v[2 * i + 2].y, v[2 * i + 3].y});
                    }
            }
        }
        ComputeVertexNormals(points, 1.0);
        const MPointF* normals = m_normals.Data();
        for (int32_t i = 0; i < n; ++i)
        {
            colours[2 * i] = ColourEntry(pen.colour);
            colours[2 * i + 1] = ColourEntry(Transparent(pen.colour));
        }
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
        for (const int32_t edge : {0, 1})
        {
            const float side = edge == 0 ? -1.0f : 1.0f;
            for (int32_t i = 0; i < n; ++i)
            {
                const MGLVertex base = v[2 * i + edge];
                feather[2 * i] = base;
                feather[2 * i + 1] =
                    MGLVertex{base.x + side * float(normals[i].x), base.y + side * float(normals[i].y)};
            }
            glVertexPointer(2, GL_FLOAT, 0, feather);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * n);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        SendColour(pen.colour);
        glVertexPointer(2, GL_FLOAT, 0, v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * n);
        m_lastVertexCount = 2 * n;
    });
}

namespace
{
// The software drawer fills a graph as the polygon of its truncated points, every pixel centre
// on the outline included; GL takes a centre on a side only for left and top sides. So the
// strip runs through the pixel centres (integers here), each pair's upper point is raised and
// its lower one lowered by two steps of the rasteriser's 1/256 grid (the centres on those sides
// come inside, and no other centre does while a side spans fewer than 128 pixels across), and
// a sliver that thin closes each end, so that the end columns are filled down to the base.
constexpr float kOutwards = 1.0f / 128.0f;

// The 2 * n + 4 vertices of the strip of pairs (a[i], b[i]) with its end slivers. False, with
// nothing drawn, when a point is not finite (the software drawer then draws nothing either).
template <typename PairAt> bool GraphStrip(int32_t n, PairAt&& pairAt, MGLVertex* v)
{
    MOutlinePoint a, b;
    for (int32_t i = 0; i < n; ++i)
    {
        if (!pairAt(i, a, b))
            return false;
        const float up = a.second <= b.second ? -kOutwards : kOutwards;
        v[2 * i + 2] = MGLVertex{float(a.first), float(a.second) + up};
        v[2 * i + 3] = MGLVertex{float(b.first), float(b.second) - up};
    }
    const MGLVertex* first = v + 2;
    const MGLVertex* last = v + 2 * n;
    const float along = last[0].x >= first[0].x ? kOutwards : -kOutwards;
    v[0] = MGLVertex{first[0].x - along, first[0].y};
    v[1] = MGLVertex{first[1].x - along, first[1].y};
    v[2 * n + 2] = MGLVertex{last[0].x + along, last[0].y};
    v[2 * n + 3] = MGLVertex{last[1].x + along, last[1].y};
    return true;
}
} // namespace

void MDrawerOpenGL::PaintHorizontalGraph(MPointFArray& points, int32_t baseY, const MGraphColors& colours,
                                         int32_t mode, MPoint offset)
{
    Guarded("MDrawerOpenGL::PaintHorizontalGraph", [&] {
        const int32_t n = points.GetCount();
        if (n < 2 || !IsDrawingBlendMode(mode))
            return;
        const int32_t count = 2 * n + 4;
        MGLVertex* v = m_vertices.Grow(count);
        const int64_t base = int64_t(baseY) + offset.y;
        const bool finite = GraphStrip(
            n,
            [&](int32_t i, MOutlinePoint& curve, MOutlinePoint& bottom) {
                if (!MOutlinePointOf(points[i], offset, curve))
                    return false;
                bottom = MOutlinePoint{curve.first, base};
                return true;
            },
            v);
        if (!finite)
            return;
        ApplyScissor();
        SendColour(colours.GetColor2(0.0f));
        SetOpenGLBlendMode(mode);
        uint32_t* entries = m_colours.Grow(count);
        glEnableClientState(GL_COLOR_ARRAY);
        const bool uniform = colours.IsUniform();
        const float step = 1.0f / float(n);
        for (int32_t i = 0; i < n; ++i)
        {
            const float t = float(i) * step;
            const MColor curve = colours.GetColor1(t);
            entries[2 * i + 2] = ColourEntry(curve);
            entries[2 * i + 3] = ColourEntry(uniform ? curve : colours.GetColor2(t));
        }
        std::copy_n(entries + 2, 2, entries);
        std::copy_n(entries + 2 * n, 2, entries + 2 * n + 2);
        glVertexPointer(2, GL_FLOAT, 0, v);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, entries);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
        glDisableClientState(GL_COLOR_ARRAY);
        m_lastVertexCount = count;
    });
}

void MDrawerOpenGL::PaintHorizontalIntervalGraph(MPointFArray& upper, MPointFArray& lower, MColor colour,
                                                 int32_t mode, MPoint offset)
{
    Guarded("MDrawerOpenGL::PaintHorizontalIntervalGraph", [&] {
        // Only the pairs both curves hold: the lower curve may be shorter.
        const int32_t n = std::min(upper.GetCount(), lower.GetCount());
        if (n < 2)
            return;
        const int32_t count = 2 * n + 4;
        MGLVertex* v = m_vertices.Grow(count);
        const bool finite = GraphStrip(
            n,
            [&](int32_t i, MOutlinePoint& a, MOutlinePoint& b) {
                return MOutlinePointOf(upper[i], offset, a) && MOutlinePointOf(lower[i], offset, b);
            },
            v);
        if (!finite || !BeginShape(colour, mode))
            return;
        glVertexPointer(2, GL_FLOAT, 0, v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
        m_lastVertexCount = count;
    });
}
