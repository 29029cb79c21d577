// Gradient fills and the shapes of style looks, from the drawer's virtual operations.
#include "graphics/drawing/MDrawer.h"
#include "graphics/drawing/MStyleShape.h"

#include <algorithm>

const char* const MStyleShape::kGradientTypeNames[kGradientTypeCount] = {
    "Vertical",   "Vertical inverted",   "Vertical double",   "Vertical double inverted",
    "Horizontal", "Horizontal inverted", "Horizontal double", "Horizontal double inverted"};
const char* const MStyleShape::kCornerTypeNames[kCornerTypeCount] = {"Normal",
                                                                     "Round",
                                                                     "Round exterior",
                                                                     "Round left line",
                                                                     "Round right line",
                                                                     "Round left & right line",
                                                                     "Round top line",
                                                                     "Round bottom line",
                                                                     "Round top & bottom line",
                                                                     "Triangle",
                                                                     "Triangle exterior"};

namespace
{
int32_t Middle(int32_t a, int32_t b)
{
    return int32_t((int64_t(a) + b) / 2);
}
} // namespace

void MDrawer::FillGradient(MRect rect, const MColor& start, const MColor& end, int32_t direction,
                           int32_t mode)
{
    if (rect.IsEmpty())
        return;
    const MRect clip = GetClipRect();
    const bool across = direction == 1;
    const int32_t from = across ? rect.left : rect.top, to = across ? rect.right : rect.bottom;
    const int64_t span = int64_t(to) - from, d = span >= 2 ? span : 1;
    const int32_t first = std::max(from, across ? clip.left : clip.top),
                  last = std::min(to, across ? clip.right : clip.bottom);
    for (int32_t i = first; i <= last; ++i)
    {
        const uint32_t t = uint8_t((int64_t(i) - from) * 255 / d);
        const auto channel = [t](uint8_t s, uint8_t e) { return uint8_t((e * t + s * (255 - t)) >> 8); };
        const MColor colour = t == 0     ? start
                              : t == 255 ? end
                                         : MColor{channel(start.b, end.b), channel(start.g, end.g),
                                                  channel(start.r, end.r), channel(start.a, end.a)};
        FillRectangle(across ? MRect{i, rect.top, i, rect.bottom} : MRect{rect.left, i, rect.right, i},
                      colour, mode);
    }
}

void MDrawer::FillGradientByType(MRect rect, const MColor& fill, const MColor& second, int32_t type,
                                 int32_t mode)
{
    if (type < 0 || type >= MStyleShape::kGradientTypeCount)
        return;
    const bool horizontal = type >= MStyleShape::Horizontal;
    const int32_t direction = horizontal ? 1 : 2;
    const bool inverted = type % 2 == 1, twoHalves = type % 4 >= 2;
    const MColor& a = inverted ? second : fill;
    const MColor& b = inverted ? fill : second;
    if (!twoHalves)
        return FillRectangleGradient(rect, a, b, direction, mode);
    // The first half runs from a to b, the second back.
    FillMirroredGradient(rect, a, b, direction, mode);
}

void MDrawer::FillMirroredGradient(MRect rect, const MColor& edge, const MColor& middle, int32_t direction,
                                   int32_t mode)
{
    if (direction == 2)
    {
        const int32_t m = Middle(rect.top, rect.bottom);
        FillRectangleGradient(MRect{rect.left, rect.top, rect.right, m}, edge, middle, 2, mode);
        FillRectangleGradient(MRect{rect.left, m + 1, rect.right, rect.bottom}, middle, edge, 2, mode);
        return;
    }
    const int32_t m = Middle(rect.left, rect.right);
    FillRectangleGradient(MRect{rect.left, rect.top, m, rect.bottom}, edge, middle, direction, mode);
    FillRectangleGradient(MRect{m + 1, rect.top, rect.right, rect.bottom}, middle, edge, direction, mode);
}

void MDrawer::PaintShapeVerticalEdges(const MStyleShape& shape, int32_t inset, bool left, bool right)
{
    const MRect& r = shape.rect;
    const int32_t u = shape.lineWidth;
    if (left)
        FillRectangle(MRect{r.left, r.top + inset, r.left + u - 1, r.bottom - inset}, shape.outline,
                      shape.outlineMode);
    if (right)
        FillRectangle(MRect{r.right - u + 1, r.top + inset, r.right, r.bottom - inset}, shape.outline,
                      shape.outlineMode);
}

void MDrawer::PaintShapeHorizontalEdges(const MStyleShape& shape, int32_t inset, bool top, bool bottom)
{
    const MRect& r = shape.rect;
    const int32_t u = shape.lineWidth;
    if (top)
        FillRectangle(MRect{r.left + inset, r.top, r.right - inset, r.top + u - 1}, shape.outline,
                      shape.outlineMode);
    if (bottom)
        FillRectangle(MRect{r.left + inset, r.bottom - u + 1, r.right - inset, r.bottom}, shape.outline,
                      shape.outlineMode);
}

