// Text and rotation of coverage masks: how vertical labels are made.
#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MTextLayout.h"

#include <algorithm>

void MAlphaMask::DrawText(const MRect& rect, const MString& text, const MFont& font, uint8_t flags,
                          uint8_t level)
{
    MDrawGlyphs(rect, text, font, flags, [&](const MRect& place, const MAlphaMask& mask) {
        MRect dest = place; // AddCoverage clips it
        AddCoverage(dest, mask, 0, 0, level);
    });
}

void MAlphaMask::AddCoverage(MRect& dest, const MAlphaMask& source, int32_t sourceX, int32_t sourceY,
                             uint8_t level)
{
    if (dest.IsEmpty())
        return;
    int64_t l = dest.left, t = dest.top, r = dest.right, b = dest.bottom, sx = sourceX, sy = sourceY;
    if (l < m_clip.left)
    {
        sx += m_clip.left - l;
        l = m_clip.left;
    }
    if (t < m_clip.top)
    {
        sy += m_clip.top - t;
        t = m_clip.top;
    }
    r = std::min<int64_t>(r, m_clip.right);
    b = std::min<int64_t>(b, m_clip.bottom);
    if (sx < 0)
    {
        l -= sx;
        sx = 0;
    }
    if (sy < 0)
    {
        t -= sy;
        sy = 0;
    }
    r = std::min<int64_t>(r, l + (source.GetWidth() - sx) - 1);
    b = std::min<int64_t>(b, t + (source.GetHeight() - sy) - 1);
    dest = MRect{int32_t(std::clamp<int64_t>(l, INT32_MIN, INT32_MAX)),
                 int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)),
                 int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX)),
                 int32_t(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX))};
    if (r < l || b < t)
        return;
    const uint32_t a = uint32_t(level) + 1;
    for (int64_t y = t; y <= b; ++y)
    {
        uint8_t* out = &At(int32_t(l), int32_t(y));
        const uint8_t* in = source.Row(int32_t(sy + (y - t))) + sx;
        for (int64_t x = 0; x <= r - l; ++x)
            out[x] = uint8_t(std::min<uint32_t>(255, out[x] + ((a * in[x]) >> 8)));
    }
    DropCaches();
    MarkChanged();
}

void MAlphaMask::RotateCounterClockwise(MAlphaMask& out) const
{
    const int32_t w = m_width, h = m_height;
    out.SetSize(MSize{h, w});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.At(y, w - 1 - x) = Row(y)[x];
    out.MarkChanged();
}

void MAlphaMask::RotateClockwise(MAlphaMask& out) const
{
    const int32_t w = m_width, h = m_height;
    out.SetSize(MSize{h, w});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.At(h - 1 - y, x) = Row(y)[x];
    out.MarkChanged();
}
