/*
 * Manages a bitmap's pixel storage and the operations that work directly on it: resizing, copying,
 * clipping, fills, flips and turns. The sizing and copying methods go through Allocate and Free,
 * which choose between ordinary heap blocks, whole mapped pages, and a palette with index bytes.
 * Freed paged blocks pass through one process-wide, mutex-guarded store, where a later allocation
 * can pick them up again. Allocate overwrites the storage pointers without freeing them, so a
 * bitmap must be empty when it is called. Rectangles here include their right and bottom edges.
 */
#include "graphics/raster/MBitmap.h"

#include "core/errors/MException.h"
#include "core/memory/MLastingObject.h"
#include "core/memory/MPageRoom.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/raster/MClipBlitRect.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

MBitmap::MBitmap() = default;

MBitmap::MBitmap(MSize size)
{
    SetSize(size);
}

// CopyFrom is virtual, but during construction the call runs this class's version, so an override
// in a derived class is not reached from here.
MBitmap::MBitmap(const MBitmap& other) : MImage()
{
    CopyFrom(other);
}

MBitmap::~MBitmap()
{
    Free();
}

namespace
{
// Blocks of a page or more start on a page: the rows of two bitmaps of one width then lie at
// the same offset in their pages, so a row copied or blended from one into the other never
// loads just after a store to the same page offset (4K aliasing makes such a copy 2-4x slower,
// and heap addresses made it vary from process to process). Smaller ones start on a cache line.
std::align_val_t PixelAlignment(size_t count)
{
    // With 4-byte pixels, 32 x 32 is 4096 bytes and starts on a page, while 31 x 32 is 3968 bytes
    // and starts on a cache line. Free computes the alignment again from m_capacity, so the result
    // must depend on the count alone: aligned delete needs the same value that new was given.
    return std::align_val_t(count * sizeof(MColor) >= 4096 ? 4096 : 64);
}

// Blocks from this size on are pages of their own (MPageRoom), always whole pages.
constexpr size_t kPagedBytes = size_t(64) << 10;

bool Paged(size_t capacity)
{
    // With 4-byte pixels the limit is 16384 pixels, for example 128 x 128. Allocate and Free both
    // decide by this test, so a block goes back the way it came. MapPixels only rounds a capacity
    // up, so a mapped block cannot drop below the limit.
    return capacity * sizeof(MColor) >= kPagedBytes;
}

// Freed paged blocks kept resident for the next block of about their size (at most twice
// it), the oldest given back first once they pass the bound. Any thread may free a bitmap.
class SpareBlocks
{
public:
    ~SpareBlocks() { Release(); }
    // A kept block of bytes to twice bytes (the smallest), or null; size is what it holds.
    void* Take(size_t bytes, size_t& size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t best = m_blocks.size();
        // The best fit between one and two times the request: for 1 MB, a kept block of 1.5 MB
        // wins over one of 2 MB, and one of 3 MB is passed over. best equal to the list's size
        // means nothing has been found yet.
        for (size_t i = 0; i < m_blocks.size(); ++i)
            if (m_blocks[i].size >= bytes && m_blocks[i].size / 2 <= bytes &&
                (best == m_blocks.size() || m_blocks[i].size < m_blocks[best].size))
                best = i;
        if (best == m_blocks.size())
            return nullptr;
        void* data = m_blocks[best].data;
        size = m_blocks[best].size;
        m_bytes -= size;
        // Erasing keeps the remaining blocks in order, which Keep relies on to find the oldest at
        // the front. From here on the caller owns the block.
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(best));
        return data;
    }
    // Takes ownership of the block. Size must be the full mapped size, since it is what Unmap
    // receives later.
    void Keep(void* data, size_t size)
    {
        // Blocks to be dropped are gathered here and unmapped after the lock is released, so that
        // other threads do not wait for the system calls.
        std::vector<Block> gone;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // A block larger than the whole bound is never stored; storing it would push out every
            // other block and then itself.
            if (size <= kMostBytes)
            {
                m_blocks.push_back({data, size});
                m_bytes += size;
            }
            else
                gone.push_back({data, size});
            // Either bound evicts from the front. With 7 MB and 4 MB kept, oldest first, adding 3
            // MB makes 14 MB, so the 7 MB block goes and 7 MB stay.
            while (m_bytes > kMostBytes || m_blocks.size() > kMostBlocks)
            {
                gone.push_back(m_blocks.front());
                m_bytes -= m_blocks.front().size;
                m_blocks.erase(m_blocks.begin());
            }
        }
        for (const Block& block : gone)
            MPageRoom::Unmap(block.data, block.size);
    }
    void Release()
    {
        std::vector<Block> gone;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The swap empties the store under the lock, and the unmapping follows outside it. The
            // store remains usable, and later frees fill it again.
            gone.swap(m_blocks);
            m_bytes = 0;
        }
        for (const Block& block : gone)
            MPageRoom::Unmap(block.data, block.size);
    }
    size_t Bytes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bytes;
    }

