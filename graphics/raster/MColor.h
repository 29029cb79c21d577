#pragma once

// The colour value of the GUI: four bytes in memory order blue, green, red, alpha (read as a
// little-endian word 0xAARRGGBB). Never premultiplied: the colour channels always hold the
// unweighted colour. Hue runs on a circle of 256 steps (0 red, 85 green, 170 blue); the HSV
// conversions work on bytes and use the factors v + 1 and s + 1, so a round trip need not
// return the same bytes.

#include "core/text/MString.h"

#include <cstdint>

struct MColor
{
    uint8_t b = 0, g = 0, r = 0, a = 0;

    static constexpr MColor FromRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
    {
        return MColor{blue, green, red, alpha};
    }
    constexpr uint32_t Word() const
    {
        return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
    }
    static constexpr MColor FromWord(uint32_t w)
    {
        return MColor{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    }
    constexpr bool operator==(const MColor&) const = default;

    // Eight upper-case hex digits R, G, B, A ("FF0000FF" for opaque red).
    static MString ToHex(MColor colour);
    // Hex digits from the start of the text up to the first other character. Exactly 8
    // digits read RRGGBBAA, any other count RRGGBB (the last six) with alpha 255.
    static MColor FromHex(MTextRef text);

    static void ToHSV(MColor colour, uint8_t& hue, uint8_t& saturation, uint8_t& value);
    // Rewrites blue, green and red; alpha stays.
    static void FromHSV(MColor& colour, uint8_t hue, uint8_t saturation, uint8_t value);
    // Inputs in 0..1 (hue below 1); a hue of 1 or more writes nothing.
    static void FromHSVFloat(MColor& colour, float hue, float saturation, float value);

    // Colourises one pixel (its alpha stays) by the colouring colour, which is used as
    // scratch and comes back overwritten. Algorithms: 0 "Full brightness", 1 "Linear
    // brightness", 2 "Brightness only saturated".
    static void Colorize(MColor& pixel, MColor& colouring, bool keepColourSaturation, bool adjustBrightness,
                         int32_t algorithm);
};
static_assert(sizeof(MColor) == 4);

// Ten opaque band colours: hue 192 - 32k (255 for the one that would be 0), saturation 255,
// value 120 for even and 60 for odd k. Filled before any other code of the library runs.
extern const MColor BandColors[10];
