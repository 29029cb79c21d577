#pragma once

// Colour helpers the graph painters share.

#include "graphics/raster/MColor.h"

#include <algorithm>
#include <cstdint>

namespace MGraphColours
{
// The colour with another alpha, clamped to 0..255.
inline MColor WithAlpha(MColor c, int32_t alpha)
{
    c.a = uint8_t(std::clamp(alpha, 0, 255));
    return c;
}

// Dark colours turn into their brightest shade, bright colours into black (black into white);
// alpha stays.
inline MColor Contrast(MColor c)
{
    const int32_t m = std::max({c.b, c.g, c.r});
    if (m == 0)
        return MColor{255, 255, 255, c.a};
    const int32_t k = m < 128 ? 255 : 0;
    return MColor{uint8_t(c.b * k / m), uint8_t(c.g * k / m), uint8_t(c.r * k / m), c.a};
}
} // namespace MGraphColours
