#pragma once
// The canvas the drawer tests paint on: filled with a canary colour no drawing uses, so a pixel
// that still holds it was not written.
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

constexpr MColor kCanary{1, 2, 3, 4};
constexpr int32_t kCopy = int32_t(MBlendMode::Copy);
constexpr int32_t kAlphaBlend = int32_t(MBlendMode::AlphaBlend);

inline MBitmap Canvas(int32_t width, int32_t height, MColor fill = kCanary)
{
    MBitmap b(MSize{width, height});
    b.Fill(fill);
    return b;
}

using Plot = std::tuple<int32_t, int32_t, int32_t>; // x, y, coverage

// Records what a walk plots, in order, as (x, y, coverage).
struct Recorder
{
    const MBitmap& target;
    std::vector<Plot>& out;
    void operator()(MColor& pixel, uint8_t coverage) const
    {
        const auto index = &pixel - &target.Pixel(0, 0);
        out.emplace_back(int32_t(index % target.GetWidth()), int32_t(index / target.GetWidth()), coverage);
    }
};

// A kernel against the mode's point operator: on copies of base clipped to clip, draw(bitmap)
// must leave exactly what the operator makes of each pixel walk(bitmap, sink) hands over, in
// order, and the pixels outside the clip as they were.
template <typename Draw, typename Walk>
void ExpectPointOperatorPixels(const MBitmap& base, const MRect& clip, int32_t mode, MColor colour, Draw draw,
                               Walk walk)
{
    MBitmap got = base, want = base; // copies take the whole bitmap as their clip
    got.SetClipRect(clip);
    want.SetClipRect(clip);
    draw(got);
    std::vector<Plot> plots;
    walk(want, Recorder{want, plots});
    for (const auto& [x, y, c] : plots)
        kPointOperators[size_t(mode)](colour, want, x, y, uint8_t(c));
    for (int32_t y = 0; y < base.GetHeight(); ++y)
        for (int32_t x = 0; x < base.GetWidth(); ++x)
        {
            ASSERT_EQ(got.Pixel(x, y), want.Pixel(x, y)) << x << "," << y;
            if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
            {
                ASSERT_EQ(got.Pixel(x, y), base.Pixel(x, y)) << x << "," << y;
            }
        }
}

// ExpectPointOperatorPixels for every blend mode from 1 on, with a translucent and an
// opaque colour (the runs of an opaque AlphaBlend take a path of their own): body(mode, colour,
// check) calls check(draw, walk) for each kernel it tests.
template <typename Body> void ForEveryModeAndOpacity(const MBitmap& base, const MRect& clip, Body body)
{
    for (const MColor colour : {MColor{40, 160, 220, 150}, MColor{40, 160, 220, 255}})
    {
        SCOPED_TRACE(int(colour.a));
        for (int32_t mode = 1; mode < int32_t(kBlendModeCount); ++mode)
        {
            SCOPED_TRACE(mode);
            body(mode, colour, [&](auto draw, auto walk) {
                ExpectPointOperatorPixels(base, clip, mode, colour, draw, walk);
            });
        }
    }
}