private:
    static constexpr size_t kMostBytes = size_t(12) << 20;
    static constexpr size_t kMostBlocks = 8;
    struct Block
    {
        void* data;
        size_t size;
    };
    std::mutex m_lock;
    std::vector<Block> m_blocks; // oldest first
    // The sum of the sizes in m_blocks; both change together under m_lock.
    size_t m_bytes = 0;
};

SpareBlocks& Spares()
{
    // constinit guarantees that the holder is initialised at compile time, so bitmaps built by
    // other static constructors can already use it.
    static constinit MLastingObject<SpareBlocks> spares;
    return spares.Get([] { return new SpareBlocks; });
}

// Pixels for capacity (at least) in a block of their own; capacity becomes what it holds.
MColor* MapPixels(size_t& capacity)
{
    const size_t page = MPageRoom::PageBytes();
    // Rounded up to whole pages: with 4096-byte pages, 20000 pixels are 80000 bytes, which become
    // 81920 bytes and a capacity of 20480 pixels.
    const size_t bytes = (capacity * sizeof(MColor) + page - 1) / page * page;
    size_t size = 0;
    void* data = Spares().Take(bytes, size);
    if (!data)
    {
        try
        {
            data = MPageRoom::Map(bytes);
        }
        catch (const MException&)
        {
            // A failed mapping is reported like a failed operator new, so callers of Allocate see
            // one kind of exception for both sorts of block.
            throw std::bad_alloc();
        }
        size = bytes;
    }
    else if (size > bytes)
        MPageRoom::GiveBack(static_cast<uint8_t*>(data) + bytes, size - bytes); // only what is used stays
    // The capacity covers the whole block, including a tail whose pages were just given back. Free
    // needs this full size to hand the block on.
    capacity = size / sizeof(MColor);
    return static_cast<MColor*>(data);
}

// A paged block now used for count pixels: the pages past them go back (a smaller size would
// keep the larger one's pages resident while it holds the block).
void ShrinkPages(MColor* pixels, size_t capacity, size_t count)
{
    if (!Paged(capacity))
        return;
    const size_t page = MPageRoom::PageBytes();
    // The page holding the last used pixel stays. With 4096-byte pages, a block of 40960 pixels
    // (40 pages) used for 30000 keeps 30 pages and gives back 10. The capacity is unchanged, so
    // the bitmap can grow into the block again.
    const size_t used = (count * sizeof(MColor) + page - 1) / page * page;
    if (used < capacity * sizeof(MColor))
        MPageRoom::GiveBack(reinterpret_cast<uint8_t*>(pixels) + used, capacity * sizeof(MColor) - used);
}
} // namespace

void MBitmap::ReleaseSpareBlocks()
{
    Spares().Release();
}

size_t MBitmap::SpareBlockBytes()
{
    return Spares().Bytes();
}

void MBitmap::Allocate(int32_t width, int32_t height, bool paletted, size_t capacity)
{
    bool fits = false;
    // The size is checked before any member changes, so a size that is too large throws with the
    // bitmap still empty.
    const size_t count = PixelCount(width, height, &fits);
    if (!fits)
        throw std::bad_alloc();
    // The spare room asked for is capped at the image limit, but the block never holds fewer
    // pixels than the size needs.
    capacity = std::max(count, std::min(capacity, size_t(kMaxImagePixels)));
    if (paletted)
    {
        m_palette = new MColor[256];
        m_indices = new uint8_t[count];
    }
    else
    {
        if (Paged(capacity))
            m_pixels = MapPixels(capacity);
        else
            m_pixels =
                static_cast<MColor*>(::operator new[](capacity * sizeof(MColor), PixelAlignment(capacity)));
        // Set only for the plain form; a paletted bitmap keeps a capacity of 0.
        m_capacity = capacity;
    }
    m_paletted = paletted;
    SetDimensions(width, height);
}

