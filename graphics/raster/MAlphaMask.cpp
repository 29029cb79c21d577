/*
 * Holds and draws an 8-bit coverage mask, one byte per pixel in rows of exactly m_width bytes. A
 * new block comes in through Adopt, which first frees the old block, the caches and the texture;
 * SetSize, Read and Resize all hand their blocks to it. The stretching and filling code writes
 * through At inside m_clip and replaces the coverage there instead of blending with it.
 * GetColoredBitmap derives a bitmap from the coverage and keeps it until another colour is asked
 * for or DropCaches runs.
 */
#include "graphics/raster/MAlphaMask.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MStretchGeometry.h"
#include "storage/streams/MCompressionStreams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

MAlphaMask::~MAlphaMask()
{
    Clear();
}

// The key of the coloured bitmap records the colour alone, so the cached copy cannot show by
// itself that the coverage has changed.
void MAlphaMask::DropCaches()
{
    delete[] m_derived;
    m_derived = nullptr;
    delete m_colored;
    m_colored = nullptr;
}

void MAlphaMask::Clear()
{
    DropCaches();
    DropTexture();
    delete[] m_coverage;
    m_coverage = nullptr;
    SetDimensions(0, 0);
}

// Takes ownership of a block made with new[] that holds width * height bytes. It must not be the
// block already held, since Clear frees that one first.
void MAlphaMask::Adopt(uint8_t* coverage, int32_t width, int32_t height)
{
    Clear();
    m_coverage = coverage;
    SetDimensions(width, height);
}

// The old contents go before the allocation, and the new bytes are not initialised. A size without
// area ends as 0 by 0, so 5 by 0 is not kept, whereas Read keeps it.
void MAlphaMask::SetSize(MSize size)
{
    Clear();
    bool fits = false;
    const size_t count = PixelCount(size.width, size.height, &fits);
    if (!fits)
        throw std::bad_alloc();
    if (count > 0)
        Adopt(new uint8_t[count], size.width, size.height);
    MarkChanged();
}

void MAlphaMask::Fill(uint8_t value)
{
    if (m_coverage)
        std::memset(m_coverage, value, PixelCount(m_width, m_height));
    DropCaches();
    MarkChanged();
}

// Expects "MASK", 16 header bytes, then the coverage. Width and height are little-endian words at
// header offsets 0 and 4; the other 8 bytes are consumed but not used.
void MAlphaMask::Read(MStream& stream)
{
    char magic[4];
    stream.ReadExactly(magic, 4);
    if (std::memcmp(magic, "MASK", 4) != 0)
        throw MException(MString(), "Alphamask stream content is invalid.", MException::General);
    uint8_t header[16];
    stream.ReadExactly(header, 16);
    const auto word = [&header](int32_t i) {
        return uint32_t(header[i]) | uint32_t(header[i + 1]) << 8 | uint32_t(header[i + 2]) << 16 |
               uint32_t(header[i + 3]) << 24;
    };
    const uint32_t width = word(0), height = word(4);
    bool fits = false;
    const size_t count = PixelCount(width, height, &fits);
    if (!fits || width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX))
        throw MException(MString(), "Alphamask stream content is invalid.", MException::General);
    // Read into a fresh block first: a short stream leaves the mask as it was.
    std::unique_ptr<uint8_t[]> coverage(new uint8_t[count]);
    stream.ReadExactly(coverage.get(), int64_t(count));
    if (count == 0)
    {
        Clear();
        SetDimensions(int32_t(width), int32_t(height));
        return;
    }
    Adopt(coverage.release(), int32_t(width), int32_t(height));
}

// With `compressed` set the data is inflated first, and an MException there leads to a plain read
// of the same bytes from their start. The second attempt finds the mask unaltered, because Read
// replaces it only once all the coverage has arrived.
void MAlphaMask::Load(const void* data, int64_t count, bool compressed)
{
    if (compressed)
    {
        try
        {
            MMemoryStream block;
            block.Attach(data, count);
            MZlibStream inflating;
            inflating.Attach(&block, false, 100);
            Read(inflating);
            return;
        }
        catch (const MException&)
        {}
    }
    MMemoryStream block;
    block.Attach(data, count);
    Read(block);
}

// `source` must be another mask, since SetSize frees this one's coverage before the source is
// read.
void MAlphaMask::ResizeFrom(const MAlphaMask& source, MSize size, int32_t quality)
{
    if (size.width == source.m_width && size.height == source.m_height)
    {
        SetSize(size);
        if (m_coverage)
            std::memcpy(m_coverage, source.m_coverage, PixelCount(m_width, m_height));
    }
    else
    {
        SetSize(size);
        if (m_coverage)
        {
            MRect dest{0, 0, m_width - 1, m_height - 1};
            // Growing in width raises quality 0 to 1: going from 10 to 20 columns interpolates,
            // while 20 to 10 stays with the nearest sample.
            const int32_t q = source.m_width < m_width && quality < 2 ? 1 : quality;
            StretchKernel(dest, source, 0.0f, 0.0f, float(source.m_width - 1), float(source.m_height - 1),
                          255, q);
        }
    }
    MarkChanged();
}

