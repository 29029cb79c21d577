// Lines, rectangles, single pixels, rounded rectangles and circles of the OpenGL drawer.

#include "windowing/gl/MDrawerOpenGL.h"

#include "kernels/small/DoubleVectorOps.h"
#include "windowing/gl/MDrawerOpenGLGuard.h"
#include "windowing/gl/MOpenGLCalls.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// GL refuses a width of 0 or less (and the error it leaves would be read by the next texture
// upload): such a pen draws one pixel wide, as the software drawer draws every line.
float LineWidth(const MPen& pen)
{
    return float(std::max(pen.width, 1));
}

// Swaps opposite sides until left <= right and top <= bottom; equal sides stay, as a rectangle one
// pixel across. The fills depend on this order because they push each side outwards by half a
// pixel. Unordered, left 10 and right 4 would span 9.5 to 4.5 and cover only columns 5 to 9
// instead of 4 to 10.
void Normalise(MRect& r)
{
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
}
} // namespace

// Common start of the shapes drawn in one colour. False means the mode draws nothing; no GL state
// has been touched then and the caller has to return. It must run before any glBegin, as GL
// refuses a change of blend factors inside a begin/end pair.
bool MDrawerOpenGL::BeginShape(MColor colour, int32_t mode)
{
    if (!IsDrawingBlendMode(mode))
        return false;
    ApplyScissor();
    SendColour(colour);
    SetOpenGLBlendMode(mode);
    return true;
}

// ---- line paths and segments ----

namespace
{
// One point of a line path: the first opens the strip with the pen's width and mode (those
// hold for the whole path); every point sends its own colour.
template <typename Emit> void PathPoint(MDrawerOpenGL& d, const MPen& pen, Emit emit)
{
    // A count of 0 means that no strip is open. The count outlives the call, so a path is built up
    // over many calls and glBegin stays pending between them.
    if (d.m_pathCount == 0)
    {
        // The count stays 0 here, so the next point is tried as a first point again and LineToF()
        // without arguments finds nothing to end.
        if (!IsDrawingBlendMode(pen.mode))
            return;
        // Blend factors and line width can't change between glBegin and glEnd, so they are set up
        // before the strip opens. A later pen's width and mode are therefore ignored, while its
        // colour still counts.
        d.ApplyScissor();
        SendColour(pen.colour);
        SetOpenGLBlendMode(pen.mode);
        glLineWidth(LineWidth(pen));
        glBegin(GL_LINE_STRIP);
    }
    else
        SendColour(pen.colour);
    emit();
    ++d.m_pathCount;
}

// Draws one separate line with its own begin/end pair. No path may be open at that moment, since
// GL doesn't nest glBegin; end it with LineToF() first.
template <typename Emit> void Segment(MDrawerOpenGL& d, const MPen& pen, Emit emit)
{
    if (!IsDrawingBlendMode(pen.mode))
        return;
    d.ApplyScissor();
    SendColour(pen.colour);
    SetOpenGLBlendMode(pen.mode);
    glLineWidth(LineWidth(pen));
    glBegin(GL_LINES);
    emit();
    glEnd();
}
} // namespace

void MDrawerOpenGL::LineTo(const MPoint& point, const MPen& pen)
{
    // Returns with the strip still open. Integer and floating-point points feed the same path and
    // the same count, so the two kinds can be mixed.
    Guarded("MDrawerOpenGL::LineTo", [&] { PathPoint(*this, pen, [&] { glVertex2i(point.x, point.y); }); });
}

void MDrawerOpenGL::LineToF(const MPointF& point, const MPen& pen)
{
    Guarded("MDrawerOpenGL::LineToF",
            [&] { PathPoint(*this, pen, [&] { glVertex2f(float(point.x), float(point.y)); }); });
}

void MDrawerOpenGL::LineToF()
{
    // glEnd without a glBegin is an error GL keeps until someone reads it.
    if (m_pathCount == 0)
        return;
    // With the count back at 0, the next point opens a new strip and sets width and mode afresh.
    m_pathCount = 0;
    glEnd();
}

