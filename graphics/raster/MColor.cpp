/*
 * Converts colours to and from hex text and byte HSV, and tints pixels with a colouring colour.
 * Colorize takes both colours apart with ToHSV, picks a new saturation and brightness, rebuilds
 * the colouring colour through FromHSV and blends it over the pixel by the colouring's alpha. Both
 * HSV builders end in AssignSector, which leaves alpha alone, so callers must set alpha
 * themselves.
 */
#include "graphics/raster/MColor.h"

#include "core/text/MFormatter.h"

#include <algorithm>
#include <cmath>

MString MColor::ToHex(MColor colour)
{
    MFormatter f("{0x;02}{1x;02}{2x;02}{3x;02}");
    f.Arg(colour.r).Arg(colour.g).Arg(colour.b).Arg(colour.a);
    return f.GetResult();
}

MColor MColor::FromHex(MTextRef text)
{
    // Older digits shift out at the top, so a long run keeps its last ones; "12" gives blue 0x12,
    // and no digits at all give opaque black.
    uint64_t value = 0;
    int32_t digits = 0;
    for (int32_t i = 0; i < text.Length(); ++i, ++digits)
    {
        const char16_t c = text[i];
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else
            break;
        value = value * 16 + digit;
    }
    // The digits read decide, not the text's length: a trailing space or a typed suffix must
    // not turn RRGGBBAA into RRGGBB, nor a short prefix into a transparent colour.
    if (digits == 8)
        return FromRGBA(uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value));
    return FromRGBA(uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), 255);
}

void MColor::ToHSV(MColor colour, uint8_t& hue, uint8_t& saturation, uint8_t& value)
{
    const int32_t r = colour.r, g = colour.g, b = colour.b;
    const int32_t max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
    value = uint8_t(max);
    if (d == 0)
    {
        hue = 0;
        saturation = 0;
        return;
    }
    // max cannot be 0 here, since d is above 0.
    saturation = uint8_t(d * 255 / max);
    int32_t h;
    if (r == max)
        h = (g - b) * 255 / (6 * d);
    else if (g == max)
        h = 85 + (b - r) * 255 / (6 * d);
    else
        h = 170 + (r - g) * 255 / (6 * d);
    // Reds leaning to blue come out negative and wrap round the circle: r 255, g 0, b 128 gives
    // -21, stored as 235.
    hue = uint8_t(h & 255);
}

namespace
{
// Writes the sector's channels in the one order both HSV forms share.
template <typename T>
void AssignSector(MColor& colour, int32_t sector, T v, T p, T q, T t, uint8_t (*byte)(T))
{
    T r, g, b;
    switch (sector)
    {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        return;
    }
    colour.r = byte(r);
    colour.g = byte(g);
    colour.b = byte(b);
}
} // namespace

void MColor::FromHSV(MColor& colour, uint8_t hue, uint8_t saturation, uint8_t value)
{
    const uint32_t h = hue, s = saturation, v = value;
    if (s == 0)
    {
        colour.r = colour.g = colour.b = value;
        return;
    }
    // 6 * 255 >> 8 is 5, so a byte hue always hits a real sector. Hue 85 gives sector 1 with f
    // 254; at full saturation and value that is r 1, g 255, b 0, not quite pure green.
    const uint32_t i = (6 * h) >> 8, f = (6 * h) & 255;
    const uint32_t p = ((255 - s) * (v + 1)) >> 8;
    const uint32_t q = ((255 - (((s + 1) * f) >> 8)) * (v + 1)) >> 8;
    const uint32_t t = ((255 - (((s + 1) * (255 - f)) >> 8)) * (v + 1)) >> 8;
    AssignSector<uint32_t>(colour, int32_t(i), v, p, q, t, [](uint32_t x) { return uint8_t(x); });
}