void MAlphaMask::Resize(MSize size, int32_t quality)
{
    if (size.width == m_width && size.height == m_height)
        return;
    MAlphaMask scaled;
    scaled.ResizeFrom(*this, size, quality);
    const int32_t width = scaled.m_width, height = scaled.m_height;
    uint8_t* coverage = scaled.m_coverage;
    // Ownership moves to this mask; left in place, the pointer would be freed by the destructor of
    // `scaled` as well.
    scaled.m_coverage = nullptr;
    Adopt(coverage, width, height);
    MarkChanged();
}

// Maps each destination pixel back into the source and stores the sample scaled by `level`.
// Quality 0 takes the nearest sample, 1 and 2 both interpolate, and other values draw nothing.
void MAlphaMask::StretchKernel(MRect& dest, const MAlphaMask& source, float sl, float st, float sr, float sb,
                               uint8_t level, int32_t quality)
{
    MStretchGeometry geometry;
    if (!geometry.Clip(dest, m_clip, source.m_width, source.m_height, sl, st, sr, sb) || quality < 0 ||
        quality > 2)
        return;
    // Interpolation also reads column x0 + 1 and row y0 + 1, so a source one pixel wide or high
    // has to use the nearest sample.
    const bool nearest = quality == 0 || source.m_width < 2 || source.m_height < 2;
    const auto at = [&source](int32_t x, int32_t y) {
        return float(source.m_coverage[size_t(y) * size_t(source.m_width) + size_t(x)]);
    };
    for (int32_t y = dest.top; y <= dest.bottom; ++y)
    {
        const float v = geometry.V(y);
        for (int32_t x = dest.left; x <= dest.right; ++x)
        {
            const float u = geometry.U(x);
            uint32_t c;
            if (nearest)
                c = uint32_t(at(std::clamp(int32_t(std::nearbyint(u)), 0, source.m_width - 1),
                                std::clamp(int32_t(std::nearbyint(v)), 0, source.m_height - 1)));
            else
            {
                const int32_t ix = int32_t(u), iy = int32_t(v);
                // Capped so that x0 + 1 is still a column: in a source 4 wide, u = 3 gives x0 = 2
                // and fx = 1, the last column at full weight.
                const int32_t x0 = ix < 0 ? 0 : std::min(ix, source.m_width - 2);
                const int32_t y0 = iy < 0 ? 0 : std::min(iy, source.m_height - 2);
                const float fx = u - float(x0), fy = v - float(y0);
                // Samples 10 and 20 above 30 and 40, with fx and fy at 0.5, give top 15, bottom 35
                // and c = 25.
                const int32_t top = int32_t((1.0f - fx) * at(x0, y0) + fx * at(x0 + 1, y0));
                const int32_t bottom = int32_t((1.0f - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
                c = uint32_t(int32_t(float(bottom - top) * fy + float(top))) & 255;
            }
            // The added 1 makes level 255 exact: for c = 200, (255 * 201) >> 8 is 200 again.
            At(x, y) = uint8_t((uint32_t(level) * (c + 1)) >> 8);
        }
    }
}

// The mask keeps ownership of the result, which is valid until a call with another colour or until
// the caches are dropped.
MBitmap* MAlphaMask::GetColoredBitmap(MColor colour)
{
    if (m_colored && m_colorKey == colour.Word())
        return m_colored;
    auto bitmap = std::make_unique<MBitmap>(MSize{m_width, m_height});
    const size_t count = PixelCount(m_width, m_height);
    MColor* pixels = bitmap->GetPixels();
    // Colour alpha 127 over coverage 200 gives (128 * 200) >> 8 = 100; alpha 255 leaves the
    // coverage as it is.
    for (size_t i = 0; i < count; ++i)
        pixels[i] =
            MColor{colour.b, colour.g, colour.r, uint8_t(((uint32_t(colour.a) + 1) * m_coverage[i]) >> 8)};
    delete m_colored;
    m_colored = bitmap.release();
    m_colorKey = colour.Word();
    return m_colored;
}

void MAlphaMask::FillDisc(MPoint centre, int32_t radius, uint8_t level)
{
    // 64-bit: centre and radius may lie anywhere in the 32-bit range.
    const int64_t cx = centre.x, cy = centre.y, r = radius;
    if (m_clip.right < cx - r || cx + r < m_clip.left || m_clip.bottom < cy - r || cy + r < m_clip.top)
        return;
    MarkChanged();
    const int64_t first = std::max<int64_t>(m_clip.top - cy, -r),
                  last = std::min<int64_t>(r, m_clip.bottom - cy);
    const uint32_t inner = ((uint32_t(level) + 1) * 255) >> 8;
    const double r2 = double(r * r);
    for (int64_t dy = first; dy <= last; ++dy)
    {
        // A radius of 0 makes this -0.25 in its single row, so nothing is painted.
        const double radicand = r2 - (std::fabs(double(dy)) - 0.5) * (std::fabs(double(dy)) - 0.5);
        if (radicand < 0.0)
            continue;
        // The outermost row for r = 3 has sqrt(9 - 6.25) + 0.5 = 2.16 and so reaches 2 pixels to
        // each side.
        const int64_t hw = int64_t(std::sqrt(radicand) + 0.5);
        const int64_t from = std::max(-hw, m_clip.left - cx), to = std::min(hw, m_clip.right - cx);
        // A row or column where the clip cuts the disc is handled as an edge too. Pixels there no
        // farther than r from the centre get e = 1, which yields the same value as `inner`.
        const bool edgeRow = (dy == first && dy < 0) || dy == last;
        for (int64_t dx = from; dx <= to; ++dx)
        {
            uint32_t value = inner;
            if (edgeRow || dx == from || dx == to)
            {
                // For r = 3, the pixel at dx = 2, dy = 3 lies 3.61 from the centre: e is 0.39, and
                // level 255 stores 101.
                const double e = std::min(1.0, double(r) - std::sqrt(double(dx * dx + dy * dy)) + 1.0);
                value =
                    ((uint32_t(level) + 1) * (uint32_t(std::nearbyint(std::max(e, 0.0) * 255.0)) & 255)) >> 8;
            }
            At(int32_t(cx + dx), int32_t(cy + dy)) = uint8_t(value);
        }
    }
}

void MAlphaMask::FillRoundRectangle(MRect rect, int32_t radius, uint8_t level)
{
    if (rect.right < rect.left || rect.bottom < rect.top || radius < 0)
        return;
    MarkChanged();
    const int64_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // Limited to half of each side so that opposite corners cannot overlap: for 0 to 9 both ways,
    // radius 20 becomes 4.
    const int64_t rad = std::min<int64_t>({radius, (R - L) / 2, (B - T) / 2});
    const uint8_t full = uint8_t(((uint32_t(level) + 1) * 255) >> 8);
    const auto put = [&](int64_t x, int64_t y, uint8_t value) {
        if (x >= m_clip.left && x <= m_clip.right && y >= m_clip.top && y <= m_clip.bottom)
            At(int32_t(x), int32_t(y)) = value;
    };
    const auto span = [&](int64_t y, int64_t from, int64_t to) {
        for (int64_t x = from; x <= to; ++x)
            put(x, y, full);
    };
    if (rad == 0)
    {
        for (int64_t y = T; y <= B; ++y)
            span(y, L, R);
        return;
    }
    // For 0 to 9 both ways and rad 3 this fills columns 3 to 5 of rows 0 to 2. Column R - rad = 6
    // is left to the corner code, whose right half starts at dx = 0.
    for (int64_t y = T; y < T + rad; ++y)
        span(y, L + rad, R - rad - 1);
    for (int64_t y = B - rad; y <= B; ++y)
        span(y, L + rad, R - rad - 1);
    for (int64_t y = T + rad; y < B - rad; ++y)
        span(y, L, R);
    const auto edge = [&](int64_t dx, int64_t dy) {
        const double c = std::min(1.0, double(rad) + 1.0 - std::sqrt(double(dx * dx + dy * dy)));
        return uint8_t((uint32_t(std::nearbyint(std::max(0.0, c) * 255.0)) * (uint32_t(level) + 1)) >> 8);
    };
    const auto halfWidth = [&](int64_t dy) {
        const float d = std::fabs(float(dy)) - 0.5f;
        const float radicand = float(rad) * float(rad) - d * d;
        // Adding 0.99 takes in faintly covered pixels: rad 5 and dy 3 give 4.33 + 0.99, hence 5,
        // where the 0.5 of FillDisc would give 4.
        return int64_t(std::sqrt(std::max(radicand, 0.0f)) + 0.99f);
    };
    const int64_t cxL = L + rad, cxR = R - rad, cyT = T + rad, cyB = B - rad;
    // The outermost rows, dy = -rad above and dy = rad below.
    {
        const int64_t n = halfWidth(rad);
        for (const int64_t y : {T, B})
        {
            for (int64_t dx = -n; dx <= -1; ++dx)
                put(cxL + dx, y, edge(dx, rad));
            for (int64_t dx = 0; dx <= n; ++dx)
                put(cxR + dx, y, edge(dx, rad));
        }
    }
    // Draws the left and right corner parts of one row, `dy` rows from the corner centres: one
    // smoothed pixel at each outer end and full level from there inwards.
    const auto cornerRow = [&](int64_t y, int64_t dy) {
        const int64_t n = halfWidth(dy);
        put(cxL - n, y, edge(n, dy));
        put(cxR + n, y, edge(n, dy));
        for (int64_t x = cxL - n + 1; x <= cxL - 1; ++x)
            put(x, y, full);
        for (int64_t x = cxR; x <= cxR + n - 1; ++x)
            put(x, y, full);
    };
    for (int64_t dy = -rad + 1; dy <= -1; ++dy)
        cornerRow(cyT + dy, dy);
    // Starts at dy = 0, unlike the upper corners, because row B - rad belongs to the bottom band
    // and not to the full-width rows.
    for (int64_t dy = 0; dy <= rad - 1; ++dy)
        cornerRow(cyB + dy, dy);
}