void MDrawer::PaintShape(const MStyleShape& shape)
{
    const bool outline = shape.outline.a != 0, fill = shape.fill.a != 0;
    if (!outline && !fill)
        return;
    const int32_t u = shape.lineWidth, o = shape.cornerSize, type = shape.cornerType;
    const int32_t L = shape.rect.left, T = shape.rect.top, R = shape.rect.right, B = shape.rect.bottom;
    const auto paintFill = [&] {
        if (!fill)
            return;
        const MRect r = outline ? MRect{L + u, T + u, R - u, B - u} : shape.rect;
        if (shape.fill2 == shape.fill)
            FillRectangle(r, shape.fill, shape.fillMode);
        else
            FillGradientByType(r, shape.fill, shape.fill2, shape.gradientType, shape.fillMode);
    };
    const auto polygon = [&](std::initializer_list<MPoint> points, const MColor& colour, int32_t mode) {
        MPointArray array;
        for (const MPoint& p : points)
            array.Add(p);
        FillPolygon(array, colour, mode, MPoint{});
    };
    // The side lines of corner types 3 to 8; false for the other types.
    const auto sideLines = [&] {
        switch (type)
        {
        case MStyleShape::RoundLeftLine:
        case MStyleShape::RoundRightLine:
        case MStyleShape::RoundLeftRightLine:
            PaintShapeVerticalEdges(shape, u, type != MStyleShape::RoundRightLine,
                                    type != MStyleShape::RoundLeftLine);
            return true;
        case MStyleShape::RoundTopLine:
        case MStyleShape::RoundBottomLine:
        case MStyleShape::RoundTopBottomLine:
            PaintShapeHorizontalEdges(shape, u, type != MStyleShape::RoundBottomLine,
                                      type != MStyleShape::RoundTopLine);
            return true;
        default:
            return false;
        }
    };

    const bool sizedByCorner = type == MStyleShape::Round || type == MStyleShape::Triangle;
    if (type == MStyleShape::Normal || (sizedByCorner ? o : u - 1) <= 0)
    {
        paintFill();
        if (!outline || sideLines())
            return;
        if (u > 1)
        {
            PaintShapeVerticalEdges(shape, 0, true, true);
            PaintShapeHorizontalEdges(shape, u, true, true);
        }
        else
            Rectangle(shape.rect, shape.outline, shape.outlineMode);
        return;
    }
    if (type == MStyleShape::Triangle && u < o)
    {
        if (u > 1)
        {
            if (fill)
                polygon({{L + u, T + o},
                         {L + u, B - o},
                         {L + o, B - u},
                         {R - o, B - u},
                         {R - u + 1, B - o},
                         {R - u + 1, T + o},
                         {R - o, T + u - 1},
                         {L + o, T + u - 1}},
                        shape.fill, shape.fillMode);
            if (outline)
            {
                polygon({{L, T + o}, {L + u, T + o}, {L + o + 1, T + u}, {L + o + 1, T}}, shape.outline,
                        shape.outlineMode);
                polygon({{L, B - o - 1}, {L + u, B - o - 1}, {L + o + 1, B - u}, {L + o + 1, B}},
                        shape.outline, shape.outlineMode);
                polygon({{R, B - o - 1}, {R - u, B - o - 1}, {R - o, B - u}, {R - o, B}}, shape.outline,
                        shape.outlineMode);
                polygon({{R, T + o}, {R - u, T + o}, {R - o, T + u}, {R - o, T}}, shape.outline,
                        shape.outlineMode);
                PaintShapeVerticalEdges(shape, o + 1, true, true);
                PaintShapeHorizontalEdges(shape, o + 1, true, true);
            }
            return;
        }
        MPointArray octagon;
        for (const MPoint& p : {MPoint{L, T + o}, MPoint{L, B - o}, MPoint{L + o, B}, MPoint{R - o, B},
                                MPoint{R, B - o}, MPoint{R, T + o}, MPoint{R - o, T}, MPoint{L + o, T}})
            octagon.Add(p);
        if (fill)
            FillPolygon(octagon, shape.fill, shape.fillMode, MPoint{});
        if (outline)
        {
            octagon.Add(MPoint{L, T + o});
            PolyLine(octagon, MPen{shape.outline, 1, shape.outlineMode}, MPoint{});
        }
        return;
    }
    if (type == MStyleShape::Round)
    {
        if (fill)
            FillRoundRectangle(shape.rect, o, shape.fill, shape.fillMode);
        if (outline)
            RoundRectangle(shape.rect, o, shape.outline, shape.outlineMode);
        return;
    }
    paintFill();
    if (!outline || sideLines())
        return;
    if (type == MStyleShape::RoundExterior)
    {
        {
            const MRect squares[4] = {{L, T, L + u - 1, T + u - 1},
                                      {L, B - u + 1, L + u - 1, B},
                                      {R - u + 1, B - u + 1, R, B},
                                      {R - u + 1, T, R, T + u - 1}};
            const MPoint centres[4] = {{L + u, T + u}, {L + u, B - u}, {R - u, B - u}, {R - u, T + u}};
            MClipGuard guard(*this, squares[0], true);
            for (int32_t i = 0; i < 4; ++i)
            {
                if (i > 0)
                    guard.Set(squares[i], true);
                if (!guard.IsEmpty())
                    FillCircle(centres[i], u, shape.outline, shape.outlineMode);
            }
        }
        PaintShapeVerticalEdges(shape, u, true, true);
        PaintShapeHorizontalEdges(shape, u, true, true);
    }
    else if (type == MStyleShape::TriangleExterior)
    {
        for (int32_t i = 0; i < u; ++i)
        {
            const int32_t p = L + u - 1 - i, q = R - u + i;
            FillRectangle(MRect{std::min(p, q), T + i, std::max(p, q), T + i}, shape.outline,
                          shape.outlineMode);
            FillRectangle(MRect{std::min(p, q), B - i, std::max(p, q), B - i}, shape.outline,
                          shape.outlineMode);
        }
        PaintShapeVerticalEdges(shape, u, true, true);
    }
}