void MBitmap::SetSize(MSize size)
{
    if (!m_paletted && m_pixels && size.width == m_width && size.height == m_height)
    {
        MarkChanged();
        return;
    }
    SetSizeForOverwrite(size);
    // 0xFF in every byte gives opaque white. After a non-positive size there is no block and
    // nothing to fill.
    if (m_pixels)
        std::memset(static_cast<void*>(m_pixels), 0xFF, PixelCount(m_width, m_height) * sizeof(MColor));
}

// False covers two cases, a bitmap kept as it was and one left empty; in neither are there new
// pixels for the caller to fill.
bool MBitmap::Reshape(MSize size, bool paletted)
{
    if (m_paletted == paletted && (paletted || m_pixels) && size.width == m_width && size.height == m_height)
    {
        MarkChanged();
        return false;
    }
    Free();
    if (size.width <= 0 || size.height <= 0)
        return false;
    Allocate(size.width, size.height, paletted);
    return true;
}

void MBitmap::SetSizeForOverwrite(MSize size)
{
    if (Reshape(size, false))
        MarkChanged();
}

void MBitmap::SetSizeReusingBlock(MSize size)
{
    // The block is kept while the new count lies between half its capacity and all of it. With
    // room for 1000 pixels, 500 to 1000 reuse it; 400 frees it and allocates 500, and 1200
    // allocates 1500.
    const size_t count = PixelCount(size.width, size.height);
    // A block of more than twice the size goes back (a zoom step down, a much smaller copy).
    if (m_paletted || !m_pixels || count == 0 || count > m_capacity || count < m_capacity / 2)
    {
        Free();
        if (count == 0)
            return;
        Allocate(size.width, size.height, false, count + count / 4);
        MarkChanged();
        return;
    }
    if (size.width == m_width && size.height == m_height)
        return MarkChanged();
    // The old size's system bitmaps and texture no longer match the pixels.
    ReleaseSystemBitmaps();
    DropTexture();
    // Pages are given back only when the image shrinks; a growing one needs more of the block, not
    // less.
    if (count < PixelCount(m_width, m_height))
        ShrinkPages(m_pixels, m_capacity, count);
    SetDimensions(size.width, size.height);
    MarkChanged();
}

void MBitmap::SetSizePaletted(MSize size)
{
    if (Reshape(size, true))
        MarkChanged();
}

// Leaves an empty plain bitmap and may be called repeatedly, as every pointer is nulled. The block
// is released before m_capacity is cleared, because the capacity decides how it must be released.
void MBitmap::Free()
{
    ReleaseSystemBitmaps();
    DropTexture();
    if (m_pixels && Paged(m_capacity))
        Spares().Keep(m_pixels, m_capacity * sizeof(MColor));
    else if (m_pixels)
        ::operator delete[](m_pixels, PixelAlignment(m_capacity));
    m_capacity = 0;
    delete[] m_palette;
    delete[] m_indices;
    m_pixels = m_palette = nullptr;
    m_indices = nullptr;
    m_paletted = false;
    SetDimensions(0, 0);
}

void MBitmap::Assign(const MBitmap& other)
{
    if (&other == this)
        return;
    Free();
    CopyFrom(other);
}

void MBitmap::CopyFrom(const MBitmap& source)
{
    // Without this test, copying a bitmap onto itself would free the pixels before reading them.
    if (&source == this)
        return;
    Free();
    if (source.m_width <= 0 || source.m_height <= 0)
        return;
    Allocate(source.m_width, source.m_height, source.m_paletted);
    // Only the visible pixels are copied; spare capacity in the source is not carried over.
    const size_t count = PixelCount(m_width, m_height);
    if (m_paletted)
    {
        std::copy_n(source.m_palette, 256, m_palette);
        std::copy_n(source.m_indices, count, m_indices);
    }
    else
        std::copy_n(source.m_pixels, count, m_pixels);
    MarkChanged();
}

// Other must be a different bitmap, since Free runs first. The swaps then leave it with the nulls
// and zero capacity that Free left here, so its destructor does not release the pixels it handed
// over.
void MBitmap::TakeOver(MBitmap& other)
{
    Free();
    std::swap(m_pixels, other.m_pixels);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_palette, other.m_palette);
    std::swap(m_indices, other.m_indices);
    std::swap(m_paletted, other.m_paletted);
    SetDimensions(other.m_width, other.m_height);
    other.SetDimensions(0, 0);
    MarkChanged();
}

