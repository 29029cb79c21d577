#pragma once

// The block of pixels a window backend copies to the screen: 32-bit pixels (blue, green, red,
// alpha) or 8-bit palette indices, rows top-down and `stride` bytes apart. A direct-access
// system bitmap borrows its bitmap's own pixel buffer, so painting into the bitmap changes
// what is presented without a copy; the other forms own a copy. A bitmap owns at most one
// plain and one premultiplied system bitmap and drops them when it is freed.

#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>
#include <vector>

class MSystemBitmap
{
public:
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
    int32_t GetStride() const { return m_stride; }
    const uint8_t* GetBits() const { return m_bits; }
    // Borrowed pixels are the bitmap's own buffer.
    bool IsDirectAccess() const { return m_storage.empty() && m_bits; }
    const MColor* GetPalette() const { return m_palette; }
    const MRect& GetClip() const { return m_clip; }
    void SetClip(const MRect& clip) { m_clip = clip; }

private:
    friend class MBitmap;
    MSystemBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
    void Borrow(uint8_t* bits) { m_bits = bits; }
    // An owned block, rows padded to 4 bytes.
    uint8_t* Own();

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bitsPerPixel = 32;
    int32_t m_stride = 0;
    uint8_t* m_bits = nullptr;
    std::vector<uint8_t> m_storage;
    MColor m_palette[256] = {};
    MRect m_clip;
};