void MColor::FromHSVFloat(MColor& colour, float hue, float saturation, float value)
{
    if (saturation == 0.0f)
    {
        // Greys truncate while the coloured path rounds to nearest: value 0.5 gives 127 here.
        colour.r = colour.g = colour.b = uint8_t(int32_t(value * 255.0f));
        return;
    }
    const float x = 6.0f * hue;
    const int32_t i = int32_t(x);
    const float f = x - float(i);
    const float p = (1.0f - saturation) * value, q = (1.0f - f * saturation) * value,
                t = (1.0f - (1.0f - f) * saturation) * value;
    AssignSector<float>(colour, i, value, p, q, t,
                        [](float c) { return uint8_t(std::nearbyint(c * 255.0f)); });
}

void MColor::Colorize(MColor& pixel, MColor& colouring, bool keepColourSaturation, bool adjustBrightness,
                      int32_t algorithm)
{
    uint8_t hp, sp, vp8;
    ToHSV(pixel, hp, sp, vp8);
    uint8_t hc, sc, vc8;
    ToHSV(colouring, hc, sc, vc8);
    const int32_t vp = vp8, vc = vc8;
    int32_t v = vp;
    if (adjustBrightness)
    {
        switch (algorithm)
        {
        case 0:
            // Below 128 the colouring darkens, from there on it lightens, and near the middle the
            // pixel keeps its value: vp 100 with vc 128 gives 100, vp 255 with vc 64 gives 129.
            v = vc < 128 ? ((2 * vc + 1) * (vp + 1)) >> 8 : 255 - (((511 - 2 * vc) * (256 - vp)) >> 8);
            break;
        case 1:
            v = std::clamp(vp + vc - 128, 0, 255);
            break;
        case 2:
            // The shift grows with the square of the pixel's saturation: a grey pixel keeps its
            // value, saturation 128 takes half of vc - 128, and 255 almost twice it.
            v = std::clamp(vp + int32_t(sp) * int32_t(sp) * (vc - 128) / 32768, 0, 255);
            break;
        default:
            break;
        }
    }
    // Scaling by the pixel's own saturation keeps grey pixels grey, as sp 0 gives 0.
    const uint8_t s = keepColourSaturation ? sc : uint8_t(((uint32_t(sp) + 1) * sc) >> 8);
    // Overwrites the colouring's channels even when alpha is 0, so a caller tinting several pixels
    // needs a fresh copy for each.
    FromHSV(colouring, hc, s, uint8_t(v));
    const uint32_t alpha = colouring.a;
    if (alpha == 0)
        return;
    const auto mix = [alpha](uint8_t p, uint8_t c) {
        // Full alpha is a case of its own because the shift divides by 256 and would turn 200 into
        // 199.
        return alpha == 255 ? c : uint8_t((p * (255 - alpha) + c * alpha) >> 8);
    };
    pixel.r = mix(pixel.r, colouring.r);
    pixel.g = mix(pixel.g, colouring.g);
    pixel.b = mix(pixel.b, colouring.b);
}

namespace
{
// The hue steps back by 32 and wraps: k 7 gives -32, stored as 224. Entries 8 and 9 repeat 0 and
// 1.
struct BandColorTable
{
    MColor entries[10];
    BandColorTable()
    {
        for (int32_t k = 0; k < 10; ++k)
        {
            const int32_t hue = (192 - 32 * k) & 255;
            entries[k] = MColor{0, 0, 0, 255};
            MColor::FromHSV(entries[k], uint8_t(hue == 0 ? 255 : hue), 255, k % 2 == 0 ? 120 : 60);
        }
    }
};
// Must stay above BandColors, which copies from it: objects in one source file are initialised in
// order of definition.
const BandColorTable kBandColors;
} // namespace

const MColor BandColors[10] = {kBandColors.entries[0], kBandColors.entries[1], kBandColors.entries[2],
                               kBandColors.entries[3], kBandColors.entries[4], kBandColors.entries[5],
                               kBandColors.entries[6], kBandColors.entries[7], kBandColors.entries[8],
                               kBandColors.entries[9]};