void MDrawerOpenGL::Line(const MPoint& from, const MPoint& to, const MPen& pen)
{
    Guarded("MDrawerOpenGL::Line", [&] {
        Segment(*this, pen, [&] {
            glVertex2i(from.x, from.y);
            glVertex2i(to.x, to.y);
        });
    });
}

void MDrawerOpenGL::Line(const MPointF& from, const MPointF& to, const MPen& pen)
{
    Guarded("MDrawerOpenGL::Line", [&] {
        Segment(*this, pen, [&] {
            glVertex2f(float(from.x), float(from.y));
            glVertex2f(float(to.x), float(to.y));
        });
    });
}

// ---- rectangles and pixels ----

void MDrawerOpenGL::Rectangle(MRect rect, MColor colour, int32_t mode)
{
    Guarded("MDrawerOpenGL::Rectangle", [&] {
        if (!BeginShape(colour, mode))
            return;
        // The rectangle came by value, so the caller's copy keeps its order.
        Normalise(rect);
        // The line width is lasting GL state, and an earlier pen may have left it wider.
        glLineWidth(1.0f);
        // The corners lie on whole coordinates, which are pixel centres here, so the right column
        // and the bottom row belong to the outline. The loop adds the fourth side, from the last
        // corner back to the first.
        glBegin(GL_LINE_LOOP);
        glVertex2i(rect.left, rect.top);
        glVertex2i(rect.right, rect.top);
        glVertex2i(rect.right, rect.bottom);
        glVertex2i(rect.left, rect.bottom);
        glEnd();
    });
}

void MDrawerOpenGL::FillRectangle(MRect rect, MColor colour, int32_t mode)
{
    Guarded("MDrawerOpenGL::FillRectangle", [&] {
        if (!BeginShape(colour, mode))
            return;
        Normalise(rect);
        glBegin(GL_QUADS);
        // Moving each side out by half a pixel turns inclusive pixel numbers into an area: left 2
        // and right 4 give 1.5 to 4.5, which holds the centres of columns 2, 3 and 4. With left
        // equal to right, one column is still filled.
        glVertex2f(float(rect.left - 0.5), float(rect.top - 0.5));
        glVertex2f(float(rect.right + 0.5), float(rect.top - 0.5));
        glVertex2f(float(rect.right + 0.5), float(rect.bottom + 0.5));
        glVertex2f(float(rect.left - 0.5), float(rect.bottom + 0.5));
        glEnd();
    });
}

void MDrawerOpenGL::FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction, int32_t mode)
{
    Guarded("MDrawerOpenGL::FillRectangleGradient", [&] {
        if (!IsDrawingBlendMode(mode))
            return;
        // The software drawer's bands, one flat colour per row or column (first and last pixel
        // at the end colours): GL's own shading runs edge to edge and rounds otherwise.
        Normalise(rect);
        // Only the rectangle has been put in order; start and end are passed on as given, even
        // when its sides were swapped.
        FillGradient(rect, start, end, direction, mode);
    });
}

void MDrawerOpenGL::SetPixel(const MPoint& point, MColor colour)
{
    Guarded("MDrawerOpenGL::SetPixel", [&] {
        ApplyScissor();
        SendColour(colour);
        // There is no mode parameter, so plain source-alpha blending is set directly. It stays in
        // force afterwards; shapes that go through BeginShape set their own factors again.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // A quad over the pixel: a smoothed one-pixel GL point may cover two pixels.
        const float x = float(point.x), y = float(point.y);
        glBegin(GL_QUADS);
        glVertex2f(x - 0.5f, y - 0.5f);
        glVertex2f(x + 0.5f, y - 0.5f);
        glVertex2f(x + 0.5f, y + 0.5f);
        glVertex2f(x - 0.5f, y + 0.5f);
        glEnd();
    });
}

// ---- arcs ----

