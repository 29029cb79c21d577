#pragma once

// The geometry of every stretched blit: the inclusive source rectangle maps its outermost
// pixels onto the outermost destination pixels; clipping shortens the destination without
// moving or rescaling the picture. Each source position is computed afresh in single
// precision: u = (x - left) * stepX + sourceLeft.
//
// Promises of Clip, whatever the rectangles: every destination pixel left lies inside the
// clip rectangle, and every source position U(x), V(y) lies in [0, size) of the source, so a
// truncated position is a pixel of the source (rounding and filtering samplers clamp). The
// right and bottom edges are only ever lowered: where the source runs out they come down to
// the last pixel whose position is still inside it. A source with no pixel inside the bitmap
// leaves nothing.

#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MRect.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

struct MStretchGeometry
{
    // One axis: the destination span lo..hi (inclusive) fitted to the source span s0..s1.
    struct Axis
    {
        int32_t lo = 0, hi = -1;
        float s0 = 0, step = 0;

        float At(int32_t i) const { return float(i - lo) * step + s0; }
        // False when nothing is left.
        bool Clip(int32_t destLo, int32_t destHi, int32_t clipLo, int32_t clipHi, int32_t sourceSize,
                  float sourceLo, float sourceHi);
    };

    MRect dest;
    Axis x, y;

    float U(int32_t column) const { return x.At(column); }
    float V(int32_t row) const { return y.At(row); }

    // Clips destination (in place) to the clip rectangle and to a source of the given size;
    // false when nothing is left to draw.
    bool Clip(MRect& destination, const MRect& clip, int32_t sourceWidth, int32_t sourceHeight,
              float sourceLeft, float sourceTop, float sourceRight, float sourceBottom);

    // One axis of a destination at real positions: lo..hi shows source pixels s0..s1 centre
    // onto centre. Cuts both to the source pixels inside [0, sourceSize), the mapping kept;
    // false when none is inside (nothing is drawn, as in Clip).
    static bool FitToSource(double& lo, double& hi, int32_t& s0, int32_t& s1, int32_t sourceSize);
};

// Samplers of the stretched walks: a source pixel for a position inside the source.
struct MNearestSampler // halves to even
{
    const MBitmap& source;
    MColor operator()(float u, float v) const
    {
        return source.Pixel(std::clamp(int32_t(std::nearbyint(u)), 0, source.GetWidth() - 1),
                            std::clamp(int32_t(std::nearbyint(v)), 0, source.GetHeight() - 1));
    }
};
struct MTruncatingSampler // toward zero, unfiltered
{
    const MBitmap& source;
    MColor operator()(float u, float v) const { return source.Pixel(int32_t(u), int32_t(v)); }
};
struct MBilinearSampler
{
    const MBitmap& source;
    MColor operator()(float u, float v) const { return source.SampleBilinear(u, v); }
};
struct MBicubicSampler
{
    const MBitmap& source;
    MColor operator()(float u, float v) const { return source.SampleBicubic(u, v); }
};

// Calls f with the sampler of a quality (0 nearest, 1 bilinear, 2 bicubic); a source less
// than 2 pixels wide or high is always sampled nearest. False for an unknown quality.
template <typename F> bool WithStretchSampler(const MBitmap& source, int32_t quality, F&& f)
{
    if (quality == 0 || source.GetWidth() < 2 || source.GetHeight() < 2)
        f(MNearestSampler{source});
    else if (quality == 1)
        f(MBilinearSampler{source});
    else if (quality == 2)
        f(MBicubicSampler{source});
    else
        return false;
    return true;
}

// The stretched walk: rows top to bottom, columns left to right over the clipped geometry,
// sink(MColor& targetPixel, MColor sample) for each pixel.
template <typename Sampler, typename Sink>
void WalkStretch(MBitmap& target, const MStretchGeometry& g, Sampler sample, Sink&& sink)
{
    if constexpr (std::is_same_v<Sampler, MBilinearSampler>)
    {
        // Every row samples the same columns: their positions and weights are worked out once.
        const int32_t width = g.dest.right - g.dest.left + 1;
        if (width <= 0 || g.dest.bottom < g.dest.top)
            return target.MarkChanged();
        std::vector<int32_t> x0(static_cast<size_t>(width));
        std::vector<uint32_t> weights(static_cast<size_t>(width));
        std::vector<MColor> samples(static_cast<size_t>(width));
        for (int32_t i = 0; i < width; ++i)
            sample.source.BilinearColumn(g.U(g.dest.left + i), x0[size_t(i)], weights[size_t(i)]);
        // A sink that stores the sample as it is takes the row straight into the target.
        bool direct = false;
        if constexpr (requires { sink.StoresSamples(); })
            direct = sink.StoresSamples();
        for (int32_t row = g.dest.top; row <= g.dest.bottom; ++row)
        {
            MColor* out = &target.Pixel(g.dest.left, row);
            sample.source.SampleBilinearRow(direct ? out : samples.data(), x0.data(), weights.data(), width,
                                            g.V(row));
            if (!direct)
                for (int32_t i = 0; i < width; ++i)
                    sink(out[i], samples[size_t(i)]);
        }
        target.MarkChanged();
        return;
    }
    for (int32_t row = g.dest.top; row <= g.dest.bottom; ++row)
    {
        const float v = g.V(row);
        MColor* out = &target.Pixel(g.dest.left, row);
        for (int32_t column = g.dest.left; column <= g.dest.right; ++column, ++out)
            sink(*out, sample(g.U(column), v));
    }
    target.MarkChanged();
}
