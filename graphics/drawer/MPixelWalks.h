#pragma once

// The drawing walks of the software drawer, each written once. A walk clips, then visits
// the target rows from top to bottom and in each row the columns from left to right, and
// hands the pixels to its sink; the sink applies one blend mode's operator. A kernel is a
// walk plus the sink of its mode.
//
// Two kinds of sink: span walks (mask, bitmap and pattern blits) hand over runs of pixels,
//     sink(MColor* targetRow, const Source* sourceRow, int32_t count);
// sampling walks (stretched, stretched pattern, rotated and arc blits) one pixel and its
// sample,
//     sink(MColor& targetPixel, MColor sample).
// Every walk writes only inside the target's clip rectangle and reads only inside the source.

#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MArcWedge.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/raster/MRotatedGeometry.h"
#include "graphics/raster/MStretchGeometry.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The blit form of a mode's operator for one sample: effective alpha ((A + 1) * g) >> 8.
template <MBlendMode Mode> struct MBlitPixel
{
    uint8_t globalAlpha;
    void operator()(MColor& target, MColor sample) const
    {
        MBlendOperatorFor<Mode>::Apply(target, sample, MBlend::BlitAlpha(sample, globalAlpha));
    }
    // True when the pixel becomes the sample as it is (Copy at full alpha keeps the sample's
    // alpha: ((a + 1) * 255) >> 8 is a), so a walk may store samples directly.
    bool StoresSamples() const { return Mode == MBlendMode::Copy && globalAlpha == 255; }
};

// Mask walk: the mask's pixel at `origin` lands on dest's top-left corner; dest and origin
// are clipped with MBitmap::ClipBlitRect (dest in place).
template <typename Sink>
void WalkMask(MBitmap& target, MRect& dest, const MAlphaMask& mask, MPoint origin, Sink&& sink)
{
    if (target.ClipBlitRect(dest, mask, origin))
        return;
    const int32_t count = int32_t(dest.Width());
    for (int32_t y = dest.top; y <= dest.bottom; ++y)
        sink(&target.Pixel(dest.left, y), mask.Row(origin.y + (y - dest.top)) + origin.x, count);
    target.MarkChanged();
}

// Bitmap walk: as the mask walk with a bitmap as the source.
template <typename Sink>
void WalkBitmap(MBitmap& target, MRect& dest, const MBitmap& source, MPoint origin, Sink&& sink)
{
    if (target.ClipBlitRect(dest, source, origin))
        return;
    const int32_t count = int32_t(dest.Width());
    for (int32_t y = dest.top; y <= dest.bottom; ++y)
        sink(&target.Pixel(dest.left, y), &source.Pixel(origin.x, origin.y + (y - dest.top)), count);
    target.MarkChanged();
}

// Pattern walk: tiles of the source rectangle laid from `origin` (the unclipped corner) to
// the right and downwards, so the tiles keep their phase where the clip cuts them. The
// sink gets one run per stretch of a tile row. A tile reaching past the source is cut to it.
template <typename Sink>
void WalkPattern(MBitmap& target, MRect& dest, const MBitmap& source, MRect tile, MPoint origin, Sink&& sink)
{
    if (target.ClipRect(dest))
        return;
    tile = MRect{std::max(tile.left, 0), std::max(tile.top, 0), std::min(tile.right, source.GetWidth() - 1),
                 std::min(tile.bottom, source.GetHeight() - 1)};
    if (tile.IsEmpty())
        return;
    const int64_t w = tile.Width(), h = tile.Height();
    const auto phase = [](int64_t offset, int64_t size) { return int32_t((offset % size + size) % size); };
    const int32_t c0 = tile.left + phase(int64_t(dest.left) - origin.x, w);
    int32_t sy = tile.top + phase(int64_t(dest.top) - origin.y, h);
    for (int32_t y = dest.top; y <= dest.bottom; ++y, sy = sy == tile.bottom ? tile.top : sy + 1)
    {
        MColor* out = &target.Pixel(dest.left, y);
        int32_t sx = c0;
        for (int64_t left = dest.Width(); left > 0;)
        {
            const int32_t n = int32_t(std::min<int64_t>(left, int64_t(tile.right) - sx + 1));
            sink(out, &source.Pixel(sx, sy), n);
            out += n;
            left -= n;
            sx = tile.left;
        }
    }
    target.MarkChanged();
}

