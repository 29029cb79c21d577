#pragma once

// The wedge of the arc blit, shared by every drawer so that all draw the same pixels: those
// whose direction from the centre of the unclipped destination lies between two angles, both
// included, in either order. Angles are radians clockwise on the screen from straight down:
// straight down is 2 pi (directions just clockwise of it start again just above 0), left
// pi / 2, up pi, right 3 pi / 2; the exact centre counts as right. A pixel's direction is one
// atan2 turned by 3 pi / 2, which gives the four axis rays exactly the doubles of pi / 2, pi,
// 3 pi / 2 and 2 pi, so a bound computed from pi includes its ray.
//
// Along a row the direction is monotonic on either side of the centre column, so the pixels
// of a row inside the wedge form at most two runs; Runs finds them by bisection with the same
// per-pixel test, and pixels outside the wedge are never visited.

#include "graphics/raster/MRect.h"

#include <cstdint>

struct MArcWedge
{
    MArcWedge(const MRect& destination, double angle1, double angle2);

    // The direction of an offset from the centre, in (0, 2 pi].
    static double Direction(double dx, double dy);
    bool Contains(int32_t x, int32_t y) const;
    // The runs of row y from left to right (inclusive) inside the wedge, left to right, as
    // first and last column pairs in runs; the number of runs (0 to 2).
    int32_t Runs(int32_t y, int32_t left, int32_t right, int32_t runs[4]) const;

    double cx, cy; // the centre of the unclipped destination
    double lo, hi;
};
