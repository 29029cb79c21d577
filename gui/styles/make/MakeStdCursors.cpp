// The 16 cursor images at oversampling 2: each shape drawn twice, first wider in white (the
// rim that keeps it visible on dark backgrounds), then in black, placed on its hot spot.

#include "gui/styles/make/MakeStdIcons.h"

#include "gui/styles/make/MakeSketch.h"

#include <algorithm>
#include <functional>

namespace
{
MPointF P(double x, double y)
{
    return MPointF{float(x), float(y)};
}

struct Cursor
{
    MPoint hot;
    // Draws the shape with strokes widened by rim (0 for the black pass).
    std::function<void(MSketch&, double rim)> draw;
};

// A filled outline with a rim: the rim is the outline stroked.
void Shape(MSketch& s, const std::vector<MPointF>& points, double rim)
{
    s.Fill(points);
    if (rim > 0)
        s.Lines(points, 2 * rim, true);
}

std::vector<MPointF> ArrowPoints(double x, double y)
{
    auto at = [&](double dx, double dy) { return P(x + dx, y + dy); };
    return {at(0, 0), at(0, 32), at(8, 25), at(13.5, 37), at(18.5, 35), at(13, 23.5), at(23, 23.5)};
}

// A straight double arrow through centre along (dx, dy), arm long.
void DoubleArrow(MSketch& s, MPointF c, double dx, double dy, double arm, double rim)
{
    const MPointF a{float(c.x - dx * arm), float(c.y - dy * arm)}, b{float(c.x + dx * arm), float(c.y + dy * arm)};
    s.Line(a, b, 3 + 2 * rim);
    for (const int32_t sign : {-1, 1})
    {
        const MPointF tip{float(c.x + sign * dx * (arm + 5)), float(c.y + sign * dy * (arm + 5))};
        const double size = 10 + 2 * rim;
        const MPointF tipOut{float(tip.x + sign * dx * rim), float(tip.y + sign * dy * rim)};
        s.Head(tipOut, MPointF{float(sign * dx), float(sign * dy)}, size);
    }
}

const Cursor& CursorOf(int32_t kind)
{
    static const Cursor cursors[kStdCursorCount] = {
        // 0 arrow
        {{1, 1}, [](MSketch& s, double rim) { Shape(s, ArrowPoints(1, 1), rim); }},
        // 1 wait: an hourglass
        {{14, 22},
         [](MSketch& s, double rim) {
             Shape(s, {P(4, 4), P(24, 4), P(24, 7), P(16.5, 22), P(24, 37), P(24, 40), P(4, 40), P(4, 37), P(11.5, 22),
                       P(4, 7)},
                   rim);
         }},
        // 2 cross
        {{25, 22},
         [](MSketch& s, double rim) {
             s.Line(P(25, 8), P(25, 36), 2.5 + 2 * rim);
             s.Line(P(11, 22), P(39, 22), 2.5 + 2 * rim);
         }},
        // 3 ibeam
        {{13, 19},
         [](MSketch& s, double rim) {
             const double w = 2.5 + 2 * rim;
             s.Line(P(13, 6), P(13, 32), w);
             s.Lines({P(8, 5), P(11, 5), P(13, 7), P(15, 5), P(18, 5)}, w);
             s.Lines({P(8, 33), P(11, 33), P(13, 31), P(15, 33), P(18, 33)}, w);
         }},
        // 4 link: a pointing hand, the finger tip on the hot spot
        {{19, 1},
         [](MSketch& s, double rim) {
             s.Line(P(19, 4), P(19, 20), 6 + 2 * rim);
             for (const double x : {25.0, 30.5})
                 s.Line(P(x, 16), P(x, 22), 5.5 + 2 * rim);
             s.Line(P(13.5, 22), P(10, 18), 5 + 2 * rim);
             Shape(s, {P(12, 18), P(33.5, 18), P(33.5, 30), P(29, 38), P(17, 38), P(12, 30)}, rim);
         }},
        // 5 no: a ring with a bar
        {{25, 18},
         [](MSketch& s, double rim) {
             s.Ring(P(25, 18), 12, 4.5 + 2 * rim);
             s.Line(P(16.5, 26.5), P(33.5, 9.5), 4.5 + 2 * rim);
         }},
        // 6 pen: a pencil standing on its tip
        {{8, 0},
         [](MSketch& s, double rim) {
             Shape(s, {P(8, 0.5), P(12.5, 10), P(12.5, 34), P(3.5, 34), P(3.5, 10)}, rim);
         }},
        // 7 eraser: the rubbing edge on top
        {{14, 5},
         [](MSketch& s, double rim) { Shape(s, {P(5, 5), P(23, 5), P(23, 32), P(5, 32)}, rim); }},
        // 8 selection: an arrow with a frame beside it
        {{10, 0},
         [](MSketch& s, double rim) {
             Shape(s, ArrowPoints(10, 0), rim);
             s.Frame(28, 28, 42, 40, 2.5 + 2 * rim);
         }},
        // 9 move: four ways
        {{35, 33},
         [](MSketch& s, double rim) {
             DoubleArrow(s, P(35, 33), 1, 0, 16, rim);
             DoubleArrow(s, P(35, 33), 0, 1, 16, rim);
         }},
        // 10 size: diagonal
        {{30, 18}, [](MSketch& s, double rim) { DoubleArrow(s, P(30, 18), 0.7071, 0.7071, 10, rim); }},
        // 11 arrowud
        {{30, 23}, [](MSketch& s, double rim) { DoubleArrow(s, P(30, 23), 0, 1, 14, rim); }},
        // 12 arrowlr
        {{36, 16}, [](MSketch& s, double rim) { DoubleArrow(s, P(36, 16), 1, 0, 14, rim); }},
        // 13 hollow: an arrow drawn in outline only
        {{10, 0}, [](MSketch& s, double rim) { s.Lines(ArrowPoints(10, 0), 2.5 + 2 * rim, true); }},
        // 14 drop accepted: the arrow with a plus
        {{1, 1},
         [](MSketch& s, double rim) {
             Shape(s, ArrowPoints(1, 1), rim);
             s.Line(P(33, 26), P(33, 42), 3.5 + 2 * rim);
             s.Line(P(25, 34), P(41, 34), 3.5 + 2 * rim);
         }},
        // 15 drop refused: the arrow with a "no" sign
        {{1, 1},
         [](MSketch& s, double rim) {
             Shape(s, ArrowPoints(1, 1), rim);
             s.Ring(P(33, 34), 7, 3 + 2 * rim);
             s.Line(P(28, 39), P(38, 29), 3 + 2 * rim);
         }},
    };
    return cursors[kind];
}
} // namespace

MBitmap MakeStdCursor(int32_t kind)
{
    const Cursor& cursor = CursorOf(kind);
    // Room for a shape centred on a hot spot far from the corner.
    const int32_t w = std::max(48, (2 * cursor.hot.x + 6 + 1) / 2 * 2);
    const int32_t h = std::max(48, (2 * cursor.hot.y + 6 + 1) / 2 * 2);
    MSketch rim(w, h, 1.0);
    cursor.draw(rim, 1.5);
    MSketch ink(w, h, 1.0);
    ink.SetInk(MColor::FromRGBA(0, 0, 0, 255));
    cursor.draw(ink, 0);
    MBitmap out(MSize{w, h});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // Black where the shape is, white in its rim.
            const uint8_t a = ink.GetBitmap().Pixel(x, y).a, r = rim.GetBitmap().Pixel(x, y).a;
            const uint8_t level = uint8_t(255 - a);
            out.Pixel(x, y) = MColor::FromRGBA(level, level, level, std::max(a, r));
        }
    out.SetOversampling(2);
    return out;
}
