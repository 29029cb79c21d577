#include "graphics/raster/MStretchGeometry.h"

#include <cstdint>

namespace
{
// Truncation toward zero, saturated: positions of far-off rectangles must not overflow.
int64_t Trunc(float v)
{
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -4e18f, 4e18f));
}
} // namespace

bool MStretchGeometry::Axis::Clip(int32_t destLo, int32_t destHi, int32_t clipLo, int32_t clipHi,
                                  int32_t sourceSize, float sourceLo, float sourceHi)
{
    lo = 0;
    hi = -1;
    if (destHi < destLo || sourceLo > sourceHi)
        return false;
    // A source with no pixel inside the bitmap draws nothing: with a zero step (one source
    // column, or edges that round to one float) nothing below would cut the destination, and
    // a minified start moved onto 0 by truncation would land a column on source pixel 0.
    if (!(sourceHi >= 0.0f) || !(sourceLo < float(sourceSize)))
        return false;
    int64_t l = destLo, r = destHi;
    float sl = sourceLo, sr = sourceHi;
    step = l == r ? 0.0f : (sr - sl) / float(r - l);
    const float inverse = step == 0.0f ? 0.0f : 1.0f / step;
    if (l < clipLo)
    {
        sl += float(clipLo - l) * step;
        l = clipLo;
    }
    if (!(sl >= 0.0f))
    {
        l -= Trunc(sl * inverse);
        sl = 0.0f;
    }
    if (r > clipHi)
    {
        sr -= float(r - clipHi) * step;
        r = clipHi;
    }
    // Lowered, never raised: the shortened end stays inside the clip.
    if (sr >= float(sourceSize))
        r = std::min(r, l + Trunc((float(sourceSize - 1) - sl) * inverse));
    // Decided before narrowing: a start pushed far past the clip must not be saturated onto
    // an end saturated the same way, which would leave one column far outside the target.
    if (r < l)
        return false;
    // Both ends now lie inside the clip.
    lo = int32_t(l);
    s0 = sl;
    hi = int32_t(r);
    // Moving the start onto source 0 shifts the mapping by up to a pixel: the end comes down
    // while its position has left the source.
    if (!(s0 < float(sourceSize)))
        hi = lo - 1;
    while (hi >= lo && !(At(hi) < float(sourceSize)))
        hi = step == 0.0f ? lo - 1 : hi - 1;
    return hi >= lo;
}

bool MStretchGeometry::Clip(MRect& destination, const MRect& clip, int32_t sourceWidth, int32_t sourceHeight,
                            float sourceLeft, float sourceTop, float sourceRight, float sourceBottom)
{
    if (destination.IsEmpty() || sourceLeft > sourceRight || sourceTop > sourceBottom)
        return false;
    const bool columns = x.Clip(destination.left, destination.right, clip.left, clip.right, sourceWidth,
                                sourceLeft, sourceRight);
    const bool rows = y.Clip(destination.top, destination.bottom, clip.top, clip.bottom, sourceHeight,
                             sourceTop, sourceBottom);
    destination = MRect{x.lo, y.lo, x.hi, y.hi};
    dest = destination;
    return columns && rows;
}

bool MStretchGeometry::FitToSource(double& lo, double& hi, int32_t& s0, int32_t& s1, int32_t sourceSize)
{
    if (s1 < s0 || s1 < 0 || s0 >= sourceSize)
        return false;
    const double scale = s1 == s0 ? 0.0 : (hi - lo) / (double(s1) - double(s0));
    const int32_t c0 = std::max(s0, 0), c1 = std::min(s1, sourceSize - 1);
    lo += (double(c0) - double(s0)) * scale;
    hi -= (double(s1) - double(c1)) * scale;
    s0 = c0;
    s1 = c1;
    return true;
}
