// Colour adjustments of whole bitmaps: colourising by a settings record, brightness and
// contrast, HSV shifts, saturation and value inversion. A paletted bitmap adjusts its 256
// palette entries instead of its pixels.

#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MColorizeSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Halves go to the even neighbour in the default rounding mode, so 0.5 * 255 = 127.5 gives 128.
// The clamp comes before the cast because converting a double outside the int32_t range is
// undefined.
int32_t RoundEven(double v)
{
    return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

// Every colour of the bitmap: the palette when there is one, else the pixels.
template <typename F> void EachColour(MBitmap& bitmap, F f)
{
    if (bitmap.IsPaletted())
    {
        std::for_each(bitmap.GetPalette(), bitmap.GetPalette() + 256, f);
        return;
    }
    MColor* pixels = bitmap.GetPixels();
    if (pixels)
        std::for_each(pixels, pixels + MImage::PixelCount(bitmap.GetWidth(), bitmap.GetHeight()), f);
}
} // namespace

void MBitmap::Colorize(const MColorizeSettings& k)
{
    // This return leaves the bitmap unmarked; past it, MarkChanged runs even if no colour moves.
    if (!k.enable || (k.colour.a == 0 && !k.HasAdjustment()))
        return;
    if (k.colourizeSaturation || k.colourizeBrightness)
        EachColour(*this, [&k](MColor& p) {
            MColor c = k.colour;
            MColor::Colorize(p, c, k.colourizeSaturation, k.colourizeBrightness, k.algorithm);
        });
    else
    {
        // The plain tint takes only the hue from the settings colour and keeps each pixel's own
        // saturation and value. Alpha sets the strength of the mix; the pixel's own alpha stays.
        uint8_t hc, sc, vc;
        MColor::ToHSV(k.colour, hc, sc, vc);
        const uint32_t alpha = k.colour.a;
        if (alpha != 0)
            EachColour(*this, [&k, hc, alpha](MColor& p) {
                uint8_t hp, sp, vp;
                MColor::ToHSV(p, hp, sp, vp);
                MColor c = k.colour;
                MColor::FromHSV(c, hc, sp, vp);
                const auto mix = [alpha](uint8_t a, uint8_t b) {
                    // 255 needs its own case: the shift divides by 256, so a full-strength 255
                    // would come out as 254.
                    return alpha == 255 ? b : uint8_t((a * (255 - alpha) + b * alpha) >> 8);
                };
                p.r = mix(p.r, c.r);
                p.g = mix(p.g, c.g);
                p.b = mix(p.b, c.b);
            });
    }
    // These run after the tint and so act on the tinted colours. A contrast of 1 is neutral, while
    // the other three are neutral at 0.
    AdjustBrightnessContrast(k.contrast, k.brightness);
    AdjustHSV(k.hue, k.saturation, 0);
    MarkChanged();
}

void MBitmap::AdjustBrightnessContrast(double contrast, double brightness)
{
    const int32_t c = RoundEven(contrast * 255), b = RoundEven(brightness * 255);
    if (c != 255 || b != 0)
    {
        // 64-bit products: a huge contrast must saturate, not overflow.
        const auto map = [c, b](uint8_t v) {
            // Contrast pivots on 127, which only brightness can move. With contrast 1.5, c is 382,
            // and 200 becomes 382 * 73 / 255 + 127 = 236.
            const int64_t scaled = int64_t(c) * (int32_t(v) - 127) / 255;
            return uint8_t(std::clamp<int64_t>(scaled + b + 127, 0, 255));
        };
        EachColour(*this, [&map](MColor& p) {
            p.r = map(p.r);
            p.g = map(p.g);
            p.b = map(p.b);
        });
    }
    MarkChanged();
}

void MBitmap::AdjustHSV(double hue, double saturation, double value)
{
    const int32_t e = RoundEven(hue * 255), f = RoundEven(saturation * 255), g = RoundEven(value * 255);
    if (e != 0 || f != 0 || g != 0)
        EachColour(*this, [e, f, g](MColor& p) {
            uint8_t h, s, v;
            MColor::ToHSV(p, h, s, v);
            // Saturation scales while hue and value add: f = 255 turns 100 into 511 * 100 / 256 =
            // 199.
            const int64_t sat = (int64_t(f) + 256) * s / 256;
            // Hue is a circle, so the mask wraps it both ways: 250 + 20 gives 14 and 10 - 20 gives
            // 246. Saturation and value stop at their ends instead.
            MColor::FromHSV(p, uint8_t((int64_t(h) + e) & 255), uint8_t(std::clamp<int64_t>(sat, 0, 255)),
                            uint8_t(std::clamp<int64_t>(int64_t(v) + g, 0, 255)));
        });
    MarkChanged();
}

void MBitmap::AdjustSaturation(int32_t offset, float factor)
{
    EachColour(*this, [offset, factor](MColor& p) {
        uint8_t h, s, v;
        MColor::ToHSV(p, h, s, v);
        const double scaled = std::trunc(double(s) * double(factor));
        // An infinite or NaN product counts as 0, leaving the offset alone. Working in double
        // keeps a large offset from overflowing before the clamp.
        const double sat = std::clamp(double(offset) + (std::isfinite(scaled) ? scaled : 0.0), 0.0, 255.0);
        MColor::FromHSV(p, h, uint8_t(sat), v);
    });
    MarkChanged();
}

void MBitmap::InvertValue()
{
    EachColour(*this, [](MColor& p) {
        const int32_t m = std::max({p.r, p.g, p.b});
        // Black has no channel ratios to keep and would divide by zero, so it becomes white.
        if (m == 0)
        {
            p.r = p.g = p.b = 255;
            return;
        }
        // The largest channel m becomes 255 - m and the others keep their ratio to it: 200, 100,
        // 50 becomes 55, 27, 13. A colour whose m is 255 turns black, so a second call does not
        // bring its hue back.
        p.r = uint8_t(p.r * (255 - m) / m);
        p.g = uint8_t(p.g * (255 - m) / m);
        p.b = uint8_t(p.b * (255 - m) / m);
    });
    MarkChanged();
}
