#pragma once
// The canvas the drawer tests paint on: filled with a canary colour no drawing uses, so a pixel
// that still holds it was not written.
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"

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
