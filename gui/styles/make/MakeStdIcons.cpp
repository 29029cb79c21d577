// The 138 standard icons: white shapes on a 16-unit grid, drawn at eight times the stored size
// and box-filtered down. Strokes are 1.3 to 2 units, so that every icon still reads at 13
// pixels; the large set is the same artwork at twice the size.

#include "gui/styles/make/MakeStdIcons.h"

#include "core/containers/MNameLists.h"
#include "core/errors/MException.h"
#include "gui/styles/make/MakeSketch.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>

namespace
{
using Draw = std::function<void(MSketch&)>;

// The casts are needed because braces reject narrowing a double variable to float. They also let
// the artwork below mix whole numbers and fractions freely.
MPointF P(double x, double y)
{
    return MPointF{float(x), float(y)};
}

// Shapes several icons share.
void Chevron(MSketch& s, double dx, double dy, double width)
{
    // Points the way (dx, dy) names, centred on the grid.
    const double px = -dy, py = dx;
    // (px, py) is the direction turned by a quarter, so the two arms spread evenly to both sides
    // of it. For "left", (-1, 0) gives (10.75, 3), the tip (5.25, 8) and (10.75, 13). The
    // direction must have length 1, or the shape grows with it.
    s.Lines({P(8 - dx * 2.75 + px * 5, 8 - dy * 2.75 + py * 5), P(8 + dx * 2.75, 8 + dy * 2.75),
             P(8 - dx * 2.75 - px * 5, 8 - dy * 2.75 - py * 5)},
            width);
}

// The tip lies 4.5 units ahead of the centre and the base 3.5 behind it, 10 units wide. For (1, 0)
// the corners are (12.5, 8), (4.5, 13) and (4.5, 3).
void Triangle(MSketch& s, double dx, double dy)
{
    const double px = -dy, py = dx;
    s.Fill({P(8 + dx * 4.5, 8 + dy * 4.5), P(8 - dx * 3.5 + px * 5, 8 - dy * 3.5 + py * 5),
            P(8 - dx * 3.5 - px * 5, 8 - dy * 3.5 - py * 5)});
}

void Speaker(MSketch& s)
{
    // Stays within the left half, up to x = 8, so that "mute" and "sound" can put their cross or
    // waves in the right half.
    s.Fill({P(1.5, 6), P(4.5, 6), P(8, 2.5), P(8, 13.5), P(4.5, 10), P(1.5, 10)});
}

void Floppy(MSketch& s, double x0, double y0, double side)
{
    const double k = side / 11.0;
    auto at = [&](double x, double y) { return P(x0 + x * k, y0 + y * k); };
    s.Lines({at(0, 0), at(9, 0), at(11, 2), at(11, 11), at(0, 11)}, 1.4, true);
    s.Fill({at(2.5, 0), at(8, 0), at(8, 3.5), at(2.5, 3.5)});
    s.Fill({at(2.3, 6.5), at(8.7, 6.5), at(8.7, 11), at(2.3, 11)});
}

void Folder(MSketch& s)
{
    // Solid on purpose of its callers' details: both directory icons cut their marks out of this
    // area by erasing, which would not show in a mere outline.
    s.Fill({P(1.5, 3), P(6, 3), P(7.5, 4.5), P(14.5, 4.5), P(14.5, 13.5), P(1.5, 13.5)});
}

void Magnifier(MSketch& s)
{
    s.Ring(P(6.5, 6.5), 4.4, 1.6);
    // The handle starts about 4.67 units from the lens centre, inside the ring's band of 3.6 to
    // 5.2, so the two join without a gap. The zoom icons draw their signs within the free inner
    // radius of 3.6.
    s.Line(P(9.8, 9.8), P(14, 14), 2.4);
}

// Returns ten corners 36 degrees apart, outer and inner in turn, starting at the top. The first
// corner is not repeated, so a stroked star must be drawn closed. "starempty" passes 6.4 where
// "starfull" passes 7, because half of its 1.2 stroke lies outside the corners and brings the tips
// back to 7.
std::vector<MPointF> Star(double outer, double inner)
{
    std::vector<MPointF> points;
    for (int32_t i = 0; i < 10; ++i)
    {
        const double r = i % 2 ? inner : outer;
        const double a = (90 + 36 * i) * std::numbers::pi / 180;
        // The centre sits at 8.6 instead of 8 because a star reaches further up than down. With
        // outer radius 7 it spans y from 1.6 to about 14.3, which is nearly centred on the grid.
        points.push_back(P(8 + r * std::cos(a), 8.6 - r * std::sin(a)));
    }
    return points;
}

void Heart(MSketch& s, double scale)
{
    // Scaling is about (8, 8.5), so a smaller heart lies inside a larger one; "heartempty" relies
    // on this to cut its hole.
    auto at = [&](double x, double y) { return P(8 + (x - 8) * scale, 8.5 + (y - 8.5) * scale); };
    // The helper moves points but cannot scale a radius, so the discs multiply theirs separately.
    // The polygon's side corners lie about 3.06 units from the disc centres, practically on the
    // rims, so the straight flanks continue the round lobes without a step.
    s.Disc(at(5.2, 5.8), 3.0 * scale);
    s.Disc(at(10.8, 5.8), 3.0 * scale);
    s.Fill({at(2.25, 6.6), at(8, 5.2), at(13.75, 6.6), at(8, 13.8)});
}

// The coordinates give the middle of the frame's stroke, so the window extends 0.65 units beyond
// them on each side. The title bar is measured from that same line and merges with the top stroke.
void Window(MSketch& s, double x0, double y0, double x1, double y1)
{
    s.Frame(x0, y0, x1, y1, 1.3);
    s.Box(x0, y0, x1, y0 + 2.2);
}

// Leaves a hollow outline by drawing a thick stroke and clearing a thinner one along the same
// line: width 4.8 with stroke 1.3 clears 2.2. Width must exceed twice the stroke. The clearing
// also removes whatever was already drawn inside, so marks crossing the hollow have to come
// afterwards. The sketch is left in drawing mode.
void Capsule(MSketch& s, MPointF a, MPointF b, double width, double stroke)
{
    s.Line(a, b, width);
    s.SetErasing(true);
    s.Line(a, b, width - 2 * stroke);
    s.SetErasing(false);
}

// The pointer of the "arrow" icon, its tip at (x, y), k units per grid unit.
void Pointer(MSketch& s, double x, double y, double k)
{
    // The offsets are relative to the tip, so scaling by k leaves the tip where the caller put it.
    auto at = [&](double dx, double dy) { return P(x + dx * k, y + dy * k); };
    s.Fill({at(0, 0), at(0, 12), at(2.8, 9.3), at(4.8, 13.5), at(6.6, 12.7), at(4.6, 8.5), at(8.3, 8.5)});
}

// Maps each icon name to the code that draws it. MakeStdIcon hands every entry a new sketch with
// white ink and erasing off, so entries do not affect one another and their order is free. Within
// an entry the order matters as soon as something is erased. Keys must be unique, since the map
// keeps one entry per name.
const std::map<std::string, Draw>& Icons()
{
    static const std::map<std::string, Draw> icons = {
        {"left", [](MSketch& s) { Chevron(s, -1, 0, 2); }},
        {"right", [](MSketch& s) { Chevron(s, 1, 0, 2); }},
        {"up", [](MSketch& s) { Chevron(s, 0, -1, 2); }},
        {"down", [](MSketch& s) { Chevron(s, 0, 1, 2); }},
        {"leftthin", [](MSketch& s) { Chevron(s, -1, 0, 1.2); }},
        {"rightthin", [](MSketch& s) { Chevron(s, 1, 0, 1.2); }},
        {"upthin", [](MSketch& s) { Chevron(s, 0, -1, 1.2); }},
        {"downthin", [](MSketch& s) { Chevron(s, 0, 1, 1.2); }},
        {"righttriangle", [](MSketch& s) { Triangle(s, 1, 0); }},
        {"lefttriangle", [](MSketch& s) { Triangle(s, -1, 0); }},
        {"uptriangle", [](MSketch& s) { Triangle(s, 0, -1); }},
        {"downtriangle", [](MSketch& s) { Triangle(s, 0, 1); }},
        {"add",
         [](MSketch& s) {
             // Round ends add half the stroke width at both ends: 2.5 to 13.5 with width 2 covers
             // 1.5 to 14.5. Keep this in mind when placing strokes near the grid's edge.
             s.Line(P(8, 2.5), P(8, 13.5), 2);
             s.Line(P(2.5, 8), P(13.5, 8), 2);
         }},
        {"delete",
         [](MSketch& s) {
             s.Line(P(2.5, 4), P(13.5, 4), 1.6);
             s.Box(6.2, 1.6, 9.8, 3.5);
             // The body starts at 5.4 while the lid's stroke ends at 4.8, and this gap of 0.6
             // keeps the lid apart from the bin. The grooves are cut after the body, as they would
             // otherwise be painted over.
             s.Fill({P(3.8, 5.4), P(12.2, 5.4), P(11.3, 14.5), P(4.7, 14.5)});
             s.SetErasing(true);
             s.Line(P(6.6, 7.3), P(6.8, 12.4), 1);
             s.Line(P(9.4, 7.3), P(9.2, 12.4), 1);
             s.SetErasing(false);
         }},
        {"duplicate",
         [](MSketch& s) {
             s.Frame(2, 2, 10, 10, 1.4);
             // Clears the place of the front sheet before drawing it. The cleared box starts at
             // 4.8 and the front frame's stroke at 5.3, so a gap of 0.5 separates the sheets.
             // Clearing after the second frame would wipe that frame out.
             s.SetErasing(true);
             s.Box(4.8, 4.8, 15.5, 15.5);
             s.SetErasing(false);
             s.Frame(6, 6, 14, 14, 1.4);
         }},
        {"report",
         [](MSketch& s) {
             s.Frame(3, 1.5, 13, 14.5, 1.4);
             s.Line(P(5.6, 5), P(10.4, 5), 1.2);
             s.Line(P(5.6, 8), P(10.4, 8), 1.2);
             s.Line(P(5.6, 11), P(8.6, 11), 1.2);
         }},
        {"list",
         [](MSketch& s) {
             for (double y : {3.5, 8.0, 12.5})
             {
                 // Bullet and line share y, so a row can be moved by changing one number in the
                 // list above.
                 s.Disc(P(2.8, y), 1.3);
                 s.Line(P(6, y), P(14, y), 1.6);
             }
         }},
        {"eye",
         [](MSketch& s) {
             // The lids are arcs of radius 10 around centres far below and above. They peak at y =
             // 5.5 and 10.5, and their ends meet near x = 1.4 and 14.6 at y = 8. A change to one
             // arc's radius or angles must be mirrored in the other, or the corners of the eye
             // open.
             s.Arc(P(8, 15.5), 10, 49, 131, 1.4);
             s.Arc(P(8, 0.5), 10, 229, 311, 1.4);
             s.Disc(P(8, 8), 2.5);
         }},
        {"rotate-left", [](MSketch& s) { s.ArcArrow(P(8, 8.5), 5, -150, 115, 1.7, 4); }},
        {"rotate-right", [](MSketch& s) { s.ArcArrow(P(8, 8.5), 5, 330, 65, 1.7, 4); }},
        {"reorder",
         [](MSketch& s) {
             s.Arrow(P(5, 13.5), P(5, 2), 1.6, 4);
             s.Arrow(P(11, 2.5), P(11, 14), 1.6, 4);
         }},
        {"sort",
         [](MSketch& s) {
             s.Line(P(2.5, 4), P(13.5, 4), 1.8);
             s.Line(P(2.5, 8), P(10, 8), 1.8);
             s.Line(P(2.5, 12), P(6.5, 12), 1.8);
         }},
        {"sortdown",
         [](MSketch& s) {
             s.Line(P(2.5, 4), P(6.5, 4), 1.8);
             s.Line(P(2.5, 8), P(10, 8), 1.8);
             s.Line(P(2.5, 12), P(13.5, 12), 1.8);
         }},
        {"minus", [](MSketch& s) { s.Line(P(2.5, 8), P(13.5, 8), 2); }},
        {"mul",
         [](MSketch& s) {
             s.Line(P(3.5, 3.5), P(12.5, 12.5), 2);
             s.Line(P(12.5, 3.5), P(3.5, 12.5), 2);
         }},
        {"div",
         [](MSketch& s) {
             s.Line(P(2.5, 8), P(13.5, 8), 2);
             s.Disc(P(8, 3.6), 1.6);
             s.Disc(P(8, 12.4), 1.6);
         }},
        {"close",
         [](MSketch& s) {
             s.Line(P(4, 4), P(12, 12), 1.8);
             s.Line(P(12, 4), P(4, 12), 1.8);
         }},
        {"maximize", [](MSketch& s) { Window(s, 3, 3, 13, 13); }},
        {"unmaximize",
         [](MSketch& s) {
             Window(s, 5.5, 2.5, 13.5, 10.5);
             // The same layering as in "duplicate": back window, cleared area, front window. The
             // cleared box exceeds the front frame's outer edge by 0.25 at the top and right,
             // which leaves a thin gap to the window behind.
             s.SetErasing(true);
             s.Box(1.5, 4.6, 11.4, 14.6);
             s.SetErasing(false);
             Window(s, 2.5, 5.5, 10.5, 13.5);
         }},
        {"minimize", [](MSketch& s) { s.Line(P(3.5, 12.5), P(12.5, 12.5), 2); }},
        {"help",
         [](MSketch& s) {
             // From 165 down to -40 the arc runs clockwise over the top and ends near (10.5, 8.0),
             // exactly where the polyline below takes over. Moving one needs the other moved too.
             s.Arc(P(8, 5.9), 3.3, 165, -40, 1.9);
             s.Lines({P(10.5, 8.0), P(8.2, 9.8), P(8, 10.9)}, 1.9);
             s.Disc(P(8, 13.7), 1.3);
         }},
        {"collapse",
         [](MSketch& s) {
             s.Line(P(3, 12.5), P(13, 12.5), 1.5);
             s.Lines({P(4, 9.5), P(8, 5.5), P(12, 9.5)}, 1.9);
         }},
        {"collapseh",
         [](MSketch& s) {
             s.Line(P(3.5, 3), P(3.5, 13), 1.5);
             s.Lines({P(11, 4), P(7, 8), P(11, 12)}, 1.9);
         }},
        {"fullscreen",
         [](MSketch& s) {
             // Each corner is an open polyline. The ends facing each other are 3 units apart, of
             // which the round caps take 1.6, so 1.4 remains visible.
             s.Lines({P(2.5, 6.5), P(2.5, 2.5), P(6.5, 2.5)}, 1.6);
             s.Lines({P(9.5, 2.5), P(13.5, 2.5), P(13.5, 6.5)}, 1.6);
             s.Lines({P(13.5, 9.5), P(13.5, 13.5), P(9.5, 13.5)}, 1.6);
             s.Lines({P(6.5, 13.5), P(2.5, 13.5), P(2.5, 9.5)}, 1.6);
         }},
        {"showpopup",
         [](MSketch& s) {
             s.Frame(2, 3, 14, 13, 1.3);
             s.Fill({P(4.8, 6.5), P(11.2, 6.5), P(8, 10.2)});
         }},
        {"load",
         [](MSketch& s) {
             s.Lines({P(1.8, 13), P(1.8, 3), P(5.5, 3), P(7, 4.5), P(12.5, 4.5), P(12.5, 6.8)}, 1.3);
             // The solid front flap begins at y = 7, just where the outline of the folder's back
             // ends, so the two shapes join.
             s.Fill({P(1.5, 13.5), P(4.3, 7), P(15.2, 7), P(12.5, 13.5)});
         }},
        {"save", [](MSketch& s) { Floppy(s, 2.5, 2.5, 11); }},
        {"saveas",
         [](MSketch& s) {
             // A smaller disk, shifted down and left, frees the upper right corner for the pencil,
             // which is a stroke plus a separate triangle for its point.
             Floppy(s, 1.2, 4.2, 9.6);
             s.Line(P(10.5, 9.6), P(14.2, 3.4), 2);
             s.Fill({P(9.2, 10.4), P(9.7, 12.2), P(11.2, 11)});
         }},
        {"download",
         [](MSketch& s) {
             // With head size 4.2 the shaft stops 2.94 units before the tip, at y = 8.06, and the
             // head covers the rest. The tip at y = 11 hangs into the tray, whose floor begins at
             // 12.95.
             s.Arrow(P(8, 1.8), P(8, 11), 1.8, 4.2);
             s.Lines({P(2.3, 10), P(2.3, 13.7), P(13.7, 13.7), P(13.7, 10)}, 1.5);
         }},
        {"upload",
         [](MSketch& s) {
             s.Arrow(P(8, 11.5), P(8, 1.5), 1.8, 4.2);
             s.Lines({P(2.3, 10), P(2.3, 13.7), P(13.7, 13.7), P(13.7, 10)}, 1.5);
         }},
        {"export",
         [](MSketch& s) {
             // The frame is left open on the right, so the arrow can leave through it. "import"
             // opens to the left instead, and its arrow stops at 10.5, before the far wall.
             s.Lines({P(9, 3), P(2.5, 3), P(2.5, 13), P(9, 13)}, 1.4);
             s.Arrow(P(5.5, 8), P(15, 8), 1.6, 4);
         }},
        {"import",
         [](MSketch& s) {
             s.Lines({P(7, 3), P(13.5, 3), P(13.5, 13), P(7, 13)}, 1.4);
             s.Arrow(P(1, 8), P(10.5, 8), 1.6, 4);
         }},
        {"directory", [](MSketch& s) {
             Folder(s);
             s.SetErasing(true);
             // The groove starts and ends outside the folder, which spans 1.5 to 14.5, so it cuts
             // right through both sides.
             s.Line(P(1, 6.2), P(15, 6.2), 0.8);
             s.SetErasing(false);
         }},
        {"directoryup",
         [](MSketch& s) {
             Folder(s);
             s.SetErasing(true);
             // Drawn while erasing, so the arrow appears as a hole in the solid folder; shaft and
             // head go through the same Fill and are both cut out.
             s.Arrow(P(8, 12.3), P(8, 6), 1.5, 3.6);
             s.SetErasing(false);
         }},
        {"drive",
         [](MSketch& s) {
             s.Frame(1.5, 4.5, 14.5, 11.5, 1.4);
             s.Disc(P(11.5, 8), 1.2);
             s.Line(P(4, 8), P(8, 8), 1.3);
         }},
        {"ok", [](MSketch& s) { s.Lines({P(2.5, 8.5), P(6, 12), P(13.5, 4)}, 2.2); }},
        {"cancel",
         [](MSketch& s) {
             s.Ring(P(8, 8), 5.7, 1.6);
             // The bar reaches 5.66 units from the centre and the ring's radius is 5.7, so the
             // ends stop in the middle of the ring's stroke, and nothing sticks out.
             s.Line(P(4, 12), P(12, 4), 1.6);
         }},
        {"enable",
         [](MSketch& s) {
             // Sweeps 296 degrees clockwise from 58 through the right and the bottom to -238,
             // which is the same direction as 122. The 64 degrees left open are centred on the
             // top, where the vertical stroke stands.
             s.Arc(P(8, 8.8), 5.2, 58, -238, 1.8);
             s.Line(P(8, 1.8), P(8, 7.8), 1.8);
         }},
        {"pencil",
         [](MSketch& s) {
             s.Fill({P(2, 14), P(3, 10.2), P(10.6, 2.6), P(13.4, 5.4), P(5.8, 13)});
             s.SetErasing(true);
             // Two thin cuts across the body set off the blunt end and the point. Both run
             // parallel to the pencil's end edges.
             s.Line(P(9.2, 4), P(12, 6.8), 0.8);
             s.Line(P(3.1, 10.3), P(5.7, 12.9), 0.6);
             s.SetErasing(false);
         }},
        {"selector",
         [](MSketch& s) {
             // One pass draws a dash on all four sides. Dashes are 2.5 long and start 4.25 apart,
             // and the last ends at 11 + 2.5 = 13.5, right on the corner. After the round caps
             // just 0.35 units of each gap stay free, so a wider stroke would close the frame.
             for (double t : {2.5, 6.75, 11.0})
             {
                 const double e = t + 2.5;
                 s.Line(P(t, 2.5), P(e, 2.5), 1.4);
                 s.Line(P(t, 13.5), P(e, 13.5), 1.4);
                 s.Line(P(2.5, t), P(2.5, e), 1.4);
                 s.Line(P(13.5, t), P(13.5, e), 1.4);
             }
         }},
        {"eraser",
         [](MSketch& s) {
             s.Lines({P(1.8, 9.6), P(8.6, 2.8), P(14.2, 8.4), P(7.4, 15.2)}, 1.3, true);
             // Fills the lower half of the outline: (5.2, 6.2) and (10.8, 11.8) are the midpoints
             // of its two long sides.
             s.Fill({P(1.8, 9.6), P(5.2, 6.2), P(10.8, 11.8), P(7.4, 15.2)});
         }},
        {"hand",
         [](MSketch& s) {
             s.Fill({P(3.8, 8), P(12.6, 8), P(12.2, 12.5), P(10.5, 14.8), P(5.8, 14.8), P(3.8, 12)});
             // The fingers start inside the palm, so they merge with it. They stand 2.3 units
             // apart and are 1.8 wide, which leaves 0.5 between neighbours; thicker fingers would
             // run together.
             s.Line(P(4.8, 9), P(4.8, 4.5), 1.8);
             s.Line(P(7.1, 8), P(7.1, 2.4), 1.8);
             s.Line(P(9.4, 8), P(9.4, 2.9), 1.8);
             s.Line(P(11.7, 9), P(11.7, 4.8), 1.8);
             s.Line(P(4.5, 11.2), P(2.2, 8.5), 1.8);
         }},
        {"aim",
         [](MSketch& s) {
             s.Ring(P(8, 8), 4.8, 1.4);
             // The four hairs cross the ring but stop 2.5 units before the centre, keeping the
             // target point open.
             s.Line(P(8, 1), P(8, 5.5), 1.4);
             s.Line(P(8, 10.5), P(8, 15), 1.4);
             s.Line(P(1, 8), P(5.5, 8), 1.4);
             s.Line(P(10.5, 8), P(15, 8), 1.4);
         }},
        {"arrow", [](MSketch& s) { Pointer(s, 4, 1.5, 1); }},
        {"undo",
         [](MSketch& s) {
             // Going from 90 to -90 runs clockwise, so this is the right half of the circle. It
             // starts at (9, 5.7) and ends at (9, 12.9), where the arrow and the lower stroke
             // begin.
             s.Arc(P(9, 9.3), 3.6, 90, -90, 1.8);
             s.Line(P(9, 12.9), P(5.5, 12.9), 1.8);
             s.Arrow(P(9, 5.7), P(1.8, 5.7), 1.8, 4.2);
         }},
        {"redo",
         [](MSketch& s) {
             // Mirrors "undo", so the sweep must go the other way: from 90 up to 270 it passes
             // through the left side. Ending at -90 instead would draw the right half again.
             s.Arc(P(7, 9.3), 3.6, 90, 270, 1.8);
             s.Line(P(7, 12.9), P(10.5, 12.9), 1.8);
             s.Arrow(P(7, 5.7), P(14.2, 5.7), 1.8, 4.2);
         }},
        {"snaphorizontal",
         [](MSketch& s) {
             s.Line(P(1.5, 8), P(14.5, 8), 1.4);
             // The tips stop at 6.4 and 9.6, while the line covers 7.3 to 8.7, so 0.9 units stay
             // free on both sides.
             s.Arrow(P(8, 1.2), P(8, 6.4), 1.4, 3.4);
             s.Arrow(P(8, 14.8), P(8, 9.6), 1.4, 3.4);
         }},
        {"snapvertical",
         [](MSketch& s) {
             s.Line(P(8, 1.5), P(8, 14.5), 1.4);
             s.Arrow(P(1.2, 8), P(6.4, 8), 1.4, 3.4);
             s.Arrow(P(14.8, 8), P(9.6, 8), 1.4, 3.4);
         }},
        {"grid",
         [](MSketch& s) {
             s.Frame(2, 2, 14, 14, 1.2);
             // Lines at 6 and 10 divide the frame from 2 to 14 into cells of 4 units.
             s.Line(P(6, 2), P(6, 14), 1.2);
             s.Line(P(10, 2), P(10, 14), 1.2);
             s.Line(P(2, 6), P(14, 6), 1.2);
             s.Line(P(2, 10), P(14, 10), 1.2);
         }},
        {"fadeout", [](MSketch& s) { s.Fill({P(2, 3), P(14, 13), P(2, 13)}); }},
        {"fadein", [](MSketch& s) { s.Fill({P(2, 13), P(14, 3), P(14, 13)}); }},
        {"lock",
         [](MSketch& s) {
             // The half circle ends at (11, 6.2) and (5, 6.2), and the two legs carry it on to
             // 7.5, just inside the body that starts at 7.3.
             s.Arc(P(8, 6.2), 3, 0, 180, 1.7);
             s.Line(P(5, 6.2), P(5, 7.5), 1.7);
             s.Line(P(11, 6.2), P(11, 7.5), 1.7);
             s.Box(3.2, 7.3, 12.8, 14.5);
             s.SetErasing(true);
             s.Disc(P(8, 10.3), 1.1);
             s.Line(P(8, 10.3), P(8, 12.5), 0.9);
             s.SetErasing(false);
         }},
        {"unlock",
         [](MSketch& s) {
             s.Arc(P(11.3, 5.2), 2.8, 0, 180, 1.7);
             // This leg stops at 6.4 and hangs free beside the body, which ends at x = 11.4. The
             // other one reaches 7.5 and stays attached, which makes the lock look open.
             s.Line(P(14.1, 5.2), P(14.1, 6.4), 1.7);
             s.Line(P(8.5, 5.2), P(8.5, 7.5), 1.7);
             s.Box(1.8, 7.3, 11.4, 14.5);
             s.SetErasing(true);
             s.Disc(P(6.6, 10.3), 1.1);
             s.Line(P(6.6, 10.3), P(6.6, 12.5), 0.9);
             s.SetErasing(false);
         }},
        {"clipboardcopy",
         [](MSketch& s) {
             s.Frame(2, 1.5, 10, 11, 1.3);
             // The cleared box begins 0.45 units outside the front sheet's stroke and extends past
             // its other edges, so the back sheet shows up just to that gap.
             s.SetErasing(true);
             s.Box(4.9, 4.4, 15.5, 15.8);
             s.SetErasing(false);
             s.Frame(6, 5.5, 14, 14.5, 1.3);
             s.Line(P(8.3, 8.6), P(11.7, 8.6), 1.1);
             s.Line(P(8.3, 11.4), P(11.7, 11.4), 1.1);
         }},
        {"clipboardpaste",
         [](MSketch& s) {
             s.Frame(3, 3, 13, 14.5, 1.4);
             s.Box(5.5, 1.3, 10.5, 4.6);
             s.Line(P(5.6, 8), P(10.4, 8), 1.1);
             s.Line(P(5.6, 11), P(10.4, 11), 1.1);
         }},
        {"play", [](MSketch& s) { s.Fill({P(4, 2.5), P(13.5, 8), P(4, 13.5)}); }},
        {"mute",
         [](MSketch& s) {
             Speaker(s);
             // The cross begins at x = 9.45 including its caps, clear of the speaker, which ends
             // at 8.
             s.Line(P(10.2, 5.6), P(14.4, 10.4), 1.5);
             s.Line(P(14.4, 5.6), P(10.2, 10.4), 1.5);
         }},
        {"pause",
         [](MSketch& s) {
             s.Box(3.5, 2.5, 6.5, 13.5);
             s.Box(9.5, 2.5, 12.5, 13.5);
         }},
        {"record", [](MSketch& s) { s.Disc(P(8, 8), 5.5); }},
        {"start",
         [](MSketch& s) {
             s.Box(1.5, 3, 3.5, 13);
             s.Fill({P(9, 3), P(3.8, 8), P(9, 13)});
             s.Fill({P(14.5, 3), P(9.3, 8), P(14.5, 13)});
         }},
        {"stop", [](MSketch& s) { s.Box(3, 3, 13, 13); }},
        {"repeat",
         [](MSketch& s) {
             s.Lines({P(3, 9.5), P(3, 5), P(11, 5)}, 1.6);
             // The head's base lies at 14 - 3.6 = 10.4 and the line ends at 11, so the stroke's
             // round end disappears inside the head. The lower half is the same shape turned by
             // 180 degrees.
             s.Head(P(14, 5), P(1, 0), 3.6);
             s.Lines({P(13, 6.5), P(13, 11), P(5, 11)}, 1.6);
             s.Head(P(2, 11), P(-1, 0), 3.6);
         }},
        {"rewindleft",
         [](MSketch& s) {
             s.Fill({P(8, 3), P(1.5, 8), P(8, 13)});
             s.Fill({P(14.5, 3), P(8, 8), P(14.5, 13)});
         }},
        {"rewindright",
         [](MSketch& s) {
             s.Fill({P(1.5, 3), P(8, 8), P(1.5, 13)});
             s.Fill({P(8, 3), P(14.5, 8), P(8, 13)});
         }},
        {"nextsong",
         [](MSketch& s) {
             s.Fill({P(2.5, 3), P(10.5, 8), P(2.5, 13)});
             s.Box(11.5, 3, 13.5, 13);
         }},
        {"prevsong",
         [](MSketch& s) {
             s.Box(2.5, 3, 4.5, 13);
             s.Fill({P(13.5, 3), P(5.5, 8), P(13.5, 13)});
         }},
        {"input",
         [](MSketch& s) {
             s.Ring(P(11.3, 8), 3.3, 1.4);
             s.Disc(P(11.3, 8), 1.1);
             // The tip at 7.6 just reaches into the ring, whose outer edge is at 7.3, so the arrow
             // touches it. "output" mirrors the ring and lets the arrow start at its right edge.
             s.Arrow(P(1, 8), P(7.6, 8), 1.6, 3.6);
         }},
        {"sidechain",
         [](MSketch& s) {
             s.Arrow(P(1.5, 11.5), P(15, 11.5), 1.6, 3.8);
             // The tip stops at 9.6, above the horizontal shaft that begins at 10.7, so the two
             // signals stay readable as separate arrows.
             s.Arrow(P(6, 1.5), P(6, 9.6), 1.6, 3.6);
         }},
        {"output",
         [](MSketch& s) {
             s.Ring(P(4.7, 8), 3.3, 1.4);
             s.Disc(P(4.7, 8), 1.1);
             s.Arrow(P(8.6, 8), P(15.2, 8), 1.6, 3.6);
         }},
        {"invertphase",
         [](MSketch& s) {
             s.Ring(P(8, 8), 4.6, 1.5);
             // Unlike the bar in "cancel", this one reaches about 7.35 units from the centre, well
             // beyond the ring's outer edge at 5.35.
             s.Line(P(2.8, 13.2), P(13.2, 2.8), 1.5);
         }},
        {"panic",
         [](MSketch& s) {
             s.Lines({P(8, 1.8), P(14.8, 13.8), P(1.2, 13.8)}, 1.4, true);
             s.Line(P(8, 6), P(8, 9.6), 1.7);
             s.Disc(P(8, 11.9), 1);
         }},
        {"sound",
         [](MSketch& s) {
             Speaker(s);
             // Negative to positive angles pass through 0, which is to the right, so both waves
             // open away from the speaker. They share its front edge (8, 8) as their centre.
             s.Arc(P(8, 8), 3.2, -45, 45, 1.3);
             s.Arc(P(8, 8), 6, -48, 48, 1.3);
         }},
        {"zoomin",
         [](MSketch& s) {
             Magnifier(s);
             s.Line(P(4.5, 6.5), P(8.5, 6.5), 1.2);
             s.Line(P(6.5, 4.5), P(6.5, 8.5), 1.2);
         }},
        {"zoomout",
         [](MSketch& s) {
             Magnifier(s);
             s.Line(P(4.5, 6.5), P(8.5, 6.5), 1.2);
         }},
        {"zoomdefault",
         [](MSketch& s) {
             Magnifier(s);
             s.Line(P(4.6, 5.5), P(8.4, 5.5), 1.0);
             s.Line(P(4.6, 7.6), P(8.4, 7.6), 1.0);
         }},
        {"parallel",
         [](MSketch& s) {
             s.Lines({P(1, 8), P(3.5, 8), P(5.5, 4.5), P(15, 4.5)}, 1.3);
             // Starts at (3.5, 8), the corner where the upper path turns off, so both branches
             // leave from the same point.
             s.Lines({P(3.5, 8), P(5.5, 11.5), P(15, 11.5)}, 1.3);
             s.Box(8.3, 2.8, 11.7, 6.2);
             s.Box(8.3, 9.8, 11.7, 13.2);
         }},
        {"serial",
         [](MSketch& s) {
             s.Line(P(1, 8), P(15, 8), 1.3);
             s.Box(3.3, 6.2, 6.9, 9.8);
             s.Box(9.1, 6.2, 12.7, 9.8);
         }},
        {"swap",
         [](MSketch& s) {
             s.Arrow(P(2.5, 5), P(14, 5), 1.6, 3.8);
             s.Arrow(P(13.5, 11), P(2, 11), 1.6, 3.8);
         }},
        {"feedback",
         [](MSketch& s) {
             s.Arrow(P(1, 5.5), P(15, 5.5), 1.4, 3.6);
             // The return path ends at y = 9.8 inside the head, whose base is at 7.2 + 3.2 = 10.4.
             // The tip keeps one unit of distance from the main arrow's shaft.
             s.Lines({P(11, 5.5), P(11, 12), P(5, 12), P(5, 9.8)}, 1.4);
             s.Head(P(5, 7.2), P(0, -1), 3.2);
         }},
        {"bullet1", [](MSketch& s) { s.Disc(P(8, 8), 3); }},
        {"bullet2", [](MSketch& s) { s.Ring(P(8, 8), 2.8, 1.4); }},
        {"bullet3", [](MSketch& s) { s.Box(5.2, 5.2, 10.8, 10.8); }},
        {"checkboxoff", [](MSketch& s) { s.Frame(2.2, 2.2, 13.8, 13.8, 1.4); }},
        {"checkboxon",
         [](MSketch& s) {
             // The three check-box icons use the same frame, so switching between states does not
             // make the box jump. Change it in all of them together.
             s.Frame(2.2, 2.2, 13.8, 13.8, 1.4);
             s.Lines({P(4.8, 8.2), P(7.1, 10.6), P(11.4, 5.3)}, 1.8);
         }},
        {"checkboxgrayed",
         [](MSketch& s) {
             s.Frame(2.2, 2.2, 13.8, 13.8, 1.4);
             s.Box(5, 6.6, 11, 9.4);
         }},
        {"www",
         [](MSketch& s) {
             s.Ring(P(8, 8), 6.2, 1.2);
             std::vector<MPointF> meridian;
             // Counting to 48 inclusive repeats the first point, so the outline closes without the
             // closed flag. The half height of 6.2 equals the ring's radius, which makes the
             // ellipse touch the ring at the top and bottom.
             for (int32_t i = 0; i <= 48; ++i)
             {
                 const double a = i * 2 * std::numbers::pi / 48;
                 meridian.push_back(P(8 + 2.8 * std::cos(a), 8 + 6.2 * std::sin(a)));
             }
             s.Lines(meridian, 1.1);
             s.Line(P(1.8, 8), P(14.2, 8), 1.1);
             // At this height the ring is about 5.2 units wide to either side, so a line from 3 to
             // 13 stays inside it.
             s.Line(P(3, 4.6), P(13, 4.6), 1.0);
             s.Line(P(3, 11.4), P(13, 11.4), 1.0);
         }},
        {"mail",
         [](MSketch& s) {
             s.Frame(1.5, 3.5, 14.5, 12.5, 1.3);
             s.Lines({P(1.5, 3.5), P(8, 9), P(14.5, 3.5)}, 1.3);
         }},
        {"message",
         [](MSketch& s) {
             s.Frame(1.5, 2, 14.5, 10.8, 1.4);
             // The tail's upper edge at 10.2 lies within the frame's lower stroke, which covers
             // 10.1 to 11.5, so tail and bubble are joined.
             s.Fill({P(3.6, 10.2), P(3.8, 14.5), P(8, 10.2)});
         }},
        {"phone",
         [](MSketch& s) {
             s.Frame(4.5, 1.5, 11.5, 14.5, 1.4);
             s.Line(P(7, 12.3), P(9, 12.3), 1.3);
             s.Line(P(7, 3.6), P(9, 3.6), 0.9);
         }},
        {"video",
         [](MSketch& s) {
             s.Box(1.5, 4.5, 10.5, 11.5);
             s.Fill({P(10.5, 8), P(14.8, 4.8), P(14.8, 11.2)});
         }},
        {"audio",
         [](MSketch& s) {
             s.Lines({P(1, 8), P(3, 5.5), P(5, 10.5), P(7, 2.5), P(9, 13.5), P(11, 5), P(13, 10), P(15, 8)}, 1.3);
         }},
        {"midi",
         [](MSketch& s) {
             s.Ring(P(8, 8), 6.2, 1.3);
             // Five dots in steps of 45 degrees over the upper half circle, the middle one at the
             // top. The angles are listed in degrees and converted because the standard functions
             // take radians.
             for (double a : {0.0, 45.0, 90.0, 135.0, 180.0})
             {
                 const double r = a * std::numbers::pi / 180;
                 s.Disc(P(8 + 3.6 * std::cos(r), 8.6 - 3.6 * std::sin(r)), 1.0);
             }
             s.Box(7, 12.2, 9, 14.4);
         }},
        {"facebook",
         [](MSketch& s) {
             s.Fill({P(3.5, 1.5), P(12.5, 1.5), P(14.5, 3.5), P(14.5, 12.5), P(12.5, 14.5), P(3.5, 14.5),
                     P(1.5, 12.5), P(1.5, 3.5)});
             s.SetErasing(true);
             // The stem starts at y = 15, below the plate's edge at 14.5, so that the cut opens
             // the plate at the bottom. It ends at (9.3, 6.8), where the arc begins at 180 degrees
             // and bends over to (11.6, 4.5).
             s.Line(P(9.3, 15), P(9.3, 6.8), 2);
             s.Arc(P(11.6, 6.8), 2.3, 180, 90, 2);
             s.Line(P(6.8, 9.2), P(11.6, 9.2), 1.6);
             s.SetErasing(false);
         }},
        {"twitter",
         [](MSketch& s) {
             s.Fill({P(1.2, 11.6), P(4.2, 12.6), P(7.8, 12.8), P(11.2, 11), P(13.1, 7.8), P(13.5, 5.2),
                     P(15, 3.6), P(13.2, 4), P(12.2, 3), P(10.4, 3.2), P(9.3, 4.6), P(9.4, 6.4), P(6, 6),
                     P(2.8, 3.4), P(2.4, 5.8), P(3.4, 7.8), P(2.4, 8), P(4, 9.8), P(2.6, 10.3)});
         }},
        {"youtube",
         [](MSketch& s) {
             s.Fill({P(3, 3), P(13, 3), P(15, 5), P(15, 11), P(13, 13), P(3, 13), P(1, 11), P(1, 5)});
             s.SetErasing(true);
             s.Fill({P(6.3, 5.3), P(11.2, 8), P(6.3, 10.7)});
             s.SetErasing(false);
         }},
        {"thumbup",
         [](MSketch& s) {
             s.Box(1.5, 7.2, 4, 14.2);
             s.Fill({P(5, 7.2), P(8, 1.8), P(9.6, 2.3), P(9.4, 6), P(13.6, 6), P(14.6, 7.3), P(13, 14.2),
                     P(5, 14.2)});
         }},
        {"thumbdown",
         [](MSketch& s) {
             // This is "thumbup" mirrored, with each y replaced by 16 - y: 7.2 becomes 8.8 and
             // 14.2 becomes 1.8. Apply changes to both.
             s.Box(1.5, 1.8, 4, 8.8);
             s.Fill({P(5, 8.8), P(8, 14.2), P(9.6, 13.7), P(9.4, 10), P(13.6, 10), P(14.6, 8.7), P(13, 1.8),
                     P(5, 1.8)});
         }},
        {"starfull", [](MSketch& s) { s.Fill(Star(7, 2.9)); }},
        {"starempty", [](MSketch& s) { s.Lines(Star(6.4, 2.7), 1.2, true); }},
        {"heartfull", [](MSketch& s) { Heart(s, 1); }},
        {"heartempty",
         [](MSketch& s) {
             Heart(s, 1);
             s.SetErasing(true);
             // Cuts a heart of 62 percent from the full one. At the bottom the hole ends at about
             // 11.8 and the shape at 13.8, leaving a wall there of some 2 units.
             Heart(s, 0.62);
             s.SetErasing(false);
         }},
        {"presets",
         [](MSketch& s) {
             s.Frame(1.5, 6, 10.5, 14.5, 1.3);
             // For the cards behind, just the visible top and right edges are drawn, each about
             // 2.3 units further up and right. That way nothing needs erasing.
             s.Lines({P(3.8, 3.7), P(12.8, 3.7), P(12.8, 12.2)}, 1.3);
             s.Lines({P(6.1, 1.4), P(15, 1.4), P(15, 9.9)}, 1.3);
             s.Disc(P(6, 10.2), 1.4);
         }},
        {"randomize",
         [](MSketch& s) {
             s.Frame(2, 2, 14, 14, 1.4);
             for (const MPointF p : {P(5.3, 5.3), P(8, 8), P(10.7, 10.7), P(10.7, 5.3), P(5.3, 10.7)})
                 s.Disc(p, 1.25);
         }},
        {"process",
         [](MSketch& s) {
             s.Ring(P(8, 8), 6.1, 1.3);
             s.Fill({P(6.3, 4.8), P(11.3, 8), P(6.3, 11.2)});
         }},
        {"settings",
         [](MSketch& s) {
             s.Disc(P(8, 8), 4.6);
             for (int32_t k = 0; k < 8; ++k)
             {
                 const double a = k * std::numbers::pi / 4;
                 // Eight teeth, 45 degrees apart. They start at radius 4, inside the disc of 4.6,
                 // so they grow out of it, and their caps carry them to 7.15. Their inner ends
                 // reach in to 2.85, which the hole of radius 1.9 does not touch.
                 s.Line(P(8 + 4 * std::cos(a), 8 + 4 * std::sin(a)), P(8 + 6 * std::cos(a), 8 + 6 * std::sin(a)),
                        2.3);
             }
             s.SetErasing(true);
             s.Disc(P(8, 8), 1.9);
             s.SetErasing(false);
         }},
        {"menu",
         [](MSketch& s) {
             s.Line(P(2.5, 4), P(13.5, 4), 1.8);
             s.Line(P(2.5, 8), P(13.5, 8), 1.8);
             s.Line(P(2.5, 12), P(13.5, 12), 1.8);
         }},
        {"reset",
         [](MSketch& s) {
             // Runs clockwise from 130 to -160. The head shortens the shaft by about 26 degrees,
             // so the stroke itself ends near -134.
             s.ArcArrow(P(8, 8.5), 5.2, 130, -160, 1.7, 4);
             s.Disc(P(8, 8.5), 1.3);
         }},
        {"meters",
         [](MSketch& s) {
             s.Box(2, 9, 4.8, 14);
             s.Box(6.6, 5, 9.4, 14);
             s.Box(11.2, 2, 14, 14);
         }},
        {"metervu",
         [](MSketch& s) {
             s.Arc(P(8, 13), 7, 25, 155, 1.3);
             // The needle is about 7.7 units long and the scale's outer edge lies at 7.65, so it
             // crosses the scale completely.
             s.Line(P(8, 13), P(11.2, 6), 1.4);
             s.Disc(P(8, 13), 1.4);
         }},
        {"analyse",
         [](MSketch& s) {
             s.Lines({P(1.5, 12.5), P(3.5, 8.5), P(5.5, 10.5), P(7.5, 3.5), P(9.5, 7.5), P(11.5, 5.5), P(14.5, 11.5)},
                     1.3);
             s.Line(P(1.5, 14.4), P(14.5, 14.4), 1);
         }},
        {"normalize",
         [](MSketch& s) {
             s.Line(P(1.5, 2), P(14.5, 2), 1.3);
             s.Box(2.5, 8, 5.3, 14.5);
             s.Box(10.7, 6, 13.5, 14.5);
             // The arrow stands in for the middle bar and stops at 3.6, below the limit line,
             // whose stroke ends at 2.65.
             s.Arrow(P(8, 14.5), P(8, 3.6), 1.5, 3.6);
         }},
        {"search", [](MSketch& s) { Magnifier(s); }},
        {"dragndrop",
         [](MSketch& s) {
             // Dashes are drawn along the top and left sides alone; the lower right is left to the
             // pointer. The two short strokes after the loop end the row before it gets there.
             for (double t : {1.5, 5.5})
             {
                 s.Line(P(t, 1.5), P(t + 2, 1.5), 1.2);
                 s.Line(P(1.5, t), P(1.5, t + 2), 1.2);
             }
             s.Line(P(9.5, 1.5), P(10.5, 1.5), 1.2);
             s.Line(P(1.5, 9.5), P(1.5, 10.5), 1.2);
             Pointer(s, 6.4, 5.6, 0.8);
         }},
        {"keyboard",
         [](MSketch& s) {
             s.Frame(1.5, 3, 14.5, 13, 1.2);
             // The steps of 3.25 split the 13-unit frame into four equal white keys, and each
             // dividing line carries a black key 1.8 wide.
             for (double x : {4.75, 8.0, 11.25})
             {
                 s.Line(P(x, 3), P(x, 13), 1);
                 s.Box(x - 0.9, 3, x + 0.9, 8.8);
             }
         }},
        {"tap",
         [](MSketch& s) {
             s.Disc(P(8, 10), 2.3);
             s.Arc(P(8, 10), 4.6, 25, 155, 1.2);
             s.Arc(P(8, 10), 7, 35, 145, 1.2);
         }},
        {"eq",
         [](MSketch& s) {
             for (double x : {4.0, 8.0, 12.0})
                 s.Line(P(x, 2), P(x, 14), 1.1);
             // The handles are 3.4 wide and centred on their tracks at x = 4, 8 and 12; their
             // different heights make the curve.
             s.Box(2.3, 8.8, 5.7, 11.2);
             s.Box(6.3, 3.8, 9.7, 6.2);
             s.Box(10.3, 6.8, 13.7, 9.2);
         }},
        {"graph",
         [](MSketch& s) {
             s.Lines({P(2, 2), P(2, 14), P(14, 14)}, 1.3);
             s.Lines({P(4.2, 11), P(7, 7), P(9.5, 9), P(13.5, 3.5)}, 1.4);
         }},
        {"clock",
         [](MSketch& s) {
             s.Ring(P(8, 8), 6.2, 1.3);
             s.Lines({P(8, 4), P(8, 8), P(11, 9.6)}, 1.4);
         }},
        {"layout",
         [](MSketch& s) {
             s.Frame(1.5, 2, 14.5, 14, 1.2);
             s.Line(P(1.5, 5.5), P(14.5, 5.5), 1.2);
             s.Line(P(6, 5.5), P(6, 14), 1.2);
         }},
        {"morphing",
         [](MSketch& s) {
             s.Disc(P(4.3, 8), 3.2);
             s.Box(10.6, 4.8, 15, 11.2);
             s.Line(P(8.3, 8), P(9.6, 8), 1.1);
         }},
        {"network",
         [](MSketch& s) {
             s.Line(P(8, 3), P(3, 13), 1.2);
             s.Line(P(8, 3), P(13, 13), 1.2);
             s.Line(P(3, 13), P(13, 13), 1.2);
             s.Disc(P(8, 3), 2);
             s.Disc(P(3, 13), 2);
             s.Disc(P(13, 13), 2);
         }},
        {"link",
         [](MSketch& s) {
             Capsule(s, P(3.6, 12.4), P(6.8, 9.2), 4.8, 1.3);
             Capsule(s, P(9.2, 6.8), P(12.4, 3.6), 4.8, 1.3);
             // Comes last because the capsules clear their insides; drawn earlier, this bar would
             // lose its ends inside the two links.
             s.Line(P(6, 10), P(10, 6), 1.3);
         }},
        {"bypass",
         [](MSketch& s) {
             s.Lines({P(1.2, 10.5), P(3.8, 10.5), P(3.8, 3.5), P(12.2, 3.5), P(12.2, 10.5), P(14.8, 10.5)}, 1.3);
             s.Frame(5.9, 8.2, 10.1, 12.8, 1.1);
         }},
        {"user",
         [](MSketch& s) {
             s.Disc(P(8, 5), 3);
             s.Fill({P(2, 15), P(2.6, 12), P(5, 9.6), P(11, 9.6), P(13.4, 12), P(14, 15)});
         }},
        {"signal",
         [](MSketch& s) {
             std::vector<MPointF> wave;
             for (int32_t i = 0; i <= 40; ++i)
             {
                 // One full sine wave across 13 units. The sine is subtracted so that the curve
                 // rises first: at i = 10 the point is (4.75, 3.4), and at i = 30 it is (11.25,
                 // 12.6).
                 const double x = 1.5 + 13.0 * i / 40;
                 wave.push_back(P(x, 8 - 4.6 * std::sin(2 * std::numbers::pi * i / 40)));
             }
             s.Lines(wave, 1.5);
         }},
        {"pin",
         [](MSketch& s) {
             s.Disc(P(8, 5.8), 4.2);
             // The upper corners lie about 4.2 units from the disc's centre, equal to its radius,
             // so the straight sides start on the rim without a step.
             s.Fill({P(4.3, 7.8), P(11.7, 7.8), P(8, 15)});
             s.SetErasing(true);
             s.Disc(P(8, 5.8), 1.7);
             s.SetErasing(false);
         }},
        {"bell",
         [](MSketch& s) {
             s.Fill({P(2.5, 12), P(4, 10.2), P(4, 6.5), P(5.8, 3.4), P(8, 2.6), P(10.2, 3.4), P(12, 6.5),
                     P(12, 10.2), P(13.5, 12)});
             // The clapper's top at 11.9 just overlaps the bell's lower edge at 12 and holds the
             // two together.
             s.Disc(P(8, 13.4), 1.5);
             s.Disc(P(8, 2.2), 1);
         }},
        {"stepsequencer",
         [](MSketch& s) {
             for (int32_t i = 0; i < 4; ++i)
             {
                 const double x = 1.4 + 3.45 * i;
                 for (int32_t row = 0; row < 2; ++row)
                 {
                     const double y = row ? 9 : 3.4;
                     // Filled and hollow steps alternate like a chessboard, since neighbours
                     // differ by one in i or row. The hollow ones are inset by 0.5, half their
                     // stroke, so both kinds cover the same 2.7 by 3.6 area.
                     if ((i + row) % 2 == 0)
                         s.Box(x, y, x + 2.7, y + 3.6);
                     else
                         s.Frame(x + 0.5, y + 0.5, x + 2.2, y + 3.1, 1);
                 }
             }
         }},
    };
    return icons;
}
} // namespace

// Finds the artwork by the name listed for index, draws it on a temporary large canvas and leaves
// a mask of side x side in icon. Index must be a valid position in the name list, because it is
// used unchecked.
void MakeStdIcon(int32_t index, int32_t side, MAlphaMask& icon)
{
    const auto& icons = Icons();
    const auto it = icons.find(MStdIconNames[index]);
    // A name in the list without a matching key stops here with its name in the message, before
    // the mask is touched. Spelling must match exactly, including hyphens and case.
    if (it == icons.end())
        throw MException(MString(), MString::FromCString((std::string("No artwork for the icon ") +
                                                          MStdIconNames[index] + ".").c_str()));
    constexpr int32_t kOversample = 8;
    // The last argument maps the 16-unit grid to the canvas. Side 13 gives 104 pixels and 6.5
    // pixels per unit, side 26 gives 208 and 13; dividing by 16.0 keeps the half that whole-number
    // division would drop.
    MSketch sketch(side * kOversample, side * kOversample, side * kOversample / 16.0);
    it->second(sketch);
    // Must use the same factor as the canvas size, so that 104 pixels become 13 again. Just alpha
    // is read, so the ink's colour does not matter to the icon.
    sketch.Coverage(kOversample, icon);
}
