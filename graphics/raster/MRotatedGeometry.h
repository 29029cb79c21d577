#pragma once

// The geometry of the turned blit, shared by every drawer so that all draw the same pixels:
// the unclipped destination mapped linearly onto the source rectangle (outermost pixel centres
// onto outermost pixel centres), then turned by the angle about the source rectangle's centre.
// A pixel is drawn when its centre's source position lies inside the source rectangle and the
// bitmap, their edges included: the part of a source reaching past the bitmap draws nothing
// (no edge pixel smeared over it), and a source with no pixel inside it draws nothing at all.
// Positions are worked out in double precision and a centre within 1/10000 of a source pixel
// of the outline counts as on it: single precision, or a rasteriser that snaps the turned
// outline to its own grid, would decide the centres on the outline by its rounding, one way or
// the other. A destination one pixel wide or high has no scale and draws nothing.

#include "graphics/raster/MRect.h"

#include <cstdint>

struct MRotatedGeometry
{
    MRotatedGeometry(const MRect& destination, float sourceLeft, float sourceTop, float sourceRight,
                     float sourceBottom, float angle, int32_t bitmapWidth, int32_t bitmapHeight);

    // Nothing to draw whatever the clip (no scale, or an angle that is not finite).
    bool IsEmpty() const { return m_empty; }
    // An angle that turns nothing in single precision (sine 0, cosine 1): every drawer hands
    // such a blit, when it has a scale, to its stretched blit, so that angle 0 draws what the
    // stretched blit draws, also where the source's start is cut at the bitmap.
    static bool Unturned(float angle);
    // A destination one pixel wide or high: no scale, nothing drawn at any angle.
    static bool HasNoScale(const MRect& destination)
    {
        return destination.right == destination.left || destination.bottom == destination.top;
    }
    // The source position of a destination point (a pixel's centre at whole coordinates);
    // true when it lies inside the source rectangle and the bitmap.
    bool Position(double x, double y, double& px, double& py) const
    {
        const double u = (x - m_left) * m_kx + m_ox, v = (y - m_top) * m_ky + m_oy;
        px = u * m_c - v * m_s + m_cx;
        py = u * m_s + v * m_c + m_cy;
        return px >= m_sl - kOnEdge && px <= m_sr + kOnEdge && py >= m_st - kOnEdge && py <= m_sb + kOnEdge;
    }
    // The pixels of row y from left to right (inclusive) whose positions lie inside: the first
    // and the last; false when there are none.
    bool Run(int32_t y, int32_t left, int32_t right, int32_t& first, int32_t& last) const;

private:
    static constexpr double kOnEdge = 1e-4;
    bool m_empty = true;
    double m_left = 0, m_top = 0;
    // The source rectangle cut to the bitmap: the positions drawn.
    double m_sl, m_st, m_sr, m_sb;
    // Source pixels per destination pixel, the source rectangle's centre, the offset of its
    // top-left corner from the centre, and the turn.
    double m_kx = 0, m_ky = 0, m_cx = 0, m_cy = 0, m_ox = 0, m_oy = 0, m_s = 0, m_c = 1;
};