void MDrawerOpenGL::ComputeQuarterArc(double x, int32_t n, bool corner)
{
    // The results stay in m_arc1 and m_arc2, which all the round shapes share, so the next call
    // overwrites them. Callers must use up the tables first.
    double* a = m_arc1.Grow(n);
    double* b = m_arc2.Grow(n);
    FillRampDouble(a, n, 1.0, 1.0);
    // Dividing by n + 1 leaves out both ends of the quarter, which the callers add as exact
    // points. For n = 2 the step is 30 degrees and the angles are 30 and 60.
    const double step = (M_PI / 2.0) / (n + 1);
    for (int32_t i = 0; i < n; ++i)
    {
        const double angle = a[i] * step;
        const double s = std::sin(angle), c = std::cos(angle);
        // Without corner, the tables are offsets from the centre: a grows towards x while b
        // shrinks. For x = 10 and n = 2, a is 5, 8.66 and b is 8.66, 5.
        a[i] = corner ? c : s;
        b[i] = corner ? s : c;
    }
    ScaleOffsetDouble(a, a, n, x, 0.0);
    ScaleOffsetDouble(b, b, n, x, 0.0);
    if (corner)
    {
        // Turns each value v into x - v, the distance inwards from the sides of the box around the
        // arc. For x = 10 and n = 2, a becomes 1.34, 5 and b becomes 5, 1.34, so a shape can add
        // them to or subtract them from its sides.
        OffsetScaleDouble(a, a, n, -x, -1.0);
        OffsetScaleDouble(b, b, n, -x, -1.0);
    }
}

void MDrawerOpenGL::DrawLineStrip(int32_t count, int32_t mode)
{
    (void)mode;
    // Draws what the caller has already written to m_vertices, with the colour, blending and line
    // width then in force. The loop closes itself, so the first point must not be repeated at the
    // end. The vertex array has to be enabled already.
    glVertexPointer(2, GL_FLOAT, 0, m_vertices.Data());
    glDrawArrays(GL_LINE_LOOP, 0, count);
    m_lastVertexCount = count;
}

void MDrawerOpenGL::RoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode)
{
    // Settled before the arc code, which needs at least one point per quarter. Rectangle has its
    // own guard.
    if (radius < 1)
    {
        Rectangle(rect, colour, mode);
        return;
    }
    Guarded("MDrawerOpenGL::RoundRectangle", [&] {
        if (!BeginShape(colour, mode))
            return;
        glLineWidth(1.0f);
        const int32_t r = radius;
        ComputeQuarterArc(r, r, true);
        const double* a = m_arc1.Data();
        const double* b = m_arc2.Data();
        const double L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
        // Four arcs of r points plus two end points for each: a radius of 5 gives 28. It must
        // match the number of put calls below, since put doesn't check the buffer's size.
        const int32_t count = 4 * r + 8;
        MGLVertex* v = m_vertices.Grow(count);
        int32_t k = 0;
        const auto put = [&](double x, double y) { v[k++] = MGLVertex{float(x), float(y)}; };
        put(L + r, T);
        put(R - r, T);
        // As i rises, b falls towards 0 and a rises towards r, so the points run from the top edge
        // to the right side. Each later corner swaps the tables' roles to keep going clockwise;
        // otherwise the outline would cross itself.
        for (int32_t i = 0; i < r; ++i)
            put(R - b[i], T + a[i]);
        put(R, T + r);
        put(R, B - r);
        for (int32_t i = 0; i < r; ++i)
            put(R - a[i], B - b[i]);
        put(R - r, B);
        put(L + r, B);
        for (int32_t i = 0; i < r; ++i)
            put(L + b[i], B - a[i]);
        put(L, B - r);
        put(L, T + r);
        for (int32_t i = 0; i < r; ++i)
            put(L + a[i], T + b[i]);
        DrawLineStrip(count, mode);
    });
}