void MBitmap::Swap(MBitmap& other)
{
    if (&other == this)
        return;
    std::swap(m_pixels, other.m_pixels);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_palette, other.m_palette);
    std::swap(m_indices, other.m_indices);
    std::swap(m_paletted, other.m_paletted);
    // The system bitmaps travel with the pixels, because one made for direct access shares them.
    std::swap(m_system, other.m_system);
    std::swap(m_systemAlpha, other.m_systemAlpha);
    const int32_t width = m_width, height = m_height;
    SetDimensions(other.m_width, other.m_height);
    other.SetDimensions(width, height);
    MarkChanged();
    other.MarkChanged();
}

bool MBitmap::ClipRect(MRect& r) const
{
    r.left = std::max(r.left, m_clip.left);
    r.top = std::max(r.top, m_clip.top);
    r.right = std::min(r.right, m_clip.right);
    r.bottom = std::min(r.bottom, m_clip.bottom);
    return r.IsEmpty();
}

bool MBitmap::ClipBlitRect(MRect& dest, const MImage& source, MPoint& origin) const
{
    return MClipBlitRect(dest, origin, m_clip, source.GetWidth(), source.GetHeight());
}

void MBitmap::SetClipRect(MRect r)
{
    // Right and bottom are inclusive, so they stop at the size less one. For an empty bitmap they
    // become -1 while left and top are at least 0, which makes the clip empty.
    m_clip = MRect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, m_width - 1),
                   std::min(r.bottom, m_height - 1)};
}

namespace
{
// Applies f to every pixel of a plain bitmap or to every palette entry of a paletted one.
template <typename F> void ForEachColour(MColor* pixels, MColor* palette, size_t count, F f)
{
    // In a paletted bitmap the indices stay untouched; changing the 256 entries recolours every
    // pixel. A freed bitmap has neither array, and nothing happens.
    if (palette)
        std::for_each(palette, palette + 256, f);
    else if (pixels)
        std::for_each(pixels, pixels + count, f);
}
} // namespace

void MBitmap::Fill(MColor colour)
{
    ForEachColour(m_pixels, m_palette, PixelCount(m_width, m_height), [colour](MColor& p) { p = colour; });
    MarkChanged();
}

void MBitmap::SetAlpha(uint8_t alpha)
{
    ForEachColour(m_pixels, m_palette, PixelCount(m_width, m_height), [alpha](MColor& p) { p.a = alpha; });
    MarkChanged();
}

void MBitmap::Invert()
{
    ForEachColour(m_pixels, m_palette, PixelCount(m_width, m_height), [](MColor& p) {
        p.r = uint8_t(255 - p.r);
        p.g = uint8_t(255 - p.g);
        p.b = uint8_t(255 - p.b);
    });
    MarkChanged();
}

void MBitmap::FlipVertical()
{
    const size_t w = size_t(std::max(m_width, 0));
    // Each step swaps a row with its mirror. Of 5 rows, 0 and 4 then 1 and 3 change places, and
    // the middle row stays.
    for (int32_t k = 0; k < m_height / 2; ++k)
    {
        const size_t a = size_t(k) * w, b = size_t(m_height - 1 - k) * w;
        if (m_paletted)
            std::swap_ranges(m_indices + a, m_indices + a + w, m_indices + b);
        else
            std::swap_ranges(m_pixels + a, m_pixels + a + w, m_pixels + b);
    }
    MarkChanged();
}

void MBitmap::RotateClockwise()
{
    if (m_paletted || !m_pixels)
        return;
    // The turn is built in a separate bitmap, so a failed allocation throws with this one
    // unchanged.
    MBitmap turned;
    turned.Allocate(m_height, m_width, false);
    // A 3 x 2 image becomes 2 x 3: its bottom-left pixel (0, 1) lands at (0, 0), and its top-left
    // pixel (0, 0) at (1, 0).
    for (int32_t y = 0; y < turned.m_height; ++y)
        for (int32_t x = 0; x < turned.m_width; ++x)
            turned.Pixel(x, y) = Pixel(y, m_height - 1 - x);
    TakeOver(turned);
}

