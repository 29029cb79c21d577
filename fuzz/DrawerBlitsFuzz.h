#pragma once

// Body of the software drawer's blit fuzz target, shared with the drawer tests that replay its
// corpus (the GL drawer's test replays it on both drawers). The input is a header (source
// width and height, 1 to 8 each; the clip's four edges as signed bytes) and then records of
// 40 bytes: the primitive, the blend mode, the alpha, a spare byte (the nine-slice's layouts),
// the destination and source rectangles (eight little-endian 32-bit integers: left, top,
// right, bottom) and two angles (16-bit, thousandths of a radian; the nine-slice's corner).
// Rectangles take any 32-bit values, far beyond both bitmaps.
//
// The oracles: in the record's own mode no pixel outside the clip changes (and, under the
// sanitizers, nothing is read outside the source and no arithmetic overflows); drawn again in
// Copy onto a fresh target, every pixel written lies in the destination and the clip and shows
// the source pixel the blit's geometry puts there: the outermost destination pixels on the
// outermost source pixels, a picture moved by less than one destination pixel where its start
// was cut at the bitmap, nothing from outside the bitmap, and nothing at all from a source with
// no pixel inside it.

#include "fuzz/FuzzSupport.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace thrumwell::fuzz
{

struct BlitRecord
{
    int32_t primitive = 0, mode = 0;
    uint8_t alpha = 255, spare = 0;
    MRect dest, from;
    int16_t angles[2] = {0, 0};
};

constexpr int32_t kBlitPrimitives = 8;
constexpr int32_t kBlitTargetWidth = 40, kBlitTargetHeight = 30;
constexpr MColor kBlitCanary{1, 2, 3, 4};

// The source of every record: pixel (x, y) is (blue 30x, green 30y), so a written pixel tells
// the position it sampled.
inline MBitmap BlitSource(const uint8_t* data)
{
    MBitmap source(MSize{1 + data[0] % 8, 1 + data[1] % 8});
    for (int32_t y = 0; y < source.GetHeight(); ++y)
        for (int32_t x = 0; x < source.GetWidth(); ++x)
            source.Pixel(x, y) = MColor{uint8_t(x * 30), uint8_t(y * 30), 200, uint8_t(60 + x * y * 20)};
    return source;
}

inline MRect BlitClip(const uint8_t* data)
{
    return MRect{int8_t(data[2]), int8_t(data[3]), int8_t(data[4]), int8_t(data[5])};
}

// Calls f for each record of an input (nothing for an input shorter than its header).
template <typename F> void ForEachBlitRecord(const uint8_t* data, size_t size, F&& f)
{
    const auto word = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return int32_t(v);
    };
    for (size_t at = 6; size >= 6 && at + 40 <= size; at += 40)
    {
        const uint8_t* r = data + at;
        BlitRecord record;
        record.primitive = r[0] % kBlitPrimitives;
        record.mode = r[1] % 28;
        record.alpha = r[2];
        record.spare = r[3];
        record.dest = MRect{word(r + 4), word(r + 8), word(r + 12), word(r + 16)};
        record.from = MRect{word(r + 20), word(r + 24), word(r + 28), word(r + 32)};
        std::memcpy(record.angles, r + 36, 4);
        f(record);
    }
}

inline void DrawBlit(MDrawer& drawer, const MBitmap& source, const BlitRecord& r, int32_t mode, uint8_t alpha)
{
    const double a1 = r.angles[0] / 1000.0, a2 = r.angles[1] / 1000.0;
    switch (r.primitive)
    {
    case 0:
        return drawer.StretchBlt(r.dest, &source, r.from, alpha, mode);
    case 1:
        return drawer.StretchBltH(r.dest, &source, r.from, alpha, mode);
    case 2:
        return drawer.StretchBltV(r.dest, &source, r.from, alpha, mode);
    case 3:
        return drawer.StretchBltArc(r.dest, &source, r.from, a1, a2, alpha, mode);
    case 4:
        return drawer.RotatedBlt(r.dest, &source, r.from, float(a1), alpha, mode);
    case 5:
        return drawer.PatBlt(r.dest, &source, r.from, alpha, mode);
    case 6:
        return drawer.BitBlt(r.dest, &source, MPoint{r.from.left, r.from.top}, alpha, mode);
    default:
        drawer.PaintNineSlice(r.dest, &source, r.from, MPoint{r.angles[0] % 64, r.angles[1] % 64},
                              uint8_t(r.spare & 3), uint8_t((r.spare >> 2) & 3), uint8_t((r.spare >> 4) & 3),
                              alpha, mode, 1.0 + (r.spare >> 6) * 0.5);
    }
}

// One fitted axis of a stretched blit as its geometry promises it: destination lo..hi onto
// source s0..s1 of a bitmap `size` long.
struct FittedAxis
{
    double lo, s0, s1, step, slack;
    int64_t size;

