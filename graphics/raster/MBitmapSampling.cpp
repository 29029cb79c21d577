/*
 * Reads colours at fractional positions and builds resized bitmaps from them. A bilinear sample is
 * a base pixel, its right and lower neighbours, and a weight from 0 to 255 on each axis; the row
 * form uses the same bases and weights, prepared per column by BilinearColumn before
 * SampleBilinearRow runs. Resize goes through ScaleFrom, which picks a plain copy, the 2 by 2
 * average of Halve, or the general stretch.
 */
#include "graphics/raster/MBitmap.h"

#include "graphics/raster/MStretchGeometry.h"
#include "kernels/pixels/BilinearRow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
uint8_t Lerp8(uint8_t a, uint8_t b, uint32_t w)
{
    // The weights add up to 255 but the shift divides by 256, so the ends are returned directly to
    // stay exact. In between a result can fall one short: 200 mixed with 200 gives 199.
    return w == 255 ? b : w == 0 ? a : uint8_t((b * w + a * (255 - w)) >> 8);
}

MColor Blend(MColor a, MColor b, uint32_t w)
{
    return MColor{Lerp8(a.b, b.b, w), Lerp8(a.g, b.g, w), Lerp8(a.r, b.r, w), Lerp8(a.a, b.a, w)};
}

int32_t BilinearBase(int32_t i, int32_t size)
{
    if (i < 0)
        return 0;
    // The base stops one before the last pixel so that base + 1 still exists. In a width of 5,
    // position 4 gets base 3 and weight 255, which is exactly pixel 4.
    return size < 2 || i < size - 1 ? i : size - 2;
}

// A Catmull-Rom curve through p1 at t = 0 and p2 at t = 1. It can overshoot its inputs: 0, 255,
// 255, 0 at t = 0.5 gives about 287, hence ClampByte on each result.
float Cubic(float p0, float p1, float p2, float p3, float t)
{
    return p1 + 0.5f * (p2 - p0) * t + (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) * t * t +
           0.5f * (3.0f * p1 - 3.0f * p2 + p3 - p0) * t * t * t;
}

float ClampByte(float c)
{
    return c <= 0.0f ? 0.0f : c >= 255.0f ? 255.0f : std::trunc(c);
}

float Fraction(float v)
{
    // A negative position gives 0, which matches the cast to int32_t in SampleBicubic: -0.25
    // truncates to column 0 and shows it unmixed.
    const float t = v - std::trunc(v);
    return t >= 0.0f ? std::min(t, 1.0f) : 0.0f; // NaN compares false and gives 0 too
}

int32_t RoundEven(float v)
{
    // No clamp is needed here, as BilinearWeight passes only values between 0 and 255.
    return int32_t(std::nearbyint(v));
}

// The weight of the second pixel for a position past the base. Held at the ends: a position
// past the last column (a stretched walk whose start was cut at the bitmap ends up to a pixel
// beyond it) shows the last column, never a weight wrapped back toward the one before.
uint32_t BilinearWeight(float v, int32_t base)
{
    const float w = (v - float(base)) * 255.0f;
    return w >= 255.0f ? 255u : w > 0.0f ? uint32_t(RoundEven(w)) : 0u;
}
} // namespace

MColor MBitmap::SampleBilinear(float x, float y) const
{
    const int32_t x0 = BilinearBase(int32_t(x), m_width), y0 = BilinearBase(int32_t(y), m_height);
    const uint32_t wx = BilinearWeight(x, x0), wy = BilinearWeight(y, y0);
    const MColor top = Blend(Pixel(x0, y0), Pixel(x0 + 1, y0), wx);
    const MColor bottom = Blend(Pixel(x0, y0 + 1), Pixel(x0 + 1, y0 + 1), wx);
    return Blend(top, bottom, wy);
}

namespace
{
// Lerp8's weights as one pair, so that a sample is (b * high + a * low) >> 8 in every case: the
// ends keep a or b exactly as Lerp8 does.
uint32_t WeightPair(uint32_t w)
{
    // The high half weighs b and the low half a. The ends use 256 rather than 255 so that the
    // shift by 8 gives the pixel back unchanged.
    return w == 0 ? 256u : w == 255 ? 256u << 16 : w << 16 | (255 - w);
}
} // namespace

// The result depends on u and this bitmap's width but not on the row, so one set of columns serves
// every row sampled from this bitmap.
void MBitmap::BilinearColumn(float u, int32_t& x0, uint32_t& weights) const
{
    x0 = BilinearBase(int32_t(u), m_width);
    weights = WeightPair(BilinearWeight(u, x0));
}

void MBitmap::SampleBilinearRow(MColor* out, const int32_t* x0, const uint32_t* weights, int32_t count,
                                float v) const
{
    const int32_t y0 = BilinearBase(int32_t(v), m_height);
    const uint32_t vertical = WeightPair(BilinearWeight(v, y0));
    const auto* top = reinterpret_cast<const uint32_t*>(&Pixel(0, y0));
    // The lower row is found by stepping m_width pixels, which relies on rows lying next to each
    // other without padding.
    BilinearRowPixels(reinterpret_cast<uint32_t*>(out), top, top + m_width, x0, weights, count, vertical);
}

