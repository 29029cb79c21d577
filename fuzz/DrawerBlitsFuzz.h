#pragma once

// Body of the software drawer's blit fuzz target, shared with the drawer test that replays its
// corpus. The input is a header (source width and height, 1 to 8 each; the clip's four edges
// as signed bytes) and then records of 40 bytes: the primitive, the blend mode, the alpha, a
// spare byte, the destination and source rectangles (eight little-endian 32-bit integers:
// left, top, right, bottom) and two angles (16-bit, thousandths of a radian). Rectangles take
// any 32-bit values, far beyond both bitmaps. The oracle: no pixel outside the clip changes
// (and, under the address sanitizer, nothing is read outside the source).

#include "fuzz/FuzzSupport.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace thrumwell::fuzz
{

inline void DrawBlits(const uint8_t* data, size_t size)
{
    if (size < 6)
        return;
    constexpr int32_t kWidth = 40, kHeight = 30;
    const MColor canary{1, 2, 3, 4};
    MBitmap source(MSize{1 + data[0] % 8, 1 + data[1] % 8});
    for (int32_t y = 0; y < source.GetHeight(); ++y)
        for (int32_t x = 0; x < source.GetWidth(); ++x)
            source.Pixel(x, y) = MColor{uint8_t(x * 30), uint8_t(y * 30), 200, uint8_t(60 + x * y * 20)};
    MBitmap target(MSize{kWidth, kHeight});
    target.Fill(canary);
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{int8_t(data[2]), int8_t(data[3]), int8_t(data[4]), int8_t(data[5])});
    const MRect clip = drawer.GetClipRect();
    const auto word = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return int32_t(v);
    };
    for (size_t at = 6; at + 40 <= size; at += 40)
    {
        const uint8_t* r = data + at;
        const int32_t mode = r[1] % 28;
        const uint8_t alpha = r[2];
        const MRect dest{word(r + 4), word(r + 8), word(r + 12), word(r + 16)};
        const MRect from{word(r + 20), word(r + 24), word(r + 28), word(r + 32)};
        int16_t angles[2];
        std::memcpy(angles, r + 36, 4);
        const double a1 = angles[0] / 1000.0, a2 = angles[1] / 1000.0;
        switch (r[0] % 7)
        {
        case 0:
            drawer.StretchBlt(dest, &source, from, alpha, mode);
            break;
        case 1:
            drawer.StretchBltH(dest, &source, from, alpha, mode);
            break;
        case 2:
            drawer.StretchBltV(dest, &source, from, alpha, mode);
            break;
        case 3:
            drawer.StretchBltArc(dest, &source, from, a1, a2, alpha, mode);
            break;
        case 4:
            drawer.RotatedBlt(dest, &source, from, float(a1), alpha, mode);
            break;
        case 5:
            drawer.PatBlt(dest, &source, from, alpha, mode);
            break;
        default:
            drawer.BitBlt(dest, &source, MPoint{from.left, from.top}, alpha, mode);
            break;
        }
    }
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
                Check(target.Pixel(x, y) == canary);
}

} // namespace thrumwell::fuzz