    FittedAxis(int32_t destLo, int32_t destHi, int32_t sourceLo, int32_t sourceHi, int32_t bitmapSize)
        : lo(destLo), s0(sourceLo), s1(sourceHi), size(bitmapSize)
    {
        step = destHi == destLo ? 0.0 : (s1 - s0) / (double(destHi) - destLo);
        // Single-precision positions far from 0 are coarse: a few units in their last place.
        const double magnitude = std::max({std::fabs(s0), std::fabs(s1), std::fabs(lo), std::fabs(double(destHi))});
        slack = std::fabs(step) + 0.1 + magnitude * 4e-7 * (1.0 + std::fabs(step));
    }
    bool Empty() const { return s1 < s0 || s1 < 0 || s0 > double(size - 1); }
    // A one-pixel axis has no step: its pixel shows the first source position inside the
    // bitmap, the start cut as on any other axis.
    double At(int32_t i) const { return step == 0.0 ? std::max(s0, 0.0) : s0 + (i - lo) * step; }
    // The position shown at i is the mapping's, moved by less than a step where the start was cut.
    bool Shows(int32_t i, double position) const
    {
        // Decoded positions are within a few levels of the sampled one (bytes, truncated blends).
        return position >= std::max(s0, 0.0) - 0.1 && position <= std::min(s1 + std::fabs(step), double(size - 1)) + 0.1 &&
               std::fabs(position - At(i)) <= slack + 1.0;
    }
    // Well inside the source: a pixel there must be drawn.
    bool Inside(int32_t i) const
    {
        const double p = At(i);
        return p >= std::max(s0, 0.0) + slack + 1.0 && p <= std::min(s1, double(size - 1)) - slack - 1.0;
    }
};

// The Copy drawing of one record checked against its geometry.
inline void CheckBlitGeometry(const MBitmap& source, const MRect& clipAsked, const BlitRecord& r)
{
    MBitmap target(MSize{kBlitTargetWidth, kBlitTargetHeight});
    target.Fill(kBlitCanary);
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(clipAsked);
    const MRect clip = drawer.GetClipRect();
    DrawBlit(drawer, source, r, int32_t(MBlendMode::Copy), 255);
    const int32_t width = source.GetWidth(), height = source.GetHeight();
    const FittedAxis ux(r.dest.left, r.dest.right, r.from.left, r.from.right, width);
    const FittedAxis vy(r.dest.top, r.dest.bottom, r.from.top, r.from.bottom, height);
    const auto tile = [](int64_t i, int64_t origin, int32_t lo, int32_t hi, int32_t size) {
        const int64_t first = std::max(lo, 0), last = std::min(hi, size - 1);
        return last < first ? int64_t(-1) : first + ((i - origin) % (last - first + 1) + (last - first + 1)) % (last - first + 1);
    };
    for (int32_t y = 0; y < kBlitTargetHeight; ++y)
        for (int32_t x = 0; x < kBlitTargetWidth; ++x)
        {
            const MColor p = target.Pixel(x, y);
            const bool written = !(p == kBlitCanary);
            const bool inDest = x >= r.dest.left && x <= r.dest.right && y >= r.dest.top && y <= r.dest.bottom &&
                                x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
            if (r.primitive != 7)
                Check(!written || inDest);
            const double u = p.b / 30.0, v = p.g / 30.0;
            switch (r.primitive)
            {
            case 0:
            case 3:
                Check(!written || (ux.Shows(x, u) && vy.Shows(y, v) && !ux.Empty() && !vy.Empty()));
                if (r.primitive == 0)
                    Check(written || !inDest || !ux.Inside(x) || !vy.Inside(y));
                break;
            case 1:
            case 2:
            {
                const bool across = r.primitive == 1;
                const FittedAxis& fit = across ? ux : vy;
                const int32_t i = across ? x : y;
                const int64_t k = across ? tile(y, r.dest.top, r.from.top, r.from.bottom, height)
                                         : tile(x, r.dest.left, r.from.left, r.from.right, width);
                // Bilinear between two equal channels loses one level (30 x 255 >> 8 is 29).
                Check(!written || (fit.Shows(i, across ? u : v) && !fit.Empty() && k >= 0 &&
                                   std::abs((across ? p.g : p.b) - k * 30) <= 1));
                Check(written || !inDest || !fit.Inside(i) || k < 0);
                break;
            }
            case 5:
            {
                const int64_t kx = tile(x, r.dest.left, r.from.left, r.from.right, width),
                              ky = tile(y, r.dest.top, r.from.top, r.from.bottom, height);
                Check(written == (inDest && kx >= 0 && ky >= 0));
                Check(!written || (p.b == kx * 30 && p.g == ky * 30));
                break;
            }
            case 6:
            {
                const int64_t sx = int64_t(r.from.left) + x - r.dest.left, sy = int64_t(r.from.top) + y - r.dest.top;
                const bool inSource = sx >= 0 && sy >= 0 && sx < width && sy < height;
                Check(written == (inDest && inSource));
                Check(!written || (p.b == sx * 30 && p.g == sy * 30));
                break;
            }
            default:
                break;
            }
        }
}

inline void DrawBlits(const uint8_t* data, size_t size)
{
    if (size < 6)
        return;
    const MBitmap source = BlitSource(data);
    MBitmap target(MSize{kBlitTargetWidth, kBlitTargetHeight});
    target.Fill(kBlitCanary);
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(BlitClip(data));
    const MRect clip = drawer.GetClipRect();
    ForEachBlitRecord(data, size, [&](const BlitRecord& r) {
        DrawBlit(drawer, source, r, r.mode, r.alpha);
        CheckBlitGeometry(source, BlitClip(data), r);
    });
    for (int32_t y = 0; y < kBlitTargetHeight; ++y)
        for (int32_t x = 0; x < kBlitTargetWidth; ++x)
            if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
                Check(target.Pixel(x, y) == kBlitCanary);
}

} // namespace thrumwell::fuzz