MColor MBitmap::SampleBicubic(float x, float y) const
{
    const int32_t ix = int32_t(x), iy = int32_t(y);
    const float tx = Fraction(x), ty = Fraction(y);
    int32_t cols[4], rows[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        // Positions beyond an edge repeat the edge pixel: ix = 0 reads columns 0, 0, 1, 2.
        cols[k] = std::clamp(ix - 1 + k, 0, m_width - 1);
        rows[k] = std::clamp(iy - 1 + k, 0, m_height - 1);
    }
    uint8_t out[4];
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        float rowValues[4];
        for (int32_t r = 0; r < 4; ++r)
        {
            float p[4];
            for (int32_t c = 0; c < 4; ++c)
                p[c] = float(reinterpret_cast<const uint8_t*>(&Pixel(cols[c], rows[r]))[channel]);
            // Each row is cut to a whole byte value before the vertical pass, so swapping the two
            // passes could change results.
            rowValues[r] = ClampByte(Cubic(p[0], p[1], p[2], p[3], tx));
        }
        out[channel] = uint8_t(ClampByte(Cubic(rowValues[0], rowValues[1], rowValues[2], rowValues[3], ty)));
    }
    return MColor{out[0], out[1], out[2], out[3]};
}

void MBitmap::StretchBltKernelCopy(MRect& dest, const MBitmap& source, float sl, float st, float sr, float sb,
                                   const MColor* globalAlpha, int32_t quality)
{
    MStretchGeometry geometry;
    if (quality < 0 || quality > 2 ||
        !geometry.Clip(dest, m_clip, source.m_width, source.m_height, sl, st, sr, sb))
        return;
    // Only the alpha of globalAlpha is used; its colour channels have no effect.
    const uint32_t g = globalAlpha->a;
    WithStretchSampler(source, quality, [&](auto sample) {
        WalkStretch(*this, geometry, sample, [g](MColor& out, MColor s) {
            // The target pixel is replaced, not blended. With g = 255 the source alpha comes
            // through unchanged, and 128 with g = 128 gives 129 * 128 >> 8 = 64.
            out = MColor{s.b, s.g, s.r, uint8_t(((uint32_t(s.a) + 1) * g) >> 8)};
        });
    });
}

// Odd sizes round down, so a last odd column or row is dropped. The source must be another bitmap,
// because this one is resized before the source is read.
void MBitmap::Halve(const MBitmap& source)
{
    const MSize size{source.m_width / 2, source.m_height / 2};
    if (source.m_paletted)
    {
        SetSizePaletted(size);
        if (m_width <= 0 || m_height <= 0)
            return;
        std::copy_n(source.m_palette, 256, m_palette);
        // Palette indices cannot be averaged, so the top left index of each 2 by 2 block stands
        // for the block.
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x)
                m_indices[size_t(y) * size_t(m_width) + size_t(x)] =
                    source.m_indices[size_t(2 * y) * size_t(source.m_width) + size_t(2 * x)];
        MarkChanged();
        return;
    }
    SetSize(size);
    if (m_width <= 0 || m_height <= 0)
        return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
        {
            const MColor q[4] = {source.Pixel(2 * x, 2 * y), source.Pixel(2 * x + 1, 2 * y),
                                 source.Pixel(2 * x, 2 * y + 1), source.Pixel(2 * x + 1, 2 * y + 1)};
            uint32_t sumA = 0;
            for (const MColor& p : q)
                sumA += p.a;
            MColor& out = Pixel(x, y);
            out.a = uint8_t(sumA >> 2);
            const auto channel = [&](uint8_t MColor::*c) -> uint8_t {
                if (sumA == 4 * 255)
                    return uint8_t((q[0].*c + q[1].*c + q[2].*c + q[3].*c) >> 2);
                // A fully transparent block keeps its first pixel's colour, which also avoids
                // dividing by zero below.
                if (sumA == 0)
                    return q[0].*c;
                // Weighting by alpha keeps transparent pixels from tinting the result: one opaque
                // 200 beside three transparent zeros stays 200, with alpha 63.
                uint32_t sum = 0;
                for (const MColor& p : q)
                    sum += uint32_t(p.*c) * p.a;
                return uint8_t(sum / sumA);
            };
            out.b = channel(&MColor::b);
            out.g = channel(&MColor::g);
            out.r = channel(&MColor::r);
        }
    MarkChanged();
}

void MBitmap::ScaleFrom(const MBitmap& source, MSize size, int32_t quality)
{
    // The source must not be this bitmap, since Free runs before the copy. This case and the
    // halving ignore quality.
    if (size.width == source.m_width && size.height == source.m_height)
    {
        Free();
        CopyFrom(source);
    }
    else if (size.width == source.m_width / 2 && size.height == source.m_height / 2)
        Halve(source);
    else
    {
        SetSize(size);
        if (m_width > 0 && m_height > 0)
        {
            // Rectangle ends are inclusive, hence the - 1 here and on the source edges.
            MRect dest{0, 0, m_width - 1, m_height - 1};
            const MColor opaque{255, 255, 255, 255};
            // Widening raises a quality below 2 to 1; the height plays no part in the choice.
            const int32_t q = m_width > source.m_width && quality < 2 ? 1 : quality;
            StretchBltKernelCopy(dest, source, 0.0f, 0.0f, float(source.m_width - 1),
                                 float(source.m_height - 1), &opaque, q);
        }
    }
    MarkChanged();
}

void MBitmap::Resize(MSize size, int32_t quality)
{
    if (size.width == m_width && size.height == m_height)
        return;
    // Scaling into a separate bitmap keeps the old pixels readable until the new ones are
    // complete.
    MBitmap scaled;
    scaled.ScaleFrom(*this, size, quality);
    TakeOver(scaled);
}
