/*
 * Provides the pixel blocks a window backend presents for a bitmap. The direct-access calls lend
 * out the bitmap's own buffer, so later painting shows without a copy. CreateSystemBitmap and the
 * premultiplied form take snapshots instead, which do not follow later painting and have to be
 * made again after it.
 */
#include "graphics/raster/MSystemBitmap.h"

#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"

#include <algorithm>
#include <cstring>

// Rows are rounded up to multiples of 4 bytes: 5 pixels of 8 bits take (5 + 3) & ~3 = 8 bytes. The
// product is formed in 64 bits so that a large width does not overflow it.
MSystemBitmap::MSystemBitmap(int32_t width, int32_t height, int32_t bitsPerPixel)
    : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel),
      m_stride(int32_t((int64_t(width) * bitsPerPixel / 8 + 3) & ~int64_t(3))),
      m_clip(width > 0 && height > 0 ? MRect{0, 0, width - 1, height - 1} : MRect{})
{}

uint8_t* MSystemBitmap::Own()
{
    m_storage.assign(size_t(m_stride) * size_t(m_height), 0);
    m_bits = m_storage.data();
    return m_bits;
}

void MBitmap::ReleaseSystemBitmaps()
{
    delete m_system;
    delete m_systemAlpha;
    m_system = m_systemAlpha = nullptr;
}

void MBitmap::CreateDirectAccess(MSize size)
{
    // A buffer already shared at this size keeps its pixels; a new one starts zeroed. Equal
    // addresses tell a borrowed buffer from a snapshot.
    if (!m_paletted && m_pixels && m_system && m_system->GetBits() == reinterpret_cast<uint8_t*>(m_pixels) &&
        size.width == m_width && size.height == m_height)
        return;
    Free();
    if (size.width <= 0 || size.height <= 0)
        return;
    Allocate(size.width, size.height, false);
    std::memset(static_cast<void*>(m_pixels), 0, PixelCount(m_width, m_height) * sizeof(MColor));
    m_system = new MSystemBitmap(m_width, m_height, 32);
    m_system->Borrow(reinterpret_cast<uint8_t*>(m_pixels));
}

void MBitmap::CreateDirectAccessPaletted(MSize size, const MColor* palette)
{
    if (!Reshape(size, true))
        return;
    std::copy_n(palette, 256, m_palette);
    // Indices are addressed x + y * width, so the block is shared with stride = width.
    m_system = new MSystemBitmap(m_width, m_height, 8);
    m_system->m_stride = m_width;
    m_system->Borrow(m_indices);
    // The system bitmap holds its own palette, so a later change to m_palette alone does not reach
    // it.
    std::copy_n(palette, 256, m_system->m_palette);
    MarkChanged();
}

void MBitmap::CreateSystemBitmap()
{
    delete m_system;
    m_system = nullptr;
    if (m_width <= 0 || m_height <= 0)
        return;
    auto* system = new MSystemBitmap(m_width, m_height, m_paletted ? 8 : 32);
    uint8_t* bits = system->Own();
    const size_t w = size_t(m_width);
    // Only the target rows are padded: at width 5, 8-bit source rows start at 0, 5, 10 and their
    // copies at 0, 8, 16.
    for (int32_t y = 0; y < m_height; ++y)
    {
        uint8_t* row = bits + size_t(y) * size_t(system->m_stride);
        if (m_paletted)
            std::memcpy(row, m_indices + size_t(y) * w, w);
        else
            std::memcpy(row, m_pixels + size_t(y) * w, w * sizeof(MColor));
    }
    if (m_paletted)
        std::copy_n(m_palette, 256, system->m_palette);
    m_system = system;
}

void MBitmap::CreateSystemBitmapWithAlpha()
{
    ReleaseSystemBitmapWithAlpha();
    if (m_width <= 0 || m_height <= 0)
        throw MException(MString(), MString("Could not create system bitmap with alpha."));
    auto* system = new MSystemBitmap(m_width, m_height, 32);
    auto* out = reinterpret_cast<MColor*>(system->Own());
    const size_t count = PixelCount(m_width, m_height);
    for (size_t i = 0; i < count; ++i)
    {
        const MColor p = m_paletted ? m_palette[m_indices[i]] : m_pixels[i];
        // Colours are scaled by alpha / 256, rounded down: 200 at alpha 128 gives 25600 >> 8 =
        // 100, and 255 at alpha 255 gives 254.
        out[i] = MColor{uint8_t(p.b * p.a >> 8), uint8_t(p.g * p.a >> 8), uint8_t(p.r * p.a >> 8), p.a};
    }
    m_systemAlpha = system;
}

void MBitmap::ReleaseSystemBitmapWithAlpha()
{
    delete m_systemAlpha;
    m_systemAlpha = nullptr;
}