// Stretched pattern walk: the source fitted along one axis (x for Horizontal, with the
// stretched geometry) and repeated along the other from the destination's unclipped start.
// Nearest sampling when the source is less than 2 pixels wide or high, bilinear otherwise.
template <bool Horizontal, typename Sink>
void WalkStretchPattern(MBitmap& target, MRect& dest, const MBitmap& source, float fittedLo, float fittedHi,
                        int32_t repeatedLo, int32_t repeatedHi, Sink&& sink)
{
    constexpr auto kFitLo = Horizontal ? &MRect::left : &MRect::top;
    constexpr auto kFitHi = Horizontal ? &MRect::right : &MRect::bottom;
    constexpr auto kRepLo = Horizontal ? &MRect::top : &MRect::left;
    constexpr auto kRepHi = Horizontal ? &MRect::bottom : &MRect::right;
    const MRect& clip = target.GetClip();
    const int32_t width = source.GetWidth(), height = source.GetHeight();
    if (dest.*kRepHi < dest.*kRepLo || repeatedHi < repeatedLo)
        return;
    MStretchGeometry::Axis fit;
    if (!fit.Clip(dest.*kFitLo, dest.*kFitHi, clip.*kFitLo, clip.*kFitHi, Horizontal ? width : height,
                  fittedLo, fittedHi))
        return;
    const int32_t origin = dest.*kRepLo;
    dest.*kFitLo = fit.lo;
    dest.*kFitHi = fit.hi;
    dest.*kRepLo = std::max(dest.*kRepLo, clip.*kRepLo);
    dest.*kRepHi = std::min(dest.*kRepHi, clip.*kRepHi);
    const int32_t first = std::max(repeatedLo, 0),
                  last = std::min(repeatedHi, (Horizontal ? height : width) - 1);
    if (dest.IsEmpty() || last < first)
        return;
    const int64_t n = int64_t(last) - first + 1;
    const auto tileAt = [&](int32_t i) { return first + int32_t((int64_t(i) - origin) % n); };
    const auto walk = [&](auto nearest) {
        const auto sample = [&](float f, int32_t k) {
            const int32_t fitSize = Horizontal ? width : height;
            if constexpr (decltype(nearest)::value)
            {
                const int32_t i = std::clamp(int32_t(std::nearbyint(f)), 0, fitSize - 1);
                return Horizontal ? source.Pixel(i, k) : source.Pixel(k, i);
            }
            else
                return Horizontal ? source.SampleBilinear(f, float(k)) : source.SampleBilinear(float(k), f);
        };
        for (int32_t y = dest.top; y <= dest.bottom; ++y)
        {
            MColor* out = &target.Pixel(dest.left, y);
            if constexpr (Horizontal)
            {
                const int32_t k = tileAt(y);
                for (int32_t x = dest.left; x <= dest.right; ++x, ++out)
                    sink(*out, sample(fit.At(x), k));
            }
            else
            {
                const float f = fit.At(y);
                for (int32_t x = dest.left, k = tileAt(x); x <= dest.right;
                     ++x, ++out, k = k == last ? first : k + 1)
                    sink(*out, sample(f, k));
            }
        }
    };
    if (width < 2 || height < 2)
        walk(std::true_type{});
    else
        walk(std::false_type{});
    target.MarkChanged();
}

// Rotated walk: the pixels of the turned geometry (MRotatedGeometry), row by row in its runs;
// pixels whose source position leaves the source rectangle or the bitmap are not visited.
template <typename Sink>
void WalkRotated(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st, float sr, float sb,
                 float angle, Sink&& sink)
{
    const MRotatedGeometry g(dest, sl, st, sr, sb, angle, source.GetWidth(), source.GetHeight());
    if (g.IsEmpty() || target.ClipRect(dest))
        return;
    const float maxX = float(source.GetWidth() - 1), maxY = float(source.GetHeight() - 1);
    const auto walk = [&](auto sample) {
        for (int32_t y = dest.top; y <= dest.bottom; ++y)
        {
            int32_t first = 0, last = -1;
            if (!g.Run(y, dest.left, dest.right, first, last))
                continue;
            MColor* out = &target.Pixel(first, y);
            for (int32_t x = first; x <= last; ++x, ++out)
            {
                double px = 0, py = 0;
                g.Position(x, y, px, py);
                // Positions on the bitmap's edge (within the geometry's tolerance) are held inside.
                sink(*out, sample(std::clamp(float(px), 0.0f, maxX), std::clamp(float(py), 0.0f, maxY)));
            }
        }
    };
    WithStretchSampler(source, 1, walk);
    target.MarkChanged();
}

// Arc walk: the stretched geometry sampled unfiltered (positions truncated), visiting only the
// pixels of the wedge (MArcWedge) about the centre of the unclipped destination; the source is
// read only inside it.
template <typename Sink>
void WalkArc(MBitmap& target, MRect& dest, const MBitmap& source, float sl, float st, float sr, float sb,
             double angle1, double angle2, Sink&& sink)
{
    const MArcWedge wedge(dest, angle1, angle2);
    MStretchGeometry g;
    if (!g.Clip(dest, target.GetClip(), source.GetWidth(), source.GetHeight(), sl, st, sr, sb))
        return;
    const MTruncatingSampler sample{source};
    for (int32_t y = dest.top; y <= dest.bottom; ++y)
    {
        const float v = g.V(y);
        MColor* row = &target.Pixel(0, y);
        int32_t runs[4];
        for (int32_t k = 0, n = wedge.Runs(y, dest.left, dest.right, runs); k < n; ++k)
            for (int32_t x = runs[2 * k]; x <= runs[2 * k + 1]; ++x)
                sink(row[x], sample(g.U(x), v));
    }
    target.MarkChanged();
}