void MBitmap::ConvertToRGB()
{
    if (!m_paletted || m_width <= 0 || m_height <= 0)
        return;
    MBitmap plain;
    plain.Allocate(m_width, m_height, false);
    const size_t count = PixelCount(m_width, m_height);
    for (size_t i = 0; i < count; ++i)
        plain.m_pixels[i] = m_palette[m_indices[i]];
    TakeOver(plain);
}

void MBitmap::BleedTransparentColors()
{
    if (m_paletted || !m_pixels)
        return;
    const MColor marker = MColor::FromRGBA(255, 0, 0, 0);
    const size_t count = PixelCount(m_width, m_height);
    // Every fully transparent pixel first gets the marker colour, so that the spreading pass can
    // tell unfilled pixels from filled ones.
    for (size_t i = 0; i < count; ++i)
        if (m_pixels[i].a == 0)
            m_pixels[i] = MColor{0, 0, 255, 0};
    std::vector<MPoint> seeds;
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y)
        {
            MColor& p = Pixel(x, y);
            if (p.a != 0)
                continue;
            uint32_t best = 0;
            bool took = false;
            for (int32_t nx = x - 1; nx <= x + 1; ++nx)
                for (int32_t ny = y - 1; ny <= y + 1; ++ny)
                {
                    if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height)
                        continue;
                    const MColor n = Pixel(nx, ny);
                    // Starting from 0, this skips transparent neighbours and the pixel itself, so
                    // the most opaque neighbour wins and the order of the scan does not let filled
                    // colours leak onwards.
                    if (n.a <= best)
                        continue;
                    best = n.a;
                    p.r = n.r, p.g = n.g, p.b = n.b;
                    // A visible neighbour may be pure red, the marker's own colour. Storing 254
                    // keeps the pixel distinct from unfilled ones; otherwise the spreading pass
                    // would take it as unfilled and queue it again.
                    if (n.r == marker.r && n.g == marker.g && n.b == marker.b)
                        p.r = 254;
                    took = true;
                }
            if (took)
                seeds.push_back(MPoint{x, y});
        }
    // Seeds doubles as a queue and grows while it is walked, spreading colour outwards one ring at
    // a time. A pixel stops matching the marker once filled, so it enters only once. An image with
    // no visible pixel has no seeds and keeps the marker colour throughout.
    for (size_t i = 0; i < seeds.size() && i < count; ++i)
    {
        // Copied by value, because push_back below may move the vector's storage.
        const MPoint s = seeds[i];
        const MColor colour = Pixel(s.x, s.y);
        for (int32_t nx = s.x - 1; nx <= s.x + 1; ++nx)
            for (int32_t ny = s.y - 1; ny <= s.y + 1; ++ny)
            {
                if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height)
                    continue;
                MColor& n = Pixel(nx, ny);
                if (n == marker)
                {
                    n = colour;
                    seeds.push_back(MPoint{nx, ny});
                }
            }
    }
}

void MBitmap::CopyRect(MRect& dest, const MBitmap& source, MPoint origin)
{
    if (ClipBlitRect(dest, source, origin))
        return;
    const size_t n = size_t(dest.Width());
    for (int32_t y = dest.top; y <= dest.bottom; ++y)
        std::memmove(&Pixel(dest.left, y), &source.Pixel(origin.x, origin.y + (y - dest.top)),
                     n * sizeof(MColor));
    MarkChanged();
}

void MBitmap::FillRect(MRect& r, MColor colour)
{
    if (ClipRect(r))
        return;
    for (int32_t y = r.top; y <= r.bottom; ++y)
        std::fill_n(&Pixel(r.left, y), size_t(r.Width()), colour);
    MarkChanged();
}

void MBitmap::VerticalSpanOverlay(int32_t x, int32_t y1, int32_t y2, MColor colour)
{
    if (x < m_clip.left || x > m_clip.right)
        return;
    // The ends are sorted and then clipped. A span wholly above or below the clip gives from
    // greater than to, and the loop does not run.
    const int32_t from = std::max(std::min(y1, y2), m_clip.top),
                  to = std::min(std::max(y1, y2), m_clip.bottom);
    const uint32_t a = MBlend::PointAlpha(colour, 255);
    for (int32_t y = from; y <= to; ++y)
        MBlendOperatorFor<MBlendMode::Overlay>::Apply(Pixel(x, y), colour, a);
}