void MDrawerOpenGL::FillRoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode)
{
    Normalise(rect);
    const int64_t w = rect.Width(), h = rect.Height();
    // Limits the radius so that 2 * r stays below the shorter side and at least one row and column
    // remain between the corners. A shorter side of 10 with radius 20 gives (10 - 1) / 2 = 4.
    // Sides of 1 or 2 give 0 and end up as a plain rectangle.
    const int32_t r = int32_t(std::min<int64_t>(radius, (std::min(w, h) - 1) / 2));
    if (r < 1)
    {
        FillRectangle(rect, colour, mode);
        return;
    }
    const int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    if (r <= kMaskCacheSize)
    {
        // One mask per radius, kept at index r - 1 and built at first use; an empty size marks one
        // not built yet. It holds coverage only, so the same mask serves every colour and mode.
        MAlphaMask& mask = m_cornerMasks[r - 1];
        Guarded("MDrawerOpenGL::FillRoundRectangle", [&] {
            if (mask.GetWidth() == 0 || mask.GetHeight() == 0)
            {
                mask.SetSize(MSize{2 * r, 2 * r});
                mask.Fill(0);
                mask.FillRoundRectangle(MRect{0, 0, 2 * r - 1, 2 * r - 1}, r, 255);
            }
        });
        // The mask is 2 * r square and holds all four corners; the offsets 0 and r pick the
        // quarter. For r = 3, the bottom right corner reads the mask from (3, 3).
        AlphaMask(MRect{L, T, L + r - 1, T + r - 1}, &mask, MPoint{0, 0}, colour, mode);
        AlphaMask(MRect{L, B - r + 1, L + r - 1, B}, &mask, MPoint{0, r}, colour, mode);
        AlphaMask(MRect{R - r + 1, T, R, T + r - 1}, &mask, MPoint{r, 0}, colour, mode);
        AlphaMask(MRect{R - r + 1, B - r + 1, R, B}, &mask, MPoint{r, r}, colour, mode);
        // These three rectangles and the four corners meet without sharing a pixel, because a
        // translucent colour would show darker or denser where two parts overlap. With L = 0, R =
        // 9 and r = 3, the corners take columns 0 to 2 and 7 to 9, and this strip takes 3 to 6.
        FillRectangle(MRect{L + r, T, R - r, T + r - 1}, colour, mode);
        FillRectangle(MRect{L + r, B - r + 1, R - r, B}, colour, mode);
        FillRectangle(MRect{L, T + r, R, B - r}, colour, mode);
        return;
    }
    Guarded("MDrawerOpenGL::FillRoundRectangle", [&] {
        if (!BeginShape(colour, mode))
            return;
        ComputeQuarterArc(r, r, true);
        const double* a = m_arc1.Data();
        const double* b = m_arc2.Data();
        // The outer sides move out by half a pixel, as in FillRectangle, so that the border pixels
        // are covered in full.
        const double l = L - 0.5, t = T - 0.5, rr = R + 0.5, bb = B + 0.5;
        const int32_t count = 4 * r + 4;
        MGLVertex* v = m_vertices.Grow(count);
        int32_t k = 0;
        const auto put = [&](double x, double y) { v[k++] = MGLVertex{float(x), float(y)}; };
        // The strip sweeps from left to right in pairs, an upper and a lower point at the same x.
        // Both halves must keep x rising; the step from the last left pair to the first right pair
        // fills the straight middle.
        put(l, t + r);
        put(l, bb - r);
        for (int32_t i = 0; i < r; ++i)
        {
            put(l + a[i], t + b[i]);
            put(l + a[i], bb - b[i]);
        }
        for (int32_t i = 0; i < r; ++i)
        {
            put(rr - b[i], t + a[i]);
            put(rr - b[i], bb - a[i]);
        }
        put(rr, t + r);
        put(rr, bb - r);
        glVertexPointer(2, GL_FLOAT, 0, v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
        m_lastVertexCount = count;
    });
}

namespace
{
// The 4r + 4 points of a circle of radius ar around (cx, cy) from the arc tables, clockwise
// from the top, written every `step` vertices.
void CirclePoints(MGLVertex* v, int32_t step, double cx, double cy, double radius, const double* a, const double* b,
                  int32_t n)
{
    // Needs tables made with corner false and scaled to the same radius. The four put calls
    // outside the loops supply the quarter ends that the tables leave out. A step of 2 lets two
    // circles interleave in one buffer.
    int32_t k = 0;
    const auto put = [&](double x, double y) {
        v[k] = MGLVertex{float(x), float(y)};
        k += step;
    };
    put(cx, cy - radius);
    for (int32_t i = 0; i < n; ++i)
        put(cx + a[i], cy - b[i]);
    put(cx + radius, cy);
    for (int32_t i = 0; i < n; ++i)
        put(cx + b[i], cy + a[i]);
    put(cx, cy + radius);
    for (int32_t i = 0; i < n; ++i)
        put(cx - a[i], cy + b[i]);
    put(cx - radius, cy);
    for (int32_t i = 0; i < n; ++i)
        put(cx - b[i], cy - a[i]);
}
} // namespace

void MDrawerOpenGL::Circle(MPoint centre, int32_t radius, MColor colour, int32_t mode)
{
    // A negative radius draws nothing, as in the software drawer.
    if (radius < 0)
        return;
    if (radius == 0)
    {
        SetPixel(centre, colour);
        return;
    }
    Guarded("MDrawerOpenGL::Circle", [&] {
        if (!BeginShape(colour, mode))
            return;
        glLineWidth(1.0f);
        const int32_t r = radius;
        ComputeQuarterArc(r, r, false);
        const int32_t count = 4 * r + 4;
        CirclePoints(m_vertices.Grow(count), 1, centre.x, centre.y, r, m_arc1.Data(), m_arc2.Data(), r);
        DrawLineStrip(count, mode);
    });
}

void MDrawerOpenGL::FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode)
{
    // A negative radius draws nothing, as in the software drawer.
    if (radius < 0)
        return;
    if (radius == 0)
    {
        SetPixel(centre, colour);
        return;
    }
    const int32_t r = radius;
    if (r <= kMaskCacheSize)
    {
        // Cached like the corner masks, but 2 * r + 1 pixels across, so that the disc has a centre
        // pixel: for r = 3 the mask is 7 by 7 with its centre at (3, 3), matching centre - r to
        // centre + r below.
        MAlphaMask& mask = m_discMasks[r - 1];
        Guarded("MDrawerOpenGL::FillCircle", [&] {
            if (mask.GetWidth() == 0 || mask.GetHeight() == 0)
            {
                mask.SetSize(MSize{2 * r + 1, 2 * r + 1});
                mask.Fill(0);
                mask.FillDisc(MPoint{r, r}, r, 255);
            }
        });
        AlphaMask(MRect{centre.x - r, centre.y - r, centre.x + r, centre.y + r}, &mask, MPoint{0, 0}, colour, mode);
        return;
    }
    Guarded("MDrawerOpenGL::FillCircle", [&] {
        if (!BeginShape(colour, mode))
            return;
        // Larger discs are a solid polygon up to half a pixel inside the radius, with a ring one
        // pixel wide around it that fades to transparent.
        const double inner = r - 0.5, outer = r + 0.5;
        ComputeQuarterArc(inner, r, false);
        // The ring strip takes both circles, 2 * (4 * r + 4) vertices, plus one repeated pair to
        // close it. For r = 100 that is 404 points per circle and 810 in all.
        const int32_t ring = 4 * r + 4, count = 8 * r + 10;
        MGLVertex* v = m_vertices.Grow(count);
        CirclePoints(v, 2, centre.x, centre.y, inner, m_arc1.Data(), m_arc2.Data(), r);
        // The tables are plain multiples of the radius, so scaling them gives the outer circle
        // without new sines. The inner points must have been written before this.
        ScaleOffsetDouble(m_arc1.Data(), m_arc1.Data(), r, outer / inner, 0.0);
        ScaleOffsetDouble(m_arc2.Data(), m_arc2.Data(), r, outer / inner, 0.0);
        CirclePoints(v + 1, 2, centre.x, centre.y, outer, m_arc1.Data(), m_arc2.Data(), r);
        v[count - 2] = v[0];
        v[count - 1] = v[1];
        uint32_t* colours = m_colours.Grow(count);
        MColor clear = colour;
        clear.a = 0;
        for (int32_t i = 0; i < count; i += 2)
        {
            // Even entries belong to the inner circle and odd ones to the outer. The outer colour
            // differs in alpha alone, so the fade doesn't shift towards black.
            colours[i] = ColourEntry(colour);
            colours[i + 1] = ColourEntry(clear);
        }
        // A stride of 16 bytes skips every second vertex of two floats, so the polygon reads just
        // the inner circle. It is drawn while the colour array is off, in the colour that
        // BeginShape sent.
        glVertexPointer(2, GL_FLOAT, 16, v);
        glDrawArrays(GL_POLYGON, 0, ring);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, v);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
        // Left enabled, the array would override the colours that later shapes send.
        glDisableClientState(GL_COLOR_ARRAY);
        m_lastVertexCount = count;
    });
}
