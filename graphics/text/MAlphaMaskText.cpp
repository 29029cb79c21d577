// Text and rotation of coverage masks: how vertical labels are made.
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MClipBlitRect.h"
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
    MPoint origin{sourceX, sourceY};
    if (MClipBlitRect(dest, origin, m_clip, source.GetWidth(), source.GetHeight()))
        return;
    const uint32_t a = uint32_t(level) + 1;
    for (int32_t y = dest.top; y <= dest.bottom; ++y)
    {
        uint8_t* out = &At(dest.left, y);
        const uint8_t* in = source.Row(origin.y + (y - dest.top)) + origin.x;
        for (int64_t x = 0; x <= int64_t(dest.right) - dest.left; ++x)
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
