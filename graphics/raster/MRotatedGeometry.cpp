#include "graphics/raster/MRotatedGeometry.h"

#include <algorithm>
#include <cmath>

MRotatedGeometry::MRotatedGeometry(const MRect& destination, float sourceLeft, float sourceTop,
                                   float sourceRight, float sourceBottom, float angle, int32_t bitmapWidth,
                                   int32_t bitmapHeight)
    : m_left(destination.left), m_top(destination.top), m_sl(sourceLeft), m_st(sourceTop), m_sr(sourceRight),
      m_sb(sourceBottom)
{
    m_empty = HasNoScale(destination) || !std::isfinite(angle);
    if (m_empty)
        return;
    m_s = std::sin(double(angle));
    m_c = std::cos(double(angle));
    m_kx = (m_sr - m_sl) / (double(destination.right) - destination.left);
    m_ky = (m_sb - m_st) / (double(destination.bottom) - destination.top);
    m_cx = (m_sr + m_sl) * 0.5;
    m_cy = (m_sb + m_st) * 0.5;
    m_ox = m_sl - m_cx;
    m_oy = m_st - m_cy;
    // The mapping is the whole source rectangle's; only the positions drawn are cut.
    m_sl = std::max(m_sl, 0.0);
    m_st = std::max(m_st, 0.0);
    m_sr = std::min(m_sr, double(bitmapWidth) - 1.0);
    m_sb = std::min(m_sb, double(bitmapHeight) - 1.0);
    m_empty = m_sr < m_sl || m_sb < m_st;
}

bool MRotatedGeometry::Run(int32_t y, int32_t left, int32_t right, int32_t& first, int32_t& last) const
{
    if (m_empty || right < left)
        return false;
    // Along the row both positions move linearly, so each pair of opposite edges of the source
    // rectangle leaves one span of columns; the ends found are settled by Position itself.
    const double v = (y - m_top) * m_ky + m_oy;
    double lo = left, hi = right;
    const auto cut = [&](double atLeft, double slope, double low, double high) {
        if (std::fabs(slope) < 1e-12)
        {
            if (atLeft < low - kOnEdge || atLeft > high + kOnEdge)
                hi = lo - 3.0;
            return;
        }
        // With Position's tolerance: at a slight turn a whole run of centres lies within it
        // just outside an edge.
        double a = (low - kOnEdge - atLeft) / slope, b = (high + kOnEdge - atLeft) / slope;
        if (a > b)
            std::swap(a, b);
        lo = std::max(lo, m_left + a);
        hi = std::min(hi, m_left + b);
    };
    // The positions at the destination's left column, and their steps per column.
    cut(m_ox * m_c - v * m_s + m_cx, m_kx * m_c, m_sl, m_sr);
    cut(m_ox * m_s + v * m_c + m_cy, m_kx * m_s, m_st, m_sb);
    if (!(lo <= hi + 2.0))
        return false;
    int32_t a = int32_t(std::max(double(left), std::floor(lo) - 1.0));
    int32_t b = int32_t(std::min(double(right), std::ceil(hi) + 1.0));
    double px = 0, py = 0;
    while (a <= b && !Position(a, y, px, py))
        ++a;
    while (b >= a && !Position(b, y, px, py))
        --b;
    if (a > b)
        return false;
    first = a;
    last = b;
    return true;
}

bool MRotatedGeometry::Unturned(float angle)
{
    return std::sin(angle) == 0.0f && std::cos(angle) == 1.0f;
}
